/*
 * Asks for the tester's name, the serial number of the test equipment, or shows both groups of
 * controls, depending on the mode given to Execute. One form serves the three modes: Arrange hides
 * and moves the controls, Execute presets the name, shows the form and copies the entry back on
 * OK. The name can be typed or taken from the host's employee list through B_TesterClick. OK
 * starts disabled, and only the change handlers of the two edit fields switch it.
 */
#include "U_VARD_DLG_TesterInfo.h"

#include "AWU_AddIn.h"
#include "AW_HostLists.h"
#include "BTL_AFC_AAuto_FormCreator.h"
#include "VARD_i18n.h"
#include "ZQRO_Database.h"
#include "ZQRO_RecordClasses.h"

namespace VARD {

VCL_DEFINE_CLASS(TDLG_TesterInfo, Forms::TForm)

namespace {
constexpr int txtSerialCaption = 14;
constexpr int txtNameCaption = 15;
// The first number opens the selection list, the second is the class under which the chosen
// employee's record is loaded.
constexpr std::int32_t kEmployeeList = 9;
constexpr std::int32_t kEmployeeClass = 126;
// Shared by Label3 and Label1, as each of the two single-question modes hides one of these labels
// and still needs the hint.
const char16_t* const kHint =
    u"Geben Sie folgende Daten an.\r\n(Diese Angabe wird in alle Prüfberichte übernommen.)";
}  // namespace

TDLG_TesterInfo::TDLG_TesterInfo(Classes::TComponent* owner) : Forms::TForm(owner) {
  SetName(u"DLG_TesterInfo");
  SetCaption(u"[VARDOLIN R8] Prüfer");
  SetBorderStyle(Forms::bsSingle);
  SetPosition(Forms::poScreenCenter);
  SetClientWidth(305);
  SetClientHeight(247);
  Font().SetName(u"Tahoma");
  Font().SetSize(8);
  // The icon is decoration: a missing add-in object or a std::exception while fetching it must not
  // keep the dialog from being built.
  try {
    if (AWU::AAddIn* addIn = AWU::AAddIn::Utility()) SetIcon(addIn->GetAddInIcon());
  } catch (const std::exception&) {
  }

  Label3 = Controls::Make<Stdctrls::TLabel>(this, this, u"Label3", 24, 8, 258, 26);
  Label3->SetCaption(kHint);
  Label3->SetTransparent(true);
  Image1 = Controls::Make<Extctrls::TImage>(this, this, u"Image1", 8, 43, 16, 16);
  Image1->SetPicture(u"TESTER_NAME");
  B_Tester = Controls::Make<Stdctrls::TButton>(this, this, u"B_Tester", 64, 40, 217, 23);
  B_Tester->SetCaption(u"&Name des Prüfers:");
  B_Tester->OnClick = [this](System::TObject* s) { B_TesterClick(s); };
  E_Pruefer = Controls::Make<Stdctrls::TEdit>(this, this, u"E_Pruefer", 64, 69, 217, 21);
  E_Pruefer->OnChange = [this](System::TObject* s) { E_PrueferChange(s); };
  Bevel1 = Controls::Make<Extctrls::TBevel>(this, this, u"Bevel1", 7, 104, 290, 9);
  Bevel1->SetShape(Extctrls::bsTopLine);
  Label1 = Controls::Make<Stdctrls::TLabel>(this, this, u"Label1", 24, 118, 258, 26);
  Label1->SetCaption(kHint);
  Label1->SetTransparent(true);
  Image2 = Controls::Make<Extctrls::TImage>(this, this, u"Image2", 8, 158, 41, 37);
  Image2->SetPicture(u"VARDOLIN_R8");
  Image2->SetTransparent(true);
  L_SerialNo = Controls::Make<Stdctrls::TLabel>(this, this, u"L_SerialNo", 80, 158, 161, 13);
  L_SerialNo->SetCaption(u"Seriennummer von VARDOLIN R8:");
  E_SerialNo = Controls::Make<Stdctrls::TEdit>(this, this, u"E_SerialNo", 80, 174, 217, 21);
  E_SerialNo->OnChange = [this](System::TObject* s) { E_SerialNoChange(s); };
  fB_OK = Controls::Make<Stdctrls::TButton>(this, this, u"fB_OK", 128, 208, 75, 25);
  fB_OK->SetCaption(u"&OK");
  fB_OK->SetDefault(true);
  // An empty form cannot be confirmed; a change handler enables the button once its field holds
  // more than blanks.
  fB_OK->SetEnabled(false);
  fB_OK->SetModalResult(Controls::mrOk);
  fB_Cancel = Controls::Make<Stdctrls::TButton>(this, this, u"fB_Cancel", 222, 208, 75, 25);
  fB_Cancel->SetCaption(u"&Abbrechen");
  fB_Cancel->SetCancel(true);
  fB_Cancel->SetModalResult(Controls::mrCancel);
}

TDLG_TesterInfo::~TDLG_TesterInfo() = default;

// Puts all nine movable controls back to visible and to their base positions before applying the
// mode, so what an earlier call hid or moved does not carry over. The tops of the buttons and the
// form height come from the mode alone; an unknown mode leaves them as they are.
void TDLG_TesterInfo::Arrange(int mode) {
  const struct {
    Controls::TControl* control;
    int top;
  } layout[] = {{Label3, 8},   {Image1, 43},  {B_Tester, 40},   {E_Pruefer, 69},  {Bevel1, 104},
                {Label1, 118}, {L_SerialNo, 158}, {E_SerialNo, 174}, {Image2, 158}};
  for (const auto& l : layout) {
    l.control->SetVisible(true);
    l.control->SetTop(l.top);
  }
  auto buttonsAt = [this](int top, int formHeight) {
    fB_OK->SetTop(top);
    fB_Cancel->SetTop(top);
    SetHeight(formHeight);
  };
  switch (mode) {
    // The serial number's label and field go 16 pixels below their base positions (158 to 174, 174
    // to 190).
    case All:
      Image2->SetTop(158);
      L_SerialNo->SetTop(174);
      E_SerialNo->SetTop(190);
      buttonsAt(230, 294);
      break;
    case TesterName:
      SetCaption(GetIDSText(txtNameCaption));
      for (Controls::TControl* c : std::initializer_list<Controls::TControl*>{
               Bevel1, Image2, Label1, L_SerialNo, E_SerialNo})
        c->SetVisible(false);
      // The name field ends at 69 + 21 = 90, so the buttons can move up to 104, the place of the
      // hidden bevel.
      buttonsAt(104, 166);
      break;
    case SerialNumber:
      SetCaption(GetIDSText(txtSerialCaption));
      for (Controls::TControl* c : std::initializer_list<Controls::TControl*>{
               Label3, Image1, B_Tester, E_Pruefer, Bevel1})
        c->SetVisible(false);
      // The lower group moves to the top of the form, into the space of the hidden name controls.
      Label1->SetTop(8);
      Image2->SetTop(40);
      L_SerialNo->SetTop(40);
      E_SerialNo->SetTop(56);
      buttonsAt(84, 160);
      break;
    default:
      break;
  }
}

bool TDLG_TesterInfo::Execute(UnicodeString& name, int mode, bool editable, UnicodeString& serial) {
  Arrange(mode);
  // An empty proposal does not clear the field; it keeps the text it had.
  if (!name.IsEmpty()) E_Pruefer->SetText(name);
  // The name is locked only when there is one: with `editable` false and an empty field, the user
  // must still be able to enter it.
  if (!editable && !E_Pruefer->Text().IsEmpty()) {
    B_Tester->SetEnabled(false);
    E_Pruefer->SetEnabled(false);
  }
  if (ShowModal() != Controls::mrOk) return false;
  // The text is returned as typed; the change handler trims only for its own check.
  if (mode == All || mode == TesterName) name = E_Pruefer->Text();
  else if (mode == SerialNumber) serial = E_SerialNo->Text();
  return true;
}

void TDLG_TesterInfo::E_PrueferChange(System::TObject*) {
  fB_OK->SetEnabled(!E_Pruefer->Text().Trim().IsEmpty());
}

void TDLG_TesterInfo::E_SerialNoChange(System::TObject*) {
  fB_OK->SetEnabled(!E_SerialNo->Text().Trim().IsEmpty());
}

void TDLG_TesterInfo::B_TesterClick(System::TObject*) {
  AW::CLST list(kEmployeeList);
  const std::int64_t key = list.ExecuteSelectLST();
  // Key 0 means that no employee was chosen, and the field keeps its text.
  if (key == 0) return;
  ZQRO::AwCDatabase db(0);
  AW::CRoFieldNos fields;
  fields.Add(0);
  auto* employee =
      dynamic_cast<ZQRO::AwCEmployee*>(db.LoadRecord(kEmployeeClass, AW::CRoKey(key), fields));
  // Also reached when the record loaded is not an employee, since the cast then gives null.
  if (!employee) return;
  const UnicodeString first = employee->GetFirstName();
  const UnicodeString last = employee->GetLastName();
  // Without a first name the last name stands alone, with no leading blank.
  E_Pruefer->SetText(first.IsEmpty() ? last : first + u" " + last);
}

namespace {
// Null by constant initialization, so it is already set when the creator below is constructed with
// its address.
TDLG_TesterInfo* g_testerInfo = nullptr;
const BTL::GAuto_FormCreator<TDLG_TesterInfo> g_testerInfoCreator(&g_testerInfo);
}  // namespace

}  // namespace VARD
