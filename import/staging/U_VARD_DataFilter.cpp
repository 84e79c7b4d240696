/*
 * Creates, edits or deletes filters for the grid columns, one of these per opening, as the mode
 * says. Execute works on a copy of the caller's list in filters_ and hands it back only on OK.
 * Deleting changes that copy while the dialog is open; creating and editing happen in BuildFilter
 * after it has closed, from the values still in the controls. FillFilterLists puts both lists in
 * the order of filters_, so a row index is also a filter index, and it must run after each change
 * to filters_.
 */
#include "U_VARD_DataFilter.h"

#include "AWE_FormCreator.h"
#include "BTL_Paths.h"
#include "VARD_AddIn.h"
#include "VARD_ChoiceTyping.h"
#include "Dialogs.h"
#include "VARD_i18n.h"

namespace VARD {

VCL_DEFINE_CLASS(TDLG_Filter, Forms::TForm)

namespace {
constexpr int txtNoColumn = 99;
constexpr int txtNoOperator = 100;
constexpr int txtDuplicate = 101;
constexpr int txtNoFilterChosen = 102;

void ShowText(int position, Platform::TMsgDlgType type) {
  Dialogs::MessageDlg(GetIDSText(position), type, Platform::MsgDlgButton(Platform::mbOK));
}
}  // namespace

TDLG_Filter::TDLG_Filter(Classes::TComponent* owner) : Forms::TForm(owner) {
  SetName(u"DLG_Filter");
  SetCaption(u"Filter");
  SetBorderStyle(Forms::bsSingle);
  SetPosition(Forms::poScreenCenter);
  SetClientWidth(412);
  SetClientHeight(261);

  fGB_Filter = Controls::Make<Stdctrls::TGroupBox>(this, this, u"fGB_Filter", 0, 0, 412, 161);
  fGB_Filter->SetCaption(u"Filter erstellen");
  LabelFilter = Controls::Make<Stdctrls::TLabel>(this, fGB_Filter, u"LabelFilter", 8, 20, 80, 13);
  LabelFilter->SetCaption(u"Filterliste");
  fCB_FilterList = Controls::Make<Stdctrls::TComboBox>(this, fGB_Filter, u"fCB_FilterList", 96, 16, 305, 21);
  fCB_FilterList->SetStyle(Stdctrls::csDropDownList);
  fCB_FilterList->OnChange = [this](System::TObject* s) { fCB_FilterListChange(s); };
  Spalte = Controls::Make<Stdctrls::TLabel>(this, fGB_Filter, u"Spalte", 8, 52, 80, 13);
  Spalte->SetCaption(u"Spalte");
  fCB_ColList = Controls::Make<Stdctrls::TComboBox>(this, fGB_Filter, u"fCB_ColList", 96, 48, 305, 21);
  fCB_ColList->SetStyle(Stdctrls::csDropDownList);
  Label1 = Controls::Make<Stdctrls::TLabel>(this, fGB_Filter, u"Label1", 8, 84, 80, 13);
  Label1->SetCaption(u"Operator");
  fCB_Sign = Controls::Make<Stdctrls::TComboBox>(this, fGB_Filter, u"fCB_Sign", 96, 80, 305, 21);
  fCB_Sign->SetStyle(Stdctrls::csDropDownList);
  Label2 = Controls::Make<Stdctrls::TLabel>(this, fGB_Filter, u"Label2", 8, 116, 80, 13);
  Label2->SetCaption(u"Text");
  fEditParam = Controls::Make<Stdctrls::TEdit>(this, fGB_Filter, u"fEditParam", 96, 112, 305, 21);

  fGB_Delete = Controls::Make<Stdctrls::TGroupBox>(this, this, u"fGB_Delete", 0, 168, 412, 57);
  fGB_Delete->SetCaption(u"Vorhandene Filter löschen");
  cxCheckCB_Filter = Controls::Make<Checklst::TCheckListBox>(this, fGB_Delete, u"cxCheckCB_Filter", 8, 20, 393, 25);
  cxCheckCB_Filter->SetHint(u"Nur der ausgewählte Filter kann gelöscht werden");
  cxCheckCB_Filter->OnClickCheck = [this](System::TObject* s) { cxCheckCB_FilterPropertiesChange(s); };

  fB_DeleteFilter = Controls::Make<Stdctrls::TButton>(this, this, u"fB_DeleteFilter", 8, 232, 100, 25);
  fB_DeleteFilter->SetCaption(u"Filter löschen");
  fB_DeleteFilter->SetEnabled(false);
  fB_DeleteFilter->OnClick = [this](System::TObject* s) { fB_DeleteFilterClick(s); };
  fB_Close = Controls::Make<Stdctrls::TButton>(this, this, u"fB_Close", 248, 232, 75, 25);
  fB_Close->SetCaption(u"OK");
  // The button has no modal result of its own, so that fB_CloseClick can refuse to close.
  fB_Close->OnClick = [this](System::TObject* s) { fB_CloseClick(s); };
  fb_Help = Controls::Make<Stdctrls::TButton>(this, this, u"fb_Help", 329, 232, 75, 25);
  fb_Help->SetCaption(u"Hilfe");
  fb_Help->SetEnabled(false);
  fb_Help->OnClick = [this](System::TObject* s) { fb_HelpClick(s); };

  for (Stdctrls::TComboBox* list : {fCB_FilterList, fCB_ColList, fCB_Sign}) ChooseByTyping(*list);
  // The item's position is what a filter stores as ColumnIndex, and likewise for the operator
  // below; reordering either table would change the meaning of stored indexes.
  for (const CFilterColumn& c : kFilterColumns) fCB_ColList->Items().Add(c.Entry);
  for (const CFilterOperator& o : kFilterOperators) fCB_Sign->Items().Add(o.Entry);
  // Help is optional: when the file is missing or its name cannot be had, the button stays
  // disabled and the dialog works without it.
  try {
    const UnicodeString help = TheAddIn().GetChmFileName();
    if (BTL::FileExists(help)) {
      helpFile_ = help;
      fb_Help->SetEnabled(true);
    }
  } catch (const System::Exception&) {
  }
}

TDLG_Filter::~TDLG_Filter() = default;

bool TDLG_Filter::Execute(int mode, CFilterList& filters) {
  // The mode is stored first, because arranging, closing and building all depend on it.
  mode_ = mode;
  filters_ = filters;
  ArrangeForMode();
  FillFilterLists();
  if (ShowModal() != Controls::mrOk) return false;
  // Must come before the copy back, as it puts the new or changed filter into filters_. Deleting
  // has already changed filters_ by then.
  if (mode_ == fmEdit || mode_ == fmCreate) BuildFilter();
  filters = filters_;
  return true;
}

// Both groups share one form. The group in use moves to the top left corner, the other is hidden,
// and the buttons and form height close up to it.
void TDLG_Filter::ArrangeForMode() {
  switch (mode_) {
    case fmEdit:
    case fmCreate:
      fGB_Delete->SetVisible(false);
      fB_DeleteFilter->SetVisible(false);
      fB_Close->SetTop(168);
      fb_Help->SetTop(168);
      fGB_Filter->SetBounds(0, 0, fGB_Filter->Width(), fGB_Filter->Height());
      fGB_Filter->SetVisible(true);
      SetHeight(228);
      // A new filter gets its name in BuildFilter, so there is no existing one to choose.
      if (mode_ == fmCreate) {
        LabelFilter->SetVisible(false);
        fCB_FilterList->SetVisible(false);
      }
      break;
    case fmDelete:
      fGB_Filter->SetVisible(false);
      fGB_Delete->SetBounds(0, 0, fGB_Delete->Width(), fGB_Delete->Height());
      fGB_Delete->SetVisible(true);
      fB_DeleteFilter->SetVisible(true);
      fB_DeleteFilter->SetTop(64);
      fB_Close->SetTop(64);
      fb_Help->SetTop(64);
      SetHeight(127);
      break;
    default:
      break;
  }
}

// Rebuilds both lists from filters_. This drops the selection and all ticks, so a caller that
// needs a row selected must set it again afterwards.
void TDLG_Filter::FillFilterLists() {
  cxCheckCB_Filter->Items().Clear();
  fCB_FilterList->Items().Clear();
  fCB_FilterList->SetItemIndex(-1);
  for (const CFilter& f : filters_) {
    cxCheckCB_Filter->Items().Add(UnicodeString(f.Name));
    fCB_FilterList->Items().Add(UnicodeString(f.Name));
  }
  for (int i = 0; i < cxCheckCB_Filter->Items().Count(); ++i) cxCheckCB_Filter->SetChecked(i, false);
  fB_DeleteFilter->SetEnabled(false);
}

bool TDLG_Filter::HasFilterName(const AnsiString& name) const {
  for (const CFilter& f : filters_)
    if (f.Name == name) return true;
  return false;
}

// Compares what the filter does, not its name: column, operator and text must all be equal.
bool TDLG_Filter::HasFilterExpression(int column, int op, const AnsiString& value) const {
  for (const CFilter& f : filters_)
    if (f.ColumnIndex == column && f.OperatorIndex == op && f.Value == value) return true;
  return false;
}

// Shows the chosen filter's parts for editing. The filter is found by its name, so the first one
// counts if two share a name; without a match the fields stay as they are.
void TDLG_Filter::fCB_FilterListChange(System::TObject*) {
  const UnicodeString chosen = fCB_FilterList->Text();
  for (const CFilter& f : filters_) {
    if (UnicodeString(f.Name) != chosen) continue;
    fCB_ColList->SetItemIndex(f.ColumnIndex);
    fCB_Sign->SetItemIndex(f.OperatorIndex);
    fEditParam->SetText(UnicodeString(f.Value));
    return;
  }
}

void TDLG_Filter::fB_CloseClick(System::TObject*) {
  // Editing needs a filter to work on; the dialog stays open until one is chosen.
  if (mode_ == fmEdit && fCB_FilterList->Text().IsEmpty()) {
    ShowText(txtNoFilterChosen, Platform::mtWarning);
    return;
  }
  SetModalResult(Controls::mrOk);
}

// Deleting is possible as soon as one filter is ticked.
void TDLG_Filter::cxCheckCB_FilterPropertiesChange(System::TObject*) {
  bool any = false;
  for (int i = 0; i < cxCheckCB_Filter->Items().Count(); ++i) any = any || cxCheckCB_Filter->Checked(i);
  fB_DeleteFilter->SetEnabled(any);
}

// Removes all ticked filters from the working copy; the caller's list changes only when the dialog
// is closed with OK. With three filters and the second ticked, the first and third remain in their
// order.
void TDLG_Filter::fB_DeleteFilterClick(System::TObject*) {
  CFilterList kept;
  for (int i = 0; i < static_cast<int>(filters_.size()); ++i)
    if (i >= cxCheckCB_Filter->Items().Count() || !cxCheckCB_Filter->Checked(i))
      kept.push_back(filters_[static_cast<std::size_t>(i)]);
  filters_ = kept;
  FillFilterLists();
}

void TDLG_Filter::fb_HelpClick(System::TObject*) {
  if (!helpFile_.IsEmpty()) ShellOpenFile(helpFile_);
}

// Turns the chosen column, operator and text into a new filter or into the new content of the
// chosen one. A missing column or operator ends it with a message and leaves filters_ unchanged.
void TDLG_Filter::BuildFilter() {
  const int column = fCB_ColList->ItemIndex();
  const int op = fCB_Sign->ItemIndex();
  if (column < 0) {
    ShowText(txtNoColumn, Platform::mtInformation);
    return;
  }
  if (op < 0) {
    ShowText(txtNoOperator, Platform::mtError);
    return;
  }
  // Trimmed and converted before the comparison, so that " abc " and "abc" count as the same text
  // and the value is compared in the form in which filters store it.
  const AnsiString value(System::Sysutils::Trim(fEditParam->Text()));
  const AnsiString expression = CFilter::MakeExpression(column, op, value);
  if (mode_ == fmCreate) {
    // Checked for new filters only.
    if (HasFilterExpression(column, op, value)) {
      ShowText(txtDuplicate, Platform::mtError);
      return;
    }
    // "Filter 1" is taken if free. Otherwise counting starts above the number of filters: with
    // "Filter 1" and "Filter 3" present, n goes from 2 to 3, which is taken, and then to 4.
    AnsiString name("Filter 1");
    int n = fCB_FilterList->Items().Count();
    while (HasFilterName(name)) {
      ++n;
      name = AnsiString(u"Filter " + System::Sysutils::IntToStr(n));
      // Lets the application handle its messages during a long search: at 10, 20 and so on up to
      // 100, then at every further hundred.
      if ((n % 10 == 0 && n < 100) || n % 100 == 0) Forms::ProcessMessages();
    }
    CFilter f;
    f.Name = name;
    f.ColumnIndex = column;
    f.OperatorIndex = op;
    f.Value = value;
    f.Expression = expression;
    filters_.push_back(f);
    FillFilterLists();
    // The new filter was appended, so it is the last row.
    fCB_FilterList->SetItemIndex(fCB_FilterList->Items().Count() - 1);
  } else if (mode_ == fmEdit) {
    // Row and filter share their index, which is why the range is checked before filters_ is
    // accessed.
    const int index = fCB_FilterList->ItemIndex();
    if (index < 0 || index >= static_cast<int>(filters_.size())) return;
    CFilter& f = filters_[static_cast<std::size_t>(index)];
    f.Name = AnsiString(System::Sysutils::Trim(fCB_FilterList->Text()));
    f.ColumnIndex = column;
    f.OperatorIndex = op;
    f.Value = value;
    f.Expression = expression;
    FillFilterLists();
    // The refill cleared the selection; the edited filter has kept its place and is selected
    // again.
    fCB_FilterList->SetItemIndex(index);
  }
}

namespace {
TDLG_Filter* g_filter = nullptr;
const AWE::GAuto_FormCreator<TDLG_Filter> g_filterCreator(&g_filter);
}  // namespace

}  // namespace VARD
