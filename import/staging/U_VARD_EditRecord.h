// The record editor: the imported tests staged one row per test in the local
// SQLite table "RecordTable", matched with the host's records, reviewed,
// filtered, sorted, assigned and finally imported through the host database
// writer. The importer opens it instead of writing at once when the setting
// "use importtable" is on (RunRecordEditor below).
//
// Every statement binds its values: no imported text, host value or filter
// value is ever part of the SQL text.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Forms.h"
#include "Menus.h"
#include "VARD_DBImport.h"
#include "VARD_ImportDev.h"
#include "VARD_IniFile.h"
#include "VARD_RecordFilter.h"
#include "VARD_RecordGrid.h"
#include "VARD_StagingDatabase.h"

namespace ZQRO {
class AwCCustomer;
}

namespace VARD {

// The importer's entry into the staging table: fills the table from the
// import entries, matches them with the host and runs the editor until the
// user closes it. The list is copied; the writer stays the caller's.
// Exceptions of the fill (also a progress cancel) leave to the caller.
void RunRecordEditor(const CImportDevVec& entries, CDBImport& writer);

}  // namespace VARD

class TDLG_EditRecord : public Forms::TForm {
  VCL_DECLARE_CLASS()
 public:
  // Scope of an assignment: the selected rows or all rows the filters show.
  enum EScope : int { scSelected = 0, scAll = 1 };

  explicit TDLG_EditRecord(Classes::TComponent* owner);
  ~TDLG_EditRecord() override;

  VARD::TDBRecordGrid* DBGrid;
  Menus::TMainMenu* MainMenu1;
  Menus::TPopupMenu* PopupMenu;

  // --- running the editor ---------------------------------------------------------------
  // Fills the staging table from the entries and shows the editor modally.
  void Execute(const VARD::CImportDevVec& entries, VARD::CDBImport& writer);
  // The part of Execute before the editor is shown: copies the list, fills
  // and matches the table, applies the column settings.
  void Prepare(const VARD::CImportDevVec& entries, VARD::CDBImport& writer);

  // --- the staging table ----------------------------------------------------------------------
  // The template in the add-in's data folder and its working copy in the temporary folder.
  static UnicodeString TemplatePath();
  static UnicodeString WorkingCopyPath();
  // Copies the template over the working copy and connects; a failed copy
  // or a copy that cannot be opened raises an exception that says why (an
  // old working copy is never opened).
  void OpenRecordDatabase();
  void FillRecordTable();
  // The row's device texts as the staging table's columns take them, from
  // the customer to the location.
  VARD::CSqlValues DeviceValues(const VARD::CImportDev& entry);
  // The wide text of a text of the file's records, made once: the reader
  // gives a repeated value one shared text, and a text bound already is not
  // bound again.
  UnicodeString Wide(const AnsiString& text);
  void InsertRow(const VARD::CImportDev& row, const VARD::CSqlValues& device);
  // Matches every row of the row list with the host; right after the fill
  // the rows go into the table with their match (each written once), later
  // their match is written into them.
  void MatchAllRows(bool afterImport);
  void MatchRow(const VARD::CImportDev& row);
  // What the host holds for a row: the customer the import would take and
  // the device of the row's number under it, with its type, location and
  // cost centre. It depends on the row's customer and device alone.
  struct CHostMatch {
    bool customerKnown = false, deviceFound = false;
    UnicodeString acronym, customerId;
    VARD::CSqlValues device;  // the match-device values but the POS
  };
  // The host's answers during one match of all rows, which writes nothing
  // into the host: each customer, type, location and cost centre is asked
  // for once.
  struct CHostAnswers;
  CHostMatch HostMatch(const VARD::CImportDev& row, CHostAnswers* answers = nullptr);
  // Inserts the row with its match.
  void InsertRow(const VARD::CImportDev& row, const VARD::CSqlValues& device, const CHostMatch& match);
  // Writes the match into the rows from position first to last.
  void WriteMatch(std::int32_t first, std::int32_t last, const CHostMatch& match);
  // Runs the statement with the filters' conditions and the tail; a SELECT
  // fills the grid, anything else empties it until the next refresh.
  void ApplyFilters(VARD::CSqlStatement statement, const UnicodeString& tail);
  void RefreshGrid();
  // The row entry of a POS; raises an exception for a POS outside the row list.
  const VARD::CImportDev& RowEntry(std::int64_t pos) const;
  // The location path of an entry: property, building, plane, room; at most 100 characters.
  static UnicodeString LocationPath(const VARD::CImportDev& entry);

  // --- commands ---------------------------------------------------------------------------------
  void ImportRecords();
  void ApplyColumnVisibility();
  void SortByColumn(int gridColumn);
  // The number of rows the filters show (also shown to the user).
  int CountRecords();

  // Assignments: id 0 asks the host's selection dialog.
  void AssignDevice(int scope, std::int64_t id);
  void AssignDevType(int scope, std::int64_t id);
  ZQRO::AwCCustomer* AssignCustomer(int scope, std::int64_t id);
  void AssignTester(int scope, std::int64_t id);
  void AssignLocation(int scope, std::int64_t id);
  void AssignCostCentre(int scope, std::int64_t id);
  void AssignHazardClass(int scope, int hazardClass);
  void AssignTestDate(int scope, System::TDateTime date);
  // The clearing commands on the current column, cell or row.
  void ClearColumn();
  void ClearCell();
  void ClearLine();

  // --- state for the commands -------------------------------------------------------------
  VARD::CStagingDatabase& Database() { return db_; }
  VARD::CFilterList& Filters() { return filters_; }
  const VARD::CImportDevVec& RowList() const { return rows_; }
  VARD::CIniFile& Settings() { return settings_; }
  std::int32_t CurrentRow() const { return currentRow_; }
  const UnicodeString& CurrentColumn() const { return currentColumn_; }
  bool TesterRight() const { return testerRight_; }
  bool AssignmentRight() const { return assignRight_; }
  // How often the grid's query ran (refreshes and sorts).
  int GridQueries() const { return gridQueries_; }
  // A menu item of the form by its name; null when there is none.
  Menus::TMenuItem* MenuItem(const UnicodeString& name);
  // Selects the rows with these POS values in the grid (the first is clicked,
  // the others added with Ctrl).
  void SelectRows(const std::vector<std::int32_t>& positions);

 private:
  Menus::TMenuItem* AddItem(Menus::TMenuItem& parent, const char16_t* name, const UnicodeString& caption,
                            std::function<void()> handler);
  void BuildMenus();
  // Runs a user command: a progress cancel ends it quietly, other errors go
  // to the application's exception display.
  void RunCommand(const std::function<void()>& command);
  void FilterCommand(int mode);
  // Appends the scope's row condition ("?" bound) and runs the statement.
  void RunAssignment(int scope, VARD::CSqlStatement statement);
  bool CheckRight(bool right, int textPosition);
  std::int64_t ChooseHostRecord(std::int32_t tableKind);
  void DataSetRow(std::int32_t pos, UnicodeString& devNoApp, UnicodeString& devNoTestDev);
  void MatchWithCustomer(std::int64_t pos, const UnicodeString& acronym);
  void DeferRefresh() { ++refreshDefer_; }
  void ResumeRefresh();

  VARD::CImportDevVec importList_;
  VARD::CImportDevVec rows_;
  VARD::CFilterList filters_;
  VARD::CDBImport* writer_ = nullptr;
  bool testerRight_ = false;
  bool assignRight_ = false;
  std::int32_t currentRow_ = 0;
  UnicodeString currentColumn_;
  std::int32_t bookmark_ = -1;
  bool sortToggle_ = false;
  VARD::CIniFile settings_;
  VARD::CStagingDatabase db_;
  UnicodeString helpFile_;
  int refreshDefer_ = 0;
  bool refreshPending_ = false;
  int gridQueries_ = 0;
  VARD::CSqlStatement lastSelect_;
  // The fill listed rows that the next match of all rows inserts.
  bool rowsToInsert_ = false;
  // The insert of a row with its match, its room kept from row to row.
  VARD::CSqlStatement insertMatched_;
  // The wide texts made, by the address of their 8-bit text (each kept
  // holds its text: no other text can have its address).
  std::vector<std::pair<AnsiString, UnicodeString>> wideTexts_;
  // Customer objects made for the import command or a re-match; they live
  // until the next command.
  std::vector<std::unique_ptr<VARD::CStr_CUSTOMER>> tempCustomers_;
};
