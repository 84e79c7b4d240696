/*
 * Builds a resizable tool window with a two-column grid panel, and a menu whose one item closes
 * it. The window also holds a component list, which callers reach by reference through
 * ComponentList.
 */
#include "U_BTL_StringGridViewDialog.h"

VCL_DEFINE_CLASS(TBTL_StringGridViewDialog, Forms::TForm)

TBTL_StringGridViewDialog::TBTL_StringGridViewDialog(Classes::TComponent* owner)
    : Forms::TForm(owner) {
  SetName(u"BTL_StringGridViewDialog");
  SetCaption(u"Alle Zellen des Gitters");
  SetBorderStyle(Forms::bsSizeToolWin);
  SetPosition(Forms::poScreenCenter);
  SetClientWidth(465);
  SetClientHeight(90);
  Font().SetName(u"Tahoma");
  Font().SetSize(8);

  fGridPanel = Controls::Make<Extctrls::TGridPanel>(this, this, u"fGridPanel", 0, 0, 465, 90);
  fGridPanel->SetAlign(Controls::alClient);
  // Absolute widths stay at 260 and 600 when the window is resized, while the automatic row
  // follows its content.
  fGridPanel->ColumnCollection() = {{Extctrls::ssAbsolute, 260}, {Extctrls::ssAbsolute, 600}};
  fGridPanel->RowCollection() = {{Extctrls::ssAuto, 0}};

  fMainMenu = new Menus::TMainMenu(this);
  fMainMenu->SetName(u"fMainMenu");
  fCloseMenu = new Menus::TMenuItem(this);
  fCloseMenu->SetName(u"fCloseMenu");
  fCloseMenu->SetCaption(u"Schließen");
  fCloseMenu->SetDefault(true);
  fCloseMenu->OnClick = [this](System::TObject* s) { fCloseMenuClick(s); };
  fMainMenu->Items().Add(fCloseMenu);
  SetMenu(fMainMenu);

  components_ = new BTL::CComponentList;
  // No modifier keys are given, so Escape alone closes the window through the menu item.
  fCloseMenu->SetShortCut(Menus::ShortCut(Controls::VK_ESCAPE, 0));
}

// The list is created without an owner, so it is deleted here; references from ComponentList end
// with the dialog.
TBTL_StringGridViewDialog::~TBTL_StringGridViewDialog() { delete components_; }

void TBTL_StringGridViewDialog::fCloseMenuClick(System::TObject*) { Close(); }

namespace {
// The unit's creator: its only effect is the class registration.
TBTL_StringGridViewDialog* g_stringGridViewDialog = nullptr;
const BTL::GAuto_FormCreator<TBTL_StringGridViewDialog> g_stringGridViewCreator(
    &g_stringGridViewDialog);
}  // namespace
