/*
 * Shows the customers of an import in a check list and hands back the ticked ones. Execute builds
 * the list with a parallel vector of map keys and an index of the first customer of each number,
 * then runs the form modally and reads the ticks. An item leads to its record by its position in
 * the list, through ItemCustomer, so list and key vector must stay in step. The click handlers
 * only decide whether the dialog may be left with OK.
 */
#include "U_VARD_Filter.h"

#include "BTL_AFC_AAuto_FormCreator.h"
#include "Dialogs.h"
#include "VARD_ImportRecords.h"
#include "VARD_i18n.h"

namespace VARD {

VCL_DEFINE_CLASS(TU_DLG_Filter, Forms::TForm)

namespace {
constexpr int txtChooseCustomer = 332;
}  // namespace

TU_DLG_Filter::TU_DLG_Filter(Classes::TComponent* owner) : Forms::TForm(owner) {
  SetName(u"U_DLG_Filter");
  SetCaption(u"[VARDOLIN R8] Filter");
  SetBorderStyle(Forms::bsSingle);
  SetPosition(Forms::poScreenCenter);
  SetClientWidth(504);
  SetClientHeight(426);
  Font().SetName(u"Tahoma");
  Font().SetSize(8);

  fRE_Info = Controls::Make<Comctrls::TRichEdit>(this, this, u"fRE_Info", 0, 0, 504, 89);
  fRE_Info->SetAlign(Controls::alTop);
  fRE_Info->SetReadOnly(true);
  fRE_Info->SetEnabled(false);
  fRE_Info->SetScrollBars(Stdctrls::ssVertical);
  fRE_Info->SetColor(Graphics::clWhite);
  fRE_Info->Font().SetName(u"Tahoma");
  fRE_Info->Font().SetSize(10);
  for (const char16_t* line :
       {u"Hier haben Sie die Möglichkeit Ihre Daten zu filtern.",
        u"Wählen Sie die Kunden aus, deren Daten importiert werden ", u"sollen.",
        u"Die angezeigten Kundenbezeichnungen und die IDs sind im Prüfmittel gespeichert."})
    fRE_Info->Lines().Add(line);

  fRG_Filteroptionen =
      Controls::Make<Extctrls::TRadioGroup>(this, this, u"fRG_Filteroptionen", 0, 89, 504, 72);
  fRG_Filteroptionen->SetAlign(Controls::alTop);
  fRG_Filteroptionen->SetCaption(u" Filteroptionen ");
  fRG_Filteroptionen->Items().Add(u"Alle Kunden auswählen");
  fRG_Filteroptionen->Items().Add(u"Alle Kunden abwählen");
  fRG_Filteroptionen->OnClick = [this](System::TObject* s) { fRG_FilteroptionenClick(s); };

  fPnl_Bottom = Controls::Make<Extctrls::TPanel>(this, this, u"fPnl_Bottom", 0, 385, 504, 41);
  fPnl_Bottom->SetAlign(Controls::alBottom);
  fPnl_Bottom->SetBevelOuter(Extctrls::bvNone);
  fPnl_Buttons = Controls::Make<Extctrls::TPanel>(this, fPnl_Bottom, u"fPnl_Buttons", 265, 0, 239, 41);
  fPnl_Buttons->SetAlign(Controls::alRight);
  fPnl_Buttons->SetBevelOuter(Extctrls::bvNone);
  fcxBtn_OK = Controls::Make<Stdctrls::TButton>(this, fPnl_Buttons, u"fcxBtn_OK", 40, 10, 83, 25);
  fcxBtn_OK->SetCaption(u"&Weiter >");
  fcxBtn_OK->SetDefault(true);
  // Unlike the cancel button, this one gets no modal result, so that fcxBtn_OKClick can keep the
  // dialog open.
  fcxBtn_OK->OnClick = [this](System::TObject* s) { fcxBtn_OKClick(s); };
  fcxBtn_Cancel =
      Controls::Make<Stdctrls::TButton>(this, fPnl_Buttons, u"fcxBtn_Cancel", 136, 10, 83, 25);
  fcxBtn_Cancel->SetCaption(u"Abbrechen");
  fcxBtn_Cancel->SetCancel(true);
  fcxBtn_Cancel->SetModalResult(Controls::mrCancel);

  fcxGB_Anlage = Controls::Make<Stdctrls::TGroupBox>(this, this, u"fcxGB_Anlage", 0, 161, 504, 224);
  fcxGB_Anlage->SetAlign(Controls::alClient);
  fcxGB_Anlage->SetCaption(u"Zu importierende Kunden auswählen:");
  fcxGB_Anlage->Font().SetName(u"Tahoma");
  fcxGB_Anlage->Font().SetSize(10);
  fCLB_Cust = Controls::Make<Checklst::TCheckListBox>(this, fcxGB_Anlage, u"fCLB_Cust", 2, 18, 500, 204);
  fCLB_Cust->SetAlign(Controls::alClient);
  // A click on an item and a tick of its box both count as the user's click.
  fCLB_Cust->OnClick = [this](System::TObject* s) { fCLB_CustClick(s); };
  fCLB_Cust->OnClickCheck = [this](System::TObject* s) { fCLB_CustClick(s); };
}

TU_DLG_Filter::~TU_DLG_Filter() = default;

bool TU_DLG_Filter::Execute(const CStr_CUSTOMERMap& customers, CStr_CUSTOMERMap& chosen) {
  // Cleared first, so a cancelled dialog leaves it empty. It must not be the same map as
  // `customers`, which would be emptied here before it is copied.
  chosen.clear();
  customers_ = customers;
  fCLB_Cust->Items().Clear();
  itemKeys_.clear();
  firstOfNumber_.clear();
  for (const auto& [key, customer] : customers_) {
    // Skipped before both the item and its key are added, so a null entry shifts neither against
    // the other.
    if (!customer) continue;
    // try_emplace keeps the entry already there. If keys "A" and "B" both have number 7, A's
    // record stays, and ticking B's item chooses A's record.
    firstOfNumber_.try_emplace(customer->id, customer);
    fCLB_Cust->Items().Add(UnicodeString(customer->txt) + u" (ID: " + UnicodeString(customer->id) +
                           u") ");
    itemKeys_.push_back(key);
  }
  if (ShowModal() != Controls::mrOk) return false;
  for (int i = 0; i < fCLB_Cust->Items().Count(); ++i) {
    if (!fCLB_Cust->Checked(i)) continue;
    // Two ticked items with the same number give the same key and record, so they leave one entry
    // in `chosen`.
    if (CStr_CUSTOMER* customer = ItemCustomer(i))
      chosen[ChosenKey(*customer, itemKeys_[static_cast<std::size_t>(i)])] = customer;
  }
  return true;
}

AnsiString TU_DLG_Filter::ChosenKey(const CStr_CUSTOMER& customer, const AnsiString& key) {
  // The prefix keeps a customer without number but with map key "7" apart from the customer whose
  // number is "7".
  return customer.id.IsEmpty() ? AnsiString("\x01") + key : customer.id;
}

CStr_CUSTOMER* TU_DLG_Filter::ItemCustomer(int item) const {
  if (item < 0 || static_cast<std::size_t>(item) >= itemKeys_.size()) return nullptr;
  const auto it = customers_.find(itemKeys_[static_cast<std::size_t>(item)]);
  if (it == customers_.end() || !it->second) return nullptr;
  CStr_CUSTOMER* customer = it->second;
  // Customers without number share one entry in firstOfNumber_, so they must return here, before
  // that lookup.
  if (customer->id.IsEmpty()) return customer;
  const auto first = firstOfNumber_.find(customer->id);
  return first != firstOfNumber_.end() ? first->second : nullptr;
}

void TU_DLG_Filter::fcxBtn_OKClick(System::TObject*) {
  int count = 0;
  // Counts by the same two tests as Execute, so leaving with mrOk means `chosen` gets at least one
  // customer.
  for (int i = 0; i < fCLB_Cust->Items().Count(); ++i)
    if (fCLB_Cust->Checked(i) && ItemCustomer(i)) ++count;
  if (count > 0) {
    SetModalResult(Controls::mrOk);
    return;
  }
  Dialogs::MessageDlg(GetIDSText(txtChooseCustomer), Platform::mtInformation,
                      Platform::MsgDlgButton(Platform::mbOK));
}

void TU_DLG_Filter::fRG_FilteroptionenClick(System::TObject*) {
  // Index 0 is the first option, which ticks everything; any other index unticks everything.
  const bool all = fRG_Filteroptionen->ItemIndex() == 0;
  for (int i = 0; i < fCLB_Cust->Items().Count(); ++i) fCLB_Cust->SetChecked(i, all);
  // On an empty list the first option still enables the button; fcxBtn_OKClick then finds no
  // customer and shows its message.
  fcxBtn_OK->SetEnabled(all);
}

void TU_DLG_Filter::fCLB_CustClick(System::TObject*) {
  // Stays disabled unless the loop finds a tick; the first one settles it.
  fcxBtn_OK->SetEnabled(false);
  for (int i = 0; i < fCLB_Cust->Items().Count(); ++i)
    if (fCLB_Cust->Checked(i)) {
      fcxBtn_OK->SetEnabled(true);
      break;
    }
}

namespace {
TU_DLG_Filter* g_filter = nullptr;
const BTL::GAuto_FormCreator<TU_DLG_Filter> g_filterCreator(&g_filter);
}  // namespace

}  // namespace VARD
