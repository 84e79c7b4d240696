// The export dialog: the export's text as a tree of customers, locations and
// devices, the fields of the record behind the chosen node, and the
// transfer: an upload to the tester (mode 0) or a copy to a "*.qtr" file the
// user names (mode 1).
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "BTL_AFC_AAuto_FormCreator.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"
#include "UString.h"
#include "VARD_DeviceDatabase.h"
#include "VARD_IniFile.h"
#include "VARD_ProgressDLG.h"

namespace VARD {

class CTesterConnection;

class TDLG_EXPORT : public Forms::TForm {
  VCL_DECLARE_CLASS()
 public:
  explicit TDLG_EXPORT(Classes::TComponent* owner);
  ~TDLG_EXPORT() override;

  Stdctrls::TLabel* Label1;
  Comctrls::TTreeView* TreeView1;
  Stdctrls::TGroupBox* GroupBox3;
  Stdctrls::TLabel* fL_Id;
  Stdctrls::TEdit* fE_ID_NO;
  Stdctrls::TLabel* fL_txt;
  Stdctrls::TEdit* fE_TXT;
  Stdctrls::TLabel* fL[11];  // fL_1 .. fL_11
  Stdctrls::TEdit* fE[11];   // fE_1 .. fE_11
  Stdctrls::TLabel* fLbl_DataExportWarning;
  Stdctrls::TLabel* fLbl_DataExportWarningText;
  Stdctrls::TButton* fB_StartExport;
  Stdctrls::TButton* fB_Cancel;

  // Fills the tree from the export's text and shows the dialog modally. The
  // connection stays the caller's.
  int Execute(CDatabaseObject& db, int mode, CTesterConnection* connection);
  // Fills the tree from the export's text, read in one pass. Raises
  // EXmlReplyError (and shows no tree) when the text is no well-formed XML.
  void LoadTree(CDatabaseObject& db);
  // The node of an element of the text under parent (null: the top level):
  // false for an element the tree does not know, which is left out with
  // everything below it; node stays null when the element shows no node of
  // its own (its children go under parent).
  bool AddTreeNode(std::u16string_view name, std::u16string_view id, std::u16string_view txt,
                   Comctrls::TTreeNode* parent, Comctrls::TTreeNode*& node);
  // The progress dialog while the tree is filled (no bar, no cancel).
  void StartTreeProgress();
  void FinishTreeProgress();
  static CStr_DBBase* FindRecord(int typeCode, const AnsiString& id, CDatabaseObject& db);
  // The identity in a node caption: after "Id.Nr. " up to the first "]".
  static UnicodeString IdFromCaption(const UnicodeString& caption);
  void ShowNodeProperties();
  void HidePropertyRows();
  // The export file's bytes with CR-LF line ends turned into LF; true when
  // the text read is not empty.
  static bool ReadExportFile(const UnicodeString& path, AnsiString& text);
  // The bytes with CR-LF line ends turned into LF (a lone CR stays).
  static AnsiString LfLineEnds(std::string_view bytes);
  // The name a file-mode export is copied to: ".qtr" appended unless the
  // name holds it already.
  static UnicodeString ExportCopyName(const UnicodeString& chosen);

  void fB_StartExportClick(System::TObject* sender);
  void OnMouseDown(System::TObject* sender) { ShowNodeProperties(); }
  void TreeView1KeyDown(System::TObject* sender) { ShowNodeProperties(); }
  void TreeView1KeyUp(System::TObject* sender) { ShowNodeProperties(); }

  BTL::GAuto_FormPtr<TDLG_PROGBAR> progressForm;
  int exportMode = 0;
  CTesterConnection* testerConnection = nullptr;
  // The export's text (UTF-8), which the tree shows and the transfer sends
  // or copies; LoadTree reads it from the export file when the run gave none.
  std::string exportText;
  CIniFile dialogSettings;
  int nodeCounter = 1;

 private:
  // The transfer of each mode; true when it succeeded.
  bool UploadToTester();
  bool CopyToFile(bool& keepOpen);
  void EnableButtons(bool on);
  void SetRow(int row, const char16_t* caption, const AnsiString& value);

  std::unique_ptr<CTesterConnection> ownConnection_;
  // A record kind and identity; the identity is the record's own text.
  struct CIdKey {
    int kind;
    std::string_view id;
    bool operator==(const CIdKey&) const = default;
  };
  struct CIdKeyHash {
    std::size_t operator()(const CIdKey& k) const {
      return std::hash<std::string_view>()(k.id) ^ static_cast<std::size_t>(k.kind);
    }
  };
  // The first record of each kind and id of the records the tree shows
  // (FindRecord's answer without a scan per node), for as long as they are.
  std::unordered_map<CIdKey, CStr_DBBase*, CIdKeyHash> byId_;
  // A node's identity in 8-bit text, reused from node to node.
  std::string ansiId_;
};

}  // namespace VARD
