// The import entries: one per device under test, with the customer and the
// location levels it belongs to. The importer builds the list; the record
// editor numbers its rows and adds the staged measurement; the host database
// writer writes every entry. An entry refers to the records of a load and
// owns none of them.
#pragma once
#include <cstdint>
#include <deque>

namespace VARD {

class CStr_CUSTOMER;
class CStr_PROPERTY;
class CStr_BUILDING;
class CStr_PLANE;
class CStr_ROOM;
class CStr_TESTEDDEVICE;
class CMeasurementObject;

struct CImportDev {
  // The record editor's row number ("POS"); -1 from the importer.
  std::int32_t Pos = -1;
  CStr_CUSTOMER* Customer = nullptr;
  CStr_PROPERTY* Property = nullptr;
  CStr_BUILDING* Building = nullptr;
  CStr_PLANE* Plane = nullptr;
  CStr_ROOM* Room = nullptr;
  // Always set in a list handed to the writer.
  CStr_TESTEDDEVICE* TestedDevice = nullptr;
  // The measurement of one staged row (record editor only).
  CMeasurementObject* Measurement = nullptr;
};

// In the order the entries were appended.
using CImportDevVec = std::deque<CImportDev>;

}  // namespace VARD
