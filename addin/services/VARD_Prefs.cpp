/*
 * Lets the user edit the device settings and choose the port to search, and stores both when the
 * dialog is closed with OK. Execute fills the controls, has LoadPortsList build the port box, and
 * after OK passes the controls back through the setters and SavePortChoice before one Save. The
 * port box holds port types first and single ports after them, with typeEntries_ as the border.
 * SavePortChoice turns a line number back into a setting, so it depends on typeEntries_, ports_
 * and SupportedPortTypes staying as LoadPortsList left them.
 */
#include "VARD_Prefs.h"

#include <algorithm>
#include <vector>

#include "AWE_FormCreator.h"
#include "Dialogs.h"
#include "VARD_Helpers.h"
#include "VARD_i18n.h"

namespace VARD {

VCL_DEFINE_CLASS(TDLG_PREFS, Forms::TForm)

namespace {
constexpr int txtPortSearch = 12;
constexpr int txtAllPortTypes = 13;

using System::Sysutils::IntToStr;

// The option boxes share their left edge, width and height, so a row is placed by its top alone.
Stdctrls::TCheckBox* MakeCheckBox(TDLG_PREFS* form, Controls::TWinControl* parent,
                                  const char16_t* name, int top, const char16_t* caption) {
  auto* box = Controls::Make<Stdctrls::TCheckBox>(form, parent, name, 12, top, 520, 17);
  box->SetCaption(caption);
  return box;
}

// Execute puts the number from ValueKindFromText straight into ItemIndex and hands ItemIndex back
// to ValueKindToText. Reordering the items would therefore change which kind a user's choice
// stores.
Stdctrls::TComboBox* MakeValueKindBox(TDLG_PREFS* form, Controls::TWinControl* parent,
                                      const char16_t* name, int top) {
  auto* box = Controls::Make<Stdctrls::TComboBox>(form, parent, name, 12, top, 100, 21);
  box->SetStyle(Stdctrls::csDropDownList);
  // Item i is value kind i.
  for (const char16_t* item : {u"Aktueller", u"Minimaler", u"Maximaler"}) box->Items().Add(item);
  return box;
}

// The entries of a comma list (",Serial" gives an empty entry and "Serial").
std::vector<UnicodeString> SplitCommaList(const UnicodeString& list) {
  std::vector<UnicodeString> entries;
  AnsiString rest(list);
  // The body runs before the test, so an empty list still yields one entry. The list
  // ",Serial,Bluetooth" yields an empty entry, "Serial" and "Bluetooth".
  do {
    entries.push_back(SplitOff(rest, ','));
  } while (!rest.IsEmpty());
  // A trailing comma leaves one more, empty entry.
  if (!list.IsEmpty() && list[list.Length()] == u',') entries.push_back(UnicodeString());
  return entries;
}

// The error box of a step of the port list: where it failed and the message.
void ShowStepError(const UnicodeString& where, const std::exception& e) {
  // The cast gives null for an exception of another type; its what() text is shown instead.
  const auto* rtl = dynamic_cast<const System::Sysutils::Exception*>(&e);
  Dialogs::MessageDlg(u"Exception:\n----------------------\nLocation:\n\t" + where +
                          u"Message:\n\t" + (rtl ? rtl->Message : UnicodeString(e.what())),
                      Platform::mtError, Platform::MsgDlgButton(Platform::mbOK));
}

// The place of a step that failed at one entry of a list.
UnicodeString ListStep(const char16_t* part, std::size_t count, std::size_t pos) {
  // pos counts from zero: a failure at the second of three entries reads count=3 and pos=1.
  return UnicodeString(u"TDLG_PREFS::LoadPortsList()::") + part + u"::(count=\n" +
         IntToStr(static_cast<std::int64_t>(count)) + u",pos=" +
         IntToStr(static_cast<std::int64_t>(pos)) + u")\n";
}
}  // namespace

TDLG_PREFS::TDLG_PREFS(Classes::TComponent* owner) : Forms::TForm(owner) {
  SetName(u"DLG_PREFS");
  SetCaption(u"VARDOLIN R8 - Optionen");
  SetBorderStyle(Forms::bsSingle);
  SetPosition(Forms::poScreenCenter);
  SetClientWidth(564);
  SetClientHeight(261);
  Font().SetName(u"Tahoma");
  Font().SetSize(8);

  Fbtn_Ok = Controls::Make<Stdctrls::TButton>(this, this, u"Fbtn_Ok", 400, 228, 75, 25);
  Fbtn_Ok->SetCaption(u"&OK");
  Fbtn_Ok->SetDefault(true);
  Fbtn_Ok->SetModalResult(Controls::mrOk);
  FBtn_Cancel = Controls::Make<Stdctrls::TButton>(this, this, u"FBtn_Cancel", 481, 228, 75, 25);
  FBtn_Cancel->SetCaption(u"Abbrechen");
  FBtn_Cancel->SetCancel(true);
  FBtn_Cancel->SetModalResult(Controls::mrCancel);

  CTL = Controls::Make<TCTL_PageControl>(this, this, u"CTL", 8, 8, 548, 212);
  CTL->SetTabWidth(120);
  CTL->SetTabHeight(25);
  TabSheet_COM = Controls::Make<Comctrls::TTabSheet>(this, CTL, u"TabSheet_COM", 4, 29, 540, 179);
  TabSheet_COM->SetPageControl(CTL);
  TabSheet_COM->SetCaption(u"Kommunikation");
  TabSheet_Import =
      Controls::Make<Comctrls::TTabSheet>(this, CTL, u"TabSheet_Import", 4, 29, 540, 179);
  TabSheet_Import->SetPageControl(CTL);
  TabSheet_Import->SetCaption(u"Import");

  Panel1 = Controls::Make<Extctrls::TPanel>(this, TabSheet_Import, u"Panel1", 0, 0, 540, 179);
  Panel1->SetAlign(Controls::alClient);
  Panel1->SetBevelOuter(Extctrls::bvNone);
  fCB_RefreshData = MakeCheckBox(this, Panel1, u"fCB_RefreshData", 10,
                                 u"Stammdaten von Kunden und Arbeitsmittel aktualisieren");
  fCB_FilterCust = MakeCheckBox(this, Panel1, u"fCB_FilterCust", 33, u"Daten nach Kunden filtern");
  fCB_VisualCheck =
      MakeCheckBox(this, Panel1, u"fCB_VisualCheck", 56, u"Sichtprüfung detailliert darstellen");
  fCB_ImportTable = MakeCheckBox(this, Panel1, u"fCB_ImportTable", 79,
                                 u"Zwischenschicht für den Datenimport nutzen");
  fCheckBox_UseTask = MakeCheckBox(this, Panel1, u"fCheckBox_UseTask", 102,
                                   u"Abfrage der Tätigkeitsart durchführen");
  fCB_Update = MakeCheckBox(this, Panel1, u"fCB_Update", 125,
                            u"Memofeld von Arbeitsmittel/n aktualisieren");

  fLabel_COM = Controls::Make<Stdctrls::TLabel>(this, TabSheet_COM, u"fLabel_COM", 12, 14, 70, 13);
  fLabel_COM->SetCaption(u"&Schnittstelle:");
  fLabel_COM->SetVisible(false);
  fComboBox_Port =
      Controls::Make<Stdctrls::TComboBox>(this, TabSheet_COM, u"fComboBox_Port", 90, 10, 250, 21);
  fComboBox_Port->SetStyle(Stdctrls::csDropDownList);
  fComboBox_Port->SetVisible(false);
  FCheckBox_Active =
      Controls::Make<Stdctrls::TCheckBox>(this, TabSheet_COM, u"FCheckBox_Active", 360, 12, 90, 17);
  FCheckBox_Active->SetCaption(u"&Aktiviert:");
  fCheckBox_ChangerOffset =
      MakeCheckBox(this, TabSheet_COM, u"fCheckBox_ChangerOffset", 40,
                   u"Offsetparameter während der Durchführung der Messung ändern");
  fCB_ValKindPCPVPF = MakeValueKindBox(this, TabSheet_COM, u"fCB_ValKindPCPVPF", 64);
  Label1 = Controls::Make<Stdctrls::TLabel>(this, TabSheet_COM, u"Label1", 120, 68, 410, 13);
  Label1->SetCaption(u"Wert für Strom, Spannung und Frequenz vom Funktionstest übernehmen");
  fCB_ValKindPPFactor = MakeValueKindBox(this, TabSheet_COM, u"fCB_ValKindPPFactor", 92);
  Label2 = Controls::Make<Stdctrls::TLabel>(this, TabSheet_COM, u"Label2", 120, 96, 410, 13);
  Label2->SetCaption(
      u"Wert für Scheinleistung, Wirkleistung und Leistungsfaktor vom Funktionstest übernehmen");
  fCheckBox_DisplyWarning = MakeCheckBox(this, TabSheet_COM, u"fCheckBox_DisplyWarning", 122,
                                         u"Meldung vor der Netzaufschaltung ");
  // The parent is Panel1, so this box sits on the Import tab although it is created among the
  // communication controls, and mode 1 still shows it.
  fCB_ELECTRONIC_SIGNED = MakeCheckBox(
      this, Panel1, u"fCB_ELECTRONIC_SIGNED", 148,
      u"Elektr. Unterschrift bei Übereinstimmung des angemeldeten Benutzers mit dem Prüfer");
  CTL->SetActivePage(TabSheet_Import);

  fLabel_COM->SetVisible(true);
  fComboBox_Port->SetVisible(true);
}

TDLG_PREFS::~TDLG_PREFS() = default;

bool TDLG_PREFS::Execute(int mode) {
  // Mode 1 only hides controls. The port list is still loaded and SavePortChoice still reads the
  // hidden box, so its selection has to be valid in this mode too.
  if (mode == 1) {
    fLabel_COM->SetVisible(false);
    fComboBox_Port->SetVisible(false);
    FCheckBox_Active->SetVisible(false);
    // Import becomes the active page first, so the tab hidden next is not the one on display.
    CTL->SetActivePage(TabSheet_Import);
    TabSheet_COM->SetTabVisible(false);
  }

  CIniFile& s = settings_;
  // A new check box needs a row here and a matching setter after ShowModal. DetectionActive is the
  // exception among the setters: SavePortChoice writes it back.
  const struct {
    Stdctrls::TCheckBox* box;
    bool value;
  } boxes[] = {{fCB_RefreshData, s.RefreshImportData},
               {fCB_FilterCust, s.FilterDataByCustomer},
               {fCB_VisualCheck, s.DetailedVisualCheck},
               {fCB_ImportTable, s.UseImportTable},
               {fCheckBox_UseTask, s.UseTaskKinds},
               {fCB_Update, s.UpdateMemo},
               {FCheckBox_Active, s.DetectionActive},
               {fCheckBox_ChangerOffset, s.ChangeOffsetDuringMeasure},
               {fCheckBox_DisplyWarning, s.DisplayWarningForSocket},
               {fCB_ELECTRONIC_SIGNED, s.ElectronicSigned}};
  for (const auto& b : boxes) b.box->SetChecked(b.value);
  fCB_ValKindPCPVPF->SetItemIndex(ValueKindFromText(s.PValueKind));
  fCB_ValKindPPFactor->SetItemIndex(ValueKindFromText(s.PFactorValueKind));

  // The file as it is now. (No second read of one section: after a read of
  // all sections no section is current, and its keys would read as defaults.)
  loading_ = true;
  s.Load();
  LoadPortsList();
  loading_ = false;

  // Any other result skips Save, so the file stays as it was; what LoadPortsList changed in
  // settings_ remains in memory only.
  if (ShowModal() != Controls::mrOk) return false;

  s.SetRefreshImportData(fCB_RefreshData->Checked());
  s.SetFilterDataByCustomer(fCB_FilterCust->Checked());
  s.SetDetailedVisualCheck(fCB_VisualCheck->Checked());
  s.SetUseImportTable(fCB_ImportTable->Checked());
  s.SetUseTaskKinds(fCheckBox_UseTask->Checked());
  s.SetUpdateMemo(fCB_Update->Checked());
  s.SetChangeOffsetDuringMeasure(fCheckBox_ChangerOffset->Checked());
  s.SetDisplayWarningForSocket(fCheckBox_DisplyWarning->Checked());
  s.SetElectronicSigned(fCB_ELECTRONIC_SIGNED->Checked());
  s.SetPValueKind(ValueKindToText(fCB_ValKindPCPVPF->ItemIndex()));
  s.SetPFactorValueKind(ValueKindToText(fCB_ValKindPPFactor->ItemIndex()));
  // This has to come before Save, so that the port choice goes into the same write as the options.
  SavePortChoice();
  s.Save();
  return true;
}

// Works in steps: derive the supported types from the names of the ports found, list the types,
// list the ports, then settle the selection. Each step catches its own exceptions, so after an
// error box the later steps go on with whatever has been gathered.
void TDLG_PREFS::LoadPortsList() {
  CIniFile& s = settings_;
  try {
    WIN::CComTypeNameList types;
    WIN::GetComPortTypeNames(types);
    ports_.Clear();
    // The leading comma makes an empty first entry, which stands for all port types. Serial is
    // offered even when no port is found.
    s.SetSupportedPortTypes(u",Serial");
    for (const auto& [port, typeName] : types) {
      const UnicodeString name = UnicodeString(typeName).LowerCase();
      // A port without a type name is left out of ports_ too, so it cannot be selected on its own.
      if (name.IsEmpty()) continue;
      // The first matching test decides, and Pos gives 0 when the text is absent. The empty
      // branches are needed: a name such as "vcp000" stops at the "vcp" test and so does not reach
      // the "000" test, which would add Bluetooth.
      if (name.Pos(u"serial")) {
      } else if (name.Pos(u"bt")) {
        s.SetSupportedPortTypes(u",Serial,Bluetooth");
      } else if (name.Pos(u"com") || name.Pos(u"vcp")) {
      } else if (!s.SupportedPortTypes.Pos(u"Bluetooth") && name.Pos(u"000")) {
        s.SetSupportedPortTypes(u",Serial,Bluetooth");
      }
      ports_.Add(port);
    }
  } catch (const std::exception& e) {
    ShowStepError(u"TDLG_PREFS::LoadPortsList()::Part1\n", e);
  }

  if (loading_) {
    fComboBox_Port->Items().Clear();
    fComboBox_Port->SetItemIndex(-1);
    const std::vector<UnicodeString> entries = SplitCommaList(s.SupportedPortTypes);
    // Declared outside the try block so that the handler can still report the entry at which the
    // step failed.
    std::size_t at = 0;
    try {
      for (; at < entries.size(); ++at) {
        const UnicodeString entry = entries[at].Trim();
        fComboBox_Port->Items().Add(GetIDSText(txtPortSearch) + u" (" +
                                    (entry.IsEmpty() ? GetIDSText(txtAllPortTypes) : entry) + u")");
        if (!entry.IsEmpty() && entry == s.UsedPortType)
          fComboBox_Port->SetItemIndex(fComboBox_Port->Items().Count() - 1);
      }
    } catch (const std::exception& e) {
      ShowStepError(ListStep(u"Part3", entries.size(), at), e);
    }
  }

  typeEntries_ = fComboBox_Port->Items().Count();

  std::uint32_t at = 0;
  try {
    for (; at < ports_.Count(); ++at) {
      const WIN::ECom port = ports_[at];
      // Port values count from zero, so value 0 is shown as "COM 1". UsedPort holds the zero-based
      // value, not the number on display.
      fComboBox_Port->Items().Add(u"COM " + IntToStr(static_cast<int>(port) + 1));
      // This runs after the type lines, so a matching port replaces a type selected there.
      if (static_cast<int>(port) == s.UsedPort)
        fComboBox_Port->SetItemIndex(fComboBox_Port->Items().Count() - 1);
    }
  } catch (const std::exception& e) {
    ShowStepError(ListStep(u"Part4", ports_.Count(), at), e);
  }

  try {
    if (fComboBox_Port->ItemIndex() < 0) {
      s.SetUsedPortType(UnicodeString());
      s.SetUsedPort(-1);
      fComboBox_Port->SetItemIndex(0);
    }
  } catch (const std::exception& e) {
    ShowStepError(u"TDLG_PREFS::LoadPortsList()::Part5::(index=" +
                      IntToStr(fComboBox_Port->ItemIndex()),
                  e);
  }
}

void TDLG_PREFS::SavePortChoice() {
  CIniFile& s = settings_;
  const int selected = std::max(0, fComboBox_Port->ItemIndex());
  if (selected < typeEntries_) {
    const std::vector<UnicodeString> entries = SplitCommaList(s.SupportedPortTypes);
    const auto index = static_cast<std::size_t>(selected);
    // The entries are split again from the same text that built the box, so the line number is
    // also the index here. An index past the end falls back to all types.
    s.SetUsedPortType(index < entries.size() ? entries[index].Trim() : UnicodeString());
    s.SetUsedPort(-1);
  } else {
    const auto index = static_cast<std::uint32_t>(selected - typeEntries_);
    s.SetUsedPortType(UnicodeString());
    // An index past the end of ports_ stores -1, which stands for no particular port.
    s.SetUsedPort(index < ports_.Count() ? static_cast<std::int32_t>(ports_[index]) : -1);
  }
  s.SetDetectionActive(FCheckBox_Active->Checked());
}

namespace {
TDLG_PREFS* g_prefs = nullptr;
const AWE::GAuto_FormCreator<TDLG_PREFS> g_prefsCreator(&g_prefs);
}  // namespace

}  // namespace VARD
