// The writer of the export file: the device records of an export run as the
// tester's database XML, in the old nested layout ("DATABASE", export format
// 0) or the new one ("CUSTOMERLIST" beside a location "TREE", formats 1 and
// 2). The whole document is built in memory and serialised once.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>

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
  CXml_Export();

  // Writes the records to the path. 0 when the file was written; else the
  // XML library's error code or -1 (the error has been shown). The file is
  // written beside the path and replaces it only when complete: a failure
  // leaves the file that was there, or none. A text with a control character
  // that the file cannot hold fails the export with a message that names the
  // record (kind and number) and the field; the records are not changed. A
  // user cancel (EProgressException) passes through and nothing is written.
  int WriteFile(const CDatabaseObject& db, const UnicodeString& path, TDLG_PROGBAR* progress,
                const CIniFile& settings, const UnicodeString& firmware);
  // The text WriteFile writes, in text: 0 when it was made, else as
  // WriteFile (shown; text empty). No file is touched.
  int WriteText(const CDatabaseObject& db, TDLG_PROGBAR* progress, const CIniFile& settings,
                const UnicodeString& firmware, std::string& text);

  bool WriteContent(const CDatabaseObject& db, xercesc::DOMDocument* doc, bool newLayout,
                    xercesc::DOMElement* root);
  bool WriteRecord(const CStr_DBBase& record, xercesc::DOMDocument* doc, xercesc::DOMElement* tree,
                   xercesc::DOMElement* customerList, xercesc::DOMElement* defaultParent);

  static AnsiString ElementName(int typeCode);
  static AnsiString ElementName(const CStr_DBBase& record) {
    return ElementName(record.GetTypeCode());
  }
  // The root's "version" for the export format and the tester's firmware.
  static UnicodeString VersionStamp(int exportFormat, const UnicodeString& firmware);
  // The root's "date": "YYYY-MM-DDTHH:MM:SS." and the milliseconds without
  // leading zeros.
  static UnicodeString DateStamp(System::TDateTime when);

  xercesc::DOMElement* lastPropertyElement = nullptr;
  xercesc::DOMElement* lastBuildingElement = nullptr;
  xercesc::DOMElement* lastFloorElement = nullptr;
  xercesc::DOMElement* lastPlaneElement = nullptr;
  xercesc::DOMElement* lastRoomElement = nullptr;
  CIniFile writerSettings;
  TDLG_PROGBAR* progressDialog = nullptr;

 private:
  // The element written first for a record of the kind with this id and txt.
  xercesc::DOMElement* FindElement(int typeCode, const AnsiString& id, const AnsiString& txt) const;
  void Remember(int typeCode, const AnsiString& id, const AnsiString& txt,
                xercesc::DOMElement* element);
  // Whether an element of the record's kind has been written to this file.
  bool KindWritten(const CStr_DBBase* record) const;

  std::unordered_map<std::string, xercesc::DOMElement*> written_;
};

}  // namespace VARD
