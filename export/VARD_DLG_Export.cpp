/*
 * Shows the content of an export text as a tree, with the fields of the chosen record beside it,
 * and then sends the text to a tester or saves it as a file. Execute first has LoadTree parse the
 * XML in one pass; the reader calls back into the dialog for each element it may show, and
 * AddTreeNode ties the node to a database record by kind and id. Nodes hold plain pointers to
 * those records, so the database must outlive the filled tree. The export text stays in the
 * dialog, and the start button's handler passes it on by export mode: 0 uploads it, 1 copies it to
 * a file.
 */
#include "VARD_DLG_Export.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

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
#include "VARD_XmlLibrary.h"
#include "VARD_i18n.h"

namespace VARD {

VCL_DEFINE_CLASS(TDLG_EXPORT, Forms::TForm)

namespace {

// Text numbers for GetIDSText; the wording itself is looked up at the moment of display.
constexpr int txtWriteFailed = 32;
constexpr int txtTreeProgress = 75;
constexpr int txtOverwrite = 94;
constexpr int txtExportFailed = 96;
constexpr int txtExportDone = 97;
constexpr int txtConfirmUpload = 104;

// IdFromCaption looks for this mark, so each prefix in the table of Recognise must contain it,
// followed by exactly one blank and then the id.
const UnicodeString kIdMark = u"Id.Nr.";

// The caption prefix and record kind of an element; false for an element the
// tree does not show.
bool Recognise(std::u16string_view name, std::u16string_view& prefix, int& kind) {
  // Several element names may share a kind: DEVICE, TESTDEVICE and MEDEVICE all lead to
  // rtTestedDevice records. PLANE and FLOOR look alike in the tree but keep separate kinds, so
  // their ids are looked up separately. The prefixes leave the bracket open; AddTreeNode closes it
  // after the id. For a name not listed here, prefix and kind stay untouched.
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

// An attribute that is absent comes from Xerces as a null pointer, from which a string view must
// not be built; it is read as empty text instead.
std::u16string_view View(const XMLCh* text) {
  return text ? std::u16string_view(text) : std::u16string_view();
}

// The tree's reading of the export text: one streaming pass over its UTF-8
// bytes with the settings for outside input (no document type, no entity or
// schema fetched). Each element's node is made as its start is read, under
// the node of the element it is in; the root gets none.
class CTreeReader : public xercesc::DefaultHandler {
 public:
  explicit CTreeReader(TDLG_EXPORT& dialog) : dialog_(dialog) {}

  // Reads the text; raises EXmlReplyError, naming the place, when it is no
  // well-formed XML or declares a document type.
  void Read(std::string_view utf8) {
    using namespace xercesc;
    // The reader gets plain pointers to this object and its security manager. Being local, it is
    // gone before either of them.
    std::unique_ptr<SAX2XMLReader> reader(XMLReaderFactory::createXMLReader());
    reader->setFeature(XMLUni::fgSAX2CoreNameSpaces, true);
    reader->setFeature(XMLUni::fgSAX2CoreValidation, false);
    reader->setFeature(XMLUni::fgXercesSchema, false);
    reader->setFeature(XMLUni::fgXercesLoadSchema, false);
    reader->setFeature(XMLUni::fgXercesLoadExternalDTD, false);
    reader->setFeature(XMLUni::fgXercesDisableDefaultEntityResolution, true);
    security_.setEntityExpansionLimit(100);
    reader->setProperty(XMLUni::fgXercesSecurityManager, &security_);
    reader->setContentHandler(this);
    reader->setErrorHandler(this);
    // Without the lexical handler startDTD would not be called, and a document type would go
    // unnoticed here.
    reader->setLexicalHandler(this);
    // The text is UTF-8 whatever a declaration inside it says.
    MemBufInputSource source(reinterpret_cast<const XMLByte*>(utf8.data()), utf8.size(), "export",
                             false);
    source.setEncoding(XMLUni::fgUTF8EncodingString);
    // The text outlives the parse: it is read where it is, not copied.
    source.setCopyBufToStream(false);
    UnicodeString failure;
    // A failure arrives in one of two ways: as the text XmlParseFailure returns, or as a CFailed
    // thrown by a handler of this class, whose message waits in failure_. Both end as the same
    // EXmlReplyError below.
    try {
      failure = XmlParseFailure([&] { reader->parse(source); });
    } catch (const CFailed&) {
      failure = failure_;
    }
    // A parse that ends without complaint but never met an element also counts as failed, so a
    // successful Read means there was a root.
    if (failure.IsEmpty() && !rootSeen_) failure = u"XML-Fehler: kein Wurzelelement";
    if (!failure.IsEmpty()) throw EXmlReplyError(failure);
  }
  // Whether the root has a child element (the progress dialog was started).
  bool Started() const { return started_; }

  // Every path through here pushes exactly one level, because endElement pops one for each element
  // whether it was shown or not. A path that returned without pushing would put later nodes under
  // the wrong parent.
  void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const qname,
                    const xercesc::Attributes& attrs) override {
    if (!rootSeen_) {
      rootSeen_ = true;
      // The null node stands for the top of the tree, so the root's children become top-level
      // nodes.
      levels_.push_back({nullptr, true});
      return;
    }
    // This reference points into the vector and is invalid after a push, so it must not be used
    // once a level has been added. The push at the end is fine, as its argument is built before
    // the vector can grow.
    const CLevel& in = levels_.back();
    // Inside a hidden element nothing is shown or counted; the level is pushed just to keep the
    // stack in step, and it hides its own children in turn.
    if (!in.visited) {
      levels_.push_back({nullptr, false});
      return;
    }
    // One open level means that this element is a direct child of the root. The progress dialog
    // starts at the first such child, before any node is made.
    if (levels_.size() == 1 && !started_) {
      started_ = true;
      dialog_.StartTreeProgress();
    }
    // Every element below the root's children is stepped before it is read.
    if (levels_.size() > 1) dialog_.progressForm->StepByCount(dialog_.nodeCounter);
    static const XMLCh kId[] = {u'i', u'd', 0}, kTxt[] = {u't', u'x', u't', 0};
    Comctrls::TTreeNode* node = nullptr;
    const bool visited = dialog_.AddTreeNode(View(qname), View(attrs.getValue(kId)),
                                             View(attrs.getValue(kTxt)), in.node, node);
    // A known element whose record is missing gets no node but is still visited, and its children
    // move up to the nearest shown ancestor. With a PROPERTY holding a BUILDING without a record,
    // the ROOMs of that building appear directly under the property.
    levels_.push_back({node ? node : in.node, visited});
  }
  void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override {
    // After the pop the last level is the parent. For root, CUSTOMER, PROPERTY, the end of
    // PROPERTY leaves two levels and is counted, while the end of CUSTOMER leaves one and is not.
    // At the end of the root the stack is empty, so the size has to be tested before back() is
    // called.
    levels_.pop_back();
    // A child of a visited element below the root counts once read.
    if (levels_.size() > 1 && levels_.back().visited) ++dialog_.nodeCounter;
  }
  void startDTD(const XMLCh* const, const XMLCh* const, const XMLCh* const) override {
    Fail(u"XML-Fehler: eine Dokumenttyp-Deklaration ist nicht erlaubt");
  }
  // Warnings and recoverable errors do not stop the reading; a fatal error or a document type
  // does.
  void warning(const xercesc::SAXParseException&) override {}
  void error(const xercesc::SAXParseException&) override {}
  void fatalError(const xercesc::SAXParseException& e) override {
    Fail(XmlPlaceFailure(e));
  }

 private:
  // Carries nothing itself; it just unwinds out of the parser, and Read takes the message from
  // failure_.
  struct CFailed {};
  // The node the children of an element go under, and whether they are
  // visited (an element the tree does not know hides everything below it).
  struct CLevel {
    Comctrls::TTreeNode* node;
    bool visited;
  };
  [[noreturn]] void Fail(const UnicodeString& message) {
    failure_ = message;
    throw CFailed{};
  }

  TDLG_EXPORT& dialog_;
  xercesc::SecurityManager security_;
  // One entry per element now open, the root first; the last entry is the parent of the next
  // element to start.
  std::vector<CLevel> levels_;
  bool rootSeen_ = false, started_ = false;
  UnicodeString failure_;
};

// The XML library set up (it stays so for the add-in's life).
struct CXercesUse {
  // Turns the library's own exception into EXmlReplyError, so a failed setup reaches the caller of
  // LoadTree as the same type as a failed parse.
  CXercesUse() {
    try {
      UseXmlLibrary();
    } catch (const xercesc::XMLException& e) {
      throw EXmlReplyError(UnicodeString(u"XML-Bibliothek nicht verfügbar: ") +
                           UnicodeString(e.getMessage()));
    }
  }
  CXercesUse(const CXercesUse&) = delete;
  CXercesUse& operator=(const CXercesUse&) = delete;
};

// The result -1 means that the kind has no picture of its own; AssignImages then repeats the one
// before.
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
  // The walk is depth first, and previous is passed by reference, so the picture carries over from
  // the last node of one branch to the first of the next, in the order the tree lists them.
  for (int i = 0; i < node.Count(); ++i) {
    Comctrls::TTreeNode& child = node.Item(i);
    // The cast relies on Data having been stored as a CStr_DBBase pointer, as AddTreeNode does.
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
  // Eleven spare rows, named from fL_1 and fE_1 up to fL_11 and fE_11, are made once and given
  // captions per record kind by SetRow. They stand 28 apart: the first at 80, the last at 80 + 10
  // * 28 = 360. The count must match the loop in HidePropertyRows and the highest row used by
  // SetRow.
  for (int i = 0; i < 11; ++i) {
    const std::u16string n = std::u16string(UnicodeString(std::to_string(i + 1).c_str()).view());
    const int top = 80 + i * 28;
    fL[i] = Controls::Make<Stdctrls::TLabel>(this, GroupBox3, (u"fL_" + n).c_str(), 12, top + 4, 120, 13);
    fE[i] = Controls::Make<Stdctrls::TEdit>(this, GroupBox3, (u"fE_" + n).c_str(), 140, top, 300, 21);
  }
  // The fields are for display; nothing typed could reach a record.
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
  // This button closes the dialog through its modal result and also answers the Esc key. The start
  // button has no modal result, because its handler decides whether the dialog closes.
  fB_Cancel->SetModalResult(Controls::mrCancel);
  fB_Cancel->SetCancel(true);
}

TDLG_EXPORT::~TDLG_EXPORT() = default;

// The tree is loaded first, so if the text cannot be read the exception leaves here and no dialog
// appears. Mode and connection must be set before ShowModal, since the click handler reads them
// while it runs. The connection may be null; UploadToTester then makes its own.
int TDLG_EXPORT::Execute(CDatabaseObject& db, int mode, CTesterConnection* connection) {
  LoadTree(db);
  exportMode = mode;
  testerConnection = connection;
  return ShowModal();
}

void TDLG_EXPORT::LoadTree(CDatabaseObject& db) {
  // The selection is dropped while its node still exists, before the nodes are cleared.
  TreeView1->SetSelected(nullptr);
  TreeView1->Items().Clear();
  // The index is rebuilt for the database passed in, so that each element finds its record by kind
  // and id without a walk through all records. Null entries in the list are skipped.
  byId_.clear();
  byId_.reserve(db.records.size());
  for (CStr_DBBase* r : db.records)
    if (r) byId_.emplace(CIdKey{r->GetTypeCode(), r->id.view()}, r);
  // The file is read just when no text is held yet. A text already present is used as it is, and
  // the later upload or copy takes the same text that the tree was built from.
  if (exportText.empty()) exportText = ReadFileText(ExportFilePath()).view();
  // The XML library must be set up before the reader, which contains and creates Xerces objects.
  CXercesUse use;
  CTreeReader reader(*this);
  try {
    reader.Read(exportText);
  } catch (...) {
    // A text that cannot be read shows no tree.
    TreeView1->Items().Clear();
    // The progress dialog is running only if the root had a child, so a text that fails earlier
    // must not finish it.
    if (reader.Started()) FinishTreeProgress();
    throw;
  }
  FinishTreeProgress();
  int previous = 0;
  AssignImages(TreeView1->Items(), previous);
}

void TDLG_EXPORT::StartTreeProgress() {
  progressForm->Setup(0, true, true, GetIDSText(txtTreeProgress), u"Datenexport läuft...",
                      UnicodeString(), nullptr, 0);
  // Cancel stays disabled while the tree is built; FinishTreeProgress enables it again, which is
  // why LoadTree calls that on the error path too.
  progressForm->fBtn_Cancel->SetEnabled(false);
  progressForm->Start();
}

void TDLG_EXPORT::FinishTreeProgress() {
  progressForm->fBtn_Cancel->SetEnabled(true);
  progressForm->Finish();
}

// There are three outcomes: false for an unknown element, true with a node, and true with a null
// node for a known kind whose record is not in the index. The caller needs the last two apart to
// place the children.
bool TDLG_EXPORT::AddTreeNode(std::u16string_view name, std::u16string_view id,
                              std::u16string_view txt, Comctrls::TTreeNode* parent,
                              Comctrls::TTreeNode*& node) {
  Comctrls::TTreeNode& under = parent ? *parent : TreeView1->Items();
  node = nullptr;
  std::u16string_view prefix;
  int kind = 0;
  if (name == u"DATABASE" || name == u"CUSTOMERLIST" || name == u"TREE") {
    // The grouping elements stand as nodes without a record.
    node = &under.AddChild(name == u"DATABASE" ? UnicodeString(u"[Datenbank]")
                                               : u"[" + UnicodeString(name) + u"]");
  } else if (Recognise(name, prefix, kind)) {
    // The node's record is the one of the identity its caption shows (what
    // IdFromCaption reads back): the id up to its first "]", compared as the
    // record holds it, in its 8-bit text.
    const std::u16string_view shown = id.substr(0, id.find(u']'));
    // The buffer is a member and is reused from element to element. The id is narrowed one
    // character at a time, so it keeps its length. An id of "12]3" is looked up as "12", although
    // the caption shows it in full.
    ansiId_.resize(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) ansiId_[i] = System::WideToAnsi(shown[i]);
    const auto found = byId_.find(CIdKey{kind, ansiId_});
    if (found != byId_.end()) {
      // The 2 is for the closing "] ". The caption is made at its final length and then filled in
      // place, so this sum must match the parts copied below: "[Raum Id.Nr. " has 13 characters,
      // and with id "7" and text "Küche" the total is 13 + 1 + 2 + 5 = 21.
      const std::size_t length = prefix.size() + id.size() + 2 + txt.size();
      UnicodeString caption(u' ', static_cast<int>(length));
      char16_t* at = caption.data();
      for (const std::u16string_view part : {prefix, id, std::u16string_view(u"] "), txt})
        at = std::copy(part.begin(), part.end(), at);
      node = &under.AddChild(caption);
      // The node borrows the record and does not own it; ShowNodeProperties reads through this
      // pointer later.
      node->Data = found->second;
    }
  } else {
    return false;  // unknown elements are left out with everything below them
  }
  return true;
}

// Searches the given database's own list rather than the index made by LoadTree, so it does not
// depend on a loaded tree. Returns null when there is no match.
CStr_DBBase* TDLG_EXPORT::FindRecord(int typeCode, const AnsiString& id, CDatabaseObject& db) {
  auto it = FindObjectByTypeAndId(db.records.begin(), db.records.end(), id, typeCode);
  return it == db.records.end() ? nullptr : *it;
}

// Pos counts from 1 and gives 0 for not found. In "[Raum Id.Nr. 7] Küche" the mark is at 7 and the
// bracket at 15; the id starts at 7 + 6 + 1 = 14, the last 1 skipping the blank, and is 15 - 14 =
// 1 long. A group caption such as "[Datenbank]" has no mark and gives an empty text, as does an
// empty id.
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

// Rows count from 1 to 11 and the arrays from 0; the range is not checked here. A row becomes
// visible by being set, so the caller hides all rows first.
void TDLG_EXPORT::SetRow(int row, const char16_t* caption, const AnsiString& value) {
  fL[row - 1]->SetCaption(caption);
  fE[row - 1]->SetText(UnicodeString(value));
  fL[row - 1]->SetVisible(true);
  fE[row - 1]->SetVisible(true);
}

void TDLG_EXPORT::ShowNodeProperties() {
  HidePropertyRows();
  Comctrls::TTreeNode* node = TreeView1->Selected();
  // Group nodes carry no record, so for them the extra rows just stay hidden.
  if (!node || !node->Data) return;
  const auto* record = static_cast<const CStr_DBBase*>(node->Data);
  fE_ID_NO->SetText(UnicodeString(record->id));
  fE_TXT->SetText(UnicodeString(record->txt));
  // The type code decides which record type the pointer is cast to, so a code must always go with
  // its own class. Kinds other than customer and tested device show just their id and name.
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
    // These three rows appear only when a firmware version other than 0 is set for the export.
    if (dialogSettings.FWVersionForExport != 0) {
      SetRow(4, u"Kunden-Nr.:", d.customerref);
      SetRow(5, u"PrüfIntervall:", d.retest_interval);
      SetRow(6, u"Schutzklasse:", d.protection_class);
    }
  }
}

bool TDLG_EXPORT::ReadExportFile(const UnicodeString& path, AnsiString& text) {
  // A missing file is not an error in itself: the text passed in is kept, and the result says
  // whether there is any text to work with.
  if (!BTL::FileExists(path)) return !text.IsEmpty();
  text = LfLineEnds(ReadFileText(path).view());
  return !text.IsEmpty();
}

AnsiString TDLG_EXPORT::LfLineEnds(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    // Removes the one CR directly before an LF and leaves other CRs alone: "a\r\nb" becomes
    // "a\nb", while "a\r\r\n" still keeps one CR. The output is never longer than the input, so
    // the reserved size is enough.
    if (c == '\n' && !out.empty() && out.back() == '\r') out.pop_back();
    out += c;
  }
  return AnsiString(out);
}

// The ending is looked for anywhere in the name, not just at its end: "plan" becomes "plan.qtr",
// and "plan.qtr.old" stays as it is.
UnicodeString TDLG_EXPORT::ExportCopyName(const UnicodeString& chosen) {
  return chosen.Pos(u".qtr") > 0 ? chosen : chosen + u".qtr";
}

void TDLG_EXPORT::EnableButtons(bool on) {
  fB_StartExport->SetEnabled(on);
  fB_Cancel->SetEnabled(on);
}

bool TDLG_EXPORT::UploadToTester() {
  // A connection handed to Execute is taken as already connected; Connect is called only on one
  // made here.
  bool connected = testerConnection != nullptr;
  if (!testerConnection) {
    // The dialog owns the connection it makes, through ownConnection_, while testerConnection
    // merely points to it. Without a maker the pointer stays null and counts as not connected.
    if (ExportConnectionMaker()) ownConnection_ = ExportConnectionMaker()();
    testerConnection = ownConnection_.get();
    connected = testerConnection && testerConnection->Connect();
  }
  Dialogs::MessageDlg(GetIDSText(txtConfirmUpload), Platform::mtConfirmation,
                      Platform::MsgDlgButton(Platform::mbOK));
  // The order matters: connected is false whenever the pointer is null, so the firmware check is
  // not reached without a connection.
  if (!connected || !testerConnection->CheckTesterFirmware()) return false;
  // The upload gets a copy with plain LF line ends; the held text is unchanged, and CopyToFile
  // writes it with the line ends it was read with.
  const AnsiString text = LfLineEnds(exportText);
  if (text.IsEmpty()) return false;
  return testerConnection->UploadDeviceDatabase(text);
}

// Returns true once the file is written. keepOpen is only ever set to true, after a failed write,
// so the caller must pass it in as false; a cancelled dialog leaves it alone.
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
    // After a No the user is asked for another name, which is tested in turn. The loop ends with a
    // free name, a Yes or a cancel; the cancel reports failure and leaves the name empty, which
    // ends the method below.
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
  // The result is the error text, and an empty one means success.
  const UnicodeString failed = Platform::ReplaceFileContent(name, exportText);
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
  // Both buttons are off while the export runs, so it can be neither started twice nor cancelled
  // by closing the dialog with them.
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
  // mrOk means that the dialog ran to its end, not that the export succeeded: a failed upload and
  // a cancelled file choice return it too.
  SetModalResult(Controls::mrOk);
  // Just the upload is reported here, because CopyToFile has already shown its own result.
  if (exportMode == 0)
    ShowResultMessage(done, GetIDSText(done ? txtExportDone : txtExportFailed));
}

namespace {
// The creator below is given the address of this pointer, so the pointer is declared first.
TDLG_EXPORT* g_exportDialog = nullptr;
const AWE::GAuto_FormCreator<TDLG_EXPORT> g_exportCreator(&g_exportDialog);
}  // namespace

}  // namespace VARD
