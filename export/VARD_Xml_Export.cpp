#include "VARD_Xml_Export.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/XMLFormatter.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <memory>
#include <utility>

#include "Dialogs.h"
#include "FileReplacement.h"
#include "U_BTL_ProgressDLG.h"
#include "VARD_ProgressDLG.h"
#include "VARD_XStr.h"
#include "VARD_i18n.h"

using namespace xercesc;

namespace VARD {

namespace {

constexpr int txtInitFailed = 26;
constexpr int txtBuildFailed = 30;
constexpr int txtDomFailed = 31;
constexpr int txtWriteFailed = 32;

// The device maker's schema locations; the host part is a neutral placeholder.
constexpr const char* kSchemaHost = "http://www.vardolin-prueftechnik.de";
constexpr const char* kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";

void ShowError(const UnicodeString& text) {
  Dialogs::MessageDlg(text, Platform::mtError, Platform::MsgDlgButton(Platform::mbOK));
}

UnicodeString CodeAndMessage(long code, const XMLCh* message) {
  return UnicodeString(std::to_string(code).c_str()) + u"\n" + UnicodeString(message);
}

// The library set up for as long as the object lives.
struct CXercesScope {
  CXercesScope() { XMLPlatformUtils::Initialize("en_US"); }
  ~CXercesScope() { XMLPlatformUtils::Terminate(); }
  CXercesScope(const CXercesScope&) = delete;
  CXercesScope& operator=(const CXercesScope&) = delete;
};

// An 8-bit text in the parser's form, converted through the system code
// page like XStr, but held on the stack when it is short: the writer
// converts every attribute's name and value.
class CXmlText {
 public:
  explicit CXmlText(std::string_view text) {
    char16_t* out = small_;
    if (text.size() >= std::size(small_)) {
      large_.resize(text.size());
      out = large_.data();
    } else {
      small_[text.size()] = u'\0';
    }
    for (std::size_t i = 0; i < text.size(); ++i)
      out[i] = System::AnsiToWide(static_cast<unsigned char>(text[i]));
    text_ = out;
  }
  CXmlText(const CXmlText&) = delete;
  CXmlText& operator=(const CXmlText&) = delete;
  const XMLCh* XmlText() const { return text_; }

 private:
  char16_t small_[120];
  std::u16string large_;
  const char16_t* text_;
};

DOMElement* NewElement(DOMDocument* doc, const char* name) {
  return doc->createElement(CXmlText(name).XmlText());
}

// Control characters that an XML 1.0 file cannot hold in any form.
bool IsRestricted(char c) {
  return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// A field of the record being written holds such a character.
struct CUnwritableField {
  const char* field;
  unsigned character;
};

// What the user is told when a record cannot be written.
struct CUnwritableRecord {
  UnicodeString message;
};

void Set(DOMElement* e, const char* name, const AnsiString& value) {
  for (char c : value.view())
    if (IsRestricted(c)) throw CUnwritableField{name, static_cast<unsigned char>(c)};
  e->setAttribute(CXmlText(name).XmlText(), CXmlText(value.view()).XmlText());
}

// The record as the user finds it in the host: its kind and its number.
UnicodeString RecordLabel(const CStr_DBBase& r) {
  const char16_t* kind = u"Datensatz";
  switch (r.GetTypeCode()) {
    case rtCustomer: kind = u"Kunde"; break;
    case rtProperty: kind = u"Liegenschaft"; break;
    case rtBuilding: kind = u"Gebäude"; break;
    case rtFloor:
    case rtPlane: kind = u"Etage"; break;
    case rtRoom: kind = u"Raum"; break;
    case rtTestedDevice:
    case weDevice: kind = u"Gerät"; break;
  }
  std::string number(r.id.view());
  for (char& c : number)
    if (IsRestricted(c)) c = '?';
  return UnicodeString(kind) + u" \"" + UnicodeString(AnsiString(number)) + u"\"";
}

// The serialiser's target: the text in memory.
class CTextTarget : public XMLFormatTarget {
 public:
  explicit CTextTarget(std::string& text) : text_(text) {}
  void writeChars(const XMLByte* const bytes, const XMLSize_t count, XMLFormatter* const) override {
    text_.append(reinterpret_cast<const char*>(bytes), count);
  }
  void flush() override {}

 private:
  std::string& text_;
};

// The attributes the location kinds share: id, txt and the address block.
void SetLocationTexts(DOMElement* e, const CStr_DBBase& r, const CLocationTexts& t) {
  Set(e, "id", r.id);
  Set(e, "txt", r.txt);
  Set(e, "notice", t.notice);
  Set(e, "street", t.street);
  Set(e, "zip", t.zip);
  Set(e, "city", t.city);
  Set(e, "country", t.country);
  Set(e, "area", t.area);
}

void SetGuidAndInfo(DOMElement* e, const AnsiString& info) {
  Set(e, "guid", AnsiString());
  Set(e, "info", info);
}

const CLocationTexts& LocationTextsOf(const CStr_DBBase& r) {
  switch (r.GetTypeCode()) {
    case rtProperty: return static_cast<const CStr_PROPERTY&>(r);
    case rtPlane: return static_cast<const CStr_PLANE&>(r);
    default: return static_cast<const CStr_FLOOR&>(r);
  }
}

std::string IndexKey(const AnsiString& element, const AnsiString& id, const AnsiString& txt) {
  // The separator cannot occur in an element name; id and txt are told apart
  // by the length of id.
  std::string key(element.view());
  key += '\x01';
  key += std::to_string(id.Length());
  key += ':';
  key += id.view();
  key += txt.view();
  return key;
}

}  // namespace

CXml_Export::CXml_Export() = default;

AnsiString CXml_Export::ElementName(int typeCode) {
  switch (typeCode) {
    case rtCustomer: return "CUSTOMER";
    case rtBuilding: return "BUILDING";
    case rtProperty: return "PROPERTY";
    case rtPlane: return "PLANE";
    case rtRoom: return "ROOM";
    case rtTestedDevice: return "TESTDEVICE";
    case weCustomerRef: return "customerref";
    case weCustomerList: return "CUSTOMERLIST";
    case weTree: return "TREE";
    case weDevice: return "DEVICE";
    case rtFloor: return "FLOOR";
    default: return AnsiString();
  }
}

UnicodeString CXml_Export::VersionStamp(int exportFormat, const UnicodeString& firmware) {
  if (exportFormat == 0 || firmware == u"01.08.03") return u"00.00.00";
  if (firmware == u"02.01.00") return u"01.03.00";
  if (firmware == u"02.01.01" || firmware == u"03.00.00" || firmware == u"03.01.00")
    return u"01.04.00";
  if (firmware == u"03.03.00" || firmware == u"03.03.01") return u"01.04.02";
  return UnicodeString();
}

UnicodeString CXml_Export::DateStamp(System::TDateTime when) {
  System::Word h, n, s, ms, y, m, d;
  System::Sysutils::DecodeTime(when, h, n, s, ms);
  System::Sysutils::DecodeDate(when, y, m, d);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02u.%u", unsigned(y), unsigned(m),
                unsigned(d), unsigned(h), unsigned(n), unsigned(s), unsigned(ms));
  return UnicodeString(buf);
}

DOMElement* CXml_Export::FindElement(int typeCode, const AnsiString& id,
                                     const AnsiString& txt) const {
  const AnsiString name = ElementName(typeCode);
  if (name.IsEmpty()) return nullptr;
  auto it = written_.find(IndexKey(name, id, txt));
  return it == written_.end() ? nullptr : it->second;
}

void CXml_Export::Remember(int, const AnsiString& id, const AnsiString& txt, DOMElement* element) {
  // The first element of a name, id and txt keeps the place: children of a
  // later twin go under it.
  written_.emplace(IndexKey(YStr(element->getTagName()).Text(), id, txt), element);
}

bool CXml_Export::KindWritten(const CStr_DBBase* record) const {
  if (!record) return false;
  switch (record->GetTypeCode()) {
    case rtProperty: return lastPropertyElement != nullptr;
    case rtBuilding: return lastBuildingElement != nullptr;
    case rtFloor: return lastFloorElement != nullptr;
    case rtPlane: return lastPlaneElement != nullptr;
    case rtRoom: return lastRoomElement != nullptr;
    default: return false;
  }
}

int CXml_Export::WriteFile(const CDatabaseObject& db, const UnicodeString& path,
                           TDLG_PROGBAR* progress, const CIniFile& settings,
                           const UnicodeString& firmware) {
  std::string text;
  const int result = WriteText(db, progress, settings, firmware, text);
  if (result != 0) return result;
  const UnicodeString failed = Platform::ReplaceFileContent(path, text);
  if (failed.IsEmpty()) return 0;
  ShowError(GetIDSText(txtWriteFailed) + failed);
  return -1;
}

int CXml_Export::WriteText(const CDatabaseObject& db, TDLG_PROGBAR* progress, const CIniFile& settings,
                           const UnicodeString& firmware, std::string& text) {
  text.clear();
  std::unique_ptr<CXercesScope> scope;
  try {
    scope = std::make_unique<CXercesScope>();
  } catch (const XMLException& e) {
    ShowError(GetIDSText(txtInitFailed) + CodeAndMessage(e.getCode(), e.getMessage()));
    return e.getCode();
  }

  static const XMLCh kLS[] = {chLatin_L, chLatin_S, chNull};
  DOMImplementation* impl = DOMImplementationRegistry::getDOMImplementation(kLS);
  DOMDocument* doc = impl->createDocument(nullptr, XStr("VARDOLIN").XmlText(), nullptr);
  struct DocRelease {
    DOMDocument* d;
    ~DocRelease() { d->release(); }
  } docRelease{doc};
  doc->setXmlStandalone(true);
  DOMElement* root = doc->getDocumentElement();

  const UnicodeString date = DateStamp(System::Sysutils::Now());
  const AnsiString host(kSchemaHost);
  Set(root, "xmlns", host + "/Vardolin-Database-xml");
  Set(root, "xmlns:cm", host + "/Common-Measure-xml");
  Set(root, "xmlns:sl", host + "/Vardolin-Language-xml");
  Set(root, "xmlns:xsi", kXsiNamespace);
  root->setAttribute(u"date", date.c_str());
  root->setAttribute(u"version", VersionStamp(settings.FWVersionForExport, firmware).c_str());

  progressDialog = progress;
  try {
    WriteContent(db, doc, settings.FWVersionForExport != 0, root);
  } catch (const CUnwritableRecord& e) {
    // Nothing is written; the data stay as they are for the user to mend.
    ShowError(GetIDSText(txtDomFailed) + CodeAndMessage(DOMException::INVALID_CHARACTER_ERR,
                                                        e.message.c_str()));
    return DOMException::INVALID_CHARACTER_ERR;
  } catch (const System::Exception& e) {
    ShowError(GetIDSText(txtBuildFailed) + e.Message);
    return -1;
  }

  CTextTarget target(text);
  int result = 0;
  DOMLSSerializer* serializer = impl->createLSSerializer();
  DOMConfiguration* config = serializer->getDomConfig();
  if (config->canSetParameter(XMLUni::fgDOMWRTFormatPrettyPrint, true))
    config->setParameter(XMLUni::fgDOMWRTFormatPrettyPrint, true);
  DOMLSOutput* output = impl->createLSOutput();
  output->setEncoding(u"UTF-8");
  output->setByteStream(&target);
  try {
    if (!serializer->write(doc, output)) result = -1;
  } catch (const XMLException& e) {
    ShowError(GetIDSText(txtBuildFailed) + CodeAndMessage(e.getCode(), e.getMessage()));
    result = e.getCode();
  } catch (const DOMException& e) {
    ShowError(GetIDSText(txtDomFailed) + CodeAndMessage(e.code, e.getMessage()));
    result = e.code;
  } catch (const System::Exception& e) {
    ShowError(GetIDSText(txtWriteFailed) + e.Message);
    result = -1;
  }
  output->release();
  serializer->release();
  // The pretty-printing serialiser ends the text with a line feed, so the
  // upload (whole lines only) sends the closing tag too.
  if (result != 0) text.clear();
  return result;
}

bool CXml_Export::WriteContent(const CDatabaseObject& db, DOMDocument* doc, bool newLayout,
                               DOMElement* root) {
  DOMElement* tree = nullptr;
  DOMElement* customerList = nullptr;
  DOMElement* defaultParent = nullptr;
  written_.clear();
  lastPropertyElement = lastBuildingElement = lastFloorElement = lastPlaneElement =
      lastRoomElement = nullptr;
  if (newLayout) {
    customerList = NewElement(doc, "CUSTOMERLIST");
    root->appendChild(customerList);
    tree = NewElement(doc, "TREE");
    root->appendChild(tree);
    defaultParent = customerList;
  } else {
    defaultParent = NewElement(doc, "DATABASE");
    root->appendChild(defaultParent);
    Set(defaultParent, "version", AnsiString());
  }
  int i = 0;
  for (const CStr_DBBase* record : db.records) {
    if (progressDialog) progressDialog->StepByCount(i);
    ++i;
    if (!record) continue;
    try {
      WriteRecord(*record, doc, tree, customerList, defaultParent);
    } catch (const CUnwritableField& f) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", f.character);
      throw CUnwritableRecord{RecordLabel(*record) + u", Feld \"" + UnicodeString(f.field) +
                              u"\": das Steuerzeichen " + UnicodeString(code) +
                              u" kann in der Datei nicht stehen."};
    }
  }
  return true;
}

bool CXml_Export::WriteRecord(const CStr_DBBase& r, DOMDocument* doc, DOMElement* tree,
                              DOMElement* customerList, DOMElement* defaultParent) {
  const bool newLayout = tree != nullptr;
  DOMElement* parentElement = defaultParent;
  const CStr_DBBase* parent = r.GetParent();
  if (parent)
    if (DOMElement* found = FindElement(parent->GetTypeCode(), parent->id, parent->txt))
      parentElement = found;
  const int parentCode = parent ? parent->GetTypeCode() : 0;

  DOMElement* e = nullptr;
  switch (r.GetTypeCode()) {
    case rtCustomer: {
      const auto& c = static_cast<const CStr_CUSTOMER&>(r);
      e = NewElement(doc, "CUSTOMER");
      (newLayout ? customerList : parentElement)->appendChild(e);
      if (!newLayout) {
        Set(e, "firstname", c.firstname);
        Set(e, "lastname", c.lastname);
        Set(e, "phone", c.phone);
        Set(e, "handy", c.handy);
        Set(e, "fax", c.fax);
        Set(e, "mail", c.mail);
        Set(e, "homepage", c.homepage);
        Set(e, "notice", c.notice);
        Set(e, "country", c.country);
      }
      Set(e, "id", c.id);
      Set(e, "txt", c.txt);
      Set(e, "street", c.street);
      Set(e, "zip", c.zip);
      Set(e, "city", c.city);
      SetGuidAndInfo(e, c.notice);
      break;
    }
    case rtProperty: {
      const auto& p = static_cast<const CStr_PROPERTY&>(r);
      e = NewElement(doc, "PROPERTY");
      if (newLayout) {
        tree->appendChild(e);
        SetGuidAndInfo(e, p.notice);
        Set(e, "id", p.id);
        Set(e, "txt", p.txt);
      } else {
        parentElement->appendChild(e);
        SetLocationTexts(e, p, p);
      }
      lastPropertyElement = e;
      break;
    }
    case rtBuilding: {
      const auto& b = static_cast<const CStr_BUILDING&>(r);
      e = NewElement(doc, "BUILDING");
      if (newLayout) {
        (parentCode == rtProperty ? parentElement : tree)->appendChild(e);
        SetGuidAndInfo(e, b.notice);
      } else {
        parentElement->appendChild(e);
      }
      Set(e, "id", b.id);
      Set(e, "txt", b.txt);
      Set(e, "mains", b.mains);
      Set(e, "mainsvoltage", b.mainsvoltage);
      Set(e, "mainsfrequency", b.mainsfrequency);
      Set(e, "meternumber", b.meternumber);
      Set(e, "meterreading", b.meterreading);
      Set(e, "system", b.system);
      Set(e, "electricalutility", b.electricalutility);
      Set(e, "notice", b.notice);
      Set(e, "street", b.street);
      Set(e, "zip", b.zip);
      Set(e, "city", b.city);
      Set(e, "country", b.country);
      Set(e, "area", b.area);
      lastBuildingElement = e;
      break;
    }
    case rtFloor:
    case rtPlane: {
      const bool floor = r.GetTypeCode() == rtFloor;
      const CLocationTexts& t = LocationTextsOf(r);
      e = NewElement(doc, floor ? "FLOOR" : "PLANE");
      parentElement->appendChild(e);
      if (newLayout) {
        const bool parentWritten =
            (parentCode == rtBuilding && lastBuildingElement) ||
            (parentCode == rtRoom && lastRoomElement) ||
            (floor ? parentCode == rtPlane && lastPlaneElement
                   : parentCode == rtFloor && lastFloorElement);
        if (parentWritten) SetGuidAndInfo(e, t.notice);
      }
      SetLocationTexts(e, r, t);
      (floor ? lastFloorElement : lastPlaneElement) = e;
      break;
    }
    case rtRoom: {
      const auto& m = static_cast<const CStr_ROOM&>(r);
      e = NewElement(doc, "ROOM");
      parentElement->appendChild(e);
      if (newLayout && (parentCode == rtBuilding || parentCode == rtFloor || parentCode == rtPlane) &&
          KindWritten(parent))
        SetGuidAndInfo(e, m.notice);
      Set(e, "id", m.id);
      Set(e, "txt", m.txt);
      Set(e, "length", m.length);
      Set(e, "width", m.width);
      Set(e, "height", m.height);
      Set(e, "areagross", m.areagross);
      Set(e, "areanet", m.areanet);
      Set(e, "volumegross", m.volumegross);
      Set(e, "volumenet", m.volumenet);
      Set(e, "flooringtype", m.flooringtype);
      Set(e, "flooringmanufacturer", m.flooringmanufacturer);
      Set(e, "flooringidentity", m.flooringidentity);
      Set(e, "flooringcolor", m.flooringcolor);
      Set(e, "notice", m.notice);
      lastRoomElement = e;
      break;
    }
    case rtTestedDevice:
    case weDevice: {
      const auto& d = static_cast<const CStr_TESTEDDEVICE&>(r);
      if (newLayout) {
        e = NewElement(doc, d.isMedical ? "MEDEVICE" : "DEVICE");
        const bool underLocation = parentCode == rtProperty || parentCode == rtBuilding ||
                                   parentCode == rtFloor || parentCode == rtPlane ||
                                   parentCode == rtRoom;
        (underLocation && KindWritten(parent) ? parentElement : tree)->appendChild(e);
        if (d.isMedical) {
          Set(e, "ap_count_b", d.appliedPartClass == 1 ? "1" : "");
          Set(e, "ap_count_bf", d.appliedPartClass == 2 ? "1" : "");
          Set(e, "ap_count_cf", d.appliedPartClass == 3 ? "1" : "");
          Set(e, "mains_connection", AnsiString());
          Set(e, "udi", AnsiString());
        }
        Set(e, "protection_class", d.protection_class);
        Set(e, "retest_interval", d.retest_interval);
        Set(e, "customerref", d.customerref);
      } else {
        e = NewElement(doc, "TESTDEVICE");
        parentElement->appendChild(e);
      }
      Set(e, "id", d.id);
      Set(e, "txt", d.txt);
      Set(e, "type", d.type);
      Set(e, "manufacturer", d.manufacturer);
      Set(e, "serialno", d.serialno);
      Set(e, "info", d.info);
      Set(e, "costcentre", d.costcentre);
      Set(e, "guid", AnsiString());
      Set(e, "department", d.department);
      break;
    }
    default:
      return true;  // the import's own kinds have no element here
  }
  // Records hang under customers and location levels only: a device's
  // element is never looked up as a parent.
  if (r.GetTypeCode() != rtTestedDevice && r.GetTypeCode() != weDevice)
    Remember(r.GetTypeCode(), r.id, r.txt, e);
  return true;
}

}  // namespace VARD
