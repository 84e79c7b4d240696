// The reconciliation of an import's customers: customers of one file that
// share a number or a short name would end up as one host customer, so the
// user gives them unique values by hand or from a host customer first.
#pragma once
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "VARD_Importer.h"
#include "ZQRO_Database.h"

// True when no customers clash, or the user reconciled them (their "id" and
// "txt" are then edited in place); false when the user declined or cancelled.
bool MatchCustomers(VARD::CStr_CUSTOMERMap& customers);

class TDLG_PCust : public Forms::TForm {
  VCL_DECLARE_CLASS()
 public:
  explicit TDLG_PCust(Classes::TComponent* owner);
  ~TDLG_PCust() override;

  Extctrls::TPanel* Panel1;
  Comctrls::TRichEdit* RichEdit1;
  Stdctrls::TButton* fB_newCust;
  Grids::TStringGrid* StringGrid;
  Extctrls::TPanel* Panel2;
  Stdctrls::TButton* fB_OK;
  Stdctrls::TButton* fB_Cancel;

  // Columns: old number, old short name, new number, new short name.
  enum { colOldId, colOldTxt, colNewId, colNewTxt };

  // True on OK (after the checks): every customer of the map carries the
  // values of its row.
  bool Execute(VARD::CStr_CUSTOMERMap& customers);
  // Closes the dialog with OK when every row has non-empty values that the
  // host keeps apart; otherwise names the first row that fails, and both
  // values where they differ only in what the host cannot keep.
  void CheckEntries();
  void fB_OKClick(System::TObject* sender);
  void fB_newCustClick(System::TObject* sender);
  void StringGridClick(System::TObject* sender) {}

 private:
  // The customer map's key of each grid row (row 1 first).
  std::vector<AnsiString> rowKeys_;
  ZQRO::AwCDatabase* db_ = nullptr;
};
