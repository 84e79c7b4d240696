/*
 * Describes the grid's columns and converts the date and result values that the staging table
 * keeps as text. A column is known by its position in kGridColumns; the visibility functions turn
 * that position into a setting, through the field name or, for the hazard class, through a setting
 * of its own. TestDateText and ParseTestDate share one layout of 19 characters, so a change to its
 * positions has to be made in both.
 */
#include "VARD_RecordTable.h"

namespace VARD {

namespace {
constexpr Graphics::TColor kGridColour = Graphics::clWindow;
// The system colours of the light 3D face and an inactive caption.
constexpr Graphics::TColor cl3DLight = Graphics::clSystemColor | 22;
constexpr Graphics::TColor clInactiveCaption = Graphics::clSystemColor | 3;
}  // namespace

// The order counts: HazardClassStr has to stay at the position kHazardClassColumn gives.
const CGridColumnDef kGridColumns[kGridColumnCount] = {
    {u"CUST_TESTDEV", u"Kunde (Prüfmittel)", 99, cl3DLight},
    {u"DEV_NO_TESTDEV", u"Inventar-Nr. (Prüfmittel)", 129, cl3DLight},
    {u"SERIAL_NO_TESTDEV", u"Serien-Nr. (Prüfmittel)", 115, cl3DLight},
    {u"DEV_KIND_TESTDEV", u"Arbeitsmittelart (Prüfmittel)", 151, cl3DLight},
    {u"DEV_TYPE_TESTDEV", u"Arbeitsmitteltyp (Prüfmittel)", 151, cl3DLight},
    {u"MAN_TESTDEV", u"Hersteller (Prüfmittel)", 116, cl3DLight},
    {u"LOC_TESTDEV", u"Standort (Prüfmittel)", 108, cl3DLight},
    {u"COST_TESTDEV", u"Kostenstelle (Prüfmittel)", 131, cl3DLight},
    {u"CUST_APP", u"Kunde (Datenbank)", 115, kGridColour},
    {u"DEV_NO_APP", u"Inventar-Nr. (Datenbank)", 141, kGridColour},
    {u"SERIAL_NO_APP", u"Serien-Nr. (Datenbank)", 115, clInactiveCaption},
    {u"DEV_KIND_APP", u"Arbeitsmittelart (Datenbank)", 150, clInactiveCaption},
    {u"DEV_TYPE_APP", u"Arbeitsmitteltyp (Datenbank)", 160, kGridColour},
    {u"MANUFACTURER_APP", u"Hersteller (Datenbank)", 112, clInactiveCaption},
    {u"LOC_APP", u"Standort (Datenbank)", 116, kGridColour},
    {u"COST_APP", u"Kostenstelle (Datenbank)", 131, kGridColour},
    {u"TESTPERSON", u"Prüfer", 46, kGridColour},
    {u"TESTDATE", u"Prüfdatum", 73, kGridColour},
    {u"HazardClassStr", u"Gefährdungsklasse", 100, kGridColour},
    {u"RESULT", u"Prüfergebnis", 93, cl3DLight},
};

// Compares the names as they are, without the upper-casing that CRecordRows::FieldIndex does.
int GridColumnIndex(const UnicodeString& field) {
  for (int i = 0; i < kGridColumnCount; ++i)
    if (field == kGridColumns[i].Field) return i;
  return -1;
}

namespace {
// Position of HazardClassStr in kGridColumns, counted from 0; inserting a column before it shifts
// this number.
constexpr int kHazardClassColumn = 18;
}  // namespace

bool IsColumnVisible(const CIniFile& settings, int gridColumn) {
  if (gridColumn == kHazardClassColumn) return settings.HazardClassVisible;
  const int key = CIniFile::ColumnIndex(kGridColumns[gridColumn].Field);
  // A field that has no visibility setting counts as visible. The position must be within
  // kGridColumns, as it is used as an index.
  return key < 0 || settings.ColumnVisible[key];
}

void SetColumnVisible(CIniFile& settings, int gridColumn, bool visible) {
  if (gridColumn == kHazardClassColumn) {
    settings.SetHazardClassVisible(visible);
    return;
  }
  settings.SetColumnVisible(CIniFile::ColumnIndex(kGridColumns[gridColumn].Field), visible);
}

UnicodeString TestDateText(System::TDateTime value) {
  // As FormatDateTime writes "dd.mm.yyyy hh:nn:ss", straight into the text
  // (the fill writes one per staged row).
  System::Word y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
  System::Sysutils::DecodeDate(value, y, m, d);
  System::Sysutils::DecodeTime(value, h, n, s, ms);
  const char16_t colon = System::Sysutils::FormatSettings().TimeSeparator;
  // Exactly the 19 characters of the layout with no terminating zero, which is why the length is
  // passed when the text is built. Milliseconds are decoded but not written, so 12:30:59.900 ends
  // in 59.
  char16_t text[19];
  auto put = [&text](int at, int number, int width) {
    // Fills from the last digit backwards, which gives the leading zeros: put(3, 7, 2) writes 7 at
    // position 4 and then 0 at position 3.
    for (int i = width - 1; i >= 0; --i, number /= 10) text[at + i] = static_cast<char16_t>(u'0' + number % 10);
  };
  put(0, d, 2);
  text[2] = u'.';
  put(3, m, 2);
  text[5] = u'.';
  put(6, y, 4);
  text[10] = u' ';
  put(11, h, 2);
  text[13] = colon;
  put(14, n, 2);
  text[16] = colon;
  put(17, s, 2);
  return UnicodeString(text, 19);
}

System::TDateTime ParseTestDate(const UnicodeString& text) {
  // Exactly "dd.mm.yyyy hh:nn:ss".
  const auto fail = [&]() -> System::TDateTime {
    throw System::Sysutils::EConvertError(u"'" + text + u"' ist kein gültiges Datum mit Uhrzeit");
  };
  // Checked first, because the loop reads 19 characters whatever the text holds.
  if (text.Length() != 19) return fail();
  static const char16_t kPattern[] = u"99.99.9999 99:99:99";
  int digits[19] = {};
  for (int i = 0; i < 19; ++i) {
    // UnicodeString counts its characters from 1, the pattern and digits from 0.
    const char16_t c = text[i + 1];
    if (kPattern[i] == u'9') {
      if (c < u'0' || c > u'9') return fail();
      digits[i] = c - u'0';
    } else if (c != kPattern[i]) {
      return fail();
    }
  }
  auto number = [&](int from, int count) {
    int n = 0;
    for (int i = from; i < from + count; ++i) n = n * 10 + digits[i];
    return n;
  };
  System::TDateTime date = 0, time = 0;
  // The pattern lets through any digits; these calls reject impossible values such as 31.02. or
  // hour 25. In 07.03.2024 the year is read from position 6, the month from 3 and the day from 0.
  if (!System::Sysutils::TryEncodeDate(number(6, 4), number(3, 2), number(0, 2), date) ||
      !System::Sysutils::TryEncodeTime(number(11, 2), number(14, 2), number(17, 2), 0, time))
    return fail();
  // A TDateTime counts days, with the time of day as the fraction, so the two parts add up.
  return date + time;
}

UnicodeString ResultText(int passed) {
  // One text each, for every row that shows it.
  static const UnicodeString ok(u"OK"), notOk(u"Nicht OK"), none(u"-");
  // Zero stands for a passed test here, and numbers other than 0 and 1, negative ones included,
  // give "-".
  return passed == 0 ? ok : passed == 1 ? notOk : none;
}

}  // namespace VARD
