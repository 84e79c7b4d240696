// A small tool window that shows all cells of a grid in two columns.
#pragma once
#include "BTL_AFC_AAuto_FormCreator.h"
#include "ExtCtrls.h"
#include "Menus.h"

class TBTL_StringGridViewDialog : public Forms::TForm {
  VCL_DECLARE_CLASS()
 public:
  explicit TBTL_StringGridViewDialog(Classes::TComponent* owner);
  ~TBTL_StringGridViewDialog() override;

  Extctrls::TGridPanel* fGridPanel;
  Menus::TMainMenu* fMainMenu;
  Menus::TMenuItem* fCloseMenu;

  void fCloseMenuClick(System::TObject* sender);
  BTL::CComponentList& ComponentList() { return *components_; }

 private:
  BTL::CComponentList* components_;
};
