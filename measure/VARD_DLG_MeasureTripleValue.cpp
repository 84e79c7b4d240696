// The measuring dialog's form: its layout, its set-up for one function
// (parameter rows, limit, value rows) and the value it hands to the host.
// Running the measurement is in VARD_DLG_MeasureRun.cpp, the values shown and
// the safety cut-off in VARD_DLG_MeasureValues.cpp, the safe ending of a step
// in VARD_DLG_MeasureSafeEnd.cpp.
#include "VARD_DLG_MeasureTripleValue.h"

#include <cstdio>
#include <set>

#include "AWE_FormCreator.h"
#include "SysUtils.h"
#include "UTL_STR_Utilities.h"
#include "UiDriver.h"
#include "VARD_DLG_MeasureShared.h"
#include "VARD_Helpers.h"
#include "VARD_IniFile.h"
#include "VARD_i18n.h"

namespace VARD {

using namespace measure_dialog;

// Builds one fixed window in the constructor, then bends it in Execute to the function at hand:
// unused panels are folded away, parameter rows are filled from the tester's definitions and the
// host's catalogue, and one value row is emphasised. Execute then blocks in ShowModal while the
// event handlers run the measurement. The value labels double as storage: the result is read back
// from their captions, so an empty caption means that there is no value. The status flags decide
// afterwards whether that caption may be handed over. The parameter list and the catalogue maps
// must be filled before Execute, which reads but does not load them.
VCL_DEFINE_CLASS(TDLG_MeasureTripleValue, Forms::TForm)

namespace {

using System::Sysutils::FloatToStr;
using System::Sysutils::IntToStr;

// A value-row label: opaque, right-justified, white, Verdana.
TCTL_Label* MakeValueLabel(Classes::TComponent* owner, Controls::TWinControl* parent,
                           const char16_t* name, int top) {
  // The position leaves 4 pixels to each edge of the bevel behind it: the bevel starts at 82 and
  // is 198 by 42, the label starts at 86 and is 190 by 34. Moving one without the other breaks the
  // frame.
  auto* l = Controls::Make<TCTL_Label>(owner, parent, name, 86, top, 190, 34);
  l->SetAlignment(Controls::taRightJustify);
  l->SetColor(Graphics::clWhite);
  l->Font().SetName(u"Verdana");
  l->Font().SetSize(21);
  l->Font().SetColor(Graphics::clBlack);
  return l;
}

TCTL_Label* MakeUnitLabel(Classes::TComponent* owner, Controls::TWinControl* parent,
                          const char16_t* name, int top) {
  // Starts right of the value's bevel, which ends at 82 + 198 = 280. Attributed text is switched
  // on because units arrive with markup for special characters.
  auto* l = Controls::Make<TCTL_Label>(owner, parent, name, 285, top, 92, 24);
  l->Font().SetSize(11);
  l->SetTextHasAttributes(true);
  return l;
}

Extctrls::TPanel* MakePanel(Classes::TComponent* owner, Controls::TWinControl* parent,
                            const char16_t* name, int top, int height, Controls::TAlign align) {
  // The top orders the panels aligned to one side.
  auto* p = Controls::Make<Extctrls::TPanel>(owner, parent, name, 0, top, 386, height);
  p->SetAlign(align);
  p->SetBevelOuter(Extctrls::bvNone);
  return p;
}


}  // namespace

// True for the functions whose readings come as a pair. Execute then opens the second value line
// and hands over two results, and ValueShown asks for both. The numbers 7 to 12 become "PLR8
// 0201007" to "PLR8 0201012"; the set is built on the first call and kept.
bool IsRisoPairFunction(const UnicodeString& functionId) {
  static const std::set<UnicodeString> ids = [] {
    std::set<UnicodeString> s;
    AddRange(s, "0201", 7, 12);
    return s;
  }();
  return ids.count(functionId) > 0;
}

// Looks for an exact identifier, so the superscript form is an entry of its own: "0301003" is
// listed both plain and with the superscript, the others only plain. The ranges leave gaps on
// purpose of the list: 0301011, 0401013 and 0401014 yield false. A new function has to be added
// here by its full number.
bool IsSafetyCheckedFunction(const UnicodeString& functionId) {
  static const std::set<UnicodeString> ids = [] {
    std::set<UnicodeString> s;
    for (const char* d : {"0301000", "0301001", "0301003", "0401000", "0401001", "0401005",
                          "0401007", "0501000", "0501001", "0501003", "0601000", "0601003",
                          "0601005", "0601006", "0701000", "0701002", "0701004", "0701006",
                          "0701007", "0701008"})
      s.insert(Id(d));
    s.insert(Id("0301003", true));
    AddRange(s, "0301", 5, 10);
    AddRange(s, "0301", 12, 17);
    AddRange(s, "0401", 9, 12);
    AddRange(s, "0401", 15, 26);
    AddRange(s, "0501", 5, 11);
    return s;
  }();
  return ids.count(functionId) > 0;
}

// Chooses which of the three value rows counts as the result. For emP the choice comes from two
// settings: 1001001 to 1001005 follow the first text, 1001006 to 1001008 the second, and any other
// identifier takes the current value. The superscript form is accepted only from 1001005 on, so
// 1001001 with a superscript gives vkCurrent. Execute may still override the answer.
int ValueKindOf(E_Measure kind, const UnicodeString& functionId, const UnicodeString& pValueKind,
                const UnicodeString& pFactorValueKind) {
  switch (kind) {
    case emP: {
      for (const char* d : {"1001001", "1001002", "1001003", "1001004", "1001005"})
        if (functionId == Id(d)) return ValueKindFromText(pValueKind);
      if (functionId == Id("1001005", true)) return ValueKindFromText(pValueKind);
      for (const char* d : {"1001006", "1001007", "1001008"})
        if (functionId == Id(d) || functionId == Id(d, true))
          return ValueKindFromText(pFactorValueKind);
      return vkCurrent;
    }
    case emRISO:
      return vkMinimum;
    case emRPE:
    case emPRCD:
    case emIPE:
    case emIB:
    case emIG:
    case emIP:
    case emIA:
      return vkMaximum;
    default:
      return vkCurrent;
  }
}

// --- the form ---------------------------------------------------------------------------------

TDLG_MeasureTripleValue::TDLG_MeasureTripleValue(Classes::TComponent* owner)
    : Forms::TForm(owner) {
  // The tops and heights of the stacked panels add up: 22 + 70 = 92, + 95 = 187, + 40 = 227, + 217
  // = 444, + 27 = 471, the height of fPnl_General. The buttons sit below it, within the client
  // height of 507. Execute subtracts panel heights from these sums, so a changed height here needs
  // its neighbours changed too.
  SetName(u"DLG_MeasureTripleValue");
  SetCaption(u"VARDOLIN");
  SetBorderStyle(Forms::bsSingle);
  SetPosition(Forms::poScreenCenter);
  SetClientWidth(386);
  SetClientHeight(507);
  SetColor(Graphics::clWindow);
  Font().SetName(u"Tahoma");
  Font().SetSize(8);
  // With key preview the form receives a key before the focused control does, so FormKeyDown also
  // works while an edit or a button has the focus.
  SetKeyPreview(true);
  OnActivate = [this](System::TObject* s) { FormActivate(s); };
  OnClose = [this](System::TObject* s, Forms::TCloseAction& a) { FormClose(s, a); };
  OnKeyDown = [this](System::TObject* s, System::Word& k, Controls::TShiftState sh) {
    FormKeyDown(s, k, sh);
  };

  fPnl_General = MakePanel(this, this, u"fPnl_General", 0, 471, Controls::alTop);
  fPnl_General->SetBevelOuter(Extctrls::bvRaised);
  fPnl_General->SetBevelInner(Extctrls::bvLowered);

  fPnl_State = MakePanel(this, fPnl_General, u"fPnl_State", 444, 27, Controls::alBottom);
  fLbl_State = Controls::Make<Stdctrls::TLabel>(this, fPnl_State, u"fLbl_State", 0, 0, 386, 27);
  fLbl_State->SetAlign(Controls::alClient);
  fLbl_State->Font().SetColor(Graphics::clBlue);
  fLbl_State->Font().SetSize(9);
  fPrgBar_State =
      Controls::Make<Comctrls::TProgressBar>(this, fPnl_State, u"fPrgBar_State", 222, 8, 155, 16);
  fPrgBar_State->SetVisible(false);

  fPnl_FuncName = MakePanel(this, fPnl_General, u"fPnl_FuncName", 0, 22, Controls::alTop);
  fLbl_FuncName = Controls::Make<TCTL_Label>(this, fPnl_FuncName, u"fLbl_FuncName", 8, 4, 370, 14);
  fLbl_FuncName->Font().SetStyle(Graphics::fsBold);

  fPnl_FuncDscr = MakePanel(this, fPnl_General, u"fPnl_FuncDscr", 22, 70, Controls::alTop);
  fRE_FuncDscr =
      Controls::Make<Comctrls::TRichEdit>(this, fPnl_FuncDscr, u"fRE_FuncDscr", 8, 2, 370, 66);
  fRE_FuncDscr->SetEnabled(false);
  fRE_FuncDscr->SetReadOnly(true);
  fRE_FuncDscr->Font().SetSize(13);
  fRE_FuncDscr->Font().SetStyle(Graphics::fsBold);
  fRE_FuncDscr->Font().SetColor(Graphics::clBlack);

  fPnl_Parameters = MakePanel(this, fPnl_General, u"fPnl_Parameters", 92, 95, Controls::alTop);
  fGrpBox_Parameter = Controls::Make<Stdctrls::TGroupBox>(this, fPnl_Parameters,
                                                          u"fGrpBox_Parameter", 4, 2, 378, 88);
  fGrpBox_Parameter->SetCaption(u"Parameter");
  fLbl_Par1Dscr = Controls::Make<Stdctrls::TLabel>(this, fGrpBox_Parameter, u"fLbl_Par1Dscr", 5,
                                                   23, 88, 13);
  fLbl_Par2Dscr = Controls::Make<Stdctrls::TLabel>(this, fGrpBox_Parameter, u"fLbl_Par2Dscr", 5,
                                                   47, 88, 13);
  fCbox_Par1Val = Controls::Make<Stdctrls::TComboBox>(this, fGrpBox_Parameter, u"fCbox_Par1Val",
                                                      110, 20, 169, 21);
  fCbox_Par2Val = Controls::Make<Stdctrls::TComboBox>(this, fGrpBox_Parameter, u"fCbox_Par2Val",
                                                      110, 47, 169, 21);
  fCE_Par1Value =
      Controls::Make<TCTL_Edit>(this, fGrpBox_Parameter, u"fCE_Par1Value", 96, 20, 169, 21);
  // The maximum of 2 is what the first edit keeps unless BuildParameterPanel replaces it. For a
  // single offset row that happens only for emRPE with certain firmware.
  fCE_Par1Value->SetValueType(kEVT_Float);
  fCE_Par1Value->SetMaxValue(2);
  fCE_Par2Value =
      Controls::Make<TCTL_Edit>(this, fGrpBox_Parameter, u"fCE_Par2Value", 96, 47, 169, 21);
  fCE_Par2Value->SetValueType(kEVT_Float);
  fLbl_Par1Unit = MakeUnitLabel(this, fGrpBox_Parameter, u"fLbl_Par1Unit", 17);
  fLbl_Par2Unit = MakeUnitLabel(this, fGrpBox_Parameter, u"fLbl_Par2Unit", 47);
  // Both rows own a combo box and an edit in nearly the same place. Everything starts hidden, and
  // BuildParameterPanel shows the one widget that suits the parameter, so an unmatched row stays
  // blank.
  for (Controls::TControl* c : std::initializer_list<Controls::TControl*>{
           fLbl_Par1Dscr, fLbl_Par2Dscr, fCbox_Par1Val, fCbox_Par2Val, fCE_Par1Value,
           fCE_Par2Value, fLbl_Par1Unit, fLbl_Par2Unit})
    c->SetVisible(false);
  fLbl_Par1Dscr->SetAlignment(Controls::taRightJustify);
  fLbl_Par2Dscr->SetAlignment(Controls::taRightJustify);

  fPnl_Limit = MakePanel(this, fPnl_General, u"fPnl_Limit", 187, 40, Controls::alTop);
  fGrpBox_Limit =
      Controls::Make<Stdctrls::TGroupBox>(this, fPnl_Limit, u"fGrpBox_Limit", 4, 0, 378, 38);
  fGrpBox_Limit->SetCaption(u"Grenzwert");
  fLbl_LimitValue =
      Controls::Make<TCTL_Label>(this, fGrpBox_Limit, u"fLbl_LimitValue", 8, 15, 362, 18);
  fLbl_LimitValue->SetAlignment(Controls::taCenter);
  fLbl_LimitValue->SetColor(Graphics::clWhite);
  fLbl_LimitValue->Font().SetName(u"Verdana");
  fLbl_LimitValue->Font().SetSize(10);
  fLbl_LimitValue->Font().SetColor(Graphics::clBlack);
  // The host's limit carries its unit in the attributed-text markup ("< 0,3 \W").
  fLbl_LimitValue->SetTextHasAttributes(true);

  // Takes whatever height the other panels leave. When Execute folds a panel away it must shrink
  // fPnl_General by the same amount, or the freed space would appear here as a gap.
  fPnl_Results = MakePanel(this, fPnl_General, u"fPnl_Results", 227, 217, Controls::alClient);
  fPnl_MeasValuesLabel = MakePanel(this, fPnl_Results, u"fPnl_MeasValuesLabel", 0, 27, Controls::alTop);
  fLbl_MeasValues =
      Controls::Make<Stdctrls::TLabel>(this, fPnl_MeasValuesLabel, u"fLbl_MeasValues", 8, 7, 80, 13);
  fLbl_MeasValues->SetCaption(u"Messwerte:");
  fSB_Reset =
      Controls::Make<Buttons::TBitBtn>(this, fPnl_MeasValuesLabel, u"fSB_Reset", 282, 2, 95, 23);
  fSB_Reset->SetCaption(u"Zurücksetzen");
  fSB_Reset->OnClick = [this](System::TObject* s) { fSB_ResetClick(s); };

  // The members are held as references to the pointers, so that the loop below fills the form's
  // own fields through the table. A plain pointer copy would leave those fields unset.
  struct Row {
    Extctrls::TPanel*& panel;
    Stdctrls::TLabel*& caption;
    Extctrls::TBevel*& bevel;
    TCTL_Label*& value;
    TCTL_Label*& unit;
    const char16_t *panelName, *captionName, *captionText, *bevelName, *valueName, *unitName;
  };
  // The rows get the tops 27, 77 and 127, directly under the 27 pixel heading; as the top orders
  // panels aligned to one side, this fixes the order current, maximum, minimum.
  int top = 27;
  for (const Row& r : {
           Row{fPnl_ValueCur, fLbl_ValueCur_, fBvl_ValueCur, fLbl_ValueCur, fLbl_UnitCur,
               u"fPnl_ValueCur", u"fLbl_ValueCur_", u"Aktuell:", u"fBvl_ValueCur",
               u"fLbl_ValueCur", u"fLbl_UnitCur"},
           Row{fPnl_ValueMax, fLbl_ValueMax_, fBvl_ValueMax, fLbl_ValueMax, fLbl_UnitMax,
               u"fPnl_ValueMax", u"fLbl_ValueMax_", u"Maximal:", u"fBvl_ValueMax",
               u"fLbl_ValueMax", u"fLbl_UnitMax"},
           Row{fPnl_ValueMin, fLbl_ValueMin_, fBvl_ValueMin, fLbl_ValueMin, fLbl_UnitMin,
               u"fPnl_ValueMin", u"fLbl_ValueMin_", u"Minimal:", u"fBvl_ValueMin",
               u"fLbl_ValueMin", u"fLbl_UnitMin"}}) {
    r.panel = MakePanel(this, fPnl_Results, r.panelName, top, 50, Controls::alTop);
    top += 50;
    r.caption = Controls::Make<Stdctrls::TLabel>(this, r.panel, r.captionName, 8, 18, 70, 13);
    r.caption->SetCaption(r.captionText);
    r.bevel = Controls::Make<Extctrls::TBevel>(this, r.panel, r.bevelName, 82, 4, 198, 42);
    r.value = MakeValueLabel(this, r.panel, r.valueName, 8);
    r.unit = MakeUnitLabel(this, r.panel, r.unitName, 14);
  }
  // The second value lies at top 50, below the visible part of its 50 pixel panel. It appears only
  // once Execute has made the panel 100 high and shown these three controls.
  fBvl_ValueCur2 =
      Controls::Make<Extctrls::TBevel>(this, fPnl_ValueCur, u"fBvl_ValueCur2", 82, 50, 198, 42);
  fLbl_ValueCur2 = MakeValueLabel(this, fPnl_ValueCur, u"fLbl_ValueCur2", 54);
  fLbl_UnitCur2 = MakeUnitLabel(this, fPnl_ValueCur, u"fLbl_UnitCur2", 60);
  fBvl_ValueCur2->SetVisible(false);
  fLbl_ValueCur2->SetVisible(false);
  fLbl_UnitCur2->SetVisible(false);

  fBtn_StartStop = Controls::Make<Stdctrls::TButton>(this, this, u"fBtn_StartStop", 9, 477, 75, 25);
  fBtn_StartStop->SetDefault(true);
  fBtn_StartStop->OnClick = [this](System::TObject* s) { fBtn_StartStopClick(s); };
  // Each run sets the caption for its measuring time; until then the button
  // shows the caption of a single reading.
  SetIdleCaption();
  fBtn_OK = Controls::Make<Stdctrls::TButton>(this, this, u"fBtn_OK", 107, 477, 75, 25);
  fBtn_OK->SetCaption(u"&OK");
  // A button with a modal result closes the dialog with that result. Execute goes on to hand over
  // a value only after mrOk; Escape triggers the cancel button through SetCancel.
  fBtn_OK->SetModalResult(Controls::mrOk);
  fBtn_OK->OnClick = [this](System::TObject* s) { fBtn_OKClick(s); };
  fBtn_Cancel = Controls::Make<Stdctrls::TButton>(this, this, u"fBtn_Cancel", 207, 479, 75, 25);
  fBtn_Cancel->SetCaption(u"&Abbrechen");
  fBtn_Cancel->SetCancel(true);
  fBtn_Cancel->SetModalResult(Controls::mrCancel);
  fBtn_Cancel->OnClick = [this](System::TObject* s) { fBtn_CancelClick(s); };
  fBtn_Help = Controls::Make<Stdctrls::TButton>(this, this, u"fBtn_Help", 304, 477, 75, 25);
  fBtn_Help->SetCaption(u"&Hilfe");
  fBtn_Help->SetEnabled(false);
  for (Controls::TControl* b : std::initializer_list<Controls::TControl*>{
           fBtn_StartStop, fBtn_OK, fBtn_Cancel, fBtn_Help})
    b->SetAnchors(Controls::akLeft | Controls::akBottom);

  // Owned by the form and created disabled, so no tick arrives before a measurement enables it. It
  // ticks once a second, and its Tag is the number that DescribeState reports as "t=".
  fTimer = new Extctrls::TTimer(this);
  fTimer->SetName(u"fTimer");
  fTimer->SetEnabled(false);
  fTimer->SetInterval(1000);
  fTimer->SetOnTimer([this](System::TObject* s) { fTimerTimer(s); });

  // Must come last among the controls, since it dereferences nearly all of them.
  ClearCaptions();
}

TDLG_MeasureTripleValue::~TDLG_MeasureTripleValue() = default;

// Empties the placeholders that a control may show from its name, and with them the value labels,
// which ValueShown reads as "no value yet". The row headings such as "Aktuell:" are only made
// opaque and keep their text. The two edits are cleared through SetText because their content is
// text, not a caption.
void TDLG_MeasureTripleValue::ClearCaptions() {
  for (Controls::TControl* c : std::initializer_list<Controls::TControl*>{
           fPnl_General, fPnl_FuncName, fPnl_Results, fPnl_State, fPnl_FuncDscr, fPnl_Parameters,
           fPnl_Limit, fLbl_LimitValue, fPnl_ValueCur})
    c->SetCaption(UnicodeString());
  for (Stdctrls::TLabel* l : std::initializer_list<Stdctrls::TLabel*>{
           fLbl_ValueCur, fLbl_ValueCur2, fLbl_ValueMax, fLbl_ValueMin, fLbl_UnitCur,
           fLbl_UnitCur2, fLbl_UnitMax, fLbl_UnitMin, fLbl_ValueCur_, fLbl_ValueMax_,
           fLbl_ValueMin_, fLbl_Par1Dscr, fLbl_Par2Dscr, fLbl_Par1Unit, fLbl_Par2Unit,
           fLbl_MeasValues, fLbl_FuncName, fLbl_State})
    l->SetTransparent(false);
  for (Controls::TControl* c : std::initializer_list<Controls::TControl*>{
           fLbl_Par1Dscr, fLbl_Par1Unit, fLbl_Par2Dscr, fLbl_Par2Unit, fLbl_ValueCur,
           fLbl_ValueCur2, fLbl_ValueMax, fLbl_ValueMin, fLbl_UnitCur, fLbl_UnitCur2, fLbl_UnitMax,
           fLbl_UnitMin})
    c->SetCaption(UnicodeString());
  fCE_Par1Value->SetText(UnicodeString());
  fCE_Par2Value->SetText(UnicodeString());
}

// The caption has to be set before the report, because DescribeState reads the text back from the
// label. Changes made directly to fLbl_State would not reach the UI driver.
void TDLG_MeasureTripleValue::SetStateText(const AnsiString& text) {
  fLbl_State->SetCaption(UnicodeString(text));
  Platform::Ui().FormStatus(*this, DescribeState());
}

// Puts the whole visible state in one line. With only idle_ set and no readings, "Bereit" becomes
// "Bereit [idle] cur= max= min="; a running timer with Tag 5 adds " t=5" after the bracket. The
// second value is included only while its label is visible.
UnicodeString TDLG_MeasureTripleValue::DescribeState() const {
  UnicodeString flags;
  auto flag = [&flags](bool on, const char16_t* name) {
    if (!on) return;
    if (!flags.IsEmpty()) flags += u" ";
    flags += name;
  };
  flag(idle_, u"idle");
  flag(started_, u"started");
  flag(finished_, u"finished");
  flag(instanceEnded_, u"ended");
  flag(close_, u"closing");
  flag(ValueShown(), u"value");
  UnicodeString line = fLbl_State->Caption() + u" [" + flags + u"]";
  if (fTimer->Enabled()) line += u" t=" + IntToStr(fTimer->Tag());
  line += u" cur=" + fLbl_ValueCur->Caption();
  if (fLbl_ValueCur2->Visible()) line += u" cur2=" + fLbl_ValueCur2->Caption();
  line += u" max=" + fLbl_ValueMax->Caption() + u" min=" + fLbl_ValueMin->Caption();
  return line;
}

// --- set-up -----------------------------------------------------------------------------------

void TDLG_MeasureTripleValue::ShowValueRow(int row, bool) {
  // Emphasises the row whose value will be handed over; anything other than maximum or minimum
  // means the current row. The size is raised relative to the present one, value 21 to 25 and unit
  // 11 to 15, so this is meant to run once for a form.
  Stdctrls::TLabel* caption = row == vkMaximum   ? fLbl_ValueMax_
                              : row == vkMinimum ? fLbl_ValueMin_
                                                 : fLbl_ValueCur_;
  TCTL_Label* value = row == vkMaximum ? fLbl_ValueMax : row == vkMinimum ? fLbl_ValueMin : fLbl_ValueCur;
  TCTL_Label* unit = row == vkMaximum ? fLbl_UnitMax : row == vkMinimum ? fLbl_UnitMin : fLbl_UnitCur;
  caption->Font().SetStyle(Graphics::fsBold);
  for (TCTL_Label* l : {value, unit}) {
    l->Font().SetStyle(Graphics::fsBold);
    l->Font().SetSize(l->Font().Size() + 4);
  }
}

void TDLG_MeasureTripleValue::SetIdleCaption() {
  // A duration of zero means one single reading, hence "Messen" instead of "Start". Execute calls
  // this again because the duration is known only then.
  fBtn_StartStop->SetCaption(duration_ != 0 ? u"&Start" : u"&Messen");
}

// Returns true only if the user or the run closed the dialog with mrOk, the measurement ended well
// and a value is shown. The driver may be null during set-up, where its uses are guarded.
// hostResults may be null as well; the result is then still true but nothing is added. A false
// return leaves hostResults untouched.
bool TDLG_MeasureTripleValue::Execute(IMeasureDriver* driver, E_Measure kind,
                                      const UnicodeString& limitText, AW::CResults* hostResults,
                                      bool multimeter, int duration, const AnsiString& instanceId,
                                      CMeasureParameter definitions, AW::CFuncElecSafety record) {
  CIniFile settings;
  duration_ = duration;
  driver_ = driver;
  started_ = false;
  // A multimeter session is started by hand, a host step by itself. This flag also decides later
  // whether parameters come from the catalogue and are locked, and whether a failure closes the
  // dialog.
  autoStart_ = !multimeter;
  if (driver_) driver_->SetFirstFlag(multimeter);
  kind_ = kind;
  // Has to be in place before the parameter panel is built: both the slot table and
  // GetCatalogueValue read definitions_ and record_.
  definitions_ = std::move(definitions);
  record_ = record;
  instanceId_ = instanceId;
  limitText_ = limitText.Trim();
  liveValues_ = std::make_unique<AW::CResults>(0, 1);
  liveValues2_ = std::make_unique<AW::CResults>(0, 1);

  fLbl_FuncName->SetCaption(record_.FunctionId);
  fRE_FuncDscr->Lines().Add(record_.Dscr);

  valueKind_ = ValueKindOf(kind, record_.FunctionId, settings.PValueKind,
                           settings.PFactorValueKind);
  // With a single reading there is no course to take an extreme from, and the multimeter offers
  // what is shown at the moment, so both override the choice by function.
  if (multimeter || duration_ == 0) valueKind_ = vkCurrent;

  // Changes the window and the general panel by the same number of pixels. Without parameters by
  // is -95, so the client height goes from 507 to 412 and the general panel from 471 to 376.
  auto resize = [this](int by) {
    SetClientHeight(ClientHeight() + by);
    fPnl_General->SetHeight(fPnl_General->Height() + by);
    for (Controls::TControl* b : std::initializer_list<Controls::TControl*>{
             fBtn_StartStop, fBtn_OK, fBtn_Cancel, fBtn_Help})
      b->SetTop(b->Top() + by);
  };
  if (parameterList_.empty()) {
    // The height is read before it is set to 0; the other way round the window would not shrink.
    // The same order is kept for the value rows and the limit below.
    resize(-fPnl_Parameters->Height());
    fPnl_Parameters->SetHeight(0);
    fPnl_Parameters->SetVisible(false);
  } else {
    BuildParameterPanel();
    // 24 is the difference between the two-row height 88 and the one-row height 64 set by
    // BuildParameterPanel.
    if (parameterList_.size() == 1) resize(-24);
  }

  // Host steps run with the catalogue's parameters, so the widgets are locked. The offset can be
  // released by a setting and is recognised by its caption, which is why this must follow
  // BuildParameterPanel. Pos counts from 1 and gives 0 when nothing is found; if both captions
  // matched, the first row would win.
  if (autoStart_) {
    fCbox_Par1Val->SetEnabled(false);
    fCbox_Par2Val->SetEnabled(false);
    fCE_Par1Value->SetEnabled(false);
    fCE_Par2Value->SetEnabled(false);
    if (settings.ChangeOffsetDuringMeasure &&
        fLbl_Par1Dscr->Caption().UpperCase().Pos(u"OFFSET") > 0)
      fCE_Par1Value->SetEnabled(true);
    else if (settings.ChangeOffsetDuringMeasure &&
             fLbl_Par2Dscr->Caption().UpperCase().Pos(u"OFFSET") > 0)
      fCE_Par2Value->SetEnabled(true);
  }

  fPnl_ValueCur->SetHeight(50);
  // The current row grows by 50 but the window only by 46; the remaining 4 pixels come out of the
  // slack in fPnl_Results, which is 217 - 27 - 150 = 40 at the start.
  if (IsRisoPairFunction(record_.FunctionId)) {
    fBvl_ValueCur2->SetVisible(true);
    fLbl_ValueCur2->SetVisible(true);
    fLbl_UnitCur2->SetVisible(true);
    fLbl_UnitCur2->SetCaption(u"V");
    resize(46);
    fPnl_ValueCur->SetHeight(100);
  }
  // For a single host reading the maximum and minimum would merely repeat the current value, so
  // both rows go, 100 pixels in all, together with the button that resets them. The multimeter
  // keeps them even with duration 0.
  if (!multimeter && duration_ == 0) {
    resize(-(fPnl_ValueMax->Height() + fPnl_ValueMin->Height()));
    fPnl_ValueMax->SetHeight(0);
    fPnl_ValueMax->SetVisible(false);
    fPnl_ValueMin->SetHeight(0);
    fPnl_ValueMin->SetVisible(false);
    fSB_Reset->SetVisible(false);
  }
  if (limitText.IsEmpty() || multimeter) {
    resize(-fPnl_Limit->Height());
    fPnl_Limit->SetHeight(0);
    fPnl_Limit->SetVisible(false);
  } else {
    fLbl_LimitValue->SetCaption(limitText);
  }

  ShowValueRow(valueKind_, true);
  const UnicodeString unit = u" " + record_.Unit;
  fLbl_UnitCur->SetCaption(unit);
  fLbl_UnitMax->SetCaption(unit);
  fLbl_UnitMin->SetCaption(unit);

  SetIdleCaption();
  // In a host step the button stays disabled at first, as the measurement is started without it;
  // the state text says so.
  fBtn_StartStop->SetEnabled(multimeter);
  SetStateText(autoStart_ ? "Messung wird gestartet..." : "Bereit");

  // Blocks until the dialog closes. A lost line or failed readings set mrCancel only in a host
  // step; in multimeter use the dialog stays open and OK can still be pressed, which is why the
  // flags are checked again below.
  if (ShowModal() != Controls::mrOk) return false;

  // The chosen clamp factor becomes the new default as soon as OK is pressed, even if the checks
  // that follow reject the measurement. The settings are read afresh, so that saving starts from
  // their present state and not from the copy taken before the dialog ran.
  if (clampRow_) {
    CIniFile clamp;
    clamp.SetClipFactorDefaultIPE(fCbox_Par1Val->Text());
    clamp.Save();
  }
  // A step whose measurement the tester did not stop, that lost its line or
  // whose readings failed is not handed over as measured, and a missing value
  // never reaches the host as 0.
  if (!EndedWell()) return false;
  if (!ValueShown()) return false;
  const UnicodeString first = HandedValue(), second = HandedSecondValue();
  const bool pair = IsRisoPairFunction(record_.FunctionId);
  // The order matters to the receiver: first the value of the chosen row, then for pair functions
  // the second current value.
  if (hostResults) {
    hostResults->Add(AW::CResultValue(first));
    if (pair) hostResults->Add(AW::CResultValue(second));
  }
  return true;
}

// Returns the caption exactly as displayed, with its formatting, and an empty string if the row
// never got a reading.
UnicodeString TDLG_MeasureTripleValue::HandedValue() const {
  return valueKind_ == vkMaximum   ? fLbl_ValueMax->Caption()
         : valueKind_ == vkMinimum ? fLbl_ValueMin->Caption()
                                   : fLbl_ValueCur->Caption();
}

UnicodeString TDLG_MeasureTripleValue::HandedSecondValue() const {
  return IsRisoPairFunction(record_.FunctionId) ? fLbl_ValueCur2->Caption() : UnicodeString();
}

bool TDLG_MeasureTripleValue::ValueShown() const {
  // A reading after a lost line, failed readings or a socket the tester
  // switched off is shown but is no value.
  if (lineLost_ || readingsFailed_ || socketSwitchedOff_ || stopFailed_) return false;
  // A pair counts only when complete: a first value with an empty second one gives false. Whether
  // the tester has stopped is not asked here but in EndedWell, so this can be true while a
  // measurement is still running.
  return !HandedValue().IsEmpty() && (!IsRisoPairFunction(record_.FunctionId) || !HandedSecondValue().IsEmpty());
}

// Looks up one host parameter for the current function. The kinds are 2 frequency, 3 offset, 5
// clamp factor, 6 insulation test voltage, 7 supply voltage and 8 reference voltage. An unknown
// function, or a kind that the measurement does not have, gives an empty string, so callers cannot
// tell the two apart.
UnicodeString TDLG_MeasureTripleValue::GetCatalogueValue(int kind) {
  const UnicodeString& id = record_.FunctionId;
  const AnsiString id8(id);
  // Generic because the maps hold different record types that share these three fields. Kind 5
  // falls to the default and yields an empty string.
  auto common = [kind](const auto& map, const AnsiString& key) -> UnicodeString {
    auto it = map.find(key);
    if (it == map.end()) return UnicodeString();
    switch (kind) {
      case 2: return it->second.Frequency;
      case 7: return it->second.SupplyVoltage;
      case 8: return it->second.RefVoltage;
      default: return UnicodeString();
    }
  };
  switch (definitions_.measure) {
    case emRISO: {
      auto it = riso_.find(id);
      return it != riso_.end() && kind == 6 ? it->second.TestVoltage : UnicodeString();
    }
    case emRPE: {
      auto it = rpe_.find(id);
      if (it == rpe_.end()) return UnicodeString();
      return kind == 2 ? it->second.Frequency : kind == 3 ? it->second.ROffset : UnicodeString();
    }
    case emIPE: {
      if (kind != 5) return common(ipe_, id8);
      auto it = ipe_.find(id8);
      if (it == ipe_.end()) return UnicodeString();
      // A number other than 0 is the host step's own clamp factor (the
      // catalogue's texts are "VAR", "-" and "1 : 1"): it goes before the
      // stored default.
      double record = 0;
      if (System::Sysutils::TryStrToFloat(it->second.ClampFactor, record) && record != 0)
        return it->second.ClampFactor;
      const UnicodeString stored = CIniFile().ClipFactorDefaultIPE;
      // The stored ratio is turned into a plain number as text, since ClampSelection converts the
      // answer back with ToFloatDef. With nothing stored a text such as "VAR" is returned, which
      // ClampSelection then counts as 0.
      if (!stored.IsEmpty() && autoStart_) return FloatToStr(ClipFactorFromText(stored));
      return it->second.ClampFactor;
    }
    case emIB: return common(ib_, id8);
    case emIG: return common(ig_, id8);
    case emIP: return common(ip_, id8);
    case emIA: return common(ia_, id8);
    default: return UnicodeString();
  }
}

void TDLG_MeasureTripleValue::ClampSelection(const UnicodeString& storedDefault) {
  // The third item of the list as the tester sent it; a shorter list falls
  // back to its first item, an empty one to the stored default.
  auto listChoice = [this, &storedDefault]() -> UnicodeString {
    const int n = fCbox_Par1Val->Items().Count();
    if (n >= 3) return fCbox_Par1Val->Items().Strings(2);
    if (n > 0) return fCbox_Par1Val->Items().Strings(0);
    return storedDefault;
  };
  UnicodeString text;
  // In a host step the catalogue's number comes first, then a stored default that reads as a clamp
  // factor, then the list. For emIPE the stored default is usually already contained in the
  // catalogue answer; for other measurements that answer is empty, and the second choice takes
  // effect. By hand, a stored default is used without that test.
  if (autoStart_) {
    // A catalogue value that is no number counts as none (0).
    const double v = UTL::ToFloatDef(GetCatalogueValue(5), 0);
    if (v != 0) text = ClipFactorToText(v);
    else text = IsClipFactorText(storedDefault) ? storedDefault : listChoice();
  } else {
    text = !storedDefault.IsEmpty() ? storedDefault : listChoice();
  }
  fCbox_Par1Val->SetText(text);
}

// Matches each identifier in the parameter list to a slot and sets up one row for it. Lists with
// no entry or more than two are left alone, and the rows stay hidden. Runs after definitions_,
// record_ and autoStart_ are set.
void TDLG_MeasureTripleValue::BuildParameterPanel() {
  clampRow_ = false;
  const std::size_t count = parameterList_.size();
  if (count == 0 || count > 2) return;
  const bool two = count == 2;
  fPnl_Parameters->SetHeight(two ? 88 : 64);
  fPnl_Parameters->SetVisible(true);
  const CMeasureParameter& d = definitions_;
  enum Slot { sFrequency, sOffset, sRiso, sVoltageList, sReference, sClamp };
  struct SlotInfo {
    Slot slot;
    const AnsiString& key;
    const char16_t* unit;
  };
  // The table ties each definition key to the kind of row it feeds; the key names alone do not
  // show it, as stepRangeKey belongs to the insulation test voltage. The first matching slot wins,
  // so the order counts if two keys had the same text.
  const SlotInfo slots[] = {{sFrequency, d.frequencyKey, u"Hz"},  {sOffset, d.unitRangeKey, u"Ohm"},
                            {sRiso, d.stepRangeKey, u"V"},        {sVoltageList, d.firstDiskretKey, u"V"},
                            {sReference, d.plainRangeKey, u"V"},  {sClamp, d.realEnumKey, u""}};
  const UnicodeString firmware = driver_ ? driver_->GetFirmware() : UnicodeString();
  const bool offsetMaxFirmware = firmware == u"03.00.00" || firmware == u"03.01.00" ||
                                 firmware == u"03.03.00" || firmware == u"03.03.01";

  for (std::size_t row = 0; row < count; ++row) {
    Stdctrls::TLabel* dscr = row == 0 ? fLbl_Par1Dscr : fLbl_Par2Dscr;
    Stdctrls::TComboBox* box = row == 0 ? fCbox_Par1Val : fCbox_Par2Val;
    TCTL_Edit* edit = row == 0 ? fCE_Par1Value : fCE_Par2Value;
    TCTL_Label* unit = row == 0 ? fLbl_Par1Unit : fLbl_Par2Unit;
    const AnsiString& identifier = parameterList_[row];
    const SlotInfo* match = nullptr;
    for (const SlotInfo& s : slots) {
      // The clamp factor is offered only as the sole parameter; in a two-row list its entry finds
      // no match here.
      if (s.slot == sClamp && two) continue;
      if (!s.key.IsEmpty() && driver_ && driver_->GetDefinitionText(s.key) == identifier) {
        match = &s;
        break;
      }
    }
    // Also reached without a driver, since nothing can be compared then. The row stays hidden, but
    // the next one is still tried.
    if (!match) continue;
    // The clamp row is known by its slot, not by its caption "Zangenfaktor: ",
    // which it has only when the tester does not name the parameter.
    if (row == 0) clampRow_ = match->slot == sClamp;
    const UnicodeString text(driver_->GetDefinitionText(match->key));
    // The text was just found equal to the identifier, so it is empty only if the list entry is
    // empty too. Such a row gets a built-in caption, is painted red and locked, and shows the
    // definition's default instead of a catalogue value.
    const bool known = !text.IsEmpty();
    const bool isCombo = match->slot == sFrequency || match->slot == sVoltageList ||
                         match->slot == sClamp;
    Controls::TWinControl* widget = isCombo ? static_cast<Controls::TWinControl*>(box) : edit;
    UnicodeString fallback;
    switch (match->slot) {
      case sFrequency: fallback = GetIDSText(txtFrequency) + u": "; break;
      case sOffset: fallback = u"Offset: "; break;
      case sRiso: fallback = GetIDSText(txtRisoTestVoltage) + u": "; break;
      case sVoltageList: fallback = GetIDSText(txtTestVoltage) + u": "; break;
      case sReference: fallback = u"U_Ref: "; break;
      case sClamp: fallback = kClampDescription; break;
    }
    dscr->SetCaption(known ? text + u": " : fallback);
    if (!known) {
      widget->SetColor(Graphics::clRed);
      widget->SetEnabled(false);
    }
    dscr->SetVisible(true);
    widget->SetVisible(true);
    unit->SetVisible(true);
    unit->SetCaption(match->unit);
    // The combo boxes were created at 110, the edits at 96; this lines both up.
    widget->SetLeft(96);

    // Stores the number itself in the item's object pointer, which ItemInteger reads back. It
    // points to no object and must not be dereferenced or freed.
    auto fillIntegers = [box](const std::vector<int>& values) {
      box->Items().Clear();
      for (int v : values) box->Items().AddObject(IntToStr(v), IntegerObject(v));
    };
    switch (match->slot) {
      case sFrequency:
        if (known) fillIntegers(d.frequencyValues);
        else box->Items().Clear();
        box->SetText(UnicodeString(d.frequencyDefault));
        // Replaces the default just set. A function absent from the catalogue yields an empty
        // text, which leaves the box empty; the offset, test voltage and voltage list rows behave
        // the same way.
        if (known && autoStart_) box->SetText(GetCatalogueValue(2));
        break;
      case sOffset:
        if (known) {
          if (!two) {
            // A single offset row takes the tester's maximum only for emRPE with the firmware
            // listed above; otherwise the constructor's limit of 2 stays. With two rows both
            // limits always come from the definitions.
            if (d.measure == emRPE && offsetMaxFirmware) edit->SetMaxValue(d.unitRangeMax);
          } else {
            edit->SetMinValue(d.unitRangeMin);
            edit->SetMaxValue(d.unitRangeMax);
          }
        }
        edit->SetText(FloatToStr(d.unitRangeDefault));
        if (known && autoStart_) edit->SetText(GetCatalogueValue(3));
        break;
      case sRiso:
        if (known) {
          edit->SetMinValue(d.stepRangeMin);
          edit->SetMaxValue(d.stepRangeMax);
        }
        edit->SetText(FloatToStr(d.stepRangeDefault));
        if (known && autoStart_) edit->SetText(GetCatalogueValue(6));
        break;
      case sVoltageList:
        if (known) fillIntegers(d.firstDiskretValues);
        else box->Items().Clear();
        box->SetText(FloatToStr(d.firstDiskretDefault));
        if (known && autoStart_) box->SetText(GetCatalogueValue(7));
        break;
      case sReference:
        if (known) {
          edit->SetMinValue(d.plainRangeMin);
          edit->SetMaxValue(d.plainRangeMax);
          if (two) {
            edit->SetText(FloatToStr(d.plainRangeDefault));
            if (autoStart_) edit->SetText(GetCatalogueValue(8));
          }
        }
        break;
      case sClamp:
        unit->SetCaption(UnicodeString());
        unit->SetVisible(false);
        if (known) {
          // The list must be filled before ClampSelection, which may pick its third item. With
          // three or more factors that is index 2, with one or two the first.
          box->Items().Clear();
          for (double v : d.realEnumValues) box->Items().Add(ClipFactorToText(v));
          ClampSelection(CIniFile().ClipFactorDefaultIPE);
        } else {
          box->SetText(ClipFactorToText(d.realEnumDefault));
        }
        break;
    }
  }
}

namespace {
TDLG_MeasureTripleValue* g_measureDialog = nullptr;
// Receives the address of the pointer, not its value, so g_measureDialog has to be declared first
// and live as long as the creator.
const AWE::GAuto_FormCreator<TDLG_MeasureTripleValue> g_measureDialogCreator(&g_measureDialog);
}  // namespace

}  // namespace VARD
