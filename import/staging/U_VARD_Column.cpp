/*
 * Lets the user tick which grid columns are shown and keeps the choice in the settings. Execute
 * fills the list from the grid's column titles, sets the ticks from the settings, and on OK writes
 * them back and saves. A row's position in the list is the column's index in the settings, so the
 * list must keep the grid's order. The grid itself is only read here.
 */
#include "U_VARD_Column.h"

#include <algorithm>

#include "AWE_FormCreator.h"
#include "VARD_RecordTable.h"

VCL_DEFINE_CLASS(TDLG_Column, Forms::TForm)

TDLG_Column::TDLG_Column(Classes::TComponent* owner) : Forms::TForm(owner) {
  SetName(u"DLG_Column");
  SetCaption(u"Spalten ein- bzw. ausblenden");
  SetPosition(Forms::poScreenCenter);
  SetClientWidth(299);
  SetClientHeight(354);
  fPanel_Top = Controls::Make<Extctrls::TPanel>(this, this, u"fPanel_Top", 0, 0, 299, 41);
  fPanel_Top->SetCaption(UnicodeString());
  fPanel_Top->SetAlign(Controls::alTop);
  fcxBtn_AllOn = Controls::Make<Stdctrls::TButton>(this, fPanel_Top, u"fcxBtn_AllOn", 8, 8, 130, 25);
  fcxBtn_AllOn->SetCaption(u"Alle &sichtbar");
  // Changes the ticks only; nothing reaches the settings before OK, so Cancel undoes it. The list
  // box is created further down, but the handler reads the member only when clicked.
  fcxBtn_AllOn->OnClick = [this](System::TObject*) {
    for (int i = 0; i < fCLB_Columns->Items().Count(); ++i) fCLB_Columns->SetChecked(i, true);
  };
  fcxBtn_AllOff = Controls::Make<Stdctrls::TButton>(this, fPanel_Top, u"fcxBtn_AllOff", 161, 8, 130, 25);
  fcxBtn_AllOff->SetCaption(u"Alle &unsichtbar");
  fcxBtn_AllOff->OnClick = [this](System::TObject*) {
    for (int i = 0; i < fCLB_Columns->Items().Count(); ++i) fCLB_Columns->SetChecked(i, false);
  };
  fPanel_Bottom = Controls::Make<Extctrls::TPanel>(this, this, u"fPanel_Bottom", 0, 313, 299, 41);
  fPanel_Bottom->SetCaption(UnicodeString());
  fPanel_Bottom->SetAlign(Controls::alBottom);
  fcxBtn_OK = Controls::Make<Stdctrls::TButton>(this, fPanel_Bottom, u"fcxBtn_OK", 134, 8, 75, 25);
  fcxBtn_OK->SetCaption(u"OK");
  fcxBtn_OK->SetDefault(true);
  fcxBtn_OK->SetModalResult(Controls::mrOk);
  fcxBtn_Cancel = Controls::Make<Stdctrls::TButton>(this, fPanel_Bottom, u"fcxBtn_Cancel", 216, 8, 75, 25);
  fcxBtn_Cancel->SetCaption(u"Abbrechen");
  fcxBtn_Cancel->SetCancel(true);
  fcxBtn_Cancel->SetModalResult(Controls::mrCancel);
  // Fills the space between the panels: from 41 over 272 pixels to 313, where the bottom panel
  // starts.
  fCLB_Columns = Controls::Make<Checklst::TCheckListBox>(this, this, u"fCLB_Columns", 0, 41, 299, 272);
  fCLB_Columns->SetAlign(Controls::alClient);
}

TDLG_Column::~TDLG_Column() = default;

bool TDLG_Column::Execute(VARD::TDBRecordGrid& grid) {
  grid_ = &grid;
  // The list must be filled before the ticks are loaded, since LoadChecks goes by the number of
  // its rows.
  FillColumnList();
  LoadChecks();
  if (ShowModal() != Controls::mrOk) return false;
  StoreChecks();
  return true;
}

void TDLG_Column::FillColumnList() {
  fCLB_Columns->Items().Clear();
  if (!grid_) return;
  for (const VARD::TRecordGridColumn& column : grid_->Columns) fCLB_Columns->Items().Add(column.Title);
}

void TDLG_Column::LoadChecks() {
  // Bounded by both counts, so neither a row that does not exist nor a column unknown to the
  // settings is touched.
  const int n = std::min(fCLB_Columns->Items().Count(), VARD::kGridColumnCount);
  for (int i = 0; i < n; ++i) fCLB_Columns->SetChecked(i, VARD::IsColumnVisible(settings_, i));
}

void TDLG_Column::StoreChecks() {
  const int n = std::min(fCLB_Columns->Items().Count(), VARD::kGridColumnCount);
  // Only columns whose tick differs from the settings are written.
  for (int i = 0; i < n; ++i)
    if (fCLB_Columns->Checked(i) != VARD::IsColumnVisible(settings_, i))
      VARD::SetColumnVisible(settings_, i, fCLB_Columns->Checked(i));
  // Saved also when nothing changed.
  settings_.Save();
}

namespace {
TDLG_Column* g_column = nullptr;
const AWE::GAuto_FormCreator<TDLG_Column> g_columnCreator(&g_column);
}  // namespace
