// The record editor's grid: a read-only view of a query's rows with columns
// by field name, a current record, bookmarks (the rows' POS values) and a
// list of selected rows in the order the user selected them. The user's
// clicks on cells and titles reach the editor through its events.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "Controls.h"
#include "Menus.h"
#include "VARD_StagingDatabase.h"

namespace VARD {

struct TRecordGridColumn {
  UnicodeString FieldName;
  UnicodeString Title;
  int Width = 64;
  Graphics::TColor Color = Graphics::clWindow;
  bool Visible = true;
};

class TDBRecordGrid : public Controls::TCustomControl {
  VCL_DECLARE_CLASS()
 public:
  explicit TDBRecordGrid(Classes::TComponent* owner);
  ~TDBRecordGrid() override;

  std::vector<TRecordGridColumn> Columns;
  int VisibleColumnCount() const;
  // The indicator column before the data columns.
  bool ShowIndicator = true;
  Menus::TPopupMenu* PopupMenu = nullptr;

  // --- the data set ---------------------------------------------------------------------
  // Opens the data set on the rows; the first row becomes current, the
  // selection is emptied.
  void Open(CRecordRows rows);
  // The same on the rows `read` gives, read when they are first needed (a
  // grid that nobody reads does not read its query). Fetch reads them at
  // once: whoever changes what `read` reads fetches first.
  void Open(std::function<CRecordRows()> read);
  void Fetch() const;
  // Closes the data set (a statement that returned no rows).
  void Close();
  bool Active() const { return active_; }
  const CRecordRows& Rows() const {
    Fetch();
    return rows_;
  }
  int RecordCount() const { return static_cast<int>(Rows().Rows.size()); }
  // The current row's index; -1 without rows.
  int RecNo() const {
    Fetch();
    return recNo_;
  }
  void SetRecNo(int index);
  // The current row's value of the field.
  UnicodeString FieldValue(const UnicodeString& field) const;
  // The bookmark (POS) of a row, of the current row.
  std::int32_t BookmarkOf(int index) const;
  std::int32_t Bookmark() const { return BookmarkOf(RecNo()); }
  // Goes to the row with the bookmark; false when no row has it.
  bool GotoBookmark(std::int32_t bookmark);
  // The data-aware display is switched off while a command walks the rows.
  void DisableControls() { ++disabled_; }
  void EnableControls() {
    if (disabled_ > 0) --disabled_;
  }
  bool ControlsDisabled() const { return disabled_ > 0; }

  // --- selection --------------------------------------------------------------------------
  const std::vector<std::int32_t>& SelectedRows() const { return selected_; }
  // Marks the current row selected (kept once, at its first place).
  void SelectCurrentRow();
  void ClearSelection() { selected_.clear(); }

  // --- the user's actions -----------------------------------------------------------------
  // A click on a cell: the row becomes current and the click event follows.
  void ClickCell(int rowIndex, int columnIndex);
  // A click with Ctrl on a row: the row is added to the selection.
  void CtrlClickRow(int rowIndex);
  void ClickTitle(int columnIndex);
  std::function<void(int column)> OnCellClick;
  std::function<void(int column)> OnTitleClick;

  UnicodeString DisplayText() const override;
  // The indicator column, then the titles of the columns shown.
  std::vector<Controls::TTitleCell> TitleCells() const override;
  // A number typed without its ending is ended by the end of the typing, as
  // by Return.
  void TypingEnded() override { CommitTypedRow(); }

 protected:
  // Typing row numbers (POS) selects rows: each number, ended by a blank, a
  // comma, a semicolon or Return, becomes the current row and joins the
  // selection; "-" empties the selection first. A scripted user selects rows
  // this way.
  void InsertChar(System::WideChar key) override;

 private:
  void CommitTypedRow();
  UnicodeString typed_;
  // The rows, and while they are not read yet, what reads them.
  mutable CRecordRows rows_;
  mutable std::function<CRecordRows()> read_;
  bool active_ = false;
  mutable int recNo_ = -1;
  int disabled_ = 0;
  std::vector<std::int32_t> selected_;
};

}  // namespace VARD
