/*
 * Lets the user pick one of the hazard classes 0 to 7 from a drop-down list. The constructor adds
 * the class texts in ascending order, so the item index is the class number and Execute can return
 * it without a lookup.
 */
#include "U_VARD_DLG_HazardClass.h"

#include "AWE_FormCreator.h"
#include "VARD_ChoiceTyping.h"
#include "VARD_DeviceHelpers.h"

namespace VARD {

VCL_DEFINE_CLASS(TDLG_HazardClass, Forms::TForm)

TDLG_HazardClass::TDLG_HazardClass(Classes::TComponent* owner) : Forms::TForm(owner) {
  SetName(u"DLG_HazardClass");
  SetCaption(u"Gefährdungsklasse auswählen");
  SetBorderStyle(Forms::bsSingle);
  SetPosition(Forms::poScreenCenter);
  SetClientWidth(548);
  SetClientHeight(91);
  Label1 = Controls::Make<Stdctrls::TLabel>(this, this, u"Label1", 8, 12, 120, 13);
  Label1->SetCaption(u"Gefährdungsklasse");
  fC_HazardClassList = Controls::Make<Stdctrls::TComboBox>(this, this, u"fC_HazardClassList", 8, 28, 532, 21);
  fC_HazardClassList->SetStyle(Stdctrls::csDropDownList);
  ChooseByTyping(*fC_HazardClassList);
  fB_OK = Controls::Make<Stdctrls::TButton>(this, this, u"fB_OK", 384, 58, 75, 25);
  fB_OK->SetCaption(u"OK");
  fB_OK->SetDefault(true);
  fB_OK->SetModalResult(Controls::mrOk);
  fB_Cancel = Controls::Make<Stdctrls::TButton>(this, this, u"fB_Cancel", 465, 58, 75, 25);
  fB_Cancel->SetCaption(u"Abbrechen");
  fB_Cancel->SetCancel(true);
  fB_Cancel->SetModalResult(Controls::mrCancel);
  // Entry i stands for class i.
  for (int hazardClass = 0; hazardClass <= 7; ++hazardClass)
    fC_HazardClassList->Items().Add(HazardClassText(hazardClass));
  // Nothing is preselected, so an untouched list yields -1 and not class 0.
  fC_HazardClassList->SetItemIndex(-1);
}

TDLG_HazardClass::~TDLG_HazardClass() = default;

bool TDLG_HazardClass::Execute(int& hazardClass) {
  const bool confirmed = ShowModal() == Controls::mrOk;
  // Written on Cancel too, so the return value decides whether the class counts. The selection is
  // not reset here: a further call on the same form starts from the last choice.
  hazardClass = fC_HazardClassList->ItemIndex();
  return confirmed;
}

namespace {
TDLG_HazardClass* g_hazardClass = nullptr;
const AWE::GAuto_FormCreator<TDLG_HazardClass> g_hazardClassCreator(&g_hazardClass);
}  // namespace

}  // namespace VARD
