// Records of an imported test: groups, measurements, their steps, tuples and
// values, which the import reader puts into the same record list as the
// locations and devices. The pointer lists inside groups, measurements,
// steps and tuples are filled by the importer and own nothing. The lists are
// vectors: a large file holds hundreds of thousands of these records, most
// with empty lists, and an empty vector takes no memory of its own.
#pragma once
#include <vector>

#include "RtlDefs.h"
#include "VARD_DeviceDatabase.h"
#include "VARD_Types.h"

namespace VARD {

class CImpMeasurementStep;
class CImpTuple;
class CImpValue;

// One parameter of a test step.
struct CStr_PARAMETER {
  int type = 0;
  AnsiString txt, value, unit, index;
  int precision = 0;
  AnsiString value_str;
  int si = 0;
};

// One limit of a measured value.
struct CImpLimit {
  AnsiString txt, condition;
  UnicodeString value;
  int range = 0;
  int type = 0;
  int si = 0;
};

// One classification of a test.
struct CImpClassification {
  AnsiString name, type, value;
  bool toTranslate = true;
};

class CStr_GROUP : public CStr_DBBase {
 public:
  explicit CStr_GROUP(CStr_DBBase* parent) : CStr_DBBase(rtGroup, parent) {}
  ~CStr_GROUP() override;
  CMeasurementObjectVec measurements;
};

// One test record of a device.
class CMeasurementObject : public CStr_DBBase {
 public:
  explicit CMeasurementObject(CStr_DBBase* parent) : CStr_DBBase(rtMeasurement, parent) {}
  ~CMeasurementObject() override;
  System::TDateTime time = 0;
  // Whether the test has a date: also 30.12.1899 00:00:00, whose time is 0.
  bool dated = false;
  AnsiString tester, sequence_name, ulpe_ref, info;
  int passed = 0;
  int measurement_type = 0;
  int sequence_mode = 0;
  int authorisation = 0;
  int bmu = 0;
  System::TDateTime nexttestduedate = 0;
  std::vector<CImpClassification> classifications;
  std::vector<CImpMeasurementStep*> steps;
};

// One step of a test; its "txt" is the base's txt.
class CImpMeasurementStep : public CStr_DBBase {
 public:
  explicit CImpMeasurementStep(CStr_DBBase* parent) : CStr_DBBase(rtMeasurementStep, parent) {}
  ~CImpMeasurementStep() override;
  AnsiString comment, equipment, function, equipment_no, duration;
  int measurement_type = 0;
  int passed = 0;
  int step_type = 0;
  std::vector<CImpVisualCheck> visualChecks;
  std::vector<CImpTuple*> tuples;
  std::vector<CStr_PARAMETER> parameters;
};

class CImpTuple : public CStr_DBBase {
 public:
  explicit CImpTuple(CStr_DBBase* parent) : CStr_DBBase(rtTuple, parent) {}
  ~CImpTuple() override;
  AnsiString duration;
  bool main = false;
  std::vector<const CImpValue*> values;
};

// One measured value.
class CImpValue : public CStr_DBBase {
 public:
  explicit CImpValue(CStr_DBBase* parent) : CStr_DBBase(rtValue, parent) {}
  ~CImpValue() override;
  AnsiString name;
  UnicodeString value;
  AnsiString unit;
  int passed = 0;
  bool bmu_applicable = false;
  bool main = false;
  int si = -1;  // power of ten of the unit prefix
  int precision = -1;
  int rsign = -1;
  std::vector<CImpLimit> limits;
};

// A translation file's culture block, the parent of its translations.
class CStr_MoFile : public CStr_DBBase {
 public:
  explicit CStr_MoFile(CStr_DBBase* parent) : CStr_DBBase(rtMoFile, parent) {}
  ~CStr_MoFile() override;
  AnsiString Culture, version;
};

}  // namespace VARD
