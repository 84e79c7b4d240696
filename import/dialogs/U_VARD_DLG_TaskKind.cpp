/*
 * Shows a modal dialog in which the user picks the kind of task that decides the test interval, or
 * "*Standard*" to leave tasks out. Execute has LoadTaskKinds fill the list from the database, runs
 * the dialog and, after OK, returns the chosen id and saves the choice in the settings. The combo
 * box and ids_ run in parallel: an item's index finds its id, and index 0 is "*Standard*". The two
 * check boxes act on the selection through their click handlers.
 */
#include "U_VARD_DLG_TaskKind.h"

#include <memory>

#include "AW_RoCursor.h"
#include "BTL_AFC_AAuto_FormCreator.h"
#include "VARD_IniFile.h"
#include "ZQRO_Database.h"
#include "ZQRO_RecordClasses.h"

namespace VARD {

VCL_DEFINE_CLASS(TDLG_TaskKind, Forms::TForm)

namespace {
constexpr std::int32_t kTaskKindClass = 268;
// The hint and a check box caption spell this text out again; a change here has to be made there
// too.
const char16_t* const kStandardItem = u"*Standard*";
}  // namespace

TDLG_TaskKind::TDLG_TaskKind(Classes::TComponent* owner) : Forms::TForm(owner) {
  SetName(u"DLG_TaskKind");
  SetCaption(u"[VARDOLIN R8] Auswahl der Tätigkeitsart");
  SetBorderStyle(Forms::bsDialog);
  SetPosition(Forms::poScreenCenter);
  SetClientWidth(420);
  SetClientHeight(282);
  Font().SetName(u"MS Sans Serif");
  Font().SetSize(8);

  fPnl_Bottom = Controls::Make<Extctrls::TPanel>(this, this, u"fPnl_Bottom", 0, 239, 420, 43);
  fPnl_Bottom->SetAlign(Controls::alBottom);
  fPnl_Bottom->SetBevelOuter(Extctrls::bvNone);
  fcxBtn_OK = Controls::Make<Stdctrls::TButton>(this, fPnl_Bottom, u"fcxBtn_OK", 246, 12, 75, 25);
  fcxBtn_OK->SetCaption(u"&OK");
  fcxBtn_OK->SetDefault(true);
  // The button's modal result closes the form and is what ShowModal returns to Execute.
  fcxBtn_OK->SetModalResult(Controls::mrOk);
  fcxBtn_Cancel = Controls::Make<Stdctrls::TButton>(this, fPnl_Bottom, u"fcxBtn_Cancel", 334, 12, 75, 25);
  fcxBtn_Cancel->SetCaption(u"&Abbrechen");
  fcxBtn_Cancel->SetCancel(true);
  fcxBtn_Cancel->SetModalResult(Controls::mrCancel);

  fPnl_Main = Controls::Make<Extctrls::TPanel>(this, this, u"fPnl_Main", 0, 0, 420, 239);
  fPnl_Main->SetAlign(Controls::alClient);
  fLbl_Hints = Controls::Make<Stdctrls::TLabel>(this, fPnl_Main, u"fLbl_Hints", 8, 8, 378, 126);
  fLbl_Hints->SetWordWrap(true);
  fLbl_Hints->Font().SetName(u"Tahoma");
  fLbl_Hints->Font().SetSize(9);
  fLbl_Hints->SetCaption(
      u"Wählen Sie die zu verwendende Tätigkeitsart aus.\r\n\r\nAnhand der gewählten "
      u"Tätigkeitsart wird bei dem Arbeitsmitteltyp des Prüflings nach der Tätigkeit mit der "
      u"entsprechenden Art gesucht und daraus das Prüfintervall ermittelt (unter Berücksichtigung "
      u"der Gefährdungsklasse des Prüflings).\r\n\r\nBei '*Standard*', werden Tätigkeiten nicht "
      u"beachtet und das Intervall des Arbeitsmitteltyps verwendet.");
  fCB_TaskKind = Controls::Make<Stdctrls::TComboBox>(this, fPnl_Main, u"fCB_TaskKind", 8, 154, 241, 21);
  // A list to pick from: typed text that selects no item cannot arise.
  fCB_TaskKind->SetStyle(Stdctrls::csDropDownList);
  fCheckBox_NoTaskUse =
      Controls::Make<Stdctrls::TCheckBox>(this, fPnl_Main, u"fCheckBox_NoTaskUse", 8, 181, 259, 17);
  fCheckBox_NoTaskUse->SetCaption(u"Keine Tätigkeiten verwenden (= '*Standard*')");
  fCheckBox_NoTaskUse->Font().SetName(u"Tahoma");
  fCheckBox_NoTaskUse->OnClick = [this](System::TObject* s) { fCheckBox_NoTaskUseClick(s); };
  fCheckBox_NeverUseTask =
      Controls::Make<Stdctrls::TCheckBox>(this, fPnl_Main, u"fCheckBox_NeverUseTask", 7, 207, 260, 17);
  fCheckBox_NeverUseTask->SetCaption(u"Abfrage der Tätigkeitsart nicht durchführen");
  fCheckBox_NeverUseTask->Font().SetName(u"Tahoma");
  fCheckBox_NeverUseTask->OnClick = [this](System::TObject* s) { fCheckBox_NeverUseTaskClick(s); };
}

TDLG_TaskKind::~TDLG_TaskKind() = default;

// Example: records "Standard" (id 5) and "Repair" (id 7) give ids_ kStandard, 5, 7 and set
// standardId_ to 5; with "Repair" as the last choice, item 2 is selected.
void TDLG_TaskKind::LoadTaskKinds(const UnicodeString& lastTaskKind) {
  ids_.clear();
  standardId_ = kStandard;
  fCB_TaskKind->Items().Clear();
  fCB_TaskKind->SetItemIndex(-1);
  int selected = -1;
  try {
    // Added before the database is opened, so that this choice exists even if opening fails.
    fCB_TaskKind->Items().Add(kStandardItem);
    ids_.push_back(kStandard);
    ZQRO::AwCDatabase db(0);
    AW::CRoCursor cursor(db, kTaskKindClass);
    cursor.Open1(0, false);
    for (; !cursor.isEof(); cursor.Next()) {
      auto* kind = dynamic_cast<ZQRO::AwATaskKind*>(cursor.getCurRecord());
      // A record of another type is left out of both the list and ids_, which keeps their indexes
      // in step.
      if (!kind) continue;
      const UnicodeString name = kind->GetDsgn();
      const std::int64_t id = kind->GetId();
      fCB_TaskKind->Items().Add(name);
      ids_.push_back(id);
      // The settings hold the trimmed name, so the comparison needs it trimmed too. It is
      // case-sensitive, unlike the test for "STANDARD"; of several records with the same name the
      // last one is selected.
      const UnicodeString trimmed = name.Trim();
      if (trimmed.UpperCase() == u"STANDARD") standardId_ = id;
      if (trimmed == lastTaskKind) selected = fCB_TaskKind->Items().Count() - 1;
    }
    cursor.Close();
  } catch (const std::exception&) {
    // What was read before the failure is offered.
  }
  // A last choice that is no longer among the records, or was "*Standard*" itself, falls back to
  // item 0.
  fCB_TaskKind->SetItemIndex(selected >= 0 ? selected : 0);
}

// On cancel the result is false, and id and the settings keep their values.
bool TDLG_TaskKind::Execute(std::int64_t& id, CIniFile& settings) {
  LoadTaskKinds(settings.LastTaskKind);
  if (ShowModal() != Controls::mrOk) return false;
  // Nothing selected counts as "*Standard*".
  int index = fCB_TaskKind->ItemIndex();
  if (index < 0 || static_cast<std::size_t>(index) >= ids_.size()) index = 0;
  // The name is stored rather than the id; LoadTaskKinds finds the item again by it.
  settings.SetLastTaskKind(fCB_TaskKind->Items().Strings(index).Trim());
  id = ids_[static_cast<std::size_t>(index)];
  // A database record that is itself named "Standard" means the same as item 0, so callers have
  // one value to test for.
  if (id == standardId_) id = kStandard;
  // Ticking the box turns the question off; leaving it unticked does not turn the setting on.
  if (fCheckBox_NeverUseTask->Checked()) settings.SetUseTaskKinds(false);
  settings.Save();
  return true;
}

// Unticking moves off "*Standard*" to the first real kind. With none in the list the selection is
// cleared, which Execute again takes as "*Standard*".
void TDLG_TaskKind::fCheckBox_NoTaskUseClick(System::TObject*) {
  if (fCheckBox_NoTaskUse->Checked()) {
    fCB_TaskKind->SetItemIndex(0);
  } else if (fCB_TaskKind->ItemIndex() == 0) {
    fCB_TaskKind->SetItemIndex(fCB_TaskKind->Items().Count() > 1 ? 1 : -1);
  }
}

// Ticking fixes the choice to "*Standard*" and locks the other controls to it. Unticking unlocks
// them but leaves "*Standard*" selected and the other box ticked until the user changes them.
void TDLG_TaskKind::fCheckBox_NeverUseTaskClick(System::TObject*) {
  if (fCheckBox_NeverUseTask->Checked()) {
    fCB_TaskKind->SetItemIndex(0);
    fCB_TaskKind->SetEnabled(false);
    fCheckBox_NoTaskUse->SetChecked(true);
    fCheckBox_NoTaskUse->SetEnabled(false);
  } else {
    fCB_TaskKind->SetEnabled(true);
    fCheckBox_NoTaskUse->SetEnabled(true);
  }
}

namespace {
// Null from constant initialisation, hence already set when the creator below is constructed with
// its address.
TDLG_TaskKind* g_taskKind = nullptr;
const BTL::GAuto_FormCreator<TDLG_TaskKind> g_taskKindCreator(&g_taskKind);
}  // namespace

}  // namespace VARD
