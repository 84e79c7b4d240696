// The writer of the export file: the device records of an export run as the
// tester's database XML, in the old nested layout ("DATABASE", export format
// 0) or the new one ("CUSTOMERLIST" beside a location "TREE", formats 1 and
// 2). An element may go under one written long before it (the first of twin
// locations keeps their children), so the records' elements are placed in a
// tree first, each with its record, and the text is laid out from the tree in
// one pass at the end, each start tag written straight into it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "SysUtils.h"
#include "UString.h"
#include "VARD_DeviceDatabase.h"
#include "VARD_IniFile.h"

namespace VARD {

class TDLG_PROGBAR;

// Element kinds the writer uses besides the record kinds.
enum EWriterElement : int {
  weCustomerRef = 13,
  weCustomerList = 14,
  weTree = 15,
  weDevice = 16,
};

class CXml_Export {
 public:
  // An element of the file being written, by its place in the writer; none
  // is -1.
  using Element = int;
  static constexpr Element kNone = -1;

  CXml_Export();

  // Writes the records to the path. 0 when the file was written; else -1 or
  // the XML library's code of the failure (the error has been shown). The
  // file is written beside the path and replaces it only when complete: a
  // failure leaves the file that was there, or none. A text with a control
  // character that the file cannot hold fails the export with a message that
  // names the record (kind and number) and the field; the records are not
  // changed. A user cancel (EProgressException) passes through and nothing
  // is written.
  int WriteFile(const CDatabaseObject& db, const UnicodeString& path, TDLG_PROGBAR* progress,
                const CIniFile& settings, const UnicodeString& firmware);
  // The text WriteFile writes, in text: 0 when it was made, else as
  // WriteFile (shown; text empty). No file is touched.
  int WriteText(const CDatabaseObject& db, TDLG_PROGBAR* progress, const CIniFile& settings,
                const UnicodeString& firmware, std::string& text);

  bool WriteContent(const CDatabaseObject& db, bool newLayout, Element root);
  bool WriteRecord(const CStr_DBBase& record, Element tree, Element customerList,
                   Element defaultParent);

  static AnsiString ElementName(int typeCode);
  static AnsiString ElementName(const CStr_DBBase& record) {
    return ElementName(record.GetTypeCode());
  }
  // The root's "version" for the export format and the tester's firmware.
  static UnicodeString VersionStamp(int exportFormat, const UnicodeString& firmware);
  // The root's "date": "YYYY-MM-DDTHH:MM:SS." and the milliseconds without
  // leading zeros.
  static UnicodeString DateStamp(System::TDateTime when);

  Element lastPropertyElement = kNone;
  Element lastBuildingElement = kNone;
  Element lastFloorElement = kNone;
  Element lastPlaneElement = kNone;
  Element lastRoomElement = kNone;
  CIniFile writerSettings;
  TDLG_PROGBAR* progressDialog = nullptr;

 private:
  // An element: a record's, whose start tag is made from the record as the
  // text is laid out, or a grouping element's, whose start tag ("<NAME" and
  // the attributes, escaped) is made at once into tags_; its first child,
  // last child and next sibling.
  struct CNode {
    const char* name;
    const CStr_DBBase* record = nullptr;
    // A location level's element carries "guid" and "info" (decided as it
    // is placed: it depends on the elements written before it).
    bool guidAndInfo = false;
    std::size_t tagBegin = 0, tagEnd = 0;
    Element firstChild = kNone, lastChild = kNone, next = kNone;
  };
  // The field of a record that the file cannot hold.
  struct CUnwritable {
    Element element = kNone;
    const char* field = nullptr;
    unsigned character = 0;
  };
  // The attributes of the element being made, in the order they are set.
  struct CAttribute {
    const char* name;
    std::string_view value;
  };

  // A new element appended as the last child of parent (none: the root):
  // a grouping element, whose attributes are set next, or a record's.
  Element NewElement(const char* name, Element parent, const CStr_DBBase* record = nullptr);
  // Sets the attributes of a record's element from its record.
  void SetAttributes(const CNode& node);
  // An attribute of the element being made. Raises CUnwritableField for a
  // control character the file cannot hold.
  void SetText(const char* name, std::string_view value);
  void Set(const char* name, const AnsiString& value) { SetText(name, value.view()); }
  // Writes the start tag of the grouping element being made into tags_.
  void EndStartTag();
  // Writes "<NAME" and the attributes set, sorted by name as the XML library
  // writes them, to out, and clears them.
  void WriteStartTag(const char* name, std::string& out);
  // The document as the XML library's pretty printer lays it out, and the
  // first record (in the records' order) with a field the file cannot hold,
  // if any: the text is then of no use.
  CUnwritable Layout(std::string& text);

  // The element written first for a record of the kind with this id and txt.
  Element FindElement(int typeCode, const AnsiString& id, const AnsiString& txt) const;
  void Remember(const AnsiString& id, const AnsiString& txt, Element element);
  // Whether an element of the record's kind has been written to this file.
  bool KindWritten(const CStr_DBBase* record) const;

  std::vector<CNode> nodes_;
  std::string tags_;
  bool newLayout_ = false;
  Element open_ = kNone;
  std::vector<CAttribute> attributes_;
  // The attribute names of the last start tag as they were set, and the
  // order by name they were written in: a start tag whose attributes are set
  // by the same names in the same order is written in that order unsorted.
  std::vector<const char*> lastNames_;
  std::vector<std::size_t> lastOrder_;
  std::unordered_map<std::string, Element> written_;
};

}  // namespace VARD
