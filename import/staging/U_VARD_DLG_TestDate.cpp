/*
 * Asks for a new test date and time with two pickers and joins them into one value. A TDateTime
 * counts days in its whole part and holds the time of day in its fraction, so Execute takes one
 * part from each picker.
 */
#include "U_VARD_DLG_TestDate.h"

#include <cmath>

#include "AWE_FormCreator.h"

namespace VARD {

VCL_DEFINE_CLASS(TDLG_TestDate, Forms::TForm)

TDLG_TestDate::TDLG_TestDate(Classes::TComponent* owner) : Forms::TForm(owner) {
  SetName(u"DLG_TestDate");
  SetCaption(u"Prüfdatum");
  SetBorderStyle(Forms::bsSingle);
  SetPosition(Forms::poOwnerFormCenter);
  SetClientWidth(329);
  SetClientHeight(79);
  fPanel3 = Controls::Make<Extctrls::TPanel>(this, this, u"fPanel3", 0, 0, 329, 79);
  fPanel3->SetCaption(UnicodeString());
  Label1 = Controls::Make<Stdctrls::TLabel>(this, fPanel3, u"Label1", 8, 14, 80, 13);
  Label1->SetCaption(u"Neues Datum: ");
  fDate = Controls::Make<Comctrls::TDateTimePicker>(this, fPanel3, u"fDate", 92, 10, 110, 21);
  fTime = Controls::Make<Comctrls::TDateTimePicker>(this, fPanel3, u"fTime", 210, 10, 110, 21);
  fTime->SetKind(Comctrls::dtkTime);
  fButton_Ok_Date = Controls::Make<Stdctrls::TButton>(this, fPanel3, u"fButton_Ok_Date", 164, 46, 75, 25);
  fButton_Ok_Date->SetCaption(u"OK");
  fButton_Ok_Date->SetDefault(true);
  fButton_Ok_Date->SetModalResult(Controls::mrOk);
  fButton_cancelDate = Controls::Make<Stdctrls::TButton>(this, fPanel3, u"fButton_cancelDate", 245, 46, 75, 25);
  fButton_cancelDate->SetCaption(u"Abbrechen");
  fButton_cancelDate->SetModalResult(Controls::mrCancel);
}

TDLG_TestDate::~TDLG_TestDate() = default;

bool TDLG_TestDate::Execute(System::TDateTime& result) {
  const System::TDateTime now = System::Sysutils::Now();
  fDate->SetDateTime(now);
  fTime->SetDateTime(now);
  // Set before the dialog is shown, so that Cancel leaves 0 and not the caller's old value.
  result = 0;
  if (ShowModal() != Controls::mrOk) return false;
  // Only the date part of the date picker and the time part of the time picker count.
  const double day = std::floor(static_cast<double>(fDate->DateTime()));
  const double time = static_cast<double>(fTime->DateTime());
  // Each picker holds a full date and time, so the other part must be cut off: 45000.75 in the
  // date picker and 45001.25 in the time picker give 45000.25.
  result = day + std::fabs(time - std::floor(time));
  return true;
}

namespace {
TDLG_TestDate* g_testDate = nullptr;
const AWE::GAuto_FormCreator<TDLG_TestDate> g_testDateCreator(&g_testDate);
}  // namespace

}  // namespace VARD
