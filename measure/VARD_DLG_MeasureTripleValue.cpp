#include "VARD_DLG_MeasureTripleValue.h"

#include <cstdio>
#include <set>

#include "AWE_FormCreator.h"
#include "Clock.h"
#include "Dialogs.h"
#include "SysUtils.h"
#include "UTL_Assert.h"
#include "UiDriver.h"
#include "UTL_STR_Utilities.h"
#include "U_BTL_ProgressDLG.h"
#include "VARD_DLG_PRCD_Test.h"
#include "VARD_Globals.h"
#include "VARD_Helpers.h"
#include "VARD_IniFile.h"
#include "VARD_Remote.h"
#include "VARD_i18n.h"

namespace VARD {

VCL_DEFINE_CLASS(TDLG_MeasureTripleValue, Forms::TForm)

namespace {

using Graphics::RGB;
using System::Sysutils::FloatToStr;
using System::Sysutils::IntToStr;

constexpr const char16_t* kClampDescription = u"Zangenfaktor: ";
constexpr const char16_t* kSup1 = u"\u00B9";
constexpr Graphics::TColor kCurColour = RGB(255, 255, 183);
constexpr Graphics::TColor kMaxColour = RGB(255, 220, 220);
constexpr Graphics::TColor kMinColour = RGB(220, 240, 255);
constexpr int txtFrequency = 318;
constexpr int txtTestVoltage = 329;
constexpr int txtRisoTestVoltage = 330;
constexpr int txtSocketNotOff = 374;
constexpr int txtLinkLost = 419;

UnicodeString Id(const char* digits, bool sup = false) {
  return UnicodeString(u"PLR8 ") + UnicodeString(AnsiString(digits)) + (sup ? kSup1 : u"");
}

// Identifiers "PLR8 " + group + the numbers from..to.
void AddRange(std::set<UnicodeString>& set, const char* group, int from, int to) {
  for (int n = from; n <= to; ++n) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%s%03d", group, n);
    set.insert(Id(digits));
  }
}

bool IsClampRow(const Stdctrls::TLabel* description) {
  return System::Sysutils::SameText(description->Caption(), kClampDescription);
}

// The integer an item of a list combo carries.
int ItemInteger(Stdctrls::TComboBox* box) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(box->Items().Objects(box->ItemIndex())));
}

System::TObject* IntegerObject(int n) {
  return reinterpret_cast<System::TObject*>(static_cast<std::intptr_t>(n));
}

UnicodeString ExceptionText(const std::exception& e) {
  if (auto* rtl = dynamic_cast<const System::Sysutils::Exception*>(&e)) return rtl->Message;
  return UnicodeString::FromUtf8(e.what());
}

UnicodeString ProtocolVersion() {
  CRemote* remote = GetGlobalRemote();
  return remote ? remote->RemoteVersion() : UnicodeString();
}

bool IsNewProtocol() { return !(ProtocolVersion() < UnicodeString(u"00.00.005")); }

// A value-row label: opaque, right-justified, white, Verdana.
TCTL_Label* MakeValueLabel(Classes::TComponent* owner, Controls::TWinControl* parent,
                           const char16_t* name, int top) {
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

bool IsRisoPairFunction(const UnicodeString& functionId) {
  static const std::set<UnicodeString> ids = [] {
    std::set<UnicodeString> s;
    AddRange(s, "0201", 7, 12);
    return s;
  }();
  return ids.count(functionId) > 0;
}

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
  SetName(u"DLG_MeasureTripleValue");
  SetCaption(u"VARDOLIN");
  SetBorderStyle(Forms::bsSingle);
  SetPosition(Forms::poScreenCenter);
  SetClientWidth(386);
  SetClientHeight(507);
  SetColor(Graphics::clWindow);
  Font().SetName(u"Tahoma");
  Font().SetSize(8);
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
  fCE_Par1Value->SetValueType(kEVT_Float);
  fCE_Par1Value->SetMaxValue(2);
  fCE_Par2Value =
      Controls::Make<TCTL_Edit>(this, fGrpBox_Parameter, u"fCE_Par2Value", 96, 47, 169, 21);
  fCE_Par2Value->SetValueType(kEVT_Float);
  fLbl_Par1Unit = MakeUnitLabel(this, fGrpBox_Parameter, u"fLbl_Par1Unit", 17);
  fLbl_Par2Unit = MakeUnitLabel(this, fGrpBox_Parameter, u"fLbl_Par2Unit", 47);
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

  fPnl_Results = MakePanel(this, fPnl_General, u"fPnl_Results", 227, 217, Controls::alClient);
  fPnl_MeasValuesLabel = MakePanel(this, fPnl_Results, u"fPnl_MeasValuesLabel", 0, 27, Controls::alTop);
  fLbl_MeasValues =
      Controls::Make<Stdctrls::TLabel>(this, fPnl_MeasValuesLabel, u"fLbl_MeasValues", 8, 7, 80, 13);
  fLbl_MeasValues->SetCaption(u"Messwerte:");
  fSB_Reset =
      Controls::Make<Buttons::TBitBtn>(this, fPnl_MeasValuesLabel, u"fSB_Reset", 282, 2, 95, 23);
  fSB_Reset->SetCaption(u"Zurücksetzen");
  fSB_Reset->OnClick = [this](System::TObject* s) { fSB_ResetClick(s); };

  struct Row {
    Extctrls::TPanel*& panel;
    Stdctrls::TLabel*& caption;
    Extctrls::TBevel*& bevel;
    TCTL_Label*& value;
    TCTL_Label*& unit;
    const char16_t *panelName, *captionName, *captionText, *bevelName, *valueName, *unitName;
  };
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
  fBtn_OK = Controls::Make<Stdctrls::TButton>(this, this, u"fBtn_OK", 107, 477, 75, 25);
  fBtn_OK->SetCaption(u"&OK");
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

  fTimer = new Extctrls::TTimer(this);
  fTimer->SetName(u"fTimer");
  fTimer->SetEnabled(false);
  fTimer->SetInterval(1000);
  fTimer->SetOnTimer([this](System::TObject* s) { fTimerTimer(s); });

  ClearCaptions();
}

TDLG_MeasureTripleValue::~TDLG_MeasureTripleValue() = default;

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

void TDLG_MeasureTripleValue::SetStateText(const AnsiString& text) {
  fLbl_State->SetCaption(UnicodeString(text));
  Platform::Ui().FormStatus(*this, DescribeState());
}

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
  UnicodeString line = fLbl_State->Caption() + u" [" + flags + u"]";
  if (fTimer->Enabled()) line += u" t=" + IntToStr(fTimer->Tag());
  line += u" cur=" + fLbl_ValueCur->Caption();
  if (fLbl_ValueCur2->Visible()) line += u" cur2=" + fLbl_ValueCur2->Caption();
  line += u" max=" + fLbl_ValueMax->Caption() + u" min=" + fLbl_ValueMin->Caption();
  return line;
}

// --- set-up -----------------------------------------------------------------------------------

void TDLG_MeasureTripleValue::ShowValueRow(int row, bool) {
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
  fBtn_StartStop->SetCaption(duration_ != 0 ? u"&Start" : u"&Messen");
}

bool TDLG_MeasureTripleValue::Execute(IMeasureDriver* driver, E_Measure kind,
                                      const UnicodeString& limitText, AW::CResults* hostResults,
                                      bool multimeter, int duration, const AnsiString& instanceId,
                                      CMeasureParameter definitions, AW::CFuncElecSafety record) {
  CIniFile settings;
  duration_ = duration;
  driver_ = driver;
  started_ = false;
  autoStart_ = !multimeter;
  if (driver_) driver_->SetFirstFlag(multimeter);
  kind_ = kind;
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
  if (multimeter || duration_ == 0) valueKind_ = vkCurrent;

  auto resize = [this](int by) {
    SetClientHeight(ClientHeight() + by);
    fPnl_General->SetHeight(fPnl_General->Height() + by);
    for (Controls::TControl* b : std::initializer_list<Controls::TControl*>{
             fBtn_StartStop, fBtn_OK, fBtn_Cancel, fBtn_Help})
      b->SetTop(b->Top() + by);
  };
  if (parameterList_.empty()) {
    resize(-fPnl_Parameters->Height());
    fPnl_Parameters->SetHeight(0);
    fPnl_Parameters->SetVisible(false);
  } else {
    BuildParameterPanel();
    if (parameterList_.size() == 1) resize(-24);
  }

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
  if (IsRisoPairFunction(record_.FunctionId)) {
    fBvl_ValueCur2->SetVisible(true);
    fLbl_ValueCur2->SetVisible(true);
    fLbl_UnitCur2->SetVisible(true);
    fLbl_UnitCur2->SetCaption(u"V");
    resize(46);
    fPnl_ValueCur->SetHeight(100);
  }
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
  fBtn_StartStop->SetEnabled(multimeter);
  SetStateText(autoStart_ ? "Messung wird gestartet..." : "Bereit");

  if (ShowModal() != Controls::mrOk) return false;

  if (IsClampRow(fLbl_Par1Dscr)) {
    CIniFile clamp;
    clamp.SetClipFactorDefaultIPE(fCbox_Par1Val->Text());
    clamp.Save();
  }
  const UnicodeString first = valueKind_ == vkMaximum   ? fLbl_ValueMax->Caption()
                              : valueKind_ == vkMinimum ? fLbl_ValueMin->Caption()
                                                        : fLbl_ValueCur->Caption();
  if (hostResults) hostResults->Add(AW::CResultValue(first));
  if (IsRisoPairFunction(record_.FunctionId)) {
    const UnicodeString second = fLbl_ValueCur2->Caption();
    if (hostResults) hostResults->Add(AW::CResultValue(second));
    return !first.IsEmpty() && !second.IsEmpty();
  }
  return !first.IsEmpty();
}

UnicodeString TDLG_MeasureTripleValue::GetCatalogueValue(int kind) {
  const UnicodeString& id = record_.FunctionId;
  const AnsiString id8(id);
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
      const UnicodeString stored = CIniFile().ClipFactorDefaultIPE;
      if (!stored.IsEmpty() && autoStart_) {
        const double x = ClipFactorFromText(stored);
        // A catalogue text that is no number ("VAR", "-", "1 : 1") differs
        // from every stored default.
        double record = 0;
        if (!System::Sysutils::TryStrToFloat(it->second.ClampFactor, record) || record != x)
          return FloatToStr(x);
      }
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

void TDLG_MeasureTripleValue::BuildParameterPanel() {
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
      if (s.slot == sClamp && two) continue;
      if (!s.key.IsEmpty() && driver_ && driver_->GetDefinitionText(s.key) == identifier) {
        match = &s;
        break;
      }
    }
    if (!match) continue;
    const UnicodeString text(driver_->GetDefinitionText(match->key));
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
    widget->SetLeft(96);

    auto fillIntegers = [box](const std::vector<int>& values) {
      box->Items().Clear();
      for (int v : values) box->Items().AddObject(IntToStr(v), IntegerObject(v));
    };
    switch (match->slot) {
      case sFrequency:
        if (known) fillIntegers(d.frequencyValues);
        else box->Items().Clear();
        box->SetText(UnicodeString(d.frequencyDefault));
        if (known && autoStart_) box->SetText(GetCatalogueValue(2));
        break;
      case sOffset:
        if (known) {
          if (!two) {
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

// --- running ----------------------------------------------------------------------------------

void TDLG_MeasureTripleValue::Warn(const UnicodeString& text) {
  Dialogs::MessageDlg(text, Platform::mtWarning, Platform::MsgDlgButton(Platform::mbOK));
}

void TDLG_MeasureTripleValue::FormActivate(System::TObject*) {
  if (!activated_) {
    activated_ = true;
    fBtn_OK->SetEnabled(false);
    if (autoStart_) StartStopMeasurement();
  }
  if (ModalResult() == Controls::mrOk || ModalResult() == Controls::mrCancel) RequestClose();
  RunDeferred();
}

void TDLG_MeasureTripleValue::fBtn_StartStopClick(System::TObject*) { StartStopMeasurement(); }

void TDLG_MeasureTripleValue::StartStopMeasurement() {
  fBtn_StartStop->SetEnabled(false);
  idle_ = !idle_;
  if (IsClampRow(fLbl_Par1Dscr)) fCbox_Par1Val->SetEnabled(idle_);
  if (idle_) SetIdleCaption();
  else fBtn_StartStop->SetCaption(u"&Stopp");

  if (idle_) {
    fTimer->SetEnabled(false);
    fTimer->SetTag(0);
    SetStateText("Messung wird beendet...");
    StopMeasurement();
    return;
  }
  try {
    for (Stdctrls::TLabel* l : std::initializer_list<Stdctrls::TLabel*>{
             fLbl_ValueCur, fLbl_ValueCur2, fLbl_ValueMax, fLbl_ValueMin})
      l->SetCaption(UnicodeString());
    display_.Clear();
    fBtn_OK->SetEnabled(false);
    SetStateText("Messung wird vorbereitet...");
    PrepareAndStart();
    if (!started_) {
      idle_ = true;
      SetStateText("Bereit");
      SetIdleCaption();
      fBtn_StartStop->SetEnabled(true);
      return;
    }
    SetStateText("Messwert wird eingelesen...");
    ReadValuesLoop();
    // A single reading closes the dialog, unless the user cancelled it.
    if (duration_ == 0 && !finished_ && ModalResult() != Controls::mrCancel)
      SetModalResult(Controls::mrOk);
    if (finished_) {
      fTimer->SetEnabled(false);
      fTimer->SetTag(0);
      fBtn_StartStop->SetEnabled(true);
      SetStateText("Bereit");
    }
  } catch (EProgressException) {
    CancelDuringStart();
  } catch (const std::exception&) {
    StopMeasurement();
  }
  RunDeferred();
}

void TDLG_MeasureTripleValue::CancelDuringStart() {
  fBtn_Cancel->SetEnabled(false);
  started_ = true;
  instanceEnded_ = false;
  fTimer->SetEnabled(false);
  fTimer->SetTag(0);
  fBtn_StartStop->SetEnabled(false);
  SetStateText("Messung wird beendet...");
  Platform::Clock().Sleep(2000);
  try {
    if (IsMultimeter()) {
      const bool on = Talk([&] { return driver_->IsPowerSocketOn(); });
      const bool off = !on || Talk([&] { return driver_->SwitchOffPowerSocket(false); });
      if (!off) Warn(GetIDSText(txtSocketNotOff));
    }
    idle_ = true;
    const bool stopped = Talk([&] { return driver_->StopMeasure(kind_, instanceId_); });
    if (stopped) {
      Talk([&] { driver_->EndMeasure(kind_, instanceId_); });
      instanceEnded_ = true;
      started_ = false;
      instanceId_ = AnsiString();
      SetStateText("Bereit");
      fBtn_StartStop->SetEnabled(true);
    }
  } catch (const std::exception&) {
    idle_ = true;
  }
  fTimer->SetEnabled(false);
  fTimer->SetTag(0);
  fPrgBar_State->SetVisible(false);
  fBtn_Cancel->SetEnabled(true);
  SetIdleCaption();
}

void TDLG_MeasureTripleValue::PrepareAndStart() {
  for (Stdctrls::TLabel* l :
       std::initializer_list<Stdctrls::TLabel*>{fLbl_ValueCur, fLbl_ValueMax, fLbl_ValueMin})
    l->SetColor(Graphics::clWhite);
  const AnsiString functionId(record_.FunctionId);
  try {
    if (instanceId_.IsEmpty()) {
      const bool prepared = Talk([&] { return driver_->PrepareMeasure(kind_, definitions_, instanceId_); });
      if (!prepared || instanceId_.IsEmpty()) {
        started_ = false;
        return;
      }
    }
    AW::CValues values(0, 1);
    values.Clear();
    auto number = [](const UnicodeString& text) { return UTL::ToFloatDef(text, -1); };
    auto listValue = [&number](Stdctrls::TComboBox* box) {
      return box->ItemIndex() >= 0 ? static_cast<double>(ItemInteger(box)) : number(box->Text());
    };
    switch (kind_) {
      case emRPE:
        if (fCbox_Par1Val->Visible()) values.Add(listValue(fCbox_Par1Val));
        if (fCE_Par1Value->Visible()) values.Add(number(fCE_Par1Value->Text()));
        if (fCE_Par2Value->Visible()) values.Add(number(fCE_Par2Value->Text()));
        break;
      case emRISO:
        if (fCE_Par1Value->Visible()) values.Add(number(fCE_Par1Value->Text()));
        break;
      case emIPE:
      case emIB:
      case emIG:
      case emIA: {
        const bool newProtocol = IsNewProtocol();
        if (newProtocol && fCE_Par1Value->Visible()) {
          values.Add(number(fCE_Par1Value->Text()));
        } else if (fCbox_Par1Val->Visible()) {
          const bool clamp = IsClampRow(fLbl_Par1Dscr);
          if (fCbox_Par1Val->ItemIndex() >= 0) {
            if (clamp) values.Add(ClipFactorFromText(fCbox_Par1Val->Text()));
            else if (newProtocol) values.Add(ItemInteger(fCbox_Par1Val));
          } else if (clamp) {
            UnicodeString text = fCbox_Par1Val->Text();
            if (!IsClipFactorText(text) && autoStart_)
              text = ClipFactorToText(UTL::ToFloatDef(GetCatalogueValue(5), 0));
            if (!IsClipFactorText(text)) text = u"100mV:1mA";
            fCbox_Par1Val->SetText(text);
            values.Add(ClipFactorFromText(text));
          } else {
            values.Add(number(fCbox_Par1Val->Text()));
          }
        }
        if (fCbox_Par2Val->Visible()) values.Add(listValue(fCbox_Par2Val));
        break;
      }
      default:
        break;
    }
    bool running = false;
    {
      CExchangeScope scope(*this);
      driver_->FillParameterTables();
      parameterList_ = driver_->SetMeasureParameters(kind_, functionId, values, definitions_);
      running = driver_->RunMeasure(kind_, functionId, definitions_, instanceId_);
    }
    if (running) {
      started_ = true;
      instanceEnded_ = false;
    }
  } catch (EProgressException) {
    throw;
  } catch (const std::exception& e) {
    Warn(ExceptionText(e));
  }
  if (!started_) {
    bool socketOn = false;
    try {
      socketOn = GetGlobalRemote() && Talk([&] { return driver_->IsPowerSocketOn(); });
    } catch (const std::exception&) {
    }
    if (socketOn) {
      SetStateText("Messung wird beendet...");
      StopMeasurement();
    }
  }
}

void TDLG_MeasureTripleValue::ReadValuesLoop() {
  finished_ = false;
  liveValues_->Clear();
  liveValues2_->Clear();
  display_.Clear();

  if (kind_ == emPRCD && !idle_ && started_) {
    BTL::GAuto_FormPtr<TDLG_PRCD_TEST> prompt;
    AW::CResultValue value;
    const bool ok = Talk([&] { return prompt->Execute(driver_, kind_, value, instanceId_, record_); });
    if (ok) {
      liveValues_->Add(value);
      ShowResults();
    }
    StopMeasurement();
    fBtn_StartStop->SetEnabled(true);
    if (autoStart_) SetModalResult(ok ? Controls::mrOk : Controls::mrCancel);
    return;
  }

  const bool pair = IsRisoPairFunction(record_.FunctionId);
  while (!idle_) {
    if (!started_) {
      idle_ = true;
      break;
    }
    bool ok = false;
    AW::CResultValue value;
    std::unique_ptr<AW::CResults> pairValues;
    try {
      CExchangeScope scope(*this);
      if (pair)
        pairValues = std::make_unique<AW::CResults>(
            driver_->GetLiveVoltage(record_.FunctionId, kind_, instanceId_, ok));
      else
        value = driver_->GetLiveValues(kind_, instanceId_, record_, ok);
    } catch (const std::exception&) {
      ok = false;  // a failed reading is passed over
    }
    if (!pair) CheckSafety(record_.Unit, value);
    if (ok) {
      if (pair) {
        const int n = pairValues->GetCount();
        if (n > 0) liveValues_->Add((*pairValues)[0]);
        if (n > 1) liveValues2_->Add((*pairValues)[1]);
      } else {
        liveValues_->Add(value);
      }
      ShowResults();
    } else {
      const bool linkOk = Talk([&] { return driver_->IsLinkOk(); });
      if (!linkOk) {
        Warn(GetIDSText(txtLinkLost));
        fTimer->SetEnabled(false);
        fTimer->SetTag(0);
        break;
      }
    }
    RunDeferred();
  }
}

void TDLG_MeasureTripleValue::fTimerTimer(System::TObject*) {
  if (ModalResult() == Controls::mrCancel) {
    fBtn_CancelClick(this);
    SetModalResult(Controls::mrCancel);
    return;
  }
  fTimer->SetTag(fTimer->Tag() + 1);
  const int tag = static_cast<int>(fTimer->Tag());
  char text[128];
  if (duration_ < 0) {
    std::snprintf(text, sizeof text, "Bisherige Messdauer: %d sec (unbegrenzt)...", tag);
    SetStateText(text);
    return;
  }
  if (duration_ > 0) {
    fPrgBar_State->SetPosition(fPrgBar_State->Position() + 1);
    std::snprintf(text, sizeof text, "%s: %d %s %d %s", "Messzeit", tag, "von", duration_, "sec");
    SetStateText(text);
    if (tag == duration_) {
      StartStopMeasurement();
      while (!idle_) {
        Forms::ProcessMessages();
        if (!idle_) Platform::Clock().Sleep(10);
      }
      if (ModalResult() != Controls::mrCancel && autoStart_) {
        SetModalResult(Controls::mrOk);
        Forms::ProcessMessages();
      }
    }
  }
}

void TDLG_MeasureTripleValue::fBtn_OKClick(System::TObject*) {
  if (autoStart_ && started_ && !instanceEnded_) RequestClose();
  fTimer->SetEnabled(false);
  fTimer->SetTag(0);
  idle_ = true;
  close_ = true;
}

void TDLG_MeasureTripleValue::fBtn_CancelClick(System::TObject*) {
  fTimer->SetEnabled(false);
  fTimer->SetTag(0);
  idle_ = true;
  close_ = true;
}

void TDLG_MeasureTripleValue::FormClose(System::TObject*, Forms::TCloseAction&) {
  if (autoStart_) return;
  idle_ = false;
  fBtn_StartStopClick(this);
}

void TDLG_MeasureTripleValue::fSB_ResetClick(System::TObject*) {
  fLbl_ValueMax->SetCaption(UnicodeString());
  fLbl_ValueMin->SetCaption(UnicodeString());
  if (liveValues_) liveValues_->Clear();
  if (liveValues2_) liveValues2_->Clear();
  display_.Clear();
  reset_ = true;
}

void TDLG_MeasureTripleValue::FormKeyDown(System::TObject*, System::Word& key,
                                          Controls::TShiftState) {
  if (key == Controls::VK_BACK || key == Controls::VK_DELETE) fSB_ResetClick(this);
}

// --- stopping, closing, measuring time --------------------------------------------------------

void TDLG_MeasureTripleValue::RunDeferred() {
  if (exchanging_ > 0) return;
  if (stopPending_) {
    stopPending_ = false;
    StopMeasurement();
  }
  if (closePending_ && exchanging_ == 0) {
    closePending_ = false;
    RequestClose();
  }
}

void TDLG_MeasureTripleValue::StopMeasurement() {
  fTimer->SetEnabled(false);
  fTimer->SetTag(0);
  fPrgBar_State->SetVisible(false);
  const bool multimeter = IsMultimeter();
  fBtn_OK->SetEnabled(!multimeter);
  if (!multimeter) fBtn_OK->SetFocus();
  fBtn_Cancel->SetEnabled(true);
  SetIdleCaption();
  // Inside a pending exchange the tester is reached once it has returned.
  if (exchanging_ > 0) {
    stopPending_ = true;
    return;
  }
  if (started_ && !instanceEnded_) {
    const bool stopped = Talk([&] { return driver_->StopMeasure(kind_, instanceId_); });
    if (stopped) {
      idle_ = true;
      finished_ = true;
      Talk([&] { driver_->EndMeasure(kind_, instanceId_); });
      const bool socketOn = multimeter && Talk([&] { return driver_->IsPowerSocketOn(); });
      if (socketOn) {
        Platform::Clock().Sleep(2000);
        const bool off = Talk([&] { return driver_->SwitchOffPowerSocket(false); });
        if (!off) Warn(GetIDSText(txtSocketNotOff));
      }
      instanceEnded_ = true;
      started_ = false;
      instanceId_ = AnsiString();
      if (multimeter) {
        SetStateText("Bereit");
        fBtn_StartStop->SetEnabled(true);
      }
    }
  }
  if (autoStart_ && close_) {
    Forms::ProcessMessages();
    RequestClose();
  }
  RunDeferred();
}

void TDLG_MeasureTripleValue::RequestClose() {
  if (ModalResult() == Controls::mrCancel) {
    fBtn_Cancel->SetFocus();
  } else {
    if (!fBtn_OK->Enabled()) return;
    fBtn_OK->SetFocus();
  }
  if (exchanging_ > 0) {
    closePending_ = true;
    return;
  }
  if (started_ && !instanceEnded_) {
    const bool stopped = Talk([&] { return driver_->StopMeasure(kind_, instanceId_); });
    if (stopped) {
      idle_ = true;
      instanceEnded_ = true;
    }
  }
  // The focused button (OK or Cancel) is pressed once the messages run.
  PostKey(Controls::VK_RETURN);
}

void TDLG_MeasureTripleValue::StartTimerOrFinish() {
  if (duration_ > 0) {
    fPrgBar_State->SetVisible(true);
    fPrgBar_State->SetPosition(0);
    fPrgBar_State->SetMax(duration_);
    fTimer->SetEnabled(true);
  } else if (duration_ < 0) {
    fTimer->SetEnabled(true);
  } else {
    const bool never = false;
    WaitMs(500, never);
    idle_ = true;
  }
}

// --- values and safety ------------------------------------------------------------------------

void TDLG_MeasureTripleValue::ShowResults() {
  fLbl_ValueCur->SetColor(kCurColour);
  fLbl_ValueCur2->SetColor(kCurColour);
  fLbl_ValueMax->SetColor(kMaxColour);
  fLbl_ValueMin->SetColor(kMinColour);
  if (duration_ >= 0 && duration_ <= 2) SetStateText("Messung l\xE4" "uft...");  // the form's texts are CP-1252

  const bool never = false;
  for (int step = 0; step < 8; ++step) {
    const Graphics::TColor c = fLbl_ValueCur->Font().Color();
    const int r = (c & 0xFF) + 30, g = ((c >> 8) & 0xFF) + 30, b = ((c >> 16) & 0xFF) + 30;
    fLbl_ValueCur->Font().SetColor(RGB(r & 0xFF, g & 0xFF, b & 0xFF));
    fLbl_ValueCur->Repaint();
    WaitMs(50, never);
  }

  // Only the values that came since the last call are compared; the earlier
  // ones already made the records and cannot change them.
  const int count = liveValues_->GetCount();
  const int count2 = liveValues2_->GetCount();
  const bool pair = IsRisoPairFunction(record_.FunctionId);
  for (int i = static_cast<int>(display_.Taken()); i < count; ++i) {
    const AW::CResultValue value = (*liveValues_)[i];
    const UnicodeString text = ValueText(value);
    fLbl_ValueCur->SetCaption(text);
    fLbl_ValueCur->Font().SetColor(Graphics::clBlack);
    if (pair && i < count2) {
      fLbl_ValueCur2->SetCaption(ValueText((*liveValues2_)[i]));
      fLbl_ValueCur2->Font().SetColor(Graphics::clBlack);
    }
    const CValueDisplay::CChange change = display_.Take(
        value, !fLbl_ValueMax->Caption().IsEmpty(), !fLbl_ValueMin->Caption().IsEmpty());
    if (change.max) fLbl_ValueMax->SetCaption(text);
    if (change.min) fLbl_ValueMin->SetCaption(text);
  }
  if (count == 1 && !reset_) {
    SetStateText("Messung l\xE4" "uft...");  // the form's texts are CP-1252
    StartTimerOrFinish();
    fBtn_StartStop->SetEnabled(true);
    Forms::ProcessMessages();
  }
  reset_ = false;
  const bool multimeter = IsMultimeter();
  fBtn_OK->SetEnabled(!multimeter);
  if (!multimeter) fBtn_OK->SetFocus();
  Platform::Ui().FormStatus(*this, DescribeState());
}

void TDLG_MeasureTripleValue::CheckSafety(const UnicodeString& unit, AW::CResultValue value) {
  if (!IsSafetyCheckedFunction(record_.FunctionId)) return;
  CRemote* remote = GetGlobalRemote();
  try {
    if (!remote) {
      AssertionFailed("", "U_VARD_MeasureSingle", 951);
      return;
    }
  } catch (const std::exception& e) {
    Warn(ExceptionText(e));
    StopMeasurement();
    finished_ = false;
    duration_ = 0;
    return;
  }
  bool active = false, hot = false;
  {
    CExchangeScope scope(*this);
    active = remote->IsPowerSocketActive();
    hot = remote->IsPowerSocketHot();
  }
  if (!active && !hot) {
    if (autoStart_) Warn(u"Die Prüfdose wurde vom Prüfgerät ausgeschaltet!");
    StopMeasurement();
    finished_ = true;
    duration_ = 0;
    return;
  }
  const UnicodeString suffix =
      u"\n\nDer gemessene Wert der zur Abschaltung führte war: " + FloatToStr(value.Value) + unit;
  bool cutOff = false;
  if (value.Value >= static_cast<double>(SafetyThreshold(kind_))) {
    StopMeasurement();
    cutOff = true;
  }
  if (cutOff && idle_) {
    Warn(u"Achtung:\nSicherheitsabschaltung durch die Software\nDer gemessene Strom "
         u"überschreitet kritische Schwelle!" +
         suffix);
    finished_ = true;
    duration_ = 0;
  }
  if (!idle_) {
    const CLimit limit = ParseLimit(limitText_);
    if (limit.Sign.Pos(u"<") > 0 && value.Value >= limit.Value) {
      StopMeasurement();
      Warn(u"Achtung:\nDer eingestellte Grenzwert wurde überschritten, die Messung wurde "
           u"gestoppt!" +
           suffix);
      finished_ = true;
      duration_ = 0;
    }
  }
}

namespace {
TDLG_MeasureTripleValue* g_measureDialog = nullptr;
const AWE::GAuto_FormCreator<TDLG_MeasureTripleValue> g_measureDialogCreator(&g_measureDialog);
}  // namespace

}  // namespace VARD
