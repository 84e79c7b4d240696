#include "VARD_FileXML.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>

#include "SysUtils.h"
#include "VARD_EntryNames.h"
#include "VARD_Helpers.h"
#include "VARD_XStr.h"
#include "VARD_XmlSupport.h"

namespace VARD {

using namespace xercesc;
using System::Sysutils::IntToStr;

namespace {

// Ends a parse from inside a handler.
struct CStopParse {};

// A signed 32-bit decimal integer, else the default (also when empty).
// Leading zeros do not count against the ten digits.
int ToIntDef(std::string_view v, int def) {
  bool negative = false;
  if (!v.empty() && (v[0] == '-' || v[0] == '+')) {
    negative = v[0] == '-';
    v.remove_prefix(1);
  }
  if (v.empty()) return def;
  while (v.size() > 1 && v[0] == '0') v.remove_prefix(1);
  if (v.size() > 10) return def;
  long long n = 0;
  for (char c : v) {
    if (c < '0' || c > '9') return def;
    n = n * 10 + (c - '0');
  }
  if (negative) n = -n;
  if (n < INT32_MIN || n > INT32_MAX) return def;
  return static_cast<int>(n);
}

// A text without the control characters that XML 1.0 cannot hold (an XML
// 1.1 file holds them as references). Nobody types them, and a record that
// kept one could never be exported again.
template <class S>
S WithoutControls(S text) {
  using Ch = std::remove_cv_t<std::remove_reference_t<decltype(*text.c_str())>>;
  auto restricted = [](Ch c) {
    return static_cast<std::make_unsigned_t<Ch>>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
  };
  const auto v = text.view();
  if (std::none_of(v.begin(), v.end(), restricted)) return text;
  std::basic_string<Ch> kept;
  std::copy_if(v.begin(), v.end(), std::back_inserter(kept), [&](Ch c) { return !restricted(c); });
  return S(kept.data(), static_cast<int>(kept.size()));
}

}  // namespace

// The attributes of one element, read by name; an absent one reads as empty.
class CAttributeReader {
 public:
  explicit CAttributeReader(const Attributes& attrs) : attrs_(attrs), count_(attrs.getLength()) {
    // The names once, for the many look-ups of an element's fields.
    if (count_ <= kNamesKept)
      for (XMLSize_t i = 0; i < count_; ++i) names_[i] = attrs.getQName(i);
  }
  // The attribute's value; null when the element has none of that name.
  const XMLCh* Value(const char16_t* name) const {
    if (count_ > kNamesKept) return attrs_.getValue(name);
    for (XMLSize_t i = 0; i < count_; ++i) {
      const XMLCh* n = names_[i];
      std::size_t k = 0;
      while (n[k] == name[k] && name[k]) ++k;
      if (n[k] == name[k]) return attrs_.getValue(i);
    }
    return nullptr;
  }
  // The 8-bit text; a text that loses characters on the way is kept as the
  // file has it too (Losses).
  AnsiString Text(const char16_t* name) const {
    const XMLCh* value = Value(name);
    AnsiString text = WithoutControls(YStr(value).Text());
    if (value && !std::all_of(value, value + std::char_traits<char16_t>::length(value),
                              [](char16_t c) { return c < 0x80; })) {
      UnicodeString wide = WithoutControls(UnicodeString(value));
      if (UnicodeString(text) != wide) losses_[name] = std::move(wide);
    }
    return text;
  }
  // The texts read so far that lost characters, by attribute name.
  std::map<std::u16string, UnicodeString>& Losses() const { return losses_; }
  // UTF-16 fields (the values and limits, where the tester writes its own
  // text for a value it did not measure) keep every character.
  UnicodeString Wide(const char16_t* name) const { return WithoutControls(UnicodeString(Value(name))); }
  int Int(const char16_t* name) const { return ToIntDef(Text(name).view(), -1); }
  bool Flag(const char16_t* name) const { return Int(name) != 0; }
  System::TDateTime Date(const char16_t* name) const {
    return CFileXML::ParseDateTime(UnicodeString(Text(name)));
  }

 private:
  static constexpr XMLSize_t kNamesKept = 32;
  const Attributes& attrs_;
  const XMLSize_t count_;
  const XMLCh* names_[kNamesKept] = {};
  mutable std::map<std::u16string, UnicodeString> losses_;
};

namespace {

void ReadLocation(const CAttributeReader& a, CLocationTexts& r) {
  r.notice = a.Text(u"notice");
  r.street = a.Text(u"street");
  r.zip = a.Text(u"zip");
  r.city = a.Text(u"city");
  r.country = a.Text(u"country");
  r.area = a.Text(u"area");
}

void ReadIdAndText(const CAttributeReader& a, CStr_DBBase& r) {
  r.id = a.Text(u"id");
  r.txt = a.Text(u"txt");
}

// The device a test's parent record belongs to (the record itself, or the
// device above a group), as the user knows it.
UnicodeString DeviceAbove(const CStr_DBBase* parent) {
  for (; parent; parent = parent->GetParent())
    if (parent->GetTypeCode() == rtTestedDevice)
      return u"Prüfling " + DeviceName(static_cast<const CStr_TESTEDDEVICE&>(*parent));
  return u"Eine Prüfung ohne Prüfling";
}

// A value element belongs to its parent record's list; under a parent of any
// other record type it is dropped. Values are no records of their own: null.
template <class Parent, class Item>
CStr_DBBase* AddToParent(CStr_DBBase* parent, int parentType, std::vector<Item> Parent::*list, Item item) {
  if (parent && parent->GetTypeCode() == parentType)
    (static_cast<Parent*>(parent)->*list).push_back(std::move(item));
  return nullptr;
}

}  // namespace

// The parse events of one load.
class CFileXMLHandler : public DefaultHandler {
 public:
  explicit CFileXMLHandler(CFileXML& reader) : reader_(reader) {}

  enum EStop { stNone, stRoot, stDepth };
  EStop stop = stNone;
  CXmlErrorState errors;

  void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const qname,
                    const Attributes& attrs) override {
    const std::u16string_view tag(qname);
    if (parents_.empty() && !CheckRoot(tag)) throw CStopParse();
    if (parents_.size() >= static_cast<std::size_t>(kMaxXmlDepth)) {
      stop = stDepth;
      throw CStopParse();
    }
    CStr_DBBase* parent = parents_.empty() ? nullptr : parents_.back();
    const bool inBlock = blockDepth_ != 0;
    CStr_DBBase* current =
        parents_.empty() ? nullptr : reader_.ParseElement(tag, attrs, parent, inBlock);
    if (!inBlock && current && current->GetTypeCode() == rtMoFile)
      blockDepth_ = parents_.size() + 1;
    if (tag == u"TRANSLATION" && current) {
      const auto* mo = current->GetTypeCode() == rtMoFile ? static_cast<CStr_MoFile*>(current)
                                                          : nullptr;
      if (mo && mo->Culture == "de-DE")
        texts_.push_back(
            {parents_.size(), WithoutControls(YStr(attrs.getValue(u"Key")).Text()), {}, ++translationsStarted_});
    }
    parents_.push_back(current);
  }

  void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override {
    if (parents_.size() == blockDepth_) blockDepth_ = 0;
    parents_.pop_back();
    if (!texts_.empty() && texts_.back().depth == parents_.size()) {
      // The translation that starts later in the file wins, also over the
      // one it is nested in, which ends after it.
      const CText& t = texts_.back();
      std::size_t& winner = translationOrder_[t.key];
      if (t.order > winner) {
        winner = t.order;
        reader_.loadedTranslations_[t.key] = WithoutControls(AnsiString(t.text.c_str()));
      }
      texts_.pop_back();
    }
  }

  void characters(const XMLCh* const chars, const XMLSize_t length) override {
    for (auto& t : texts_) t.text.append(chars, length);
  }

  void warning(const SAXParseException&) override {}
  void error(const SAXParseException& e) override { Fail(e); }
  void fatalError(const SAXParseException& e) override { Fail(e); }

 private:
  // The root element must be "VARDOLIN"; the counters restart.
  bool CheckRoot(std::u16string_view tag) {
    reader_.counters_.fill(0);
    if (tag == u"VARDOLIN") return true;
    stop = stRoot;
    return false;
  }
  void Fail(const SAXParseException& e) {
    errors.Report(e.getMessage(), static_cast<long>(e.getLineNumber()),
                  static_cast<long>(e.getColumnNumber()));
    throw CStopParse();
  }

  struct CText {
    std::size_t depth;
    AnsiString key;
    std::u16string text;
    std::size_t order;  // among the translations of the load, by their start
  };
  CFileXML& reader_;
  // The record each open element passes to its children (null for none).
  std::vector<CStr_DBBase*> parents_;
  // The open "TRANSLATION" elements whose text is collected.
  std::vector<CText> texts_;
  // Translations started so far, and per key the start of the one taken.
  std::size_t translationsStarted_ = 0;
  std::map<AnsiString, std::size_t> translationOrder_;
  // The depth of the open translation block (its element's place in
  // parents_, counted from 1); 0 outside every block.
  std::size_t blockDepth_ = 0;
};

CFileXML::CFileXML() = default;
CFileXML::~CFileXML() = default;

template <class R>
R* CFileXML::NewRecord(ECounter counter, CStr_DBBase* parent) {
  auto* r = new R(parent);
  loaded_.emplace_back(r);
  r->recordKey = AnsiString(IntToStr(++counters_[counter]));
  return r;
}

CStr_DBBase* CFileXML::ParseElement(std::u16string_view tag, const Attributes& attrs,
                                    CStr_DBBase* parent, bool inTranslationBlock) {
  // A translation block holds translations only, and it is gone once the
  // load ends: nothing else inside it, at any depth, becomes a record.
  if (inTranslationBlock)
    return tag == u"TRANSLATIONS" || tag == u"TRANSLATION" ? parent : nullptr;
  const CAttributeReader a(attrs);
  CStr_DBBase* const record = ReadElement(tag, a, parent);
  // A record made by this element keeps the texts the code page could not hold.
  if (record && !a.Losses().empty() && !loaded_.empty() && loaded_.back().get() == record)
    record->textsAsRead = std::make_unique<std::map<std::u16string, UnicodeString>>(std::move(a.Losses()));
  return record;
}

CStr_DBBase* CFileXML::ReadElement(std::u16string_view tag, const CAttributeReader& a, CStr_DBBase* parent) {
  if (tag == u"CUSTOMER") {
    auto* r = NewRecord<CStr_CUSTOMER>(cCustomer, parent);
    ReadIdAndText(a, *r);
    r->firstname = a.Text(u"firstname");
    r->lastname = a.Text(u"lastname");
    r->phone = a.Text(u"phone");
    r->handy = a.Text(u"handy");
    r->fax = a.Text(u"fax");
    r->mail = a.Text(u"mail");
    r->homepage = a.Text(u"homepage");
    r->notice = a.Text(u"notice");
    r->street = a.Text(u"street");
    r->zip = a.Text(u"zip");
    r->city = a.Text(u"city");
    r->country = a.Text(u"country");
    return r;
  }
  if (tag == u"PROPERTY" || tag == u"PLANE") {
    CStr_DBBase* r;
    CLocationTexts* texts;
    if (tag == u"PROPERTY") {
      auto* p = NewRecord<CStr_PROPERTY>(cProperty, parent);
      r = p;
      texts = p;
    } else {
      auto* p = NewRecord<CStr_PLANE>(cPlane, parent);
      r = p;
      texts = p;
    }
    ReadIdAndText(a, *r);
    ReadLocation(a, *texts);
    return r;
  }
  if (tag == u"BUILDING") {
    auto* r = NewRecord<CStr_BUILDING>(cBuilding, parent);
    ReadIdAndText(a, *r);
    r->mains = a.Text(u"mains");
    r->mainsvoltage = a.Text(u"mainsvoltage");
    r->mainsfrequency = a.Text(u"mainsfrequency");
    r->meternumber = a.Text(u"meternumber");
    r->meterreading = a.Text(u"meterreading");
    r->system = a.Text(u"system");
    r->electricalutility = a.Text(u"electricalutility");
    r->notice = a.Text(u"notice");
    r->street = a.Text(u"street");
    r->zip = a.Text(u"zip");
    r->city = a.Text(u"city");
    r->country = a.Text(u"country");
    r->area = a.Text(u"area");
    return r;
  }
  if (tag == u"ROOM") {
    auto* r = NewRecord<CStr_ROOM>(cRoom, parent);
    ReadIdAndText(a, *r);
    r->length = a.Text(u"length");
    r->width = a.Text(u"width");
    r->height = a.Text(u"height");
    r->areagross = a.Text(u"areagross");
    r->areanet = a.Text(u"areanet");
    r->volumegross = a.Text(u"volumegross");
    r->volumenet = a.Text(u"volumenet");
    r->flooringtype = a.Text(u"flooringtype");
    r->flooringmanufacturer = a.Text(u"flooringmanufacturer");
    r->flooringidentity = a.Text(u"flooringidentity");
    r->flooringcolor = a.Text(u"flooringcolor");
    r->notice = a.Text(u"notice");
    return r;
  }
  if (tag == u"TESTDEVICE" || tag == u"DEVICE" || tag == u"MEDEVICE") {
    auto* r = NewRecord<CStr_TESTEDDEVICE>(cDevice, parent);
    ReadIdAndText(a, *r);
    r->type = a.Text(u"type");
    r->manufacturer = a.Text(u"manufacturer");
    r->serialno = a.Text(u"serialno");
    r->info = a.Text(u"info");
    r->costcentre = a.Text(u"costcentre");
    r->department = a.Text(u"department");
    if (tag != u"TESTDEVICE") {
      r->customerref = a.Text(u"customerref");
      r->protection_class = a.Text(u"protection_class");
      r->retest_interval = a.Text(u"retest_interval");
    }
    return r;
  }
  if (tag == u"GROUP") {
    auto* r = NewRecord<CStr_GROUP>(cGroup, parent);
    ReadIdAndText(a, *r);
    return r;
  }
  if (tag == u"MEASUREMENT") {
    auto* r = NewRecord<CMeasurementObject>(cMeasurement, parent);
    r->tester = a.Text(u"tester");
    if (r->tester == "not defined") r->tester = AnsiString();
    r->sequence_name = a.Text(u"sequence_name");
    r->ulpe_ref = a.Text(u"ulpe_ref");
    r->info = a.Text(u"info");
    r->passed = a.Int(u"passed");
    r->authorisation = a.Int(u"authorisation");
    r->bmu = a.Int(u"bmu");
    r->sequence_mode = a.Int(u"sequence_mode");
    r->measurement_type = a.Int(u"measurement_type");
    // A date of another form than the tester's, or one that does not exist,
    // ends the load, naming the test it belongs to.
    const auto date = [&](const char16_t* name, auto what) {
      try {
        return a.Date(name);
      } catch (const System::Sysutils::EConvertError&) {
        const UnicodeString text = a.Wide(name);
        throw System::Exception(what() + u" „" + text + u"“ " +
                                (IsDeviceDateTimeForm(text)
                                     ? UnicodeString(u"gibt es nicht.")
                                     : UnicodeString(u"ist kein Datum in der Form des Prüfgeräts "
                                                     u"(2021-05-12T10:30:15.000 oder 2021-05-12).")));
      }
    };
    r->time = date(u"time", [&] { return DeviceAbove(parent) + u": Das Prüfdatum"; });
    // 30.12.1899 00:00:00 is the date-time 0, which is "no date" as well.
    r->dated = !a.Wide(u"time").IsEmpty();
    r->nexttestduedate = date(u"nexttestduedate", [&] {
      return DeviceAbove(parent) + u", Prüfung " +
             (r->dated ? u"vom " + System::Sysutils::DateTimeToStr(r->time) : UnicodeString(u"ohne Prüfdatum")) +
             u": Das Datum der nächsten Prüfung";
    });
    return r;
  }
  if (tag == u"MEASUREMENT_STEP") {
    auto* r = NewRecord<CImpMeasurementStep>(cStep, parent);
    r->txt = a.Text(u"txt");
    r->comment = a.Text(u"comment");
    r->duration = a.Text(u"duration");
    r->equipment = a.Text(u"equipment");
    r->equipment_no = a.Text(u"equipment_no");
    r->function = a.Text(u"function");
    r->passed = a.Int(u"passed");
    r->measurement_type = a.Int(u"measurement_type");
    r->step_type = a.Int(u"step_type");
    return r;
  }
  if (tag == u"TUPLE") {
    auto* r = NewRecord<CImpTuple>(cTuple, parent);
    r->duration = a.Text(u"duration");
    r->main = a.Flag(u"main");
    return r;
  }
  if (tag == u"M_VALUE") {
    auto* r = NewRecord<CImpValue>(cValue, parent);
    r->name = a.Text(u"name");
    r->bmu_applicable = a.Flag(u"bmu_applicable");
    r->main = a.Flag(u"main");
    r->passed = a.Int(u"passed");
    r->precision = a.Int(u"precision");
    r->si = a.Int(u"si");
    r->rsign = a.Int(u"rsign");
    r->value = a.Wide(u"value");
    r->unit = a.Text(u"unit");
    return r;
  }
  // Values inside their parent record, dropped under any other parent.
  if (tag == u"PARAM") {
    CStr_PARAMETER p;
    p.unit = a.Text(u"unit");
    p.index = a.Text(u"index");
    p.precision = a.Int(u"precision");
    p.txt = a.Text(u"txt");
    p.type = a.Int(u"type");
    p.value = a.Text(u"value");
    p.si = a.Int(u"si");
    p.value_str = a.Text(u"value_str");
    return AddToParent(parent, rtMeasurementStep, &CImpMeasurementStep::parameters, std::move(p));
  }
  if (tag == u"SIGHT_CHECK") {
    CImpVisualCheck c;
    c.Flag = a.Int(u"answer");
    c.Question = a.Text(u"question");
    return AddToParent(parent, rtMeasurementStep, &CImpMeasurementStep::visualChecks, std::move(c));
  }
  if (tag == u"LIMIT") {
    CImpLimit l;
    l.txt = a.Text(u"txt");
    l.condition = a.Text(u"condition");
    l.range = a.Int(u"range");
    l.si = a.Int(u"si");
    l.type = a.Int(u"type");
    l.value = a.Wide(u"value");
    return AddToParent(parent, rtValue, &CImpValue::limits, std::move(l));
  }
  if (tag == u"CLASSIFICATION") {
    CImpClassification c;
    c.name = a.Text(u"name");
    c.type = a.Text(u"type");
    c.toTranslate = a.Flag(u"toTranslate");
    c.value = a.Text(u"value");
    return AddToParent(parent, rtMeasurement, &CMeasurementObject::classifications, std::move(c));
  }
  if (tag == u"MoFile") {
    auto* r = new CStr_MoFile(parent);
    moFiles_.emplace_back(r);
    r->Culture = a.Text(u"Culture");
    r->version = a.Text(u"version");
    return r;
  }
  // Translations pass their parent record on to their children.
  if (tag == u"TRANSLATIONS" || tag == u"TRANSLATION") return parent;
  return nullptr;
}

int CFileXML::Load(const UnicodeString& path, CCompleteXMLObject& target) {
  std::unique_ptr<CXmlPlatform> platform;
  try {
    platform = std::make_unique<CXmlPlatform>();
  } catch (const XMLException& e) {
    ShowXmlException(26, e);
    return static_cast<int>(e.getCode());
  }
  int result = -1;
  loaded_.clear();
  moFiles_.clear();
  loadedTranslations_.clear();
  try {
    auto reader = CreateSafeSaxReader();
    CFileXMLHandler handler(*this);
    handler.errors.Source(path, shownName);
    reader->setContentHandler(&handler);
    reader->setErrorHandler(&handler);
    {
      // What the converter refuses, the reader refuses alike.
      const CXmlVersionCheck version(*reader);
      try {
        reader->parse(LocalFileInputSource(path.c_str()));
        handler.errors.CheckEnd(version.Encoding());
      } catch (const CStopParse&) {
      }
    }
    if (handler.stop == CFileXMLHandler::stRoot) {
      ShowXmlError(45, UnicodeString());
    } else if (handler.stop == CFileXMLHandler::stDepth) {
      ShowXmlError(27, u"0\nelement nesting deeper than " + IntToStr(kMaxXmlDepth) + u" levels");
    } else if (handler.errors.Failed()) {
      ShowXmlError(27, u"0\n" + handler.errors.Message());
    } else {
      for (auto& r : loaded_) target.database.records.push_back(r.release());
      for (auto& [key, text] : loadedTranslations_) translations[key] = text;
      result = 0;
    }
  } catch (const XMLException& e) {
    ShowXmlException(27, e);
  } catch (const DOMException& e) {
    ShowXmlError(28, IntToStr(e.code) + u"\n" + UnicodeString(e.getMessage()));
  } catch (const System::Exception& e) {
    ShowXmlError(29, e.Message);
  } catch (const std::exception& e) {
    ShowXmlError(29, UnicodeString::FromUtf8(e.what()));
  }
  // Nothing of a failed load stays; the translation blocks are not kept.
  loaded_.clear();
  moFiles_.clear();
  loadedTranslations_.clear();
  return result;
}

System::TDateTime CFileXML::ParseDateTime(const UnicodeString& text) { return ParseDeviceDateTime(text); }

}  // namespace VARD
