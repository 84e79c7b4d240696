/*
 * Holds a query's rows and keeps a current row and a selection over them. Rows are given directly
 * or through a function that Fetch runs on first need; the readers go through Fetch, so they may
 * trigger the query and raise its errors. The selection stores POS values, not row indexes. Clicks
 * and typed numbers both move the current row first and then change the selection or call the
 * events.
 */
#include "VARD_RecordGrid.h"

#include <algorithm>

namespace VARD {

VCL_DEFINE_CLASS(TDBRecordGrid, Controls::TCustomControl)

TDBRecordGrid::TDBRecordGrid(Classes::TComponent* owner) : Controls::TCustomControl(owner) {}
TDBRecordGrid::~TDBRecordGrid() = default;

int TDBRecordGrid::VisibleColumnCount() const {
  return static_cast<int>(std::count_if(Columns.begin(), Columns.end(),
                                        [](const TRecordGridColumn& c) { return c.Visible; }));
}

void TDBRecordGrid::Open(CRecordRows rows) {
  read_ = nullptr;
  rows_ = std::move(rows);
  active_ = true;
  recNo_ = rows_.Rows.empty() ? -1 : 0;
  selected_.clear();
  Invalidate();
}

void TDBRecordGrid::Open(std::function<CRecordRows()> read) {
  rows_ = CRecordRows();
  read_ = std::move(read);
  active_ = true;
  // Stays -1 until Fetch has read the rows and can tell whether there is a first one.
  recNo_ = -1;
  selected_.clear();
  Invalidate();
}

void TDBRecordGrid::Fetch() const {
  if (!read_) return;
  // Read once, also when the reading fails.
  const std::function<CRecordRows()> read = std::move(read_);
  // Emptied by hand, as a moved-from std::function has an unspecified state. If the read raises,
  // later calls find no rows instead of running the query again.
  read_ = nullptr;
  rows_ = read();
  recNo_ = rows_.Rows.empty() ? -1 : 0;
}

void TDBRecordGrid::Close() {
  read_ = nullptr;
  rows_ = CRecordRows();
  active_ = false;
  recNo_ = -1;
  selected_.clear();
  Invalidate();
}

void TDBRecordGrid::SetRecNo(int index) {
  if (index < 0 || index >= RecordCount()) throw System::Exception(u"Datensatz außerhalb der Tabelle");
  recNo_ = index;
}

UnicodeString TDBRecordGrid::FieldValue(const UnicodeString& field) const {
  // Must come before the test, because recNo_ is still -1 while the rows are unread.
  Fetch();
  if (recNo_ < 0) throw System::Exception(u"Kein aktueller Datensatz");
  return rows_.Value(static_cast<std::size_t>(recNo_), field);
}

// Gives -1 for an index outside the rows and for a POS that is no integer; a row without a POS
// field raises in Value.
std::int32_t TDBRecordGrid::BookmarkOf(int index) const {
  if (index < 0 || index >= RecordCount()) return -1;
  return rows_.Value(static_cast<std::size_t>(index), u"POS").ToIntDef(-1);
}

bool TDBRecordGrid::GotoBookmark(std::int32_t bookmark) {
  // Without this test for POS, BookmarkOf would raise on the first row.
  if (!active_ || Rows().FieldIndex(u"POS") < 0) return false;
  for (int i = 0; i < RecordCount(); ++i)
    if (BookmarkOf(i) == bookmark) {
      recNo_ = i;
      return true;
    }
  return false;
}

void TDBRecordGrid::SelectCurrentRow() {
  const std::int32_t b = Bookmark();
  if (b < 0) return;
  if (std::find(selected_.begin(), selected_.end(), b) == selected_.end()) selected_.push_back(b);
}

void TDBRecordGrid::ClickCell(int rowIndex, int columnIndex) {
  // Raises for a bad index before the selection is touched; the handler then sees an empty
  // selection.
  SetRecNo(rowIndex);
  selected_.clear();
  if (OnCellClick) OnCellClick(columnIndex);
}

void TDBRecordGrid::CtrlClickRow(int rowIndex) {
  SetRecNo(rowIndex);
  SelectCurrentRow();
}

void TDBRecordGrid::ClickTitle(int columnIndex) {
  if (columnIndex < 0 || columnIndex >= static_cast<int>(Columns.size())) return;
  if (OnTitleClick) OnTitleClick(columnIndex);
}

void TDBRecordGrid::InsertChar(System::WideChar key) {
  if (key >= u'0' && key <= u'9') {
    typed_ += UnicodeString(&key, 1);
  } else if (key == u'-') {
    typed_ = UnicodeString();
    selected_.clear();
  } else if (key == u' ' || key == u',' || key == u';' || key == u'\r' || key == u'\n') {
    CommitTypedRow();
  }
}

void TDBRecordGrid::CommitTypedRow() {
  // Nothing is pending after a second separator, so "3, 5" selects two rows and the blank after
  // the comma does nothing.
  if (typed_.IsEmpty()) return;
  const int pos = typed_.ToIntDef(-1);
  // Cleared before the search can raise, or the failed digits would lead the next number.
  typed_ = UnicodeString();
  if (!GotoBookmark(pos)) throw System::Exception(u"Keine Zeile mit POS " + System::Sysutils::IntToStr(pos));
  // Called before the row is selected, so a handler that clears the selection does not remove this
  // row.
  if (OnCellClick) OnCellClick(0);
  SelectCurrentRow();
}

std::vector<Controls::TTitleCell> TDBRecordGrid::TitleCells() const {
  constexpr int kIndicatorWidth = 11;
  std::vector<Controls::TTitleCell> cells;
  if (ShowIndicator) cells.push_back({UnicodeString(), kIndicatorWidth});
  for (const TRecordGridColumn& c : Columns)
    if (c.Visible) cells.push_back({c.Title, c.Width});
  return cells;
}

UnicodeString TDBRecordGrid::DisplayText() const {
  UnicodeString text;
  for (const TRecordGridColumn& c : Columns) {
    if (!c.Visible) continue;
    if (!text.IsEmpty()) text += u" | ";
    text += c.Title;
  }
  return text;
}

}  // namespace VARD
