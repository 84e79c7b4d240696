// The writer of the export file: the device records of an export run as the
// tester's database XML, in the old nested layout ("DATABASE", export format
// 0) or the new one ("CUSTOMERLIST" beside a location "TREE", formats 1 and
// 2). An element may go under one written long before it (the first of twin
// locations keeps their children), so the elements are kept as their start
// tags, already escaped UTF-8, with their places in the tree, and the text is
// laid out from them once at the end.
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
  // An element: its start tag ("<NAME" and the attributes, escaped) in
  // tags_, and its first child, last child and next sibling.
  struct CNode {
    const char* name;
    std::size_t tagBegin = 0, tagEnd = 0;
    Element firstChild = kNone, lastChild = kNone, next = kNone;
  };
  // The attributes of the element being made, in the order they are set.
  struct CAttribute {
    const char* name;
    std::string_view value;
  };

  // A new element appended as the last child of parent (none: the root).
  Element NewElement(const char* name, Element parent);
  // An attribute of the element being made. Raises CUnwritableField for a
  // control character the file cannot hold.
  void SetText(const char* name, std::string_view value);
  void Set(const char* name, const AnsiString& value) { SetText(name, value.view()); }
  // Writes the start tag of the element being made, its attributes sorted
  // by name as the XML library writes them.
  void EndStartTag();
  // The document as the XML library's pretty printer lays it out.
  void Layout(std::string& text) const;

  // The element written first for a record of the kind with this id and txt.
  Element FindElement(int typeCode, const AnsiString& id, const AnsiString& txt) const;
  void Remember(const AnsiString& id, const AnsiString& txt, Element element);
  // Whether an element of the record's kind has been written to this file.
  bool KindWritten(const CStr_DBBase* record) const;

  std::vector<CNode> nodes_;
  std::string tags_;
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
