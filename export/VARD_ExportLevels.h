// The records of one export run while they are built: the record list, the
// current parent, the customer key and the four level counters, with a
// first-match index of the location levels (the searches of the run find the
// first record in list order, as a scan would, without scanning).
//
// The location step turns one host location (building, floor and room names
// and the ten user-defined texts) into the chain of property, building,
// floor (plane in the old layout) and room records, reusing those an earlier
// row of the same host customer built under the same levels.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "UString.h"
#include "VARD_DeviceDatabase.h"

namespace VARD {

// The texts of a host location the step reads.
struct CLocationNames {
  UnicodeString building, floor, room;
  std::array<UnicodeString, 10> userDefs;
};

class CExportRecords {
 public:
  explicit CExportRecords(CDatabaseObject& db, int exportFormat)
      : db_(db), exportFormat_(exportFormat) {}

  CDatabaseObject& Database() { return db_; }
  int ExportFormat() const { return exportFormat_; }

  // Appends a record the run created (owned by the database from now on).
  void Append(CStr_DBBase* record);
  // The first location level of the kind with this pathKey and txt; null
  // when none. Customers and devices are never found.
  CStr_DBBase* FindByTexts(int typeCode, const AnsiString& path, const AnsiString& txt) const;

  // The location step: builds or reuses the levels of the location under
  // the current parent, for the host customer of the key (0: none); the
  // current parent becomes the last of them.
  void AddLocation(const CLocationNames& location, std::int64_t customerKey);

  // The property name: after the first "[PROPERTY]" of the first
  // user-defined text that holds the tag; empty when none does.
  static UnicodeString PropertyName(const CLocationNames& location);

  CStr_DBBase* currentParent = nullptr;
  std::int64_t customerKey = 0;
  int propertyCounter = 0, buildingCounter = 0, floorCounter = 0, roomCounter = 0;

 private:
  // Reuses the record of the kind with the key and name, or creates one
  // under the current parent, numbered "<prefix>0<n>" by the counter.
  CStr_DBBase* Level(int typeCode, const AnsiString& key, const AnsiString& name,
                     const char* prefix, int& counter, std::int64_t customerKey);

  static std::string Key(int typeCode, const AnsiString& a, const AnsiString& b);

  CDatabaseObject& db_;
  const int exportFormat_;
  std::unordered_map<std::string, CStr_DBBase*> byTexts_;
};

}  // namespace VARD
