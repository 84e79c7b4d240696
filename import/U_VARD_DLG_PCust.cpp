#include "U_VARD_DLG_PCust.h"

#include <map>
#include <string_view>

#include "AW_HostLists.h"
#include "BTL_AFC_AAuto_FormCreator.h"
#include "BTL_SafeFormat.h"
#include "Dialogs.h"
#include "SysUtils.h"
#include "VARD_ImportRecords.h"
#include "VARD_i18n.h"
#include "ZQRO_RecordClasses.h"

namespace {

constexpr int txtClashIntro = 65;
constexpr int txtClashQuestion = 66;
constexpr int txtMissing = 67;
constexpr int txtNotUnique = 68;
constexpr int txtKeptAsOne = 453;
constexpr int txtHeadNo = 427;
constexpr int txtHeadDevice = 387;
constexpr int txtHeadCustNo = 428;
constexpr int txtHeadDatabase = 388;

// The text with every "%DUMMY%" replaced by the row number.
UnicodeString RowText(int position, int row) {
  return System::Sysutils::StringReplace(VARD::GetIDSText(position), u"%DUMMY%",
                                         System::Sysutils::IntToStr(row),
                                         System::Sysutils::rfReplaceAll);
}

}  // namespace

using VARD::GetIDSText;

VCL_DEFINE_CLASS(TDLG_PCust, Forms::TForm)

bool MatchCustomers(VARD::CStr_CUSTOMERMap& customers) {
  // The host would take two customers of the file for one when they have
  // the same number, or the same short name where that name is all there is
  // to find them by (a number is missing) or is empty. Customers of one
  // short name with numbers of their own are two customers; customers
  // without a number do not share one. Each number and short name is
  // counted once (with the customers of that name without number), so that
  // no customer is held against every other.
  struct CNamed {
    std::size_t all = 0, withoutNumber = 0;
  };
  std::map<std::string_view, std::size_t> ofNumber;
  std::map<std::string_view, CNamed> ofName;
  for (const auto& [key, c] : customers) {
    if (!c) continue;
    if (!c->id.IsEmpty()) ++ofNumber[c->id.view()];
    CNamed& named = ofName[c->txt.view()];
    ++named.all;
    if (c->id.IsEmpty()) ++named.withoutNumber;
  }
  VARD::CStr_CUSTOMERMap clashing;
  for (const auto& [key, c] : customers) {
    if (!c) continue;
    const CNamed& named = ofName[c->txt.view()];
    const bool clash =
        (!c->id.IsEmpty() && ofNumber[c->id.view()] > 1) ||
        (named.all > 1 && (c->txt.IsEmpty() || c->id.IsEmpty() || named.withoutNumber > 0));
    if (clash) clashing[key] = c;
  }
  if (clashing.empty()) return true;
  UnicodeString message = GetIDSText(txtClashIntro);
  for (const auto& [key, c] : clashing)
    message += c->AsRead(u"txt", c->txt) + u" (ID: " + c->AsRead(u"id", c->id) + u") \n";
  message += GetIDSText(txtClashQuestion);
  if (Dialogs::MessageDlg(message, Platform::mtInformation,
                          Platform::MsgDlgButton(Platform::mbYes) |
                              Platform::MsgDlgButton(Platform::mbNo)) != Platform::IDYES)
    return false;
  BTL::GAuto_FormPtr<TDLG_PCust> dialog;
  if (!dialog->Execute(clashing)) return false;
  for (const auto& [key, c] : clashing) customers[key] = c;
  return true;
}

TDLG_PCust::TDLG_PCust(Classes::TComponent* owner) : Forms::TForm(owner) {
  SetName(u"DLG_PCust");
  SetCaption(u"Kunde");
  SetBorderStyle(Forms::bsSizeable);
  SetClientWidth(1235);
  SetClientHeight(448);
  Font().SetName(u"Tahoma");
  Font().SetSize(8);

  Panel1 = Controls::Make<Extctrls::TPanel>(this, this, u"Panel1", 0, 0, 1235, 105);
  Panel1->SetAlign(Controls::alTop);
  RichEdit1 = Controls::Make<Comctrls::TRichEdit>(this, Panel1, u"RichEdit1", 0, 0, 1233, 57);
  RichEdit1->Font().SetName(u"Tahoma");
  RichEdit1->Font().SetSize(8);
  RichEdit1->Font().SetStyle(Graphics::fsBold);
  for (const char16_t* line :
       {u"Hier haben Sie die Möglichkeit die Nummer (ID) oder die Bezeichnung des Kunden zu "
        u"bearbeiten.",
        u"Die Nummer und Bezeichnung  müssen eindeutig sein.",
        u"Die angepassten Kunden-Daten müssen entweder mit der Kunden-Nummer oder dem "
        u"Kunden-Kürzel aus dem Gerät übereinstimmen."})
    RichEdit1->Lines().Add(line);
  fB_newCust = Controls::Make<Stdctrls::TButton>(this, Panel1, u"fB_newCust", 10, 68, 231, 25);
  fB_newCust->SetCaption(u"Kunde aus der Datenbank auswählen");
  fB_newCust->OnClick = [this](System::TObject* s) { fB_newCustClick(s); };

  Panel2 = Controls::Make<Extctrls::TPanel>(this, this, u"Panel2", 0, 397, 1235, 51);
  Panel2->SetAlign(Controls::alBottom);
  fB_OK = Controls::Make<Stdctrls::TButton>(this, Panel2, u"fB_OK", 1047, 12, 76, 25);
  fB_OK->SetCaption(u"OK");
  fB_OK->SetDefault(true);
  fB_OK->OnClick = [this](System::TObject* s) { fB_OKClick(s); };
  fB_Cancel = Controls::Make<Stdctrls::TButton>(this, Panel2, u"fB_Cancel", 1144, 12, 75, 25);
  fB_Cancel->SetCaption(u"Abbrechen");
  fB_Cancel->SetCancel(true);
  fB_Cancel->SetModalResult(Controls::mrCancel);

  StringGrid = Controls::Make<Grids::TStringGrid>(this, this, u"StringGrid", 0, 105, 1235, 292);
  StringGrid->SetAlign(Controls::alClient);
  StringGrid->SetColCount(4);
  StringGrid->SetDefaultColWidth(307);
  StringGrid->SetFixedCols(2);
  StringGrid->SetFixedRows(1);
  StringGrid->OnClick = [this](System::TObject* s) { StringGridClick(s); };
  // The header row shows the columns' titles from the start.
  StringGrid->SetCells(colOldId, 0, GetIDSText(txtHeadNo));
  StringGrid->SetCells(colOldTxt, 0, GetIDSText(txtHeadDevice));
  StringGrid->SetCells(colNewId, 0, GetIDSText(txtHeadCustNo));
  StringGrid->SetCells(colNewTxt, 0, GetIDSText(txtHeadDatabase));
}

TDLG_PCust::~TDLG_PCust() { delete db_; }

bool TDLG_PCust::Execute(VARD::CStr_CUSTOMERMap& customers) {
  StringGrid->SetRowCount(static_cast<int>(customers.size()) + 1);
  rowKeys_.clear();
  int row = 1;
  for (const auto& [key, c] : customers) {
    StringGrid->SetCells(colOldId, row, c->AsRead(u"id", c->id));
    StringGrid->SetCells(colOldTxt, row, c->AsRead(u"txt", c->txt));
    StringGrid->SetCells(colNewId, row, c->AsRead(u"id", c->id));
    StringGrid->SetCells(colNewTxt, row, c->AsRead(u"txt", c->txt));
    rowKeys_.push_back(key);
    ++row;
  }
  if (ShowModal() != Controls::mrOk) return false;
  for (int r = 1; r < StringGrid->RowCount(); ++r) {
    if (static_cast<std::size_t>(r - 1) >= rowKeys_.size()) break;
    const auto it = customers.find(rowKeys_[static_cast<std::size_t>(r - 1)]);
    if (it == customers.end() || !it->second) continue;
    it->second->id = AnsiString(StringGrid->Cells(colNewId, r));
    it->second->txt = AnsiString(StringGrid->Cells(colNewTxt, r));
  }
  return true;
}

void TDLG_PCust::CheckEntries() {
  const int rows = StringGrid->RowCount();
  auto cell = [this](int col, int row) { return AnsiString(StringGrid->Cells(col, row)); };
  auto box = [](const UnicodeString& text) {
    Dialogs::MessageDlg(text, Platform::mtError, Platform::MsgDlgButton(Platform::mbOK));
  };
  auto fail = [&](int position, int row) { box(RowText(position, row)); };
  // The host keeps the values in its code page: two that differ only in
  // characters it lacks are one there. The user is shown both as typed.
  auto keptAsOne = [&](int col, int row, int other) {
    box(BTL::SafeFormat(GetIDSText(txtKeptAsOne), {StringGrid->Cells(col, row), row, StringGrid->Cells(col, other),
                                                    other, UnicodeString(cell(col, row))}));
  };
  // A customer may stay without number (it is found by its short name);
  // numbers that are empty are no number two customers share.
  for (int i = 1; i < rows; ++i) {
    for (int col : {colNewId, colNewTxt}) {
      const bool mayBeEmpty = col == colNewId;
      if (!mayBeEmpty && cell(col, i).IsEmpty()) return fail(txtMissing, i);
      for (int j = 1; j < rows; ++j) {
        if (cell(col, j).IsEmpty()) {
          if (mayBeEmpty) continue;
          return fail(txtMissing, j);
        }
        if (j != i && cell(col, j) == cell(col, i))
          return StringGrid->Cells(col, j) == StringGrid->Cells(col, i) ? fail(txtNotUnique, j)
                                                                          : keptAsOne(col, i, j);
      }
    }
  }
  SetModalResult(Controls::mrOk);
}

void TDLG_PCust::fB_OKClick(System::TObject*) { CheckEntries(); }

void TDLG_PCust::fB_newCustClick(System::TObject*) {
  const int row = StringGrid->Row();
  if (row < 1) return;
  AW::CLST_Customer list(0, 1);
  const std::int64_t key = list.ExecuteSelectLST();
  if (key == 0) return;
  if (!db_) db_ = new ZQRO::AwCDatabase(0);
  AW::CRoFieldNos fields;
  fields.Add(0);
  auto* customer = dynamic_cast<ZQRO::AwCCustomer*>(db_->LoadRecord(1, AW::CRoKey(key), fields));
  if (!customer) return;
  StringGrid->SetCells(colNewId, row, customer->GetCustNo());
  StringGrid->SetCells(colNewTxt, row, customer->GetAcronym());
}

namespace {
TDLG_PCust* g_pcust = nullptr;
const BTL::GAuto_FormCreator<TDLG_PCust> g_pcustCreator(&g_pcust);
}  // namespace
