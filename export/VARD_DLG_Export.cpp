#include "VARD_DLG_Export.h"

#include <string>

#include "AWE_FormCreator.h"
#include "BTL_Paths.h"
#include "Dialogs.h"
#include "FileQueries.h"
#include "FileReplacement.h"
#include "U_BTL_ProgressDLG.h"
#include "VARD_DataExport.h"
#include "VARD_Helpers.h"
#include "VARD_MsgTest.h"
#include "VARD_ReplyDocument.h"
#include "VARD_TesterConnection.h"
#include "VARD_i18n.h"

namespace VARD {

VCL_DEFINE_CLASS(TDLG_EXPORT, Forms::TForm)

namespace {

constexpr int txtWriteFailed = 32;
constexpr int txtTreeProgress = 75;
constexpr int txtOverwrite = 94;
constexpr int txtExportFailed = 96;
constexpr int txtExportDone = 97;
constexpr int txtConfirmUpload = 104;

const UnicodeString kIdMark = u"Id.Nr.";

std::string IdKey(int typeCode, const AnsiString& id) {
  return std::to_string(typeCode) + '\x01' + std::string(id.view());
}

// The caption prefix and record kind of an element; false for an element the
// tree does not show.
bool Recognise(const UnicodeString& name, UnicodeString& prefix, int& kind) {
  static const struct {
    const char16_t* element;
    const char16_t* prefix;
    int kind;
  } kinds[] = {
      {u"CUSTOMER", u"[Kunde Id.Nr. ", rtCustomer},
      {u"PROPERTY", u"[Liegenschaft Id.Nr. ", rtProperty},
      {u"BUILDING", u"[Gebäude Id.Nr. ", rtBuilding},
      {u"PLANE", u"[Ebene Id.Nr. ", rtPlane},
      {u"FLOOR", u"[Ebene Id.Nr. ", rtFloor},
      {u"ROOM", u"[Raum Id.Nr. ", rtRoom},
      {u"DEVICE", u"[Prüfling Id.Nr. ", rtTestedDevice},
      {u"TESTDEVICE", u"[Prüfling Id.Nr. ", rtTestedDevice},
      {u"MEDEVICE", u"[Prüfling Id.Nr. ", rtTestedDevice},
  };
  for (const auto& k : kinds)
    if (name == k.element) {
      prefix = k.prefix;
      kind = k.kind;
      return true;
    }
  return false;
}

int ImageOf(int typeCode) {
  switch (typeCode) {
    case rtCustomer: return 2;
    case rtProperty: return 3;
    case rtBuilding: return 4;
    case rtPlane:
    case rtFloor: return 5;
    case rtRoom: return 6;
    case rtTestedDevice: return 7;
    case 16: return 16;
    default: return -1;
  }
}

// Pictures in list order: by record kind, 1 for the record-less group
// nodes, else the picture of the node before.
void AssignImages(Comctrls::TTreeNode& node, int& previous) {
  for (int i = 0; i < node.Count(); ++i) {
    Comctrls::TTreeNode& child = node.Item(i);
    int image = child.Data ? ImageOf(static_cast<CStr_DBBase*>(child.Data)->GetTypeCode()) : -1;
    if (!child.Data && child.Text.Pos(u"[") == 1) image = 1;
    if (image < 0) image = previous;
    child.ImageIndex = child.SelectedIndex = previous = image;
    child.Expanded = true;
    AssignImages(child, previous);
  }
}

}  // namespace

TDLG_EXPORT::TDLG_EXPORT(Classes::TComponent* owner) : Forms::TForm(owner) {
  SetName(u"DLG_EXPORT");
  SetCaption(u"Export");
  SetBorderStyle(Forms::bsDialog);
  SetPosition(Forms::poScreenCenter);
  SetClientWidth(1076);
  SetClientHeight(647);
  Font().SetName(u"Tahoma");
  Font().SetSize(8);

  Label1 = Controls::Make<Stdctrls::TLabel>(this, this, u"Label1", 8, 8, 100, 13);
  Label1->SetCaption(u"Exportbaum");
  TreeView1 = Controls::Make<Comctrls::TTreeView>(this, this, u"TreeView1", 8, 24, 600, 570);
  TreeView1->OnChange = [this](System::TObject* s) { OnMouseDown(s); };
  GroupBox3 = Controls::Make<Stdctrls::TGroupBox>(this, this, u"GroupBox3", 616, 24, 452, 570);
  GroupBox3->SetCaption(u" Objekteigenschaften ");
  fL_Id = Controls::Make<Stdctrls::TLabel>(this, GroupBox3, u"fL_Id", 12, 24, 120, 13);
  fL_Id->SetCaption(u"Identnummer:");
  fE_ID_NO = Controls::Make<Stdctrls::TEdit>(this, GroupBox3, u"fE_ID_NO", 140, 20, 300, 21);
  fL_txt = Controls::Make<Stdctrls::TLabel>(this, GroupBox3, u"fL_txt", 12, 52, 120, 13);
  fL_txt->SetCaption(u"Bezeichnung:");
  fE_TXT = Controls::Make<Stdctrls::TEdit>(this, GroupBox3, u"fE_TXT", 140, 48, 300, 21);
  for (int i = 0; i < 11; ++i) {
    const std::u16string n = std::u16string(UnicodeString(std::to_string(i + 1).c_str()).view());
    const int top = 80 + i * 28;
    fL[i] = Controls::Make<Stdctrls::TLabel>(this, GroupBox3, (u"fL_" + n).c_str(), 12, top + 4, 120, 13);
    fE[i] = Controls::Make<Stdctrls::TEdit>(this, GroupBox3, (u"fE_" + n).c_str(), 140, top, 300, 21);
  }
  for (Stdctrls::TEdit* e : {fE_ID_NO, fE_TXT}) {
    e->SetEnabled(false);
    e->SetReadOnly(true);
  }
  for (Stdctrls::TEdit* e : fE) {
    e->SetEnabled(false);
    e->SetReadOnly(true);
  }
  HidePropertyRows();
  fLbl_DataExportWarning =
      Controls::Make<Stdctrls::TLabel>(this, this, u"fLbl_DataExportWarning", 8, 604, 60, 13);
  fLbl_DataExportWarning->SetCaption(u"Achtung:");
  fLbl_DataExportWarning->Font().SetColor(Graphics::clRed);
  fLbl_DataExportWarningText =
      Controls::Make<Stdctrls::TLabel>(this, this, u"fLbl_DataExportWarningText", 72, 604, 700, 13);
  fLbl_DataExportWarningText->SetCaption(
      u"Nach dem Exportieren von Daten wird der Datenbestand auf dem Messgerät unwiderruflich "
      u"gelöscht!");
  fB_StartExport = Controls::Make<Stdctrls::TButton>(this, this, u"fB_StartExport", 880, 612, 100, 25);
  fB_StartExport->SetCaption(u"Export Starten");
  fB_StartExport->OnClick = [this](System::TObject* s) { fB_StartExportClick(s); };
  fB_Cancel = Controls::Make<Stdctrls::TButton>(this, this, u"fB_Cancel", 988, 612, 80, 25);
  fB_Cancel->SetCaption(u"Abbrechen");
  fB_Cancel->SetModalResult(Controls::mrCancel);
  fB_Cancel->SetCancel(true);
}

TDLG_EXPORT::~TDLG_EXPORT() = default;

int TDLG_EXPORT::Execute(CDatabaseObject& db, int mode, CTesterConnection* connection) {
  LoadTree(db);
  exportMode = mode;
  testerConnection = connection;
  return ShowModal();
}

void TDLG_EXPORT::LoadTree(CDatabaseObject& db) {
  TreeView1->SetSelected(nullptr);
  TreeView1->Items().Clear();
  byId_.clear();
  for (CStr_DBBase* r : db.records)
    if (r) byId_.emplace(IdKey(r->GetTypeCode(), r->id), r);
  if (exportText.IsEmpty()) exportText = ReadFileText(ExportFilePath());
  CReplyDocument document;
  const xercesc::DOMElement* root =
      document.Load(UnicodeString::FromUtf8(exportText.view()));
  if (!root) return;
  struct CFinish {
    TDLG_PROGBAR& p;
    ~CFinish() { p.Finish(); }
  } finish{*progressForm};
  const std::vector<xercesc::DOMElement*> children = ChildElements(root);
  if (!children.empty()) {
    progressForm->Setup(0, true, true, GetIDSText(txtTreeProgress), u"Datenexport läuft...",
                        UnicodeString(), nullptr, 0);
    progressForm->fBtn_Cancel->SetEnabled(false);
    progressForm->Start();
  }
  for (const xercesc::DOMElement* child : children) AddTreeNode(child, nullptr, db);
  progressForm->fBtn_Cancel->SetEnabled(true);
  int previous = 0;
  AssignImages(TreeView1->Items(), previous);
}

void TDLG_EXPORT::AddTreeNode(const xercesc::DOMElement* element, Comctrls::TTreeNode* parent,
                              CDatabaseObject& db) {
  const UnicodeString name = NodeName(element);
  Comctrls::TTreeNode& under = parent ? *parent : TreeView1->Items();
  Comctrls::TTreeNode* node = nullptr;
  UnicodeString prefix;
  int kind = 0;
  if (name == u"DATABASE" || name == u"CUSTOMERLIST" || name == u"TREE") {
    // The grouping elements stand as nodes without a record.
    node = &under.AddChild(name == u"DATABASE" ? UnicodeString(u"[Datenbank]") : u"[" + name + u"]");
  } else if (Recognise(name, prefix, kind)) {
    const UnicodeString caption = prefix + UnicodeString(element->getAttribute(u"id")) + u"] " +
                                  UnicodeString(element->getAttribute(u"txt"));
    const auto found = byId_.find(IdKey(kind, AnsiString(IdFromCaption(caption))));
    if (found != byId_.end()) {
      CStr_DBBase* record = found->second;
      node = &under.AddChild(caption);
      node->Data = record;
    }
  } else {
    return;  // unknown elements are left out with everything below them
  }
  for (const xercesc::DOMElement* child : ChildElements(element)) {
    progressForm->StepByCount(nodeCounter);
    AddTreeNode(child, node ? node : parent, db);
    ++nodeCounter;
  }
}

CStr_DBBase* TDLG_EXPORT::FindRecord(int typeCode, const AnsiString& id, CDatabaseObject& db) {
  auto it = FindObjectByTypeAndId(db.records.begin(), db.records.end(), id, typeCode);
  return it == db.records.end() ? nullptr : *it;
}

UnicodeString TDLG_EXPORT::IdFromCaption(const UnicodeString& caption) {
  const int mark = caption.Pos(kIdMark);
  const int end = caption.Pos(u"]");
  if (mark == 0 || end == 0) return UnicodeString();
  const int from = mark + kIdMark.Length() + 1;
  return end > from ? caption.SubString(from, end - from) : UnicodeString();
}

void TDLG_EXPORT::HidePropertyRows() {
  for (int i = 0; i < 11; ++i) {
    fL[i]->SetVisible(false);
    fE[i]->SetVisible(false);
  }
}

void TDLG_EXPORT::SetRow(int row, const char16_t* caption, const AnsiString& value) {
  fL[row - 1]->SetCaption(caption);
  fE[row - 1]->SetText(UnicodeString(value));
  fL[row - 1]->SetVisible(true);
  fE[row - 1]->SetVisible(true);
}

void TDLG_EXPORT::ShowNodeProperties() {
  HidePropertyRows();
  Comctrls::TTreeNode* node = TreeView1->Selected();
  if (!node || !node->Data) return;
  const auto* record = static_cast<const CStr_DBBase*>(node->Data);
  fE_ID_NO->SetText(UnicodeString(record->id));
  fE_TXT->SetText(UnicodeString(record->txt));
  if (record->GetTypeCode() == rtCustomer) {
    const auto& c = *static_cast<const CStr_CUSTOMER*>(record);
    SetRow(1, u"Vorname:", c.firstname);
    SetRow(2, u"Nachname:", c.lastname);
    SetRow(3, u"Adresse:", c.street);
    SetRow(4, u"Postleitzahl:", c.zip);
    SetRow(5, u"Ort:", c.city);
    SetRow(6, u"Land:", c.country);
    SetRow(7, u"Telefon:", c.phone);
    SetRow(8, u"Fax:", c.fax);
    SetRow(9, u"Mobil:", c.handy);
    SetRow(10, u"E-Mail:", c.mail);
    SetRow(11, u"Homepage:", c.homepage);
  } else if (record->GetTypeCode() == rtTestedDevice) {
    const auto& d = *static_cast<const CStr_TESTEDDEVICE*>(record);
    SetRow(1, u"Seriennummer:", d.serialno);
    SetRow(2, u"Hersteller:", d.manufacturer);
    SetRow(3, u"Kostenstelle:", d.costcentre);
    if (dialogSettings.FWVersionForExport != 0) {
      SetRow(4, u"Kunden-Nr.:", d.customerref);
      SetRow(5, u"PrüfIntervall:", d.retest_interval);
      SetRow(6, u"Schutzklasse:", d.protection_class);
    }
  }
}

bool TDLG_EXPORT::ReadExportFile(const UnicodeString& path, AnsiString& text) {
  if (!BTL::FileExists(path)) return !text.IsEmpty();
  text = LfLineEnds(ReadFileText(path));
  return !text.IsEmpty();
}

AnsiString TDLG_EXPORT::LfLineEnds(const AnsiString& bytes) {
  std::string out;
  out.reserve(static_cast<std::size_t>(bytes.Length()));
  for (char c : bytes.view()) {
    if (c == '\n' && !out.empty() && out.back() == '\r') out.pop_back();
    out += c;
  }
  return AnsiString(out);
}

UnicodeString TDLG_EXPORT::ExportCopyName(const UnicodeString& chosen) {
  return chosen.Pos(u".qtr") > 0 ? chosen : chosen + u".qtr";
}

void TDLG_EXPORT::EnableButtons(bool on) {
  fB_StartExport->SetEnabled(on);
  fB_Cancel->SetEnabled(on);
}

bool TDLG_EXPORT::UploadToTester() {
  bool connected = testerConnection != nullptr;
  if (!testerConnection) {
    if (ExportConnectionMaker()) ownConnection_ = ExportConnectionMaker()();
    testerConnection = ownConnection_.get();
    connected = testerConnection && testerConnection->Connect();
  }
  Dialogs::MessageDlg(GetIDSText(txtConfirmUpload), Platform::mtConfirmation,
                      Platform::MsgDlgButton(Platform::mbOK));
  if (!connected || !testerConnection->CheckTesterFirmware()) return false;
  const AnsiString text = LfLineEnds(exportText);
  if (text.IsEmpty()) return false;
  return testerConnection->UploadDeviceDatabase(text);
}

bool TDLG_EXPORT::CopyToFile(bool& keepOpen) {
  Dialogs::TSaveDialog save(nullptr);
  save.Title = u"Exportfile";
  save.Filter = u"VARDOLIN R8 - Exportdateien (*.qtr)|*.qtr|Alle Dateien (*.*)|*.*";
  save.DefaultExt = u"qtr";
  save.FileName = u"*.qtr";
  bool confirmed = save.Execute();
  if (!confirmed) return false;
  UnicodeString name = ExportCopyName(save.FileName);
  // A folder of the name stands in the way as much as a file.
  while (confirmed && Platform::PathExists(name.ToUtf8())) {
    const int answer = Dialogs::MessageDlg(
        name + GetIDSText(txtOverwrite), Platform::mtConfirmation,
        Platform::MsgDlgButton(Platform::mbYes) | Platform::MsgDlgButton(Platform::mbNo));
    // Yes: the file stays until the copy takes its place.
    if (answer == Controls::mrYes) break;
    save.FileName = UnicodeString();
    confirmed = save.Execute();
    if (confirmed) {
      name = save.FileName;
    } else {
      ShowResultMessage(false, GetIDSText(txtExportFailed));
      name = UnicodeString();
    }
  }
  if (name.IsEmpty()) return false;
  const UnicodeString failed = Platform::ReplaceFileContent(name, exportText.view());
  if (!failed.IsEmpty()) {
    // Nothing was written: the user may choose another name or cancel.
    Dialogs::MessageDlg(GetIDSText(txtWriteFailed) + failed, Platform::mtError,
                        Platform::MsgDlgButton(Platform::mbOK));
    keepOpen = true;
    return false;
  }
  ShowResultMessage(true, GetIDSText(txtExportDone));
  return true;
}

void TDLG_EXPORT::fB_StartExportClick(System::TObject*) {
  EnableButtons(false);
  bool done = false;
  bool keepOpen = false;
  try {
    if (exportMode == 0) {
      try {
        done = UploadToTester();
      } catch (EProgressException) {
        done = false;
      }
    } else if (exportMode == 1) {
      done = CopyToFile(keepOpen);
    }
  } catch (const System::Exception& e) {
    // The dialog stays open and usable after the error is shown.
    EnableButtons(true);
    Forms::Application->ShowException(e);
    return;
  }
  if (keepOpen) {
    // The copy failed and said why: the user may choose again.
    EnableButtons(true);
    return;
  }
  SetModalResult(Controls::mrOk);
  if (exportMode == 0)
    ShowResultMessage(done, GetIDSText(done ? txtExportDone : txtExportFailed));
}

namespace {
TDLG_EXPORT* g_exportDialog = nullptr;
const AWE::GAuto_FormCreator<TDLG_EXPORT> g_exportCreator(&g_exportDialog);
}  // namespace

}  // namespace VARD
