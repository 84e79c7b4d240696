/*
 * Stages test results in a working database table, lets the user complete them in a grid, and
 * hands the rows over to a writer for import. Prepare copies the entries and FillRecordTable makes
 * one row per test; the row's POS is its index in rows_, which ties a table row back to its
 * objects. MatchAllRows then asks the writer for the host's device, customer, type, location and
 * cost centre. Menu commands run through RunCommand, and grid queries through ApplyFilters, which
 * adds the filters. ImportRecords reads the rows shown, calls the writer and removes what was
 * written.
 */
#include "U_VARD_EditRecord.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "AWE_FormCreator.h"
#include "BTL_AFC_AAuto_FormCreator.h"
#include "AW_UserRights.h"
#include "BTL_Paths.h"
#include "Dialogs.h"
#include "FileReplacement.h"
#include "U_BTL_ProgressDLG.h"
#include "U_VARD_Column.h"
#include "U_VARD_DLG_HazardClass.h"
#include "U_VARD_DLG_TestDate.h"
#include "U_VARD_DataFilter.h"
#include "UTL_Assert.h"
#include "VARD_AddIn.h"
#include "VARD_DeviceHelpers.h"
#include "VARD_Helpers.h"
#include "VARD_EntryNames.h"
#include "VARD_ImportRecords.h"
#include "VARD_ProgressDLG.h"
#include "VARD_RecordTable.h"
#include "VARD_i18n.h"
#include "ZQRO_RecordClasses.h"

using VARD::CImportDev;
using VARD::CSqlStatement;
using VARD::CSqlValues;

VCL_DEFINE_CLASS(TDLG_EditRecord, Forms::TForm)

namespace {

// Ids passed to GetIDSText: the first heads the list of rows that stop an import, the second
// precedes the number shown by CountRecords.
constexpr int txtNoTester = 73;
constexpr int txtCount = 93;
// Counted in UTF-16 units of the joined path, separators included; LocationPath cuts off what goes
// beyond it.
constexpr int kLocationPathLength = 100;
constexpr int kHelpContext = 10013;

// Texts kept as strings: each statement shares its text with the one kept prepared.
const UnicodeString kInsertRow =
    u"INSERT INTO RecordTable (POS, ISIMPORTED, CUST_TESTDEV, DEV_NO_TESTDEV, DEV_TYPE_TESTDEV, "
    u"DEV_KIND_TESTDEV, MAN_TESTDEV, SERIAL_NO_TESTDEV, COST_TESTDEV, LOC_TESTDEV, CUST_APP, "
    u"CUST_ID_APP, DEV_NO_APP, DEV_ID_APP, DEV_TYPE_APP, DEV_TYPE_ID_APP, DEV_KIND_APP, "
    u"SERIAL_NO_APP, LOC_APP, LOC_ID_APP, MANUFACTURER_APP, COST_APP, TESTPERSON, RESULT, "
    u"TESTDATE,HazardClass, HazardClassStr ) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '', '', '', '', "
    u"'', '', '', '', '', '', '', '', ?, ?, ?, ?, ? )";
// A row with its match, for the fill: each row is written once.
const UnicodeString kInsertMatchedRow =
    u"INSERT INTO RecordTable (POS, ISIMPORTED, CUST_TESTDEV, DEV_NO_TESTDEV, DEV_TYPE_TESTDEV, "
    u"DEV_KIND_TESTDEV, MAN_TESTDEV, SERIAL_NO_TESTDEV, COST_TESTDEV, LOC_TESTDEV, TESTPERSON, RESULT, TESTDATE, "
    u"CUST_APP, CUST_ID_APP, DEV_NO_APP, DEV_ID_APP, DEV_TYPE_APP, DEV_TYPE_ID_APP, LOC_APP, LOC_ID_APP, COST_APP, "
    u"MANUFACTURER_APP, DEV_KIND_APP, SERIAL_NO_APP, HazardClass, HazardClassStr) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
    u"?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ? )";
// Takes 14 parameters: the twelve values of CHostMatch::device in exactly this column order, then
// the first and last POS. BETWEEN includes both ends, so a single row passes its POS twice. A
// change of the column order must be made in HostMatch and in the other two statements that take
// the same twelve values.
const UnicodeString kMatchDevice =
    u"UPDATE RecordTable SET DEV_NO_APP = ?, DEV_ID_APP = ?, DEV_TYPE_APP = ?, DEV_TYPE_ID_APP = ?, "
    u"LOC_APP = ?, LOC_ID_APP = ?, COST_APP = ?, MANUFACTURER_APP = ?, DEV_KIND_APP = ?, "
    u"SERIAL_NO_APP = ?, HazardClass = ?, HazardClassStr = ? WHERE POS BETWEEN ? AND ?";
// Both in one, for rows whose customer is known: each row is written once.
const UnicodeString kMatchCustomerAndDevice =
    u"UPDATE RecordTable SET CUST_APP = ?, CUST_ID_APP = ?, DEV_NO_APP = ?, DEV_ID_APP = ?, DEV_TYPE_APP = ?, "
    u"DEV_TYPE_ID_APP = ?, LOC_APP = ?, LOC_ID_APP = ?, COST_APP = ?, MANUFACTURER_APP = ?, DEV_KIND_APP = ?, "
    u"SERIAL_NO_APP = ?, HazardClass = ?, HazardClassStr = ? WHERE POS BETWEEN ? AND ?";
const char16_t* const kAllRows = u"SELECT * FROM RecordTable";
// CountRecords reads the result by the column name "COUNT (*)", so the spelling here, with its
// blank, and the one there go together.
const char16_t* const kCount = u"SELECT COUNT (*) FROM RecordTable";
// Left open on purpose: ImportRecords appends one "?" per row and the closing bracket, so three
// rows give "( ?, ?, ? )".
const char16_t* const kDeleteImported = u"DELETE FROM  RecordTable WHERE POS IN ( ";

UnicodeString U(const AnsiString& s) { return UnicodeString(s); }
UnicodeString Id(std::int64_t id) { return System::Sysutils::IntToStr(id); }

void ShowText(const UnicodeString& text, Platform::TMsgDlgType type) {
  Dialogs::MessageDlg(text, type, Platform::MsgDlgButton(Platform::mbOK));
}

// A row that cannot be imported, as the user finds it: its POS, its device
// and its customer as the file has them, and what it lacks.
// `dateText` is the row's test date, empty for none, and `date` its value:
// 0 for 30.12.1899 00:00:00, which is no date the host can hold.
UnicodeString IncompleteRow(const CImportDev& row, bool noTester, const UnicodeString& dateText,
                            System::TDateTime date) {
  // Needs a row with a TestedDevice, which FillRecordTable guarantees for what is in rows_. The
  // missing date is tested by its text before the value is looked at, because the caller passes 0
  // for an empty text as well. A row with no tester and the date 30.12.1899 gets both sentences,
  // one after the other.
  UnicodeString text = u"POS " + Id(row.Pos) + u": Prüfling " + VARD::DeviceName(*row.TestedDevice);
  if (VARD::GivesCustomer(row.Customer)) text += u", Kunde " + VARD::CustomerName(*row.Customer);
  const bool noDate = dateText.IsEmpty();
  if (noTester && noDate) return text + u": Prüfer und Prüfdatum fehlen.";
  if (noTester) text += u": Der Prüfer fehlt.";
  if (noDate) return text + u": Das Prüfdatum fehlt.";
  if (date != 0) return text;
  return text + (noTester ? u" " : u": ") + u"Das Prüfdatum " + dateText +
         u" steht in der Datenbank für „kein Datum“ und kann dort nicht gespeichert werden.";
}

// The 64-bit value of an id column; 0 when it is empty or no number.
std::int64_t IdValue(const UnicodeString& text) {
  return System::Sysutils::StrToInt64Def(text.Trim(), 0);
}

}  // namespace

// Builds the grid and menus in code, then reads the user's rights and looks for the help file.
// Neither of those two can stop the dialog from opening: a System::Exception from them merely
// leaves the commands concerned without right or disabled.
TDLG_EditRecord::TDLG_EditRecord(Classes::TComponent* owner) : Forms::TForm(owner) {
  SetName(u"DLG_EditRecord");
  SetCaption(u"Prüfberichte");
  SetPosition(Forms::poScreenCenter);
  SetClientWidth(1000);
  SetClientHeight(560);

  DBGrid = Controls::Make<VARD::TDBRecordGrid>(this, this, u"DBGrid", 0, 0, 1000, 560);
  DBGrid->SetAlign(Controls::alClient);
  DBGrid->SetColor(Graphics::clWhite);
  for (const VARD::CGridColumnDef& def : VARD::kGridColumns)
    DBGrid->Columns.push_back({def.Field, def.Title, def.Width, def.Color, true});
  // Remembers the clicked cell for later commands. The bookmark is the row's POS, not its place in
  // the grid (SelectRows compares the two), so ApplyFilters can find the same row again after a
  // sort or a new query.
  DBGrid->OnCellClick = [this](int column) {
    currentColumn_ = DBGrid->Columns.at(static_cast<std::size_t>(column)).FieldName;
    currentRow_ = DBGrid->FieldValue(u"POS").ToIntDef(0);
    bookmark_ = DBGrid->Bookmark();
  };
  DBGrid->OnTitleClick = [this](int column) { RunCommand([&] { SortByColumn(column); }); };
  // The rows the grid shows are those of its query when it ran.
  db_.BeforeChange = [this] { DBGrid->Fetch(); };

  MainMenu1 = new Menus::TMainMenu(this);
  MainMenu1->SetName(u"MainMenu1");
  SetMenu(MainMenu1);
  PopupMenu = new Menus::TPopupMenu(this);
  PopupMenu->SetName(u"PopupMenu");
  DBGrid->PopupMenu = PopupMenu;
  // Both menus must exist before this call, and the MenuItem lookups further down work only after
  // it, since they find the items by the names given there.
  BuildMenus();

  // The test-date assignment is not offered in the menus.
  MenuItem(u"fPM_SetTestDate")->SetVisible(false);
  MenuItem(u"fSetTestDate")->SetVisible(false);

  try {
    AW::CUserRights rights;
    testerRight_ = rights.HasPrivilege(u"GLOBAL", u"TESTING", 5, -1);
    assignRight_ = rights.HasPrivilege(u"GLOBAL", u"TESTING", 6, -1);
  } catch (const System::Exception&) {
    // If the rights cannot be read, neither is granted; the commands that pass these flags to
    // CheckRight then see false.
    testerRight_ = assignRight_ = false;
  }

  // Stays disabled unless the help file is really there. helpFile_ is set in the same step, and
  // the menu command does nothing while it is empty.
  MenuItem(u"fM_Help")->SetEnabled(false);
  try {
    const UnicodeString help = VARD::TheAddIn().GetChmFileName();
    if (BTL::FileExists(help)) {
      helpFile_ = help;
      MenuItem(u"fM_Help")->SetEnabled(true);
    }
  } catch (const System::Exception&) {
  }
}

TDLG_EditRecord::~TDLG_EditRecord() = default;

// The form owns the item, which is what lets MenuItem find it through FindComponent. The handler
// is copied into the click closure and runs inside RunCommand, so an exception in a command ends
// there. A null handler gives an item without a click action, used for the headings of submenus.
Menus::TMenuItem* TDLG_EditRecord::AddItem(Menus::TMenuItem& parent, const char16_t* name,
                                           const UnicodeString& caption, std::function<void()> handler) {
  auto* item = new Menus::TMenuItem(this);
  item->SetName(name);
  item->SetCaption(caption);
  if (handler) item->OnClick = [this, handler](System::TObject*) { RunCommand(handler); };
  parent.Add(item);
  return item;
}

Menus::TMenuItem* TDLG_EditRecord::MenuItem(const UnicodeString& name) {
  // Gives nullptr for an unknown name or a component of another class. The callers here use the
  // result without a test, so an item renamed in BuildMenus must be renamed in each lookup too.
  return dynamic_cast<Menus::TMenuItem*>(FindComponent(name));
}

void TDLG_EditRecord::BuildMenus() {
  // The popup acts on the selected rows.
  Menus::TMenuItem& popup = PopupMenu->Items();
  AddItem(popup, u"fPM_SetDev", u"Arbeitsmittel zuordnen", [this] { AssignDevice(scSelected, 0); });
  AddItem(popup, u"fPM_SelectDevType", u"Arbeitsmitteltyp zuordnen", [this] { AssignDevType(scSelected, 0); });
  AddItem(popup, u"fPM_SetCust", u"Kunde zuordnen", [this] { AssignCustomer(scSelected, 0); });
  AddItem(popup, u"fPM_SetLoc", u"Standort zuordnen", [this] { AssignLocation(scSelected, 0); });
  AddItem(popup, u"fPM_SelectCostCenter", u"Kostenstelle zuordnen", [this] { AssignCostCentre(scSelected, 0); });
  AddItem(popup, u"fPM_TestPerson", u"Prüfer zuordnen", [this] { AssignTester(scSelected, 0); });
  // Shared by the popup and the main menu; only the scope differs. The right is checked before the
  // dialog opens, and a cancelled dialog changes no row.
  auto testDate = [this](int scope) {
    if (!CheckRight(assignRight_, 69)) return;
    AWE::GAuto_FormPtr<VARD::TDLG_TestDate> dialog;
    System::TDateTime date = 0;
    if (dialog->Execute(date)) AssignTestDate(scope, date);
  };
  auto hazardClass = [this](int scope) {
    if (!CheckRight(assignRight_, 69)) return;
    AWE::GAuto_FormPtr<VARD::TDLG_HazardClass> dialog;
    // Starts at -1 so that closing the dialog with OK but without a choice assigns nothing; 0
    // passes the test below as a class of its own.
    int chosen = -1;
    if (dialog->Execute(chosen) && chosen >= 0) AssignHazardClass(scope, chosen);
  };
  auto tester = [this](int scope) {
    if (CheckRight(testerRight_, 71)) AssignTester(scope, 0);
  };
  AddItem(popup, u"fPM_SetTestDate", u"Prüfdatum zuordnen", [testDate] { testDate(scSelected); });
  AddItem(popup, u"fPM_SetHazardClass", u"Gefährdungsklasse zuordnen", [hazardClass] { hazardClass(scSelected); });

  Menus::TMenuItem& main = MainMenu1->Items();
  Menus::TMenuItem* assign = AddItem(main, u"fMenuItem_AssignRecord", u"Datensatz zuordnen...", nullptr);
  struct Sub {
    const char16_t* name;
    const char16_t* caption;
    const char16_t* one;
    const char16_t* all;
    std::function<void(int)> run;
  };
  // Each line becomes a submenu with two commands: `one` runs the action for the selected rows,
  // `all` for all rows. The names are component names, so they must be unique within the form.
  const Sub subs[] = {
      {u"SetDev", u"Arbeitsmittel zuordnen", u"fUmSetDevForOneDev", u"fUmSetDevForAllDev",
       [this](int s) { AssignDevice(s, 0); }},
      {u"Set_DevType", u"Arbeitsmitteltyp zuordnen", u"fUmSetDevTypeForOneDev", u"fUmSetDevTypeForAllDev",
       [this](int s) { AssignDevType(s, 0); }},
      {u"SetCust", u"Kunde zuordnen", u"fUmSetCustForOneDev", u"fUmSetCustForAllDev",
       [this](int s) { AssignCustomer(s, 0); }},
      {u"SetTestPErson", u"Prüfer zuordnen", u"fUmSetPersonForOneDev", u"fUmSetPersonForAllDev", tester},
      {u"fSetLocation", u"Standort zuordnen", u"fUmSetLocationForOneDev", u"fUmSetLocationForAllDev",
       [this](int s) { AssignLocation(s, 0); }},
      {u"fCostCenter", u"Kostenstelle zuordnen", u"fUmSetCostForOneDev", u"fUmSetCostForAllDev",
       [this](int s) { AssignCostCentre(s, 0); }},
      {u"fSetTestDate", u"Prüfdatum zuordnen", u"fUmSetTestDateForOneDev", u"fUmSetTestDateForAllDev", testDate},
      {u"fSetHazardClass", u"Gefährdungsklasse zuordnen", u"fUmSetHazardClassForOneDev",
       u"fUmSetHazardClassForAllDev", hazardClass},
  };
  for (const Sub& sub : subs) {
    Menus::TMenuItem* item = AddItem(*assign, sub.name, sub.caption, nullptr);
    // Copied out of the table because the closures live as long as the menu, while subs ends with
    // this function; capturing the loop's reference would leave them dangling.
    auto run = sub.run;
    AddItem(*item, sub.one, u"Nur für ausgewählte Arbeitsmittel", [run] { run(scSelected); });
    AddItem(*item, sub.all, u"Für alle Arbeitsmittel", [run] { run(scAll); });
  }
  AddItem(main, u"fM_DataImport", u"Daten importieren", [this] { ImportRecords(); });
  AddItem(main, u"fM_Update", u"Aktualisieren", [this] { RefreshGrid(); });
  AddItem(main, u"fM_DataCount", u"Anzahl der Datensätze ", [this] { CountRecords(); });
  // Runs when the submenu is opened. With no filters left, for instance after the last one was
  // deleted in the dialog, it greys out the three commands that need one; FilterCommand enables
  // them again once a filter exists.
  Menus::TMenuItem* filter = AddItem(main, u"fFilter", u"Filtern...", [this] {
    if (filters_.empty())
      for (const char16_t* name : {u"fUpdateFilter", u"fDeleteFilter", u"fDeleteallFilter"})
        MenuItem(name)->SetEnabled(false);
  });
  AddItem(*filter, u"fCreateFilter", u"Filter erstellen", [this] { FilterCommand(VARD::TDLG_Filter::fmCreate); });
  AddItem(*filter, u"fUpdateFilter", u"Filter bearbeiten", [this] { FilterCommand(VARD::TDLG_Filter::fmEdit); });
  AddItem(*filter, u"fDeleteFilter", u"Filter löschen", [this] { FilterCommand(VARD::TDLG_Filter::fmDelete); });
  AddItem(*filter, u"fDeleteallFilter", u"Alle Filter löschen", [this] {
    // The list is emptied before the refresh, because RefreshGrid builds its query from filters_
    // and would otherwise still show the filtered rows.
    filters_.clear();
    RefreshGrid();
    for (const char16_t* name : {u"fUpdateFilter", u"fDeleteFilter", u"fDeleteallFilter"})
      MenuItem(name)->SetEnabled(false);
  });
  AddItem(main, u"fM_Col", u"Spalten", [this] {
    AWE::GAuto_FormPtr<TDLG_Column> dialog;
    if (dialog->Execute(*DBGrid)) ApplyColumnVisibility();
  });
  AddItem(main, u"fM_Help", u"Hilfe", [this] {
    if (!helpFile_.IsEmpty()) VARD::ShellOpenFile(helpFile_);
  });
  AddItem(main, u"fM_Close", u"Schließen", [this] { Close(); });
}

// The common frame of the menu commands and the title click. EProgressException is caught first so
// that a cancel is not reported as an error; other exceptions derived from std::exception are
// shown by the application or, where there is none, in a plain message box. Calls that do not come
// from here, such as Execute and Prepare, pass their exceptions on to their caller.
void TDLG_EditRecord::RunCommand(const std::function<void()>& command) {
  try {
    command();
  } catch (EProgressException) {
    // A cancel in a progress dialog ends the command quietly.
  } catch (const std::exception& e) {
    if (Forms::Application) Forms::Application->ShowException(e);
    else Platform::MessageBox(UnicodeString::FromUtf8(e.what()), u"Fehler", Platform::MB_OK | Platform::MB_ICONERROR);
  }
}

// The inner block destroys the dialog before the grid is queried again. The result of Execute is
// not needed: after a cancel filters_ is as before, and the refresh just repeats the query.
// Deleting does not touch the menu items here; they are set when the filter submenu is next
// opened.
void TDLG_EditRecord::FilterCommand(int mode) {
  {
    AWE::GAuto_FormPtr<VARD::TDLG_Filter> dialog;
    dialog->Execute(mode, filters_);
  }
  if (mode != VARD::TDLG_Filter::fmDelete && !filters_.empty())
    for (const char16_t* name : {u"fUpdateFilter", u"fDeleteFilter", u"fDeleteallFilter"})
      MenuItem(name)->SetEnabled(true);
  RefreshGrid();
}

// --- running the editor ------------------------------------------------------------------

void TDLG_EditRecord::Execute(const VARD::CImportDevVec& entries, VARD::CDBImport& writer) {
  // The table is filled before the dialog appears, so an exception while copying the template or
  // matching the rows reaches the caller and no window is shown.
  for (const char16_t* name : {u"fUpdateFilter", u"fDeleteFilter", u"fDeleteallFilter"})
    MenuItem(name)->SetEnabled(false);
  Prepare(entries, writer);
  ShowModal();
}

void TDLG_EditRecord::Prepare(const VARD::CImportDevVec& entries, VARD::CDBImport& writer) {
  importList_.clear();
  rows_.clear();
  importList_ = entries;
  // Kept as a plain pointer without ownership: the writer must live as long as the editor uses it.
  // It has to be set before FillRecordTable, because HostMatch returns an empty match for every
  // row while it is null.
  writer_ = &writer;
  FillRecordTable();
  ApplyColumnVisibility();
  Repaint();
}

void VARD::RunRecordEditor(const CImportDevVec& entries, CDBImport& writer) {
  // Owns the editor for the length of one run; Execute is modal, so the writer and the entries
  // need to stay alive just until this function returns.
  AWE::GAuto_FormPtr<TDLG_EditRecord> editor;
  editor->Execute(entries, writer);
}

// --- the staging table -------------------------------------------------------------------

UnicodeString TDLG_EditRecord::TemplatePath() { return VARD::TheAddIn().GetDataPath(true) + u"VARD.db"; }

// Puts the working copy beside the add-in's dat file. LastDelimiter counts from 1 and SubString
// keeps the delimiter: for "C:/d/a.dat" slash is 5, the folder "C:/d/" and the result
// "C:/d/VARD.db". Without a delimiter slash is 0 and the bare file name remains, relative to the
// current directory.
UnicodeString TDLG_EditRecord::WorkingCopyPath() {
  const UnicodeString dat = VARD::TheAddIn().GetDatFileName();
  const int slash = dat.LastDelimiter(u"/\\");
  return dat.SubString(1, slash) + u"VARD.db";
}

void TDLG_EditRecord::OpenRecordDatabase() {
  // Must come first: on Windows a file that is still open can normally be neither deleted nor
  // overwritten, and a refill would find its own earlier copy in the way.
  db_.Close();
  const UnicodeString source = TemplatePath();
  const UnicodeString target = WorkingCopyPath();
  // The working copy must be the empty template: the rows' POS values index
  // this run's row list, so an earlier run's table may never be opened.
  std::remove(target.ToUtf8().c_str());
  if (!Platform::CopyFile(source.ToUtf8(), target.ToUtf8()))
    throw System::Exception(u"Die Vorlage der Zwischentabelle \"" + source +
                            u"\" konnte nicht nach \"" + target + u"\" kopiert werden.");
  if (!db_.Open(target))
    throw System::Exception(u"Die Zwischentabelle \"" + target + u"\" konnte nicht geöffnet werden: " +
                            db_.OpenError());
}

// Turns a POS into its entry. FillRecordTable numbers from 0 in the order of rows_, so valid
// values run from 0 to size - 1. The range is tested before the cast, since a negative number
// would become a huge index. Deleting rows from the table must not shrink rows_, or the positions
// after them would point at the wrong entries.
const CImportDev& TDLG_EditRecord::RowEntry(std::int64_t pos) const {
  if (pos < 0 || pos >= static_cast<std::int64_t>(rows_.size()))
    throw System::Exception(u"Die Zeile " + Id(pos) +
                            u" der Zwischentabelle gehört zu keinem Prüfergebnis dieses Imports.");
  return rows_[static_cast<std::size_t>(pos)];
}

// Joins property, building, plane and room with slashes and leaves out parts that are null:
// property "P", building "B" and room "R" without a plane give "P/B/R". The result is cut to the
// first kLocationPathLength units.
UnicodeString TDLG_EditRecord::LocationPath(const CImportDev& entry) {
  // Put together in one buffer, made a text once.
  std::u16string path;
  auto append = [&](const AnsiString& text) {
    if (!path.empty()) path += u'/';
    path += U(text).view();
  };
  if (entry.Property && !entry.Property->txt.IsEmpty()) append(entry.Property->txt);
  if (entry.Building && !entry.Building->txt.IsEmpty()) append(entry.Building->txt);
  if (entry.Plane && !entry.Plane->txt.IsEmpty()) append(entry.Plane->txt);
  if (entry.Room) append(entry.Room->txt);
  const std::size_t length = std::min<std::size_t>(path.size(), kLocationPathLength);
  return UnicodeString(path.data(), static_cast<int>(length));
}

namespace {
// The customer text of a row: the customer's "txt", else its "id".
const AnsiString& CustomerText8(const CImportDev& row) {
  // The function returns a reference, so the empty text for a row without customer has to outlive
  // the call.
  static const AnsiString none;
  if (!row.Customer) return none;
  return row.Customer->txt.IsEmpty() ? row.Customer->id : row.Customer->txt;
}
UnicodeString CustomerText(const CImportDev& row) { return U(CustomerText8(row)); }
}  // namespace

// A small cache of converted texts, since the rows repeat the same device and customer texts many
// times. The slot is chosen by the address of the characters and a hit needs the very same buffer,
// not just equal content. Two texts that fall on the same slot replace each other, which costs a
// new conversion but never returns the wrong text, because the address is compared first.
UnicodeString TDLG_EditRecord::Wide(const AnsiString& text) {
  if (wideTexts_.empty()) wideTexts_.resize(1024);
  auto& [narrow, wide] = wideTexts_[VARD::SlotByAddress(text.data(), wideTexts_.size())];
  if (narrow.data() != text.data()) {
    wide = U(text);
    narrow = text;
  }
  return wide;
}

// Makes rows_ from importList_ and then lets MatchAllRows write the table. The order matters: the
// working copy is replaced by the empty template before any POS is given out, so table and list
// start together at 0.
void TDLG_EditRecord::FillRecordTable() {
  rows_.clear();
  OpenRecordDatabase();
  {
    AWE::GAuto_FormPtr<VARD::TDLG_PROGBAR> progress;
    progress->BeginRecordTableFill(static_cast<int>(importList_.size()));
    progress->Start();
    std::int32_t counter = 0;
    int index = 0;
    for (const CImportDev& entry : importList_) {
      // Entries without a tested device get no row. DeviceValues, IncompleteRow and ImportRecords
      // use TestedDevice without a test and depend on this.
      if (entry.TestedDevice) {
        auto addRow = [&](VARD::CMeasurementObject* test) {
          // Each row is a copy of its entry, but the customer, device and location pointers stay
          // the same for all rows of that entry. MatchAllRows recognises rows that belong together
          // by exactly these pointers.
          CImportDev& row = rows_.emplace_back(entry);
          row.Pos = counter;
          row.Measurement = test;
          ++counter;
          progress->SetStatusText(System::Sysutils::IntToStr(counter));
        };
        // Tests in groups come first, then the device's own. A device with groups of two and one
        // tests and one test of its own, placed first in the list, gets POS 0 and 1, then 2, then
        // 3. A device without tests gives no row.
        for (VARD::CStr_GROUP* group : entry.TestedDevice->groups)
          if (group)
            for (VARD::CMeasurementObject* test : group->measurements)
              if (test) addRow(test);
        for (VARD::CMeasurementObject* test : entry.TestedDevice->measurements)
          if (test) addRow(test);
      }
      // The bar advances per entry, the length it was set up with, while the status text counts
      // rows.
      progress->StepByCount(index++);
    }
    progress->Finish();
  }
  // The rows go into the table with their match, each written once.
  rowsToInsert_ = true;
  MatchAllRows(false);
}

// The eight values for CUST_TESTDEV to LOC_TESTDEV in the column order of both insert statements.
// They depend on the entry alone and not on its test, so one result serves all rows of an entry.
// An empty serial number is stored as "___".
CSqlValues TDLG_EditRecord::DeviceValues(const CImportDev& entry) {
  const VARD::CStr_TESTEDDEVICE& device = *entry.TestedDevice;
  static const UnicodeString noSerial(u"___");
  const UnicodeString serial = device.serialno.IsEmpty() ? noSerial : Wide(device.serialno);
  return {Wide(CustomerText8(entry)), Wide(device.id),         Wide(device.type), Wide(device.txt),
          Wide(device.manufacturer),  serial,                  Wide(device.costcentre), LocationPath(entry)};
}

namespace {
// The test's columns of a row: tester, result and test date.
void AddTestValues(CSqlValues& values, const VARD::CMeasurementObject* test, const UnicodeString& tester) {
  // A null test gives the result text for -1 and no date. A time of 0 is written as a date only
  // when the test is marked as dated; otherwise the column stays empty. ImportRecords relies on
  // this difference to tell a missing date from 30.12.1899.
  values.insert(values.end(),
                {tester, VARD::ResultText(test ? test->passed : -1),
                 test && (test->dated || test->time != 0) ? VARD::TestDateText(test->time) : UnicodeString()});
}
}  // namespace

void TDLG_EditRecord::InsertRow(const CImportDev& row, const CSqlValues& device) {
  CSqlStatement insert{kInsertRow};
  // Two leading values, the eight of DeviceValues and five at the end: tester, result, date,
  // hazard class and its text. The columns for the host's data are empty texts in the statement
  // itself.
  insert.Params.reserve(2 + device.size() + 5);
  insert.Params.insert(insert.Params.end(), {row.Pos, 0});
  insert.Params.insert(insert.Params.end(), device.begin(), device.end());
  AddTestValues(insert.Params, row.Measurement, row.Measurement ? Wide(row.Measurement->tester) : UnicodeString());
  insert.Params.insert(insert.Params.end(), {0, VARD::HazardClassText(0)});
  db_.Execute(insert);
}

// Writes a row and its match in one go, with 27 values: POS and ISIMPORTED, eight of the device,
// three of the test, two of the customer and twelve of the host device. The statement object is
// kept between calls, so the SQL text is set once and just the parameters are renewed.
void TDLG_EditRecord::InsertRow(const CImportDev& row, const CSqlValues& device, const CHostMatch& match) {
  CSqlStatement& insert = insertMatched_;
  if (insert.Sql.IsEmpty()) insert.Sql = kInsertMatchedRow;
  insert.Params.clear();
  insert.Params.insert(insert.Params.end(), {row.Pos, 0});
  insert.Params.insert(insert.Params.end(), device.begin(), device.end());
  AddTestValues(insert.Params, row.Measurement, row.Measurement ? Wide(row.Measurement->tester) : UnicodeString());
  // What the host holds; a row whose device the host lacks keeps it empty.
  if (match.customerKnown) insert.Params.insert(insert.Params.end(), {match.acronym, match.customerId});
  else insert.Params.insert(insert.Params.end(), {UnicodeString(), UnicodeString()});
  if (match.deviceFound) {
    insert.Params.insert(insert.Params.end(), match.device.begin(), match.device.end());
  } else {
    // Ten empty texts for DEV_NO_APP to SERIAL_NO_APP plus the two hazard class values below make
    // twelve, the same number as match.device, so the parameter count is equal in both branches.
    insert.Params.resize(insert.Params.size() + 10, UnicodeString());
    insert.Params.insert(insert.Params.end(), {0, VARD::HazardClassText(0)});
  }
  db_.Execute(insert);
}

// What the host answered during one run of MatchAllRows. An empty optional stored under an id
// means that the host was asked and has no such record, so misses are not asked again either.
// Texts and ids are held instead of record objects, which keeps the answers usable after
// ReleaseLookedUpRecords.
struct TDLG_EditRecord::CHostAnswers {
  struct CCustomer {
    bool known = false;
    std::int64_t id = 0;
    UnicodeString acronym;
  };
  struct CType {
    UnicodeString name, id, manufacturer, kind;
  };
  std::map<const VARD::CStr_CUSTOMER*, CCustomer> customers;  // by the row's customer
  std::optional<CCustomer> customerOfNoOne;                   // by the host id 0
  std::map<std::int64_t, std::optional<CType>> types;
  std::map<std::int64_t, std::optional<std::pair<UnicodeString, UnicodeString>>> locations;
  std::map<std::int64_t, UnicodeString> costCentres;
};

namespace {
// The answer of the map's key, asked for once.
template <class Map, class Ask>
const typename Map::mapped_type& AskedOnce(Map* answers, const typename Map::key_type& key,
                                           typename Map::mapped_type& fresh, Ask ask) {
  // Without a map the answer goes into the caller's `fresh`, so that the returned reference has
  // something to refer to after the call. With a map it refers to the map's element, and std::map
  // keeps that in place when more are added. If ask throws, nothing is stored for the key.
  if (!answers) return fresh = ask();
  auto found = answers->find(key);
  if (found == answers->end()) found = answers->emplace(key, ask()).first;
  return found->second;
}

TDLG_EditRecord::CHostAnswers::CCustomer CustomerAnswer(ZQRO::AwCCustomer* customer) {
  TDLG_EditRecord::CHostAnswers::CCustomer answer;
  // A null customer leaves the defaults: not known, id 0 and no acronym.
  if (customer) answer = {true, customer->GetCustId(), customer->GetAcronym()};
  return answer;
}
}  // namespace

// Finds the host's counterpart of a row in steps: the customer first, then the device by its
// number under that customer, then the names behind the device's type, location and cost centre
// ids. Without a writer or a tested device the match is empty. Passing nullptr for `answers` asks
// the host afresh, as MatchRow does; MatchAllRows passes its cache.
TDLG_EditRecord::CHostMatch TDLG_EditRecord::HostMatch(const CImportDev& row, CHostAnswers* answers) {
  CHostMatch match;
  if (!writer_ || !row.TestedDevice) return match;
  // The host customer the import would take for the row's customer.
  CHostAnswers::CCustomer freshCustomer;
  // Taken as a copy, because it may be replaced further down and the cached answer for this
  // customer must stay as it is.
  CHostAnswers::CCustomer customer =
      AskedOnce(answers ? &answers->customers : nullptr, row.Customer, freshCustomer, [&] {
        return CustomerAnswer(row.Customer ? writer_->HostCustomerOf(*row.Customer)
                                           : writer_->FindCustomerByText(CustomerText(row)));
      });
  const std::int64_t customerId = customer.known ? customer.id : 0;
  ZQRO::AwCDevice* device = writer_->FindDeviceByNumber(U(row.TestedDevice->id), customerId);
  // Leaves before the customer is entered in the match. A row whose device is not found therefore
  // shows no host customer, even if the host knows the customer.
  if (!device) return match;
  match.deviceFound = true;
  // The device was found although the row's customer is unknown, so the search ran with customer
  // id 0. The customer under that same id is then looked up for display; its answer has its own
  // place in the cache because it belongs to no customer of the file.
  if (!customer.known) {
    if (!answers) customer = CustomerAnswer(writer_->FindCustomerById(customerId));
    else {
      if (!answers->customerOfNoOne) answers->customerOfNoOne = CustomerAnswer(writer_->FindCustomerById(customerId));
      customer = *answers->customerOfNoOne;
    }
  }
  if (customer.known) {
    match.customerKnown = true;
    match.acronym = customer.acronym;
    match.customerId = Id(customer.id);
  }
  // Each of the device's fields is asked of the host once.
  CHostAnswers::CType type;
  // An id of 0 counts as "none", here and for location and cost centre below: the host is not
  // asked and the texts stay empty.
  if (const std::int64_t typeId = device->GetTypeId(); typeId != 0) {
    std::optional<CHostAnswers::CType> fresh;
    const std::optional<CHostAnswers::CType>& found =
        AskedOnce(answers ? &answers->types : nullptr, typeId, fresh,
                  [&]() -> std::optional<CHostAnswers::CType> {
                    ZQRO::AwCDevType* t = writer_->FindDevTypeById(typeId);
                    if (!t) return std::nullopt;
                    CHostAnswers::CType texts{t->GetTypeName(), Id(t->GetTypeId()), {}, {}};
                    // Manufacturer and kind may each be missing on their own; the text concerned
                    // then stays empty while the rest of the type is kept.
                    if (ZQRO::AwCManufacturer* m = t->GetManufacturer()) texts.manufacturer = m->GetAcronym();
                    if (ZQRO::AwCDevKind* k = t->GetDevKind()) texts.kind = k->GetDscr();
                    return texts;
                  });
    if (found) type = *found;
  }
  UnicodeString locationName, locationId, costCentre;
  if (const std::int64_t hostLocationId = device->GetLocationId(); hostLocationId != 0) {
    std::optional<std::pair<UnicodeString, UnicodeString>> fresh;
    const auto& found = AskedOnce(answers ? &answers->locations : nullptr, hostLocationId, fresh,
                                  [&]() -> std::optional<std::pair<UnicodeString, UnicodeString>> {
                                    ZQRO::AwCLocation* l = writer_->FindLocationById(hostLocationId);
                                    if (!l) return std::nullopt;
                                    return std::make_pair(l->GetLocationName(), Id(l->GetLocationId()));
                                  });
    if (found) std::tie(locationName, locationId) = *found;
  }
  if (const std::int64_t costCentreId = device->GetCostCentreId(); costCentreId != 0) {
    UnicodeString fresh;
    costCentre = AskedOnce(answers ? &answers->costCentres : nullptr, costCentreId, fresh, [&] {
      ZQRO::AwCCostCentre* cc = writer_->FindCostCentreById(costCentreId);
      return cc ? cc->GetCostCentreName() : UnicodeString();
    });
  }
  const int hazardClass = device->GetHazardClass();
  // The order is that of the columns from DEV_NO_APP to HazardClassStr in the two update
  // statements and in kInsertMatchedRow. Values are bound by place, so a swap here would put them
  // silently into the wrong columns.
  match.device = {device->GetDevNo(), Id(device->GetDevId()), type.name, type.id, locationName, locationId,
                  costCentre, type.manufacturer, type.kind, device->GetSerialNo(), hazardClass,
                  VARD::HazardClassText(hazardClass)};
  return match;
}

// Writes one match to the rows from first to last, both included. Without a device nothing is
// written, and the rows keep the host values they already have. With a known customer the other
// statement is taken, whose parameters begin with acronym and id: 2 + 12 + 2 values instead of 12
// + 2.
void TDLG_EditRecord::WriteMatch(std::int32_t first, std::int32_t last, const CHostMatch& match) {
  if (!match.deviceFound) return;
  CSqlStatement statement{kMatchDevice};
  if (match.customerKnown) statement = {kMatchCustomerAndDevice, {match.acronym, match.customerId}};
  statement.Params.insert(statement.Params.end(), match.device.begin(), match.device.end());
  statement.Params.insert(statement.Params.end(), {first, last});
  db_.Execute(statement);
}

// Matches a single row again, without a cache, so the host's present state counts. While a refresh
// is deferred, the call below is merely noted.
void TDLG_EditRecord::MatchRow(const CImportDev& row) {
  WriteMatch(row.Pos, row.Pos, HostMatch(row));
  RefreshGrid();
}

// The counterpart of DeferRefresh. Deferrals can be nested, and only the last one to end runs the
// refresh, once, however many were asked for meanwhile. The pending mark is cleared before the
// call so that it does not survive into the next deferral.
void TDLG_EditRecord::ResumeRefresh() {
  if (refreshDefer_ > 0) --refreshDefer_;
  if (refreshDefer_ == 0 && refreshPending_) {
    refreshPending_ = false;
    RefreshGrid();
  }
}

// Matches the whole list, either inserting the rows (after the fill) or updating them (later
// runs). It walks rows_ and not the table, so after an import it also covers rows already deleted;
// their UPDATE simply finds nothing.
void TDLG_EditRecord::MatchAllRows(bool afterImport) {
  AWE::GAuto_FormPtr<VARD::TDLG_PROGBAR> progress;
  progress->SetupRecordTableUpdate(static_cast<int>(rows_.size()), afterImport);
  progress->Start();
  // One transaction, and one refresh of the grid at the end.
  DeferRefresh();
  try {
    VARD::CStagingTransaction transaction(db_);
    // The rows of one entry (its tests) follow each other with positions in
    // a row and share their customer and device: the host is asked once for
    // all of them, and they are written by one statement.
    // After the fill the rows are not in the table yet: each goes in with
    // its match, the texts of its entry made once for all its rows.
    const bool insert = std::exchange(rowsToInsert_, false);
    CHostAnswers answers;
    // The match keeps texts of what the host handed out, none of its record
    // objects: the host drops them as the fill goes on.
    int matched = 0;
    auto releaseHostRecords = [&] {
      if (writer_) writer_->ReleaseLookedUpRecords();
    };
    for (std::size_t i = 0; i < rows_.size();) {
      const CImportDev& row = rows_[i];
      const CHostMatch match = HostMatch(row, &answers);
      // Counts entries, not rows, and runs after HostMatch has returned, when no pointer to a host
      // record is in use any more.
      if (++matched % VARD::CDBImport::kEntriesPerRelease == 0) releaseHostRecords();
      std::size_t end = i + 1;
      // Extends the group while customer, device and location parts are the same objects and POS
      // goes on without a gap. If rows 0 to 2 come from one entry and row 3 from another, end
      // stops at 3, the first three rows are written with one match, and the loop goes on at 3.
      while (end < rows_.size() && rows_[end].Customer == row.Customer && rows_[end].TestedDevice == row.TestedDevice &&
             rows_[end].Property == row.Property && rows_[end].Building == row.Building &&
             rows_[end].Plane == row.Plane && rows_[end].Room == row.Room && rows_[end].Pos == rows_[end - 1].Pos + 1)
        ++end;
      if (insert) {
        const CSqlValues device = DeviceValues(row);
        for (std::size_t j = i; j < end; ++j) InsertRow(rows_[j], device, match);
      } else {
        WriteMatch(row.Pos, rows_[end - 1].Pos, match);
      }
      for (; i < end; ++i) {
        // While refreshes are deferred this just marks one as pending; the grid is not read for
        // each row.
        RefreshGrid();
        progress->StepByCount(static_cast<int>(i));
      }
    }
    releaseHostRecords();
    // An exception in any row skips this line, so the changes are committed together or not at
    // all.
    transaction.Commit();
  } catch (...) {
    rowsToInsert_ = false;
    // Cleared so that ResumeRefresh merely lowers the counter: after a failure no new query is
    // run, and the original exception goes on to the caller.
    refreshPending_ = false;
    ResumeRefresh();
    throw;
  }
  progress->Finish();
  // The grid is read once, at the end, whether a row was matched or not.
  refreshPending_ = true;
  ResumeRefresh();
}

// The one way from the editor to its grid query. The filters are appended first and the tail after
// them, because ORDER BY has to follow the conditions. A SELECT opens the grid and is remembered
// in lastSelect_, so that ImportRecords can run it again; another statement is executed at once
// and closes the grid, and the caller has to refresh it.
void TDLG_EditRecord::ApplyFilters(CSqlStatement statement, const UnicodeString& tail) {
  VARD::AppendFilters(statement, filters_);
  if (!tail.IsEmpty()) statement.Sql += u" " + tail + u" ";
  if (statement.IsSelect()) {
    // The grid reads the rows when they are first needed; a change of the
    // table makes it read them before (BeforeChange).
    ++gridQueries_;
    lastSelect_ = statement;
    // The statement is captured by value, since the query may run after this function has
    // returned.
    DBGrid->Open([this, statement] { return db_.Query(statement); });
  } else {
    db_.Execute(statement);
    DBGrid->Close();
  }
  // Goes back to the row clicked last, if the new result still contains it; a negative bookmark
  // means that none was clicked.
  if (bookmark_ >= 0 && DBGrid->GotoBookmark(bookmark_)) DBGrid->SelectCurrentRow();
}

// Reads all rows that pass the filters. A sort order is not kept: it lasts until the next refresh.
// Calls during a deferral are noted for ResumeRefresh, and without an open database nothing
// happens.
void TDLG_EditRecord::RefreshGrid() {
  if (refreshDefer_ > 0) {
    refreshPending_ = true;
    return;
  }
  if (!db_.Connected()) return;
  ApplyFilters({kAllRows}, UnicodeString());
}

// --- the editor's commands ----------------------------------------------------------------

void TDLG_EditRecord::SortByColumn(int gridColumn) {
  // The column name comes from the grid's fixed column list.
  const UnicodeString field = DBGrid->Columns.at(static_cast<std::size_t>(gridColumn)).FieldName;
  // One flag serves all columns, so each title click reverses the direction, also when another
  // column is clicked.
  ApplyFilters({u"SELECT * FROM RecordTable "}, u"ORDER BY " + field + (sortToggle_ ? u" ASC" : u" DESC"));
  sortToggle_ = !sortToggle_;
}

// Counts the rows that pass the current filters, not the whole table. The count goes through the
// grid like any SELECT and replaces its rows and lastSelect_, so RefreshGrid must follow to bring
// the records back before the message appears.
int TDLG_EditRecord::CountRecords() {
  ApplyFilters({kCount}, UnicodeString());
  const int count = DBGrid->RecordCount() > 0 ? DBGrid->Rows().Value(0, u"COUNT (*)").ToIntDef(0) : 0;
  RefreshGrid();
  ShowText(VARD::GetIDSText(txtCount) + System::Sysutils::IntToStr(count), Platform::mtInformation);
  return count;
}

void TDLG_EditRecord::ApplyColumnVisibility() {
  settings_.Load();
  BTL::AHourGlassCursor hourGlass(Controls::crHourGlass, true);
  // Settings and grid share the column index, so the order of kGridColumns must fit the stored
  // settings. The loop ends at the shorter of the two.
  for (int i = 0; i < VARD::kGridColumnCount && i < static_cast<int>(DBGrid->Columns.size()); ++i)
    DBGrid->Columns[static_cast<std::size_t>(i)].Visible = VARD::IsColumnVisible(settings_, i);
  DBGrid->Invalidate();
}

// Selects rows by POS. A position that the grid does not show, because of a filter for example,
// raises an exception, and the rows before it in the list stay selected.
void TDLG_EditRecord::SelectRows(const std::vector<std::int32_t>& positions) {
  bool first = true;
  for (std::int32_t pos : positions) {
    int index = -1;
    for (int i = 0; i < DBGrid->RecordCount(); ++i)
      if (DBGrid->BookmarkOf(i) == pos) index = i;
    if (index < 0) throw System::Exception(u"Keine Zeile mit POS " + Id(pos));
    if (first) DBGrid->ClickCell(index, 0);
    DBGrid->CtrlClickRow(index);
    first = false;
  }
}

// Works in three phases: check and collect the rows shown, hand them to the writer, then clear the
// written ones from the table and report. Rows hidden by a filter are not imported. One incomplete
// row is enough to stop before the writer is called.
void TDLG_EditRecord::ImportRecords() {
  // A guard object, so that the grid's display is switched on again on the early return and on an
  // exception too.
  struct CDisplayOff {
    VARD::TDBRecordGrid& grid;
    explicit CDisplayOff(VARD::TDBRecordGrid& g) : grid(g) { grid.DisableControls(); }
    ~CDisplayOff() { grid.EnableControls(); }
  };
  // Holds the customers made below for rows without one. The entries in handOver point to them, so
  // the list may be emptied at the start of an import but not before the writer is done.
  tempCustomers_.clear();
  VARD::CImportDevVec handOver;
  CSqlValues positions;
  // What the file gives a device that the matched host device holds
  // otherwise: the host's values go to the writer, the file's are named (a
  // device of several rows once, as its first row found it).
  std::map<const VARD::CStr_TESTEDDEVICE*, UnicodeString> notTaken;
  {
    CDisplayOff displayOff(*DBGrid);
    // The grid's data set open: the last query again (it holds the filters).
    if (!DBGrid->Active()) {
      if (lastSelect_.Sql.IsEmpty()) RefreshGrid();
      else DBGrid->Open(db_.Query(lastSelect_));
    }
    // The rows of the grid as shown; the walk does not change them.
    const VARD::CRecordRows shown = DBGrid->Rows();
    const int count = static_cast<int>(shown.Rows.size());
    // Rows without tester or test date stop the import; each is named.
    std::vector<UnicodeString> incomplete;
    for (int i = 0; i < count; ++i) {
      // Keeps the window responding during the walk: up to 99 rows every 20th row, otherwise every
      // 100th. With 60 rows that is at 0, 20 and 40, with 250 rows at 0, 100 and 200.
      if ((i % 20 == 0 && count <= 99) || i % 100 == 0) Forms::ProcessMessages();
      BTL::AHourGlassCursor hourGlass(Controls::crHourGlass, true);
      auto field = [&](const char16_t* name) { return shown.Value(static_cast<std::size_t>(i), name); };
      if (field(u"ISIMPORTED").ToIntDef(0) != 0) continue;
      const UnicodeString tester = field(u"TESTPERSON");
      // A test without date has an empty date text.
      const UnicodeString dateText = field(u"TESTDATE");
      // 0 stands both for no date and for 30.12.1899, and the row is refused in either case;
      // IncompleteRow tells them apart by the text.
      const System::TDateTime date = dateText.IsEmpty() ? 0 : VARD::ParseTestDate(dateText);
      const bool noTester = tester.IsEmpty() || tester == u"not defined";
      if (noTester || date == 0) {
        incomplete.push_back(IncompleteRow(RowEntry(IdValue(field(u"POS"))), noTester, dateText, date));
        continue;
      }
      // Once a row is incomplete the import will not take place, so the remaining rows are only
      // checked, to name all the incomplete ones in a single message.
      if (!incomplete.empty()) continue;
      const std::int64_t pos = IdValue(field(u"POS"));
      // The entry is a copy, but its Measurement and TestedDevice are the objects that rows_
      // points to as well. What is written to them below is therefore seen by a later
      // MatchAllRows, for instance the host's device number.
      CImportDev entry = RowEntry(pos);
      if (entry.Measurement) {
        entry.Measurement->time = date;
        entry.Measurement->tester = AnsiString(tester);
      }
      VARD::CStr_TESTEDDEVICE& device = *entry.TestedDevice;
      // The writer imports the entry's own test only.
      device.groups.clear();
      device.measurements.clear();
      // The assigned key needs a customer object to be stored in, so a row without customer gets
      // one of its own, owned by tempCustomers_.
      if (!entry.Customer) {
        tempCustomers_.push_back(std::make_unique<VARD::CStr_CUSTOMER>(nullptr));
        entry.Customer = tempCustomers_.back().get();
        entry.Customer->assignedCustomerKey = 0;
      }
      const UnicodeString customerId = field(u"CUST_ID_APP");
      // The matched customer decides: CUST_ID_APP "42" gives the key 42. If it is empty, the key
      // is 0 when the file names a customer in CUST_TESTDEV and -1 when it does not.
      if (customerId.IsEmpty()) {
        entry.Customer->assignedCustomerKey = field(u"CUST_TESTDEV").IsEmpty() ? -1 : 0;
      } else if (const std::int64_t id = IdValue(customerId); id != 0) {
        entry.Customer->assignedCustomerKey = id;
      }
      const std::int64_t deviceId = IdValue(field(u"DEV_ID_APP"));
      const std::int64_t typeId = IdValue(field(u"DEV_TYPE_ID_APP"));
      const std::int64_t locationId = IdValue(field(u"LOC_ID_APP"));
      // Reset first, because the device object may carry a key from an earlier row or attempt. It
      // is set again only if the host still returns a device for the id.
      device.assignedDeviceKey = 0;
      if (deviceId != 0 && writer_)
        if (ZQRO::AwCDevice* host = writer_->FindDeviceById(deviceId)) {
          // The matched host device keeps its values; the file's that differ
          // are named as not taken.
          const UnicodeString fileName = VARD::DeviceName(device);
          std::vector<UnicodeString> differs;
          // Replaces the file's value by the host's and notes a difference. An empty value in the
          // file is no difference; serial "A1" in the file against "A2" in the host is noted with
          // both. Since the field then holds the host's value, a further row of the same device
          // finds nothing to report.
          const auto keep = [&differs](AnsiString& field, const UnicodeString& held, const UnicodeString& what) {
            const UnicodeString given(field);
            if (!given.IsEmpty() && given != held)
              differs.push_back(what + VARD::Quoted(given) + u" (in der Datenbank " + VARD::Quoted(held) + u")");
            field = AnsiString(held);
          };
          device.assignedDeviceKey = deviceId;
          device.id = AnsiString(host->GetDevNo());
          keep(device.serialno, host->GetSerialNo(), u"Serien-Nr. ");
          if (host->GetCostCentreId() != 0)
            if (ZQRO::AwCCostCentre* cc = writer_->FindCostCentreById(host->GetCostCentreId()))
              device.costcentre = AnsiString(cc->GetCostCentreName());
          if (host->GetTypeId() != 0)
            if (ZQRO::AwCDevType* type = writer_->FindDevTypeById(host->GetTypeId())) {
              if (ZQRO::AwCDevKind* kind = type->GetDevKind()) device.txt = AnsiString(kind->GetDscr());
              keep(device.type, type->GetTypeName(), u"Typ ");
            }
          if (!differs.empty() && !notTaken.count(&device)) {
            UnicodeString& line = notTaken[&device];
            line = u"Prüfling " + fileName + u": ";
            for (std::size_t k = 0; k < differs.size(); ++k) line += (k ? u", " : u"") + differs[k];
          }
        }
      device.assignedDevTypeKey = typeId;
      device.assignedLocationKey = locationId;
      const UnicodeString costApp = field(u"COST_APP");
      // The cost centre assigned in the table has priority; the one from the file is used when
      // that column is empty.
      device.costcentre = AnsiString(costApp.IsEmpty() ? field(u"COST_TESTDEV") : costApp);
      device.hazardClass = field(u"HazardClass").ToIntDef(0);
      // Both lists grow together, so the same index gives an entry and its POS. The removal after
      // the import depends on it.
      handOver.push_back(entry);
      positions.push_back(pos);
    }
    // Checked after the whole walk. The writer has not been called yet, so returning here leaves
    // table and host as they were.
    if (!incomplete.empty()) {
      ShowText(VARD::ListNote(VARD::GetIDSText(txtNoTester), incomplete, incomplete.size()), Platform::mtWarning);
      return;
    }
  }
  // If the writer returns false, no row is removed and no note is shown; only the refresh at the
  // end runs.
  if (!handOver.empty() && writer_ && writer_->ImportDevices(handOver, settings_)) {
    // Only the rows whose test the writer wrote leave the table; the others
    // stay staged, and the user is told which and why.
    std::set<const VARD::CMeasurementObject*> notWritten;
    for (const auto& t : writer_->TestsNotWritten()) notWritten.insert(t.test);
    CSqlValues written;
    // Rows are told apart by the pointer to their test, which the copy in handOver shares with the
    // writer's list.
    for (std::size_t i = 0; i < handOver.size(); ++i)
      if (!notWritten.count(handOver[i].Measurement)) written.push_back(positions[i]);
    // Closes only if each row of the fill was handed over and written. With five rows, three of
    // them shown and written, the sizes differ, so the three are deleted and the dialog stays open
    // with the other two.
    if (notWritten.empty() && rows_.size() == handOver.size()) {
      Close();
    } else {
      // With nothing written the list would be empty and the DELETE is left out.
      if (!written.empty()) {
        CSqlStatement remove{kDeleteImported};
        for (std::size_t i = 0; i < written.size(); ++i) remove.Sql += i ? u", ?" : u"?";
        remove.Sql += u" )";
        remove.Params = written;
        ApplyFilters(remove, UnicodeString());
      }
      // The import may have added devices or customers that the remaining rows now match, so all
      // of them are looked up again.
      MatchAllRows(true);
    }
    // What the file gave the devices of the rows written that their host
    // devices hold otherwise.
    std::vector<UnicodeString> kept;
    std::set<const VARD::CStr_TESTEDDEVICE*> devicesNamed;
    // The insert into devicesNamed stands last in the condition, so a device is marked as named
    // only by a row that was written. A first row that failed does not keep a later one from
    // reporting the device.
    for (std::size_t i = 0; i < handOver.size(); ++i)
      if (const auto it = notTaken.find(handOver[i].TestedDevice);
          it != notTaken.end() && !notWritten.count(handOver[i].Measurement) && devicesNamed.insert(it->first).second)
        kept.push_back(it->second);
    const UnicodeString keptHead = u"Die Datenbank behält die Angaben ihrer Prüflinge; aus der Datei nicht übernommen:";
    const UnicodeString keptNote = kept.empty() ? UnicodeString() : VARD::ListNote(keptHead, kept, kept.size());
    const UnicodeString warnings = VARD::JoinLines({writer_->NotWrittenNote(), writer_->MergedNote(), keptNote});
    // JoinLines puts the three notes into one message; if the result is empty, no box appears.
    if (!warnings.IsEmpty()) ShowText(warnings, Platform::mtWarning);
  }
  // Needed in any case, since the DELETE closes the grid and the display was off during the walk.
  RefreshGrid();
}

namespace {
TDLG_EditRecord* g_editRecord = nullptr;
// Receives the address of the pointer above. Both are objects of this source file and are
// initialised in the order they stand in, so the pointer has to stay first.
const AWE::GAuto_FormCreator<TDLG_EditRecord> g_editRecordCreator(&g_editRecord);
}  // namespace
