#include "VARD_ExportLevels.h"

namespace VARD {

namespace {
const UnicodeString kPropertyTag = u"[PROPERTY]";

// A level's key: the key above it and "//NULL" or "//" and the name.
UnicodeString Extend(const UnicodeString& key, const UnicodeString& name) {
  return key + (name.IsEmpty() ? UnicodeString(u"//NULL") : u"//" + name);
}
}  // namespace

std::string CExportRecords::Key(int typeCode, const AnsiString& a, const AnsiString& b) {
  // The length of the first text keeps the two apart whatever they hold.
  std::string k = std::to_string(typeCode);
  k += '\x01';
  k += a.view();
  k += '\x01';
  k += std::to_string(a.Length());
  k += '\x01';
  k += b.view();
  return k;
}

void CExportRecords::Append(CStr_DBBase* record) {
  db_.records.push_back(record);
  // Only location levels are looked up: a customer is its host customer's
  // own (the run keeps it), and a device is never reused.
  const int type = record->GetTypeCode();
  if (type == rtCustomer || type == rtTestedDevice) return;
  // The first record of a key stays the one found.
  byTexts_.emplace(Key(type, record->pathKey, record->txt), record);
}

CStr_DBBase* CExportRecords::FindByTexts(int typeCode, const AnsiString& path,
                                         const AnsiString& txt) const {
  auto it = byTexts_.find(Key(typeCode, path, txt));
  return it == byTexts_.end() ? nullptr : it->second;
}

UnicodeString CExportRecords::PropertyName(const CLocationNames& location) {
  for (const UnicodeString& text : location.userDefs) {
    if (text.IsEmpty()) continue;
    const int at = text.Pos(kPropertyTag);
    if (at > 0) return text.SubString(at + kPropertyTag.Length(), text.Length());
  }
  return UnicodeString();
}

CStr_DBBase* CExportRecords::Level(int typeCode, const AnsiString& key, const AnsiString& name,
                                   const char* prefix, int& counter, std::int64_t custKey) {
  if (CStr_DBBase* found = FindByTexts(typeCode, key, name)) return currentParent = found;
  CStr_DBBase* r = nullptr;
  switch (typeCode) {
    case rtBuilding: r = new CStr_BUILDING(currentParent); break;
    case rtPlane: r = new CStr_PLANE(currentParent); break;
    case rtFloor: r = new CStr_FLOOR(currentParent); break;
    default: r = new CStr_ROOM(currentParent); break;
  }
  ++counter;
  r->hostKey = counter;
  r->customerHostKey = custKey;
  r->id = AnsiString(prefix) + "0" + AnsiString(std::to_string(counter).c_str());
  r->txt = name;
  r->pathKey = key;
  Append(r);
  return currentParent = r;
}

void CExportRecords::AddLocation(const CLocationNames& loc, std::int64_t custKey) {
  const bool oldLayout = exportFormat_ == 0;
  // In every layout a level is keyed by its host customer and the levels
  // above it, the property included: a building, floor or room is reused
  // only by its own customer under its own property. Keyed by name alone,
  // customers that share a building name shared one building of the newer
  // layouts' tree; keyed by the customer's acronym, two customers of one
  // acronym shared their levels, and a device read back from the tester came
  // home under the other customer. The customer enters the key as its host
  // id in decimal, empty for a row without customer. Keys and names are kept
  // and compared in the records' 8-bit form.
  const AnsiString property(PropertyName(loc));
  const UnicodeString owner = custKey != 0 ? UnicodeString(std::to_string(custKey).c_str()) : UnicodeString();
  const UnicodeString customer = owner + u"//NULL";
  const UnicodeString base = Extend(owner, UnicodeString(property));
  const UnicodeString buildingKey = Extend(base, loc.building);
  const UnicodeString floorKey = Extend(buildingKey, loc.floor);
  const UnicodeString roomKey = Extend(floorKey, loc.room);
  const AnsiString building(loc.building), floor(loc.floor), room(loc.room), placeholder(kPlaceholderBuilding);

  if (!property.IsEmpty()) {
    if (CStr_DBBase* found = FindByTexts(rtProperty, AnsiString(customer), property)) {
      currentParent = found;
    } else {
      auto* p = new CStr_PROPERTY(currentParent);
      ++propertyCounter;
      p->hostKey = propertyCounter;
      p->customerHostKey = custKey;
      p->id = "P-0" + AnsiString(std::to_string(propertyCounter).c_str());
      p->txt = property;
      p->pathKey = AnsiString(customer);
      Append(p);
      currentParent = p;
    }
  }

  if (!building.IsEmpty())
    Level(rtBuilding, AnsiString(buildingKey), building, "B-", buildingCounter, custKey);
  else if (!floor.IsEmpty())
    Level(rtBuilding, AnsiString(buildingKey), placeholder, "B-", buildingCounter, custKey);
  if (!floor.IsEmpty())
    Level(oldLayout ? rtPlane : rtFloor, AnsiString(floorKey), floor, "F-", floorCounter, custKey);
  if (!oldLayout && building.IsEmpty() && floor.IsEmpty() && !room.IsEmpty())
    Level(rtBuilding, AnsiString(buildingKey), placeholder, "B-", buildingCounter, custKey);
  if (!room.IsEmpty()) Level(rtRoom, AnsiString(roomKey), room, "R-", roomCounter, custKey);
}

}  // namespace VARD
