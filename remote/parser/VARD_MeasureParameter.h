// The parameters that the tester accepts for one measurement, as its
// definition reply lists them: one group of slots per parameter that the
// measurement driver knows how to set. Each group carries the parameter's key
// (a text key of the tester such as "TS1073"), under which the reply parser
// keeps the tester's identifier of that parameter.
#pragma once
#include <map>
#include <vector>

#include "UString.h"

namespace VARD {

// Named values of a parameter: representation -> value.
using CEnumValueMap = std::map<AnsiString, int>;

struct CMeasureParameter {
  // The measurement kind (a VARD::E_Measure index); 0 when the parse set none.
  int measure = 0;

  CEnumValueMap mainEnumValues;
  AnsiString mainEnumDefault;
  AnsiString mainEnumKey;

  CEnumValueMap secondEnumValues;
  AnsiString secondEnumDefault;
  AnsiString secondEnumKey;

  std::vector<int> frequencyValues;
  AnsiString frequencyDefault;
  AnsiString frequencyKey;
  int frequencyMin = -1;
  int frequencyMax = -1;

  double unitRangeDefault = -1.0;
  AnsiString unitRangeDefaultText;
  double unitRangeMax = -1.0;
  AnsiString unitRangeMaxText;
  double unitRangeMin = -1.0;
  AnsiString unitRangeMinText;
  AnsiString unitRangeKey;

  // Reserved slots; the parse leaves them as they are.
  double reservedValue1 = 0.0;
  AnsiString reservedText1;
  double reservedValue2 = 0.0;
  AnsiString reservedText2;

  CEnumValueMap thirdEnumValues;
  AnsiString thirdEnumKey;

  double stepRangeDefault = -1.0;
  double stepRangeMin = -1.0;
  double stepRangeMax = -1.0;
  double stepRangeStep = -1.0;
  AnsiString stepRangeKey;

  double firstDiskretDefault = -1.0;
  std::vector<int> firstDiskretValues;
  AnsiString firstDiskretKey;

  double plainRangeDefault = -1.0;
  double plainRangeMin = -1.0;
  double plainRangeMax = -1.0;
  AnsiString plainRangeKey;

  std::vector<int> secondDiskretValues;
  AnsiString secondDiskretKey;

  AnsiString realEnumKey;
  std::vector<double> realEnumValues;
  double realEnumDefault = 0.01;

  AnsiString fourthEnumKey;
  CEnumValueMap fourthEnumValues;
};

}  // namespace VARD
