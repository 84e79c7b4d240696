// The tester's database in memory: one flat list of typed records owned by a
// CDatabaseObject. Every record knows its parent record, so the list
// describes the tree of customers, locations and devices (and, for an
// import, the tests below the devices). The export builds it from host data;
// the import reader builds it from the tester's database XML.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "UString.h"

namespace VARD {

// Record kinds; producers and consumers dispatch on them.
enum ERecordType : int {
  rtCustomer = 1,
  rtBuilding = 2,
  rtProperty = 3,
  rtPlane = 4,
  rtRoom = 5,
  rtTestedDevice = 6,
  rtGroup = 7,
  rtMeasurement = 8,
  rtMeasurementStep = 9,
  rtTuple = 10,
  rtValue = 11,
  rtMoFile = 12,
  rtFloor = 17,
};

class CStr_GROUP;
class CMeasurementObject;

class CStr_Base {
 public:
  virtual ~CStr_Base();
  AnsiString id;   // "id": the record's identifier in the tester's database
  AnsiString txt;  // "txt": its display name
  // Import: the running number within the record's kind ("1" for the first
  // customer of a file). Export: the host customer id of a customer record
  // in export format 0.
  AnsiString recordKey;
  // Export: the de-duplication key of a location record.
  AnsiString pathKey;
};

class CStr_DBBase : public CStr_Base {
 public:
  CStr_DBBase(int typeCode, CStr_DBBase* parent) : typeCode(typeCode), parent(parent) {}
  CStr_DBBase(const CStr_DBBase&) = delete;
  CStr_DBBase& operator=(const CStr_DBBase&) = delete;
  ~CStr_DBBase() override;

  int GetTypeCode() const { return typeCode; }
  CStr_DBBase* GetParent() const { return parent; }

  // A large file makes hundreds of thousands of records: they are cut from
  // blocks of memory shared by all records, not each a heap node of its own
  // (see the source file); the customers and location levels are apart.
  static void* operator new(std::size_t size);
  static void operator delete(void* record, std::size_t size) noexcept;
  // The bytes of the blocks that records are cut from, held now.
  static std::size_t BlockBytes();

  std::int64_t hostKey = 0;
  std::int64_t customerHostKey = 0;

  // Import: the texts of the record that lost characters on their way to
  // 8-bit (the code page has none for them), as the file has them, by
  // attribute name; null when every text came through whole.
  std::unique_ptr<std::map<std::u16string, UnicodeString>> textsAsRead;
  // The attribute's text as the file has it: the one kept above while the
  // record's 8-bit text still is its 8-bit form, else that 8-bit text.
  UnicodeString AsRead(const char16_t* attribute, const AnsiString& text) const;

 private:
  const int typeCode;
  CStr_DBBase* const parent;  // not owned; null for a top-level record
};

// The customers and location levels: few, and referred to by every device
// below them, so each is a heap node of its own and keeps no block of the
// records' memory: the records of devices and tests, freed while levels
// stay, give their blocks back.
class CStr_LevelRecord : public CStr_DBBase {
 public:
  using CStr_DBBase::CStr_DBBase;
  static void* operator new(std::size_t size) { return ::operator new(size); }
  static void operator delete(void* record) noexcept { ::operator delete(record); }
};

class CStr_CUSTOMER : public CStr_LevelRecord {
 public:
  explicit CStr_CUSTOMER(CStr_DBBase* parent) : CStr_LevelRecord(rtCustomer, parent) {}
  ~CStr_CUSTOMER() override;
  std::int64_t assignedCustomerKey = 0;
  AnsiString firstname, lastname, phone, handy, fax, mail, homepage, notice, street, zip, city,
      country;
};

// The address block of the property, plane and floor records.
struct CLocationTexts {
  AnsiString notice, street, zip, city, country, area;
};

class CStr_PROPERTY : public CStr_LevelRecord, public CLocationTexts {
 public:
  explicit CStr_PROPERTY(CStr_DBBase* parent) : CStr_LevelRecord(rtProperty, parent) {}
  ~CStr_PROPERTY() override;
};

// The name of the building the export puts above a floor (or a room) that
// has none; an import reads such a building as no building.
inline constexpr const char* kPlaceholderBuilding = "-";

class CStr_BUILDING : public CStr_LevelRecord {
 public:
  explicit CStr_BUILDING(CStr_DBBase* parent) : CStr_LevelRecord(rtBuilding, parent) {}
  ~CStr_BUILDING() override;
  AnsiString mains, mainsvoltage, mainsfrequency, meternumber, meterreading, system,
      electricalutility, notice, street, zip, city, country, area;
};

class CStr_PLANE : public CStr_LevelRecord, public CLocationTexts {
 public:
  explicit CStr_PLANE(CStr_DBBase* parent) : CStr_LevelRecord(rtPlane, parent) {}
  ~CStr_PLANE() override;
};

class CStr_FLOOR : public CStr_LevelRecord, public CLocationTexts {
 public:
  explicit CStr_FLOOR(CStr_DBBase* parent) : CStr_LevelRecord(rtFloor, parent) {}
  ~CStr_FLOOR() override;
};

class CStr_ROOM : public CStr_LevelRecord {
 public:
  explicit CStr_ROOM(CStr_DBBase* parent) : CStr_LevelRecord(rtRoom, parent) {}
  ~CStr_ROOM() override;
  AnsiString length, width, height, areagross, areanet, volumegross, volumenet, flooringtype,
      flooringmanufacturer, flooringidentity, flooringcolor, notice;
};

// Neither list owns what it points to: the records belong to the container.
// Vectors: every device and group has these lists, most of them short or
// empty, and an empty vector takes no memory of its own.
using CCStr_GROUPVec = std::vector<CStr_GROUP*>;
using CMeasurementObjectVec = std::vector<CMeasurementObject*>;

class CStr_TESTEDDEVICE : public CStr_DBBase {
 public:
  explicit CStr_TESTEDDEVICE(CStr_DBBase* parent) : CStr_DBBase(rtTestedDevice, parent) {}
  ~CStr_TESTEDDEVICE() override;
  AnsiString type, manufacturer, protection_class, retest_interval, customerref, serialno, info,
      costcentre, department;
  int hazardClass = 0;
  std::int64_t assignedDevTypeKey = 0;
  std::int64_t assignedLocationKey = 0;
  // The host device the record editor assigned (or matched) to the row, 0 for none.
  std::int64_t assignedDeviceKey = 0;
  CCStr_GROUPVec groups;
  CMeasurementObjectVec measurements;
  bool isMedical = false;
  int appliedPartClass = 0;
};

// Five texts that no operation sets or reads.
struct CStr_DATABASE {
  AnsiString texts[5];
};

using CObjectPtrVec = std::deque<CStr_DBBase*>;

// Owns its records: each was created with new and stands in the list once;
// a record's parent is null or stands earlier in the list.
class CDatabaseObject {
 public:
  CDatabaseObject() = default;
  CDatabaseObject(const CDatabaseObject&) = delete;
  CDatabaseObject& operator=(const CDatabaseObject&) = delete;
  // Deletes the records from the last to the first, skipping null entries.
  ~CDatabaseObject();

  CStr_DATABASE header;
  CObjectPtrVec records;
};

// Search predicates over [first, last) in sequence order, skipping null
// entries: the first match, or last. Texts compare byte for byte after the
// search text's conversion to 8-bit.
bool MatchesTypeAndText(const CStr_DBBase* r, int typeCode, const AnsiString& txt);
bool MatchesTypeAndTexts(const CStr_DBBase* r, int typeCode, const AnsiString& path,
                         const AnsiString& txt);
bool MatchesTypeAndId(const CStr_DBBase* r, int typeCode, const AnsiString& id);

template <class It>
It FindObjectByTypeAndText(It first, It last, const UnicodeString& text, int typeCode) {
  const AnsiString txt(text);
  for (; first != last; ++first)
    if (MatchesTypeAndText(*first, typeCode, txt)) break;
  return first;
}

template <class It>
It FindObjectByTypeAndTexts(It first, It last, const UnicodeString& path,
                            const UnicodeString& name, int typeCode) {
  const AnsiString pathA(path), nameA(name);
  for (; first != last; ++first)
    if (MatchesTypeAndTexts(*first, typeCode, pathA, nameA)) break;
  return first;
}

template <class It>
It FindObjectByTypeAndId(It first, It last, const AnsiString& id, int typeCode) {
  for (; first != last; ++first)
    if (MatchesTypeAndId(*first, typeCode, id)) break;
  return first;
}

}  // namespace VARD
