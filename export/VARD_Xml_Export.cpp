/*
 * Turns the database's record list into the tester's XML text, which WriteFile then puts in the
 * place of a file. WriteText works in two passes. WriteContent makes a small node for each record
 * of a known kind and links it under its parent; Layout then walks that tree and reads a record's
 * fields only when its start tag is due. The records must therefore stay alive and unchanged until
 * Layout has returned. Both passes gather attributes in one shared list that WriteStartTag
 * empties, so one tag has to be finished before the next begins.
 */
#include "VARD_Xml_Export.h"

#include <xercesc/dom/DOMException.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "Dialogs.h"
#include "FileReplacement.h"
#include "U_BTL_ProgressDLG.h"
#include "VARD_ProgressDLG.h"
#include "VARD_i18n.h"

namespace VARD {

namespace {

// Ids of the texts that open the three error messages: an exception while the elements are built,
// a field the file cannot hold, and a file that could not be replaced.
constexpr int txtBuildFailed = 30;
constexpr int txtDomFailed = 31;
constexpr int txtWriteFailed = 32;

// The device maker's schema locations; the host part is a neutral placeholder.
constexpr const char* kSchemaHost = "http://www.vardolin-prueftechnik.de";
// XML Schema fixes this name, so it is not built from the host above.
constexpr const char* kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";

void ShowError(const UnicodeString& text) {
  Dialogs::MessageDlg(text, Platform::mtError, Platform::MsgDlgButton(Platform::mbOK));
}

// Code 5 with the text "abc" gives "5", a line feed and "abc".
UnicodeString CodeAndMessage(long code, const UnicodeString& message) {
  return UnicodeString(std::to_string(code).c_str()) + u"\n" + message;
}

// Control characters that an XML 1.0 file cannot hold in any form.
bool IsRestricted(char c) {
  // The cast matters where char is signed: the byte 0xE4 would be negative there and count as a
  // control character.
  return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// A field of the record being written holds such a character.
struct CUnwritableField {
  // A bare pointer that is read long after the throw, when WriteText builds its message, so
  // SetText must be given string literals as names.
  const char* field;
  unsigned character;
};


// The default branch takes the record for a floor without a check, so only property, plane and
// floor records may be passed.
const CLocationTexts& LocationTextsOf(const CStr_DBBase& r) {
  switch (r.GetTypeCode()) {
    case rtProperty: return static_cast<const CStr_PROPERTY&>(r);
    case rtPlane: return static_cast<const CStr_PLANE&>(r);
    default: return static_cast<const CStr_FLOOR&>(r);
  }
}

// The record as the user finds it in the host: its kind and its number.
UnicodeString RecordLabel(const CStr_DBBase& r) {
  // Stays in use for a kind the switch does not list.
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
  // Works on a copy, so the record keeps its id. The id may itself be the field with the control
  // character, and the message must still be readable.
  std::string number(r.id.view());
  for (char& c : number)
    if (IsRestricted(c)) c = '?';
  return UnicodeString(kind) + u" \"" + UnicodeString(AnsiString(number)) + u"\"";
}

// What each byte of a record text (Windows-1252) becomes in the file's
// UTF-8 inside an attribute value, as the XML library escapes it: "&", "<"
// and '"' as entities, tab, line feed and carriage return as character
// references; the other bytes below 0x80 stand for themselves.
struct CAttributeBytes {
  CAttributeBytes() {
    for (int c = 0; c < 256; ++c) {
      std::string& t = text[static_cast<std::size_t>(c)];
      const char16_t w = System::AnsiToWide(static_cast<unsigned char>(c));
      switch (c) {
        case '&': t = "&amp;"; break;
        case '<': t = "&lt;"; break;
        case '"': t = "&quot;"; break;
        case '\t': t = "&#x9;"; break;
        case '\n': t = "&#xA;"; break;
        case '\r': t = "&#xD;"; break;
        default:
          // Control characters other than the three above also count as plain here; refusing them
          // is the task of SetText.
          if (w < 0x80) {
            t = static_cast<char>(w);
            plain[static_cast<std::size_t>(c)] = true;
          } else if (w < 0x800) {
            // Two bytes for U+0080 to U+07FF: 0xE4 is U+00E4 and becomes C3 A4.
            t = {static_cast<char>(0xC0 | (w >> 6)), static_cast<char>(0x80 | (w & 0x3F))};
          } else {
            // Three bytes for the rest: 0x80 is the euro sign U+20AC and becomes E2 82 AC. A byte
            // maps to a single 16-bit unit, so a four-byte form is not needed.
            t = {static_cast<char>(0xE0 | (w >> 12)), static_cast<char>(0x80 | ((w >> 6) & 0x3F)),
                 static_cast<char>(0x80 | (w & 0x3F))};
          }
      }
    }
  }
  std::array<std::string, 256> text;
  std::array<bool, 256> plain{};
};

// Built on the first call and shared by all later ones.
const CAttributeBytes& AttributeBytes() {
  static const CAttributeBytes bytes;
  return bytes;
}

// Copies stretches of plain bytes in one go and breaks off only at a byte that changes. For "A&B"
// it appends "A" at i = 1, then "&amp;", sets run to 2, and the last append adds "B".
void AppendEscaped(std::string& out, std::string_view value) {
  const CAttributeBytes& bytes = AttributeBytes();
  std::size_t run = 0;  // the start of the bytes written as they are
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (bytes.plain[c]) continue;
    out.append(value.data() + run, i - run);
    out += bytes.text[c];
    run = i + 1;
  }
  out.append(value.data() + run, value.size() - run);
}

// FindElement looks parents up by these names, while Remember files them under the names
// WriteRecord gave to NewElement. The two must agree for each parent kind, or its children
// silently land under the fallback parent. An empty result means that the kind has no element.
const char* NameOf(int typeCode) {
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
    default: return "";
  }
}

std::string IndexKey(std::string_view element, const AnsiString& id, const AnsiString& txt) {
  // The separator cannot occur in an element name; id and txt are told apart
  // by the length of id.
  std::string key(element);
  key += '\x01';
  // Without the length, id "1" with txt "23" and id "12" with txt "3" would share a key; with it
  // they end in "1:123" and "2:123".
  key += std::to_string(id.Length());
  key += ':';
  key += id.view();
  key += txt.view();
  return key;
}

}  // namespace

CXml_Export::CXml_Export() = default;

AnsiString CXml_Export::ElementName(int typeCode) { return NameOf(typeCode); }

UnicodeString CXml_Export::VersionStamp(int exportFormat, const UnicodeString& firmware) {
  // Format 0 wins over the firmware. Format 1 with firmware 03.00.00 gives 01.04.00. A firmware
  // not listed gives an empty stamp, and WriteText still writes the version attribute with it.
  if (exportFormat == 0 || firmware == u"01.08.03") return u"00.00.00";
  if (firmware == u"02.01.00") return u"01.03.00";
  if (firmware == u"02.01.01" || firmware == u"03.00.00" || firmware == u"03.01.00")
    return u"01.04.00";
  if (firmware == u"03.03.00" || firmware == u"03.03.01") return u"01.04.02";
  return UnicodeString();
}

// Date and time are both taken from the one moment handed in, so a stamp made around midnight
// cannot mix two days.
UnicodeString CXml_Export::DateStamp(System::TDateTime when) {
  System::Word h, n, s, ms, y, m, d;
  System::Sysutils::DecodeTime(when, h, n, s, ms);
  System::Sysutils::DecodeDate(when, y, m, d);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02u.%u", unsigned(y), unsigned(m),
                unsigned(d), unsigned(h), unsigned(n), unsigned(s), unsigned(ms));
  return UnicodeString(buf);
}

// Adds a node as the last child of the parent and returns its index, which stays valid when nodes_
// grows. An element without a record becomes the open one and takes the SetText calls that follow;
// a record's element gets its attributes later, in Layout.
CXml_Export::Element CXml_Export::NewElement(const char* name, Element parent,
                                             const CStr_DBBase* record) {
  // The attributes gathered so far belong to the element still open, so its tag has to be written
  // before another element can collect its own.
  EndStartTag();
  const auto e = static_cast<Element>(nodes_.size());
  nodes_.push_back(CNode{name, record});
  if (parent != kNone) {
    // Taken after push_back, which may move the nodes and would leave an earlier reference
    // dangling.
    CNode& p = nodes_[static_cast<std::size_t>(parent)];
    if (p.lastChild == kNone)
      p.firstChild = e;
    else
      nodes_[static_cast<std::size_t>(p.lastChild)].next = e;
    p.lastChild = e;
  }
  if (!record) open_ = e;
  return e;
}

// Checks the whole value before adding it, so a refused field leaves no entry. Repeated names are
// not merged: a caller must set each name once per element, as XML forbids duplicates.
void CXml_Export::SetText(const char* name, std::string_view value) {
  for (char c : value)
    if (IsRestricted(c)) throw CUnwritableField{name, static_cast<unsigned char>(c)};
  attributes_.push_back(CAttribute{name, value});
}

// Does nothing when no element is open, so it can be called at any time. The text is kept as
// offsets because tags_ may move as it grows.
void CXml_Export::EndStartTag() {
  if (open_ == kNone) return;
  CNode& n = nodes_[static_cast<std::size_t>(open_)];
  n.tagBegin = tags_.size();
  WriteStartTag(n.name, tags_);
  n.tagEnd = tags_.size();
  open_ = kNone;
}

// Leaves the tag without its closing bracket, since only Layout knows whether "/>" or ">" must
// follow.
void CXml_Export::WriteStartTag(const char* name, std::string& out) {
  out += '<';
  out += name;
  const std::size_t count = attributes_.size();
  // Records of one kind mostly set the same names in the same order, so the sorted order of the
  // previous tag is used again when the names match. For guid, info, id, txt the order is 0, 2, 1,
  // 3, which writes guid, id, info, txt.
  bool same = lastNames_.size() == count;
  for (std::size_t i = 0; same && i < count; ++i) same = lastNames_[i] == attributes_[i].name;
  if (!same) {
    lastNames_.resize(count);
    lastOrder_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      lastNames_[i] = attributes_[i].name;
      lastOrder_[i] = i;
    }
    // By name in UTF-16 code units: the names are ASCII, so byte by byte.
    std::sort(lastOrder_.begin(), lastOrder_.end(), [this](std::size_t a, std::size_t b) {
      return std::strcmp(attributes_[a].name, attributes_[b].name) < 0;
    });
  }
  for (const std::size_t at : lastOrder_) {
    const CAttribute& a = attributes_[at];
    out += ' ';
    out += a.name;
    out += "=\"";
    AppendEscaped(out, a.value);
    out += '"';
  }
  attributes_.clear();
}

// Walks the tree with its own stack and carries on after an unwritable field, so that the earliest
// such record can be found. The text then lacks a start tag and must be thrown away, as WriteText
// does.
CXml_Export::CUnwritable CXml_Export::Layout(std::string& text) {
  // About what a record's element takes; a text that needs more grows.
  text.reserve(tags_.size() + nodes_.size() * 256 + 1024);
  text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n";
  CUnwritable unwritable;
  // Each element on a line of its own, indented by two blanks a level; a
  // blank line before each child of the root and before the root's end tag.
  struct CLevel {
    Element element, child;
  };
  // The root is node 0 because WriteText makes it first. Its tag is closed with ">" without
  // looking for children, as WriteContent adds at least one in both layouts.
  std::vector<CLevel> path{{0, nodes_[0].firstChild}};
  const CNode& root = nodes_[0];
  text.append(tags_, root.tagBegin, root.tagEnd - root.tagBegin);
  text += '>';
  while (!path.empty()) {
    CLevel& at = path.back();
    const std::size_t depth = path.size();
    if (at.child == kNone) {
      const CNode& n = nodes_[static_cast<std::size_t>(at.element)];
      path.pop_back();
      if (depth == 1) text += '\n';
      text += '\n';
      // Lines the end tag up with its start tag: TREE starts at depth 1 with two blanks and ends
      // at depth 2, where 2 * (2 - 1) is two again.
      text.append(2 * (depth - 1), ' ');
      text += "</";
      text += n.name;
      text += '>';
      continue;
    }
    const CNode& c = nodes_[static_cast<std::size_t>(at.child)];
    const Element child = at.child;
    // The level moves on to the next sibling before the push below, which may move the stack and
    // make "at" invalid.
    at.child = c.next;
    if (depth == 1) text += '\n';
    text += '\n';
    text.append(2 * depth, ' ');
    // The run's own elements had their tags written in the first pass; only records are still to
    // be read.
    if (!c.record) {
      text.append(tags_, c.tagBegin, c.tagEnd - c.tagBegin);
    } else {
      try {
        SetAttributes(c);
        WriteStartTag(c.name, text);
      } catch (const CUnwritableField& f) {
        // The elements were made in the records' order: the first record
        // with such a field is the one told.
        attributes_.clear();
        // The walk does not follow the list: with a bad building as element 3 and a bad customer
        // as element 4, CUSTOMERLIST is visited first and 4 is noted, then 3 replaces it.
        if (unwritable.element == kNone || child < unwritable.element)
          unwritable = CUnwritable{child, f.field, f.character};
      }
    }
    if (c.firstChild == kNone) {
      text += "/>";
    } else {
      text += '>';
      path.push_back({child, c.firstChild});
    }
  }
  text += '\n';
  return unwritable;
}

// Finds only elements made so far in this run, and none for a kind without a name.
CXml_Export::Element CXml_Export::FindElement(int typeCode, const AnsiString& id,
                                              const AnsiString& txt) const {
  const char* name = NameOf(typeCode);
  if (!*name) return kNone;
  auto it = written_.find(IndexKey(name, id, txt));
  return it == written_.end() ? kNone : it->second;
}

void CXml_Export::Remember(const AnsiString& id, const AnsiString& txt, Element element) {
  // The first element of a name, id and txt keeps the place: children of a
  // later twin go under it.
  written_.emplace(IndexKey(nodes_[static_cast<std::size_t>(element)].name, id, txt), element);
}

// Tells whether an element of the record's kind has been made so far in this run, not whether this
// very record has one. Null, customers and devices give false.
bool CXml_Export::KindWritten(const CStr_DBBase* record) const {
  if (!record) return false;
  switch (record->GetTypeCode()) {
    case rtProperty: return lastPropertyElement != kNone;
    case rtBuilding: return lastBuildingElement != kNone;
    case rtFloor: return lastFloorElement != kNone;
    case rtPlane: return lastPlaneElement != kNone;
    case rtRoom: return lastRoomElement != kNone;
    default: return false;
  }
}

// The text is complete before the file is touched, so a failed build leaves the old file alone.
// Returns 0 on success, -1 after an exception in the build or a failed replacement, and the DOM
// error code for an unwritable field; the user has been told in each failing case.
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
  // Lets one object write several times. The index and the last elements are reset in
  // WriteContent; the remembered attribute order may stay, since it is compared with the names
  // before use.
  text.clear();
  nodes_.clear();
  tags_.clear();
  attributes_.clear();
  open_ = kNone;
  // Room for one node a record and the fixed ones: root, CUSTOMERLIST and TREE, or root and
  // DATABASE.
  nodes_.reserve(db.records.size() + 4);

  const Element root = NewElement("VARDOLIN", kNone);
  // The root's tag is not written until WriteContent makes its first element, so the values are
  // named locals that live past that point.
  const std::string date = System::Utf16ToUtf8(DateStamp(System::Sysutils::Now()).view());
  const std::string version =
      System::Utf16ToUtf8(VersionStamp(settings.FWVersionForExport, firmware).view());
  const std::string host(kSchemaHost);
  const std::string database = host + "/Vardolin-Database-xml",
                    measure = host + "/Common-Measure-xml", language = host + "/Vardolin-Language-xml";
  SetText("xmlns", database);
  SetText("xmlns:cm", measure);
  SetText("xmlns:sl", language);
  SetText("xmlns:xsi", kXsiNamespace);
  SetText("date", date);
  SetText("version", version);

  progressDialog = progress;
  try {
    // Any export format but 0 gets the new layout. Record fields are not read in this pass, so an
    // unwritable one shows up only in Layout.
    WriteContent(db, settings.FWVersionForExport != 0, root);
  } catch (const System::Exception& e) {
    ShowError(GetIDSText(txtBuildFailed) + e.Message);
    return -1;
  }
  // With no records in the list, TREE or DATABASE is still open here; otherwise the first record's
  // element has ended it.
  EndStartTag();
  // The last line ends with a line feed too, so the upload (whole lines
  // only) sends the closing tag.
  const CUnwritable unwritable = Layout(text);
  if (unwritable.element == kNone) return 0;
  // Nothing is written; the data stay as they are for the user to mend.
  text.clear();
  char code[16];
  // The bell character, 7, is shown as U+0007.
  std::snprintf(code, sizeof code, "U+%04X", unwritable.character);
  // Layout notes only elements that stand for a record, so the pointer is not null.
  const CStr_DBBase& record = *nodes_[static_cast<std::size_t>(unwritable.element)].record;
  ShowError(GetIDSText(txtDomFailed) +
            CodeAndMessage(xercesc::DOMException::INVALID_CHARACTER_ERR,
                           RecordLabel(record) + u", Feld \"" + UnicodeString(unwritable.field) +
                               u"\": das Steuerzeichen " + UnicodeString(code) +
                               u" kann in der Datei nicht stehen."));
  return xercesc::DOMException::INVALID_CHARACTER_ERR;
}

// Sets up the fixed elements, then makes the records' elements in list order. A parent has to come
// before its children in the list, because the lookup knows only what was made earlier.
bool CXml_Export::WriteContent(const CDatabaseObject& db, bool newLayout, Element root) {
  Element tree = kNone;
  Element customerList = kNone;
  Element defaultParent = kNone;
  newLayout_ = newLayout;
  written_.clear();
  lastPropertyElement = lastBuildingElement = lastFloorElement = lastPlaneElement =
      lastRoomElement = kNone;
  if (newLayout) {
    customerList = NewElement("CUSTOMERLIST", root);
    tree = NewElement("TREE", root);
    defaultParent = customerList;
  } else {
    defaultParent = NewElement("DATABASE", root);
    // Has to come before the next NewElement, which ends the tag of DATABASE.
    SetText("version", std::string_view());
  }
  int i = 0;
  for (const CStr_DBBase* record : db.records) {
    // Null entries are counted too, so the progress follows the position in the list.
    if (progressDialog) progressDialog->StepByCount(i);
    ++i;
    if (record) WriteRecord(*record, tree, customerList, defaultParent);
  }
  return true;
}

bool CXml_Export::WriteRecord(const CStr_DBBase& r, Element tree, Element customerList,
                              Element defaultParent) {
  // The old layout has no TREE element, and that alone tells the two apart here.
  const bool newLayout = tree != kNone;
  Element parentElement = defaultParent;
  // The parent is searched by kind, id and txt rather than by address, so twins with equal texts
  // share the first one's element. Without a match the default parent stays.
  const CStr_DBBase* parent = r.GetParent();
  if (parent)
    if (const Element found = FindElement(parent->GetTypeCode(), parent->id, parent->txt);
        found != kNone)
      parentElement = found;
  const int parentCode = parent ? parent->GetTypeCode() : 0;

  Element e = kNone;
  switch (r.GetTypeCode()) {
    case rtCustomer:
      // The new layout keeps customers in a flat list, whatever their parent.
      e = NewElement("CUSTOMER", newLayout ? customerList : parentElement, &r);
      break;
    case rtProperty:
      e = NewElement("PROPERTY", newLayout ? tree : parentElement, &r);
      lastPropertyElement = e;
      break;
    case rtBuilding:
      // In the new layout a building under a customer moves to TREE and only one under a property
      // is nested; the old layout nests both.
      e = NewElement("BUILDING", !newLayout || parentCode == rtProperty ? parentElement : tree, &r);
      lastBuildingElement = e;
      break;
    case rtFloor:
    case rtPlane: {
      const bool floor = r.GetTypeCode() == rtFloor;
      e = NewElement(floor ? "FLOOR" : "PLANE", parentElement, &r);
      // Decided now because it depends on which kinds have been written up to this record. When
      // SetAttributes runs, the last elements already show the end of the whole list.
      nodes_[static_cast<std::size_t>(e)].guidAndInfo =
          newLayout && ((parentCode == rtBuilding && lastBuildingElement != kNone) ||
                        (parentCode == rtRoom && lastRoomElement != kNone) ||
                        (floor ? parentCode == rtPlane && lastPlaneElement != kNone
                               : parentCode == rtFloor && lastFloorElement != kNone));
      (floor ? lastFloorElement : lastPlaneElement) = e;
      break;
    }
    case rtRoom:
      e = NewElement("ROOM", parentElement, &r);
      // Settled in this pass for the same reason as for floors; here the parent must be a
      // building, floor or plane.
      nodes_[static_cast<std::size_t>(e)].guidAndInfo =
          newLayout && (parentCode == rtBuilding || parentCode == rtFloor || parentCode == rtPlane) &&
          KindWritten(parent);
      lastRoomElement = e;
      break;
    case rtTestedDevice:
    case weDevice: {
      if (newLayout) {
        const bool underLocation = parentCode == rtProperty || parentCode == rtBuilding ||
                                   parentCode == rtFloor || parentCode == rtPlane ||
                                   parentCode == rtRoom;
        // A device whose parent is a customer, or which has none, goes straight under TREE. The
        // customer is then named only by the customerref attribute.
        e = NewElement(static_cast<const CStr_TESTEDDEVICE&>(r).isMedical ? "MEDEVICE" : "DEVICE",
                       underLocation && KindWritten(parent) ? parentElement : tree, &r);
      } else {
        e = NewElement("TESTDEVICE", parentElement, &r);
      }
      break;
    }
    default:
      return true;  // the import's own kinds have no element here
  }
  // Records hang under customers and location levels only: a device's
  // element is never looked up as a parent.
  if (r.GetTypeCode() != rtTestedDevice && r.GetTypeCode() != weDevice) Remember(r.id, r.txt, e);
  return true;
}

// Runs inside the try block of Layout: the first unwritable field throws and the rest are skipped.
// The order of the calls does not show in the file, as the names are sorted, but it decides which
// field is named when several are unwritable.
void CXml_Export::SetAttributes(const CNode& node) {
  const CStr_DBBase& r = *node.record;
  const bool newLayout = newLayout_;
  const auto setGuidAndInfo = [this](const AnsiString& info) {
    SetText("guid", std::string_view());
    Set("info", info);
  };
  // The attributes the location kinds share: id, txt and the address block.
  const auto setLocationTexts = [this](const CStr_DBBase& l, const CLocationTexts& t) {
    Set("id", l.id);
    Set("txt", l.txt);
    Set("notice", t.notice);
    Set("street", t.street);
    Set("zip", t.zip);
    Set("city", t.city);
    Set("country", t.country);
    Set("area", t.area);
  };

  switch (r.GetTypeCode()) {
    case rtCustomer: {
      const auto& c = static_cast<const CStr_CUSTOMER&>(r);
      // The names, contact data and country go out in the old layout only. The notice is written
      // there both as notice and as info, in the new layout as info alone.
      if (!newLayout) {
        Set("firstname", c.firstname);
        Set("lastname", c.lastname);
        Set("phone", c.phone);
        Set("handy", c.handy);
        Set("fax", c.fax);
        Set("mail", c.mail);
        Set("homepage", c.homepage);
        Set("notice", c.notice);
        Set("country", c.country);
      }
      Set("id", c.id);
      Set("txt", c.txt);
      Set("street", c.street);
      Set("zip", c.zip);
      Set("city", c.city);
      setGuidAndInfo(c.notice);
      break;
    }
    case rtProperty: {
      const auto& p = static_cast<const CStr_PROPERTY&>(r);
      if (newLayout) {
        // The new layout writes no address for a property, and its notice only as info.
        setGuidAndInfo(p.notice);
        Set("id", p.id);
        Set("txt", p.txt);
      } else {
        // The same object is passed twice, once as the record with id and txt and once as its
        // block of location texts.
        setLocationTexts(p, p);
      }
      break;
    }
    case rtBuilding: {
      const auto& b = static_cast<const CStr_BUILDING&>(r);
      // In the new layout the notice stands twice, here as info and below as notice.
      if (newLayout) setGuidAndInfo(b.notice);
      Set("id", b.id);
      Set("txt", b.txt);
      Set("mains", b.mains);
      Set("mainsvoltage", b.mainsvoltage);
      Set("mainsfrequency", b.mainsfrequency);
      Set("meternumber", b.meternumber);
      Set("meterreading", b.meterreading);
      Set("system", b.system);
      Set("electricalutility", b.electricalutility);
      Set("notice", b.notice);
      Set("street", b.street);
      Set("zip", b.zip);
      Set("city", b.city);
      Set("country", b.country);
      Set("area", b.area);
      break;
    }
    case rtFloor:
    case rtPlane: {
      const CLocationTexts& t = LocationTextsOf(r);
      // The flag is false throughout the old layout. The notice itself is written either way by
      // the call below.
      if (node.guidAndInfo) setGuidAndInfo(t.notice);
      setLocationTexts(r, t);
      break;
    }
    case rtRoom: {
      const auto& m = static_cast<const CStr_ROOM&>(r);
      if (node.guidAndInfo) setGuidAndInfo(m.notice);
      Set("id", m.id);
      Set("txt", m.txt);
      Set("length", m.length);
      Set("width", m.width);
      Set("height", m.height);
      Set("areagross", m.areagross);
      Set("areanet", m.areanet);
      Set("volumegross", m.volumegross);
      Set("volumenet", m.volumenet);
      Set("flooringtype", m.flooringtype);
      Set("flooringmanufacturer", m.flooringmanufacturer);
      Set("flooringidentity", m.flooringidentity);
      Set("flooringcolor", m.flooringcolor);
      Set("notice", m.notice);
      break;
    }
    // WriteRecord makes elements only for the kinds above and the two device kinds, so the cast
    // holds. A new kind needs its own case here as well as there.
    default: {  // a device
      const auto& d = static_cast<const CStr_TESTEDDEVICE&>(r);
      if (newLayout) {
        if (d.isMedical) {
          // At most one of the three counts is filled: class 2 gives ap_count_bf "1" and leaves
          // the others empty, and a class outside 1 to 3 leaves all three empty.
          SetText("ap_count_b", std::string_view(d.appliedPartClass == 1 ? "1" : ""));
          SetText("ap_count_bf", std::string_view(d.appliedPartClass == 2 ? "1" : ""));
          SetText("ap_count_cf", std::string_view(d.appliedPartClass == 3 ? "1" : ""));
          SetText("mains_connection", std::string_view());
          SetText("udi", std::string_view());
        }
        // These three exist in the new layout only; the fields below are written in both.
        Set("protection_class", d.protection_class);
        Set("retest_interval", d.retest_interval);
        Set("customerref", d.customerref);
      }
      Set("id", d.id);
      Set("txt", d.txt);
      Set("type", d.type);
      Set("manufacturer", d.manufacturer);
      Set("serialno", d.serialno);
      Set("info", d.info);
      Set("costcentre", d.costcentre);
      SetText("guid", std::string_view());
      Set("department", d.department);
      break;
    }
  }
}

}  // namespace VARD
