// The parameter catalogues: for each measuring function the settings the
// tester runs it with, one record type and one map per measuring group, keyed
// by function identifier. A field holds a tester text identifier ("TS" and
// four digits), a literal setting, "-" (not sent) or "VAR" (supplied by the
// host's test step at measuring time).
//
// The safety-tester module and the measurement driver each hold their own
// CParameterCatalogues and refill it with FillParameterTables from the one
// constant table; the driver writes a step's values over "VAR" fields of its
// copy, and the next fill restores them.
#pragma once
#include <cstdint>
#include <map>

#include "UString.h"

namespace VARD {

struct CRPEParameter {
  UnicodeString TextId, TestCurrent, Frequency, ROffset, Polarity, ClampFactor;
  bool operator==(const CRPEParameter&) const = default;
};

struct CRISOParameter {
  UnicodeString TextId, TestVoltage;
  bool operator==(const CRISOParameter&) const = default;
};

struct CIPEParameter {
  UnicodeString TextId, Polarity, SupplyVoltage, Frequency, RefVoltage, ClampFactor, Condition;
  bool operator==(const CIPEParameter&) const = default;
};

// The measuring type in coded form (1 to 5); the driver picks the tester text
// by the tester's firmware.
struct CIBParameter {
  std::int32_t MethodCode = 0;
  UnicodeString Polarity, SupplyVoltage, Frequency, RefVoltage, Condition;
  bool operator==(const CIBParameter&) const = default;
};

// The clamp factor stands before the reference voltage here.
struct CIGParameter {
  UnicodeString TextId, Polarity, SupplyVoltage, Frequency, ClampFactor, RefVoltage;
  bool operator==(const CIGParameter&) const = default;
};

struct CIAParameter {
  UnicodeString TextId, DiscreteSetting, Frequency, Polarity, SupplyVoltage, RefVoltage;
  bool operator==(const CIAParameter&) const = default;
};

struct CIPParameter {
  UnicodeString TextId, SupplyVoltage, Polarity, Frequency, RefVoltage;
  bool operator==(const CIPParameter&) const = default;
};

struct CUParameter {
  UnicodeString TextId, Polarity;
  bool operator==(const CUParameter&) const = default;
};

struct CPParameter {
  UnicodeString Polarity;
  bool operator==(const CPParameter&) const = default;
};

// The continuity function tests "VARD FT-49" with a superscript digit.
struct CEL1Parameter {
  UnicodeString TextId;
  bool operator==(const CEL1Parameter&) const = default;
};

// The driver's short-circuit check; FillParameterTables leaves it alone.
struct CShortCircuitCheckParameter {
  UnicodeString TextId;
  std::int32_t Mode = 0;
  bool operator==(const CShortCircuitCheckParameter&) const = default;
};

// RPE and RISO are keyed by the wide identifier, the others by the 8-bit one
// (Windows-1252: the superscripts are single bytes 0xB9, 0xB2, 0xB3).
using CRPEParameterMap = std::map<UnicodeString, CRPEParameter>;
using CRISOParameterMap = std::map<UnicodeString, CRISOParameter>;
using CIPEParameterMap = std::map<AnsiString, CIPEParameter>;
using CIBParameterMap = std::map<AnsiString, CIBParameter>;
using CIGParameterMap = std::map<AnsiString, CIGParameter>;
using CIAParameterMap = std::map<AnsiString, CIAParameter>;
using CIPParameterMap = std::map<AnsiString, CIPParameter>;
using CUParameterMap = std::map<AnsiString, CUParameter>;
using CPParameterMap = std::map<AnsiString, CPParameter>;
using CEL1ParameterMap = std::map<AnsiString, CEL1Parameter>;

// The ten catalogues of one owner, in their fixed order.
struct CParameterCatalogues {
  CRPEParameterMap RPE;
  CRISOParameterMap RISO;
  CIPEParameterMap IPE;
  CIBParameterMap IB;
  CIGParameterMap IG;
  CIAParameterMap IA;
  CIPParameterMap IP;
  CUParameterMap U;
  CPParameterMap P;
  CEL1ParameterMap EL1;
  bool operator==(const CParameterCatalogues&) const = default;
};

// Empties the ten maps and fills them with the constant table (187 records).
void FillParameterTables(CParameterCatalogues& catalogues);

// The mains polarity of a function ("L/N", "N/L" or "-"), taken from the first
// of the RPE, IPE, IB, IG, IA, IP, U and P maps that holds the identifier.
// False, leaving `polarity` as it was, when none does (RISO and EL1 are not
// searched).
bool GetPolarityText(const CParameterCatalogues& catalogues, const UnicodeString& id,
                     UnicodeString& polarity);

}  // namespace VARD
