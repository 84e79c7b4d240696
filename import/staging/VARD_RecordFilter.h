// One filter of the record editor: a condition on one column of the staging
// table. The column and the operator come from fixed lists by index; the
// value the user typed is never part of the SQL text but bound to its "?".
#pragma once
#include <deque>

#include "VARD_StagingDatabase.h"

namespace VARD {

struct CFilterColumn {
  const char16_t* Entry;   // the dialog's text
  const char16_t* Column;  // the table's column
};
struct CFilterOperator {
  const char16_t* Entry;
  const char16_t* Sql;
};
inline constexpr int kFilterColumnCount = 19;
inline constexpr int kFilterOperatorCount = 8;
extern const CFilterColumn kFilterColumns[kFilterColumnCount];
extern const CFilterOperator kFilterOperators[kFilterOperatorCount];

class CFilter {
 public:
  AnsiString Name;
  int ColumnIndex = 0;
  int OperatorIndex = 0;
  AnsiString Value;
  // The condition as the user reads it, e.g. RESULT = 'OK'; shown and
  // compared, never run.
  AnsiString Expression;

  // Whether both indexes are in their lists.
  bool IsValid() const;
  // "(COLUMN OPERATOR ?)"; raises an exception for an invalid filter.
  UnicodeString SqlCondition() const;
  // The readable condition of the parts.
  static AnsiString MakeExpression(int column, int op, const AnsiString& value);
};
using CFilterList = std::deque<CFilter>;

// Appends the filters' conditions to the statement: " AND " each when it has
// a WHERE already, else " WHERE " and the conditions joined by " AND ";
// their values are bound in order.
void AppendFilters(CSqlStatement& statement, const CFilterList& filters);

}  // namespace VARD
