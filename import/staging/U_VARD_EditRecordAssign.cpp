// The record editor's assignment and clearing commands: host records and
// values written into the host columns of the selected rows or of all rows
// the filters show.
#include <algorithm>

#include "AWE_FormCreator.h"
#include "BTL_AFC_AAuto_FormCreator.h"
#include "AW_HostLists.h"
#include "Dialogs.h"
#include "U_BTL_ProgressDLG.h"
#include "U_VARD_EditRecord.h"
#include "VARD_DeviceHelpers.h"
#include "VARD_ImportRecords.h"
#include "VARD_ProgressDLG.h"
#include "VARD_RecordTable.h"
#include "VARD_i18n.h"
#include "ZQRO_RecordClasses.h"

using VARD::CImportDev;
using VARD::CSqlStatement;

namespace {

// Text positions that CheckRight passes to GetIDSText: a missing right shows that text as an error
// and ends the command.
constexpr int txtNoAssignmentRight = 69;
constexpr int txtNoTesterRight = 71;

// Host table kinds of the selection dialog.
enum : std::int32_t { tkCustomer = 1, tkDevice = 3, tkDevType = 5, tkLocation = 6, tkCostCentre = 7,
                      tkEmployee = 9 };

// Record ids are bound as text; the clearing commands set the same id columns to ''.
UnicodeString Id(std::int64_t id) { return System::Sysutils::IntToStr(id); }


// The host columns the clearing commands may empty, with the columns that
// depend on them.
struct CClearable {
  const char16_t* Column;
  // Carries its own leading comma, so it can be appended directly behind the cleared column; an
  // empty text adds nothing to the statement.
  const char16_t* Dependent;
};
// A column not listed here, such as TESTDATE or HazardClass, makes all three clearing commands
// return without a change. Dependent values go together with their column: clearing DEV_NO_APP
// also empties SERIAL_NO_APP and DEV_ID_APP, so no id of the former device stays behind.
const CClearable kClearable[] = {
    {u"CUST_APP", u", CUST_ID_APP = ''"},
    {u"DEV_NO_APP", u", SERIAL_NO_APP = '', DEV_ID_APP = '' "},
    {u"TESTPERSON", u""},
    {u"DEV_TYPE_APP", u", DEV_TYPE_ID_APP = '', MANUFACTURER_APP = '', DEV_KIND_APP = ''"},
    {u"LOC_APP", u", LOC_ID_APP = ''"},
    {u"COST_APP", u""},
};

// Compares the whole column name. The result points into the static table, so callers need not
// copy it; null means the column may not be cleared.
const CClearable* FindClearable(const UnicodeString& column) {
  for (const CClearable& c : kClearable)
    if (column == c.Column) return &c;
  return nullptr;
}

}  // namespace

// The commands call this before they open a selection dialog or touch the table, so a user without
// the right sees only the message.
bool TDLG_EditRecord::CheckRight(bool right, int textPosition) {
  if (right) return true;
  Dialogs::MessageDlg(VARD::GetIDSText(textPosition), Platform::mtError,
                      Platform::MsgDlgButton(Platform::mbOK));
  return false;
}

// The callers take a result of 0 as no choice and leave the table as it is.
std::int64_t TDLG_EditRecord::ChooseHostRecord(std::int32_t tableKind) {
  AW::CLST list(tableKind);
  return list.ExecuteSelectLST();
}

// Common end of the assignments that need no new match. The statement arrives as UPDATE and SET
// only; the scope's row condition is added here and the filters' conditions in ApplyFilters. With
// scAll no row condition is added, so the filters alone decide which rows change.
void TDLG_EditRecord::RunAssignment(int scope, CSqlStatement statement) {
  if (scope == scSelected) {
    const std::vector<std::int32_t> selected = DBGrid->SelectedRows();
    if (selected.size() <= 1) {
      // With one or no selected row the current row is meant, so the command also works without a
      // selection.
      statement.Add(u" WHERE POS = ?", {currentRow_});
    } else {
      statement.Sql += u" WHERE POS IN ( ";
      bool first = true;
      // Builds one placeholder per row: positions 3, 7 and 9 give "POS IN ( ?, ?, ? )" with 3, 7
      // and 9 bound in that order. The last selected row ends up as the current row.
      for (std::int32_t pos : selected) {
        DBGrid->GotoBookmark(pos);
        currentRow_ = pos;
        statement.Add(first ? u"?" : u", ?", {pos});
        first = false;
      }
      statement.Sql += u" )";
    }
  }
  // The update leaves the grid empty, so the refresh has to follow it.
  ApplyFilters(statement, UnicodeString());
  RefreshGrid();
}

// Copies the device and what hangs on it into the host columns. Type, customer, location and cost
// centre are added only if the device refers to one and the host finds it; otherwise the row keeps
// what it had there. Each added part brings its placeholders and values together, which keeps
// their order equal.
void TDLG_EditRecord::AssignDevice(int scope, std::int64_t id) {
  BTL::AHourGlassCursor hourGlass(Controls::crHourGlass, true);
  if (!CheckRight(assignRight_, txtNoAssignmentRight)) return;
  if (id == 0) id = ChooseHostRecord(tkDevice);
  if (id == 0 || !writer_) return;
  ZQRO::AwCDevice* device = writer_->FindDeviceById(id);
  if (!device) return;
  CSqlStatement s;
  s.Add(u"UPDATE RecordTable SET DEV_NO_APP = ?, DEV_ID_APP = ?, SERIAL_NO_APP = ?",
        {device->GetDevNo(), Id(device->GetDevId()), device->GetSerialNo()});
  ZQRO::AwCDevType* type = device->GetTypeId() != 0 ? writer_->FindDevTypeById(device->GetTypeId()) : nullptr;
  if (type) {
    ZQRO::AwCManufacturer* m = type->GetManufacturer();
    ZQRO::AwCDevKind* k = type->GetDevKind();
    // A type without manufacturer or kind writes empty texts, so the values of a former type don't
    // remain beside the new one.
    s.Add(u", DEV_TYPE_APP = ?, DEV_TYPE_ID_APP = ?, MANUFACTURER_APP = ?, DEV_KIND_APP = ?",
          {type->GetTypeName(), Id(device->GetTypeId()), m ? m->GetAcronym() : UnicodeString(),
           k ? k->GetDscr() : UnicodeString()});
  }
  if (device->GetCustId() != 0)
    if (ZQRO::AwCCustomer* c = writer_->FindCustomerById(device->GetCustId()))
      s.Add(u", CUST_APP = ?, CUST_ID_APP = ?", {c->GetAcronym(), Id(c->GetCustId())});
  if (device->GetLocationId() != 0)
    if (ZQRO::AwCLocation* l = writer_->FindLocationById(device->GetLocationId()))
      s.Add(u", LOC_APP = ?, LOC_ID_APP = ?", {l->GetLocationName(), Id(l->GetLocationId())});
  if (device->GetCostCentreId() != 0)
    if (ZQRO::AwCCostCentre* cc = writer_->FindCostCentreById(device->GetCostCentreId()))
      s.Add(u", COST_APP = ?", {cc->GetCostCentreName()});
  RunAssignment(scope, s);
}

// Sets the type with its manufacturer and kind as one group, the same four columns that
// AssignDevice fills; the row's device columns are not touched.
void TDLG_EditRecord::AssignDevType(int scope, std::int64_t id) {
  BTL::AHourGlassCursor hourGlass(Controls::crHourGlass, true);
  if (!CheckRight(assignRight_, txtNoAssignmentRight)) return;
  if (id == 0) id = ChooseHostRecord(tkDevType);
  if (id == 0 || !writer_) return;
  ZQRO::AwCDevType* type = writer_->FindDevTypeById(id);
  if (!type) return;
  ZQRO::AwCManufacturer* m = type->GetManufacturer();
  ZQRO::AwCDevKind* k = type->GetDevKind();
  RunAssignment(scope, {u"UPDATE RecordTable SET DEV_TYPE_APP = ?, DEV_TYPE_ID_APP = ?, "
                        u"MANUFACTURER_APP = ?, DEV_KIND_APP = ?",
                        {type->GetTypeName(), Id(id), m ? m->GetAcronym() : UnicodeString(),
                         k ? k->GetDscr() : UnicodeString()}});
}

// Works on a copy of the row entry, so the row list keeps the customer it was imported with.
// RowEntry raises an exception for a position outside the list.
void TDLG_EditRecord::MatchWithCustomer(std::int64_t pos, const UnicodeString& acronym) {
  // The row's device is looked up under the chosen customer.
  CImportDev row = RowEntry(pos);
  // The copied row only points to this customer object, so tempCustomers_ owns it beyond this
  // call. Growing the vector moves the pointers, not the objects.
  tempCustomers_.push_back(std::make_unique<VARD::CStr_CUSTOMER>(nullptr));
  tempCustomers_.back()->txt = AnsiString(acronym);
  row.Customer = tempCustomers_.back().get();
  MatchRow(row);
}

// Unlike the other assignments, a new customer can change which host device fits a row, so rows
// are matched again after the update. Returns the customer, or null if the right, the choice or
// the host record is missing.
ZQRO::AwCCustomer* TDLG_EditRecord::AssignCustomer(int scope, std::int64_t id) {
  BTL::AHourGlassCursor hourGlass(Controls::crHourGlass, true);
  if (!CheckRight(assignRight_, txtNoAssignmentRight)) return nullptr;
  if (id == 0) id = ChooseHostRecord(tkCustomer);
  if (id == 0 || !writer_) return nullptr;
  ZQRO::AwCCustomer* customer = writer_->FindCustomerById(id);
  if (!customer) return nullptr;
  const UnicodeString acronym = customer->GetAcronym();
  const CSqlStatement update{u"UPDATE RecordTable SET CUST_APP = ?, CUST_ID_APP = ?",
                             {acronym, Id(customer->GetCustId())}};
  // Frees the customer objects of the previous command before this one adds its own.
  tempCustomers_.clear();
  if (scope == scSelected) {
    struct Noted {
      std::int32_t pos;
      UnicodeString devNoApp, devNoTestDev;
    };
    // The field values are read for all selected rows first, because the first update below
    // empties the grid.
    std::vector<Noted> noted;
    for (std::int32_t pos : DBGrid->SelectedRows()) {
      if (!DBGrid->GotoBookmark(pos)) continue;
      noted.push_back({pos, DBGrid->FieldValue(u"DEV_NO_APP"), DBGrid->FieldValue(u"DEV_NO_TESTDEV")});
    }
    for (const Noted& row : noted) {
      currentRow_ = row.pos;
      CSqlStatement s = update;
      s.Add(u" WHERE POS = ?", {row.pos});
      ApplyFilters(s, UnicodeString());
      RefreshGrid();
      // Only a row that has a device number from the file but no host device yet is matched again.
      // With DEV_NO_TESTDEV "4711" and an empty DEV_NO_APP it is looked up under the new customer;
      // with DEV_NO_APP already filled its device stays.
      if (row.devNoApp.IsEmpty() && !row.devNoTestDev.IsEmpty()) {
        MatchWithCustomer(row.pos, acronym);
        RefreshGrid();
      }
    }
    return customer;
  }
  // All rows the filters show: exactly those are changed and matched again.
  CSqlStatement scopeQuery{u"SELECT POS FROM RecordTable"};
  VARD::AppendFilters(scopeQuery, filters_);
  // The positions are read before the update: a filter on the customer column could show other
  // rows once CUST_APP has changed.
  const VARD::CRecordRows inScope = db_.Query(scopeQuery);
  ApplyFilters(update, UnicodeString());
  AWE::GAuto_FormPtr<VARD::TDLG_PROGBAR> progress;
  progress->SetupRecordTableUpdate(static_cast<int>(inScope.Rows.size()), true);
  progress->Start();
  // Holds back grid refreshes during the loop; ResumeRefresh ends this after the progress has
  // finished.
  DeferRefresh();
  try {
    VARD::CStagingTransaction transaction(db_);
    for (std::size_t i = 0; i < inScope.Rows.size(); ++i) {
      // A position that is not a number becomes -1, which RowEntry rejects with an exception.
      MatchWithCustomer(inScope.Rows[i][0].ToIntDef(-1), acronym);
      progress->StepByCount(static_cast<int>(i));
    }
    transaction.Commit();
  } catch (EProgressException) {
    // A cancel keeps the rows matched so far.
    db_.Commit();
  }
  progress->Finish();
  ResumeRefresh();
  RefreshGrid();
  return customer;
}

// Depends on the tester right, not the assignment right, and stores only the last name, without an
// id.
void TDLG_EditRecord::AssignTester(int scope, std::int64_t id) {
  BTL::AHourGlassCursor hourGlass(Controls::crHourGlass, true);
  if (!CheckRight(testerRight_, txtNoTesterRight)) return;
  if (id == 0) id = ChooseHostRecord(tkEmployee);
  if (id == 0 || !writer_) return;
  ZQRO::AwCEmployee* employee = writer_->FindEmployeeById(id);
  if (!employee) return;
  RunAssignment(scope, {u"UPDATE RecordTable SET TESTPERSON = ?", {employee->GetLastName()}});
}

void TDLG_EditRecord::AssignLocation(int scope, std::int64_t id) {
  BTL::AHourGlassCursor hourGlass(Controls::crHourGlass, true);
  if (!CheckRight(assignRight_, txtNoAssignmentRight)) return;
  if (id == 0) id = ChooseHostRecord(tkLocation);
  if (id == 0 || !writer_) return;
  ZQRO::AwCLocation* location = writer_->FindLocationById(id);
  if (!location) return;
  RunAssignment(scope, {u"UPDATE RecordTable SET LOC_APP = ?, LOC_ID_APP = ?",
                        {location->GetLocationName(), Id(location->GetLocationId())}});
}

void TDLG_EditRecord::AssignCostCentre(int scope, std::int64_t id) {
  BTL::AHourGlassCursor hourGlass(Controls::crHourGlass, true);
  if (!CheckRight(assignRight_, txtNoAssignmentRight)) return;
  if (id == 0) id = ChooseHostRecord(tkCostCentre);
  if (id == 0 || !writer_) return;
  ZQRO::AwCCostCentre* costCentre = writer_->FindCostCentreById(id);
  if (!costCentre) return;
  RunAssignment(scope, {u"UPDATE RecordTable SET COST_APP = ?", {costCentre->GetCostCentreName()}});
}

// A class for which HazardClassText gives no text changes nothing. Number and text are written
// together so that both columns agree.
void TDLG_EditRecord::AssignHazardClass(int scope, int hazardClass) {
  BTL::AHourGlassCursor hourGlass(Controls::crHourGlass, true);
  const UnicodeString text = VARD::HazardClassText(hazardClass);
  if (text.IsEmpty()) return;
  RunAssignment(scope, {u"UPDATE RecordTable SET HazardClass = ?,  HazardClassStr = ?", {hazardClass, text}});
}

// The date is stored as the text TestDateText makes of it; no host record is involved.
void TDLG_EditRecord::AssignTestDate(int scope, System::TDateTime date) {
  BTL::AHourGlassCursor hourGlass(Controls::crHourGlass, true);
  RunAssignment(scope, {u"UPDATE RecordTable SET TESTDATE = ?", {VARD::TestDateText(date)}});
}

// Empties the column in all rows the filters show, since no row condition is added. The column
// name in the SQL text comes from kClearable, not from the grid.
void TDLG_EditRecord::ClearColumn() {
  const CClearable* c = FindClearable(currentColumn_);
  if (!c || !CheckRight(assignRight_, txtNoAssignmentRight)) return;
  ApplyFilters({u"UPDATE RecordTable SET " + UnicodeString(c->Column) + u" = ''" + c->Dependent}, UnicodeString());
  RefreshGrid();
}

// Same as ClearColumn, but limited to the current row, even if several rows are selected.
void TDLG_EditRecord::ClearCell() {
  const CClearable* c = FindClearable(currentColumn_);
  if (!c || !CheckRight(assignRight_, txtNoAssignmentRight)) return;
  ApplyFilters({u"UPDATE RecordTable SET " + UnicodeString(c->Column) + u" = '' " + c->Dependent +
                    u" WHERE POS = ?",
                {currentRow_}},
               UnicodeString());
  RefreshGrid();
}

// The current column serves only as a gate here: it must be a clearable one, but the customer,
// device, type, location and cost centre columns are emptied whichever it is. TESTPERSON keeps its
// value.
void TDLG_EditRecord::ClearLine() {
  if (!FindClearable(currentColumn_) || !CheckRight(assignRight_, txtNoAssignmentRight)) return;
  ApplyFilters({u"UPDATE RecordTable SET  CUST_APP = '', CUST_ID_APP = '', DEV_NO_APP = '', "
                u"DEV_ID_APP = '', SERIAL_NO_APP = '', DEV_TYPE_APP = '', DEV_TYPE_ID_APP = '', "
                u"DEV_KIND_APP = '', MANUFACTURER_APP = '', LOC_APP = '', LOC_ID_APP = '', COST_APP = '' "
                u" WHERE POS = ?",
                {currentRow_}},
               UnicodeString());
  RefreshGrid();
}
