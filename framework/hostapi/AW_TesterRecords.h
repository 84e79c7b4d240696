// Records that the host and the tester objects exchange in place; their
// layouts are fixed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "UString.h"
#include "UTL_SimpleString.h"

namespace AW {

// The tester's identity.
struct CTesterInfo {
  UnicodeString Manufacturer;
  UnicodeString TesterType;
  UnicodeString SerialNo;
  UnicodeString Firmware;
  double NextCalibration = 0.0;  // run-time date-time, 0 for none
  double LastCalibration = 0.0;
};

// The part of the device description kept from the first record version.
struct CDeviceInfo_Old {
  std::uint8_t Data[136] = {};
};

// The device under test as the host describes it. The blocks are the host's;
// copying takes every field but the padding before each block.
struct CDeviceInfo : CDeviceInfo_Old {
  std::int32_t RecordVersion = 2;
  std::int32_t Words[5] = {};
  UTL::CSimpleString Texts[5];  // 8-bit texts the host fills with new char[]
  alignas(8) std::uint8_t Block1[28] = {};
  alignas(8) std::uint8_t Block2[28] = {};
  alignas(8) std::uint8_t Block3[12] = {};
  alignas(8) std::uint8_t Block4[20] = {};
  alignas(8) std::uint8_t Block5[24] = {};
};

// The host's view of one measuring function of a test step, filled by
// "GetFuncInfo" in place. The strings are shared on copy; changing a copy's
// text leaves the original's as it was.
struct CFuncElecSafety {
  // Both numbers take the constructor's number.
  CFuncElecSafety(const UnicodeString& id, std::int32_t number)
      : FunctionId(id), FuncRecordId(number), FunctionNo(number) {}
  std::int32_t RecordVersion = 2;
  UnicodeString FunctionId;       // "FUNC_NAME"
  std::int32_t FuncRecordId;      // "FUNC_ID", its low 32 bits
  std::int32_t FunctionNo;        // "F_M_NO"
  std::int32_t FurtherNumber = 0; // only the host's own fill sets it
  UnicodeString Unit = u"0";      // "UNIT"; "0" or empty: the host did not describe it
  UnicodeString Dscr = u"0";      // "DSCR"
  std::int32_t Measure = -1;      // "MEASURE", its low 32 bits
  std::int32_t FaultCond = 0;     // "FAULT_COND"
  std::int32_t CurrentKind = 0;   // "CURRENT_KIND": 2 effective value, 4 AC, 8 DC
  std::int32_t Phase = 0;         // "PHASE"
  std::int32_t LineOn = -1;       // "LINE_ON", 0 or 1 once filled
  std::int32_t DoSetup = -1;      // "DO_SETUP", 0 or 1 once filled
  std::int32_t AppPart = 0;       // "APP_PART"
  // Whether the host described the function.
  bool IsDescribed() const { return !(Unit.IsEmpty() || Unit == u"0"); }
};

// One step of the test the host is running. The two variant lists are the
// host's and are kept as opaque blocks.
struct CTestStepInfo {
  std::int32_t Number = 0;
  std::uint8_t Flag = 0;
  std::int64_t Value1 = 0;
  std::int64_t Value2 = 0;
  std::int64_t Value3 = 0;
  UnicodeString Text1;
  UnicodeString Text2;
  std::uint8_t Bytes[5] = {};
  std::uint16_t Word = 0;
  alignas(8) std::uint8_t Variants1[32] = {};
  alignas(8) std::uint8_t Variants2[32] = {};
  UnicodeString Texts[4];
};

#if defined(__i386__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(CTesterInfo) == 32);
static_assert(offsetof(CTesterInfo, Firmware) == 12);
static_assert(offsetof(CTesterInfo, NextCalibration) == 16);
static_assert(offsetof(CTesterInfo, LastCalibration) == 24);
static_assert(sizeof(CDeviceInfo_Old) == 136);
static_assert(sizeof(CDeviceInfo) == 312);
static_assert(offsetof(CDeviceInfo, RecordVersion) == 136);
static_assert(offsetof(CDeviceInfo, Texts) == 160);
static_assert(offsetof(CDeviceInfo, Block1) == 184 && offsetof(CDeviceInfo, Block2) == 216);
static_assert(offsetof(CDeviceInfo, Block3) == 248 && offsetof(CDeviceInfo, Block4) == 264);
static_assert(offsetof(CDeviceInfo, Block5) == 288);
static_assert(sizeof(CFuncElecSafety) == 56);
static_assert(offsetof(CFuncElecSafety, Unit) == 20 && offsetof(CFuncElecSafety, Measure) == 28);
static_assert(offsetof(CFuncElecSafety, AppPart) == 52);
static_assert(sizeof(CTestStepInfo) == 128);
static_assert(offsetof(CTestStepInfo, Flag) == 4 && offsetof(CTestStepInfo, Value1) == 8);
static_assert(offsetof(CTestStepInfo, Value3) == 24 && offsetof(CTestStepInfo, Text1) == 32);
static_assert(offsetof(CTestStepInfo, Bytes) == 40 && offsetof(CTestStepInfo, Word) == 46);
static_assert(offsetof(CTestStepInfo, Variants1) == 48);
static_assert(offsetof(CTestStepInfo, Variants2) == 80);
static_assert(offsetof(CTestStepInfo, Texts) == 112);
#pragma GCC diagnostic pop
#endif

}  // namespace AW
