/*
 * Turns the user's filters into SQL conditions for the staging table. A filter names its column
 * and operator by position in the two lists below, so a changed order gives stored positions
 * another meaning. AppendFilters takes each condition from SqlCondition, which raises for a
 * position outside the lists, and binds the value separately.
 */
#include "VARD_RecordFilter.h"

namespace VARD {

const CFilterColumn kFilterColumns[kFilterColumnCount] = {
    {u"Kunde (Prüfmittel)", u"CUST_TESTDEV"},
    {u"Inventar-Nr. (Prüfmittel)", u"DEV_NO_TESTDEV"},
    {u"Arbeitsmitteltyp (Prüfmittel)", u"DEV_TYPE_TESTDEV"},
    {u"Arbeitsmittelart (Prüfmittel)", u"DEV_KIND_TESTDEV"},
    {u"Hersteller (Prüfmittel)", u"MAN_TESTDEV"},
    {u"Serien-Nr. (Prüfmittel)", u"SERIAL_NO_TESTDEV"},
    {u"Kostenstelle (Prüfmittel)", u"COST_TESTDEV"},
    {u"Standort (Prüfmittel)", u"LOC_TESTDEV"},
    {u"Kunde (Datenbank)", u"CUST_APP"},
    {u"Inventar-Nr. (Datenbank)", u"DEV_NO_APP"},
    {u"Arbeitsmitteltyp (Datenbank)", u"DEV_TYPE_APP"},
    {u"Arbeitsmittelart (Datenbank)", u"DEV_KIND_APP"},
    {u"Serien-Nr. (Datenbank)", u"SERIAL_NO_APP"},
    {u"Standort (Datenbank)", u"LOC_APP"},
    {u"Hersteller (Datenbank)", u"MANUFACTURER_APP"},
    {u"Kostenstelle (Datenbank)", u"COST_APP"},
    {u"Prüfer", u"TESTPERSON"},
    {u"Prüfergebnis", u"RESULT"},
    {u"Prüfdatum", u"TESTDATE"},
};

// The last two show one sign and run another: position 6 shows ? and runs LIKE, position 7 shows !
// and runs NOT LIKE.
const CFilterOperator kFilterOperators[kFilterOperatorCount] = {
    {u"=", u"="},  {u"<>", u"<>"}, {u">", u">"},        {u">=", u">="},
    {u"<", u"<"},  {u"<=", u"<="}, {u"?", u"LIKE"},     {u"!", u"NOT LIKE"},
};

bool CFilter::IsValid() const {
  return ColumnIndex >= 0 && ColumnIndex < kFilterColumnCount && OperatorIndex >= 0 &&
         OperatorIndex < kFilterOperatorCount;
}

UnicodeString CFilter::SqlCondition() const {
  if (!IsValid()) throw System::Exception(u"Ungültiger Filter '" + UnicodeString(Name) + u"'");
  return u"(" + UnicodeString(kFilterColumns[ColumnIndex].Column) + u" " +
         kFilterOperators[OperatorIndex].Sql + u" ?)";
}

// Both positions must lie within the lists. Column 17, operator 0 and the value OK give RESULT =
// 'OK'.
AnsiString CFilter::MakeExpression(int column, int op, const AnsiString& value) {
  return AnsiString(UnicodeString(kFilterColumns[column].Column) + u" " + kFilterOperators[op].Sql +
                    u" '" + UnicodeString(value) + u"'");
}

void AppendFilters(CSqlStatement& statement, const CFilterList& filters) {
  if (filters.empty()) return;
  // Looked up before the loop, which may add a WHERE of its own.
  const bool hasWhere = statement.Sql.Pos(u"WHERE") > 0;
  bool first = true;
  for (const CFilter& f : filters) {
    if (hasWhere) statement.Sql += u" AND ";
    else statement.Sql += first ? u" WHERE " : u" AND ";
    // Adds one ? together with one value, since Prepare raises when their numbers differ.
    statement.Add(f.SqlCondition(), {UnicodeString(f.Value)});
    first = false;
  }
}

}  // namespace VARD
