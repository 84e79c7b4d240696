// The staging table "RecordTable" as the record editor shows it: the grid's
// twenty columns and their visibility settings, and the texts written into
// the table's date and result columns.
#pragma once
#include "Graphics.h"
#include "VARD_IniFile.h"

namespace VARD {

struct CGridColumnDef {
  const char16_t* Field;
  const char16_t* Title;
  int Width;
  Graphics::TColor Color;
};
inline constexpr int kGridColumnCount = 20;
extern const CGridColumnDef kGridColumns[kGridColumnCount];
// The grid column of a field; -1 for a field without one.
int GridColumnIndex(const UnicodeString& field);

// The visibility setting of a grid column ("<field> is visible", the
// hazard-class column "hazardclass is visible").
bool IsColumnVisible(const CIniFile& settings, int gridColumn);
void SetColumnVisible(CIniFile& settings, int gridColumn, bool visible);

// TESTDATE: one text form for the fill and the assignments, "dd.mm.yyyy hh:nn:ss".
UnicodeString TestDateText(System::TDateTime value);
// Reads that form back; raises EConvertError for any other text.
System::TDateTime ParseTestDate(const UnicodeString& text);
// RESULT of a test's "passed": 0 "OK", 1 "Nicht OK", else "-".
UnicodeString ResultText(int passed);

}  // namespace VARD
