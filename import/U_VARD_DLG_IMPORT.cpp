/*
 * Builds the import form in code and runs the import behind it. Execute shows the form, checks the
 * chosen path, stores it in the settings, asks for the import options and hands the path to the
 * importer; a cancel or an unusable file ends that chain with false. The edit field is the shared
 * state: the file button writes it, its change handler enables the start button, and Execute reads
 * it once the form has closed.
 */
#include "U_VARD_DLG_IMPORT.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "AWE_FormCreator.h"
#include "BTL_AFC_AAuto_FormCreator.h"
#include "BTL_Paths.h"
#include "Dialogs.h"
#include "VARD_Importer.h"
#include "VARD_IniFile.h"
#include "VARD_Prefs.h"
#include "VARD_i18n.h"

namespace VARD {

VCL_DEFINE_CLASS(TDLG_IMPORT, Forms::TForm)

namespace {

constexpr int txtChooseExistingFile = 62;
namespace fs = std::filesystem;

UnicodeString CurrentFolder() {
  // With an error code the call does not throw; on failure the path, and so the result, is empty.
  std::error_code ec;
  return UnicodeString::FromUtf8(fs::current_path(ec).string());
}

// The drive part of a path: "C:" of a drive path, the root "/" of an
// absolute one, else empty.
UnicodeString DrivePart(const UnicodeString& path) {
  // The string counts from 1, so path[2] is the second character. "C:\data\a.qtr" gives "C:",
  // while "a.qtr" gives an empty drive.
  if (path.Length() >= 2 && path[2] == u':') return path.SubString(1, 2);
  if (path.Length() >= 1 && (path[1] == u'/' || path[1] == u'\\')) return u"/";
  return UnicodeString();
}

// Whether the root of the drive answers (is there and readable).
bool VolumeAnswers(UnicodeString drive) {
  if (drive.IsEmpty()) return false;
  // "C:" alone would mean the current folder of that drive on Windows, so it becomes "C:/" to test
  // the root; "/" stays as it is.
  if (drive[drive.Length()] != u'\\' && drive[drive.Length()] != u'/') drive += u"/";
  return BTL::DirectoryExists(drive);
}

}  // namespace

TDLG_IMPORT::TDLG_IMPORT(Classes::TComponent* owner) : Forms::TForm(owner) {
  SetName(u"DLG_IMPORT");
  SetCaption(u"[VARDOLIN R8]  Datenimport");
  SetBorderStyle(Forms::bsSingle);
  SetPosition(Forms::poScreenCenter);
  SetClientWidth(578);
  SetClientHeight(264);
  Font().SetName(u"Tahoma");
  Font().SetSize(8);

  Image1 = Controls::Make<Extctrls::TImage>(this, this, u"Image1", 11, 8, 64, 49);
  Image1->SetTransparent(true);
  Image1->SetPicture(u"VARDOLIN_R8");
  fMemo_Message = Controls::Make<Stdctrls::TMemo>(this, this, u"fMemo_Message", 81, 8, 480, 144);
  fMemo_Message->SetReadOnly(true);
  fMemo_Message->SetTabStop(false);
  fMemo_Message->SetColor(static_cast<Graphics::TColor>(11661555));
  fMemo_Message->Font().SetName(u"Verdana");
  fMemo_Message->Font().SetSize(8);
  fMemo_Message->Font().SetColor(Graphics::clNavy);
  for (const char16_t* line :
       {u"", u"Wählen Sie bitte die Export-Datei aus.", u"                                  ---",
        u"Die Export-Datei wird folgenderweise erstellt:", u"",
        u"1- Daten aus  VARDOLIN R8 mit der (QTR) Software von Tarven Kolbinger ",
        u"    exportieren.", u"",
        u"2- Datei als .qtr oder .vard (für die Geräte ab der Firmware 2.1.0) speichern.",
        u"    Die erstellte .qtr oder .vard Datei als Export-Datei auswählen."})
    fMemo_Message->Lines().Add(line);

  fPanel_ImportFile =
      Controls::Make<Extctrls::TPanel>(this, this, u"fPanel_ImportFile", 80, 150, 481, 67);
  fPanel_ImportFile->SetBevelInner(Extctrls::bvLowered);
  fPanel_ImportFile->SetColor(Color());
  Label1 = Controls::Make<Stdctrls::TLabel>(this, fPanel_ImportFile, u"Label1", 8, 8, 120, 13);
  Label1->SetCaption(u"&Datei für den Import:");
  fEdit_ImportFile = Controls::Make<TCTL_Edit>(this, fPanel_ImportFile, u"fEdit_ImportFile", 8, 32, 440, 21);
  fEdit_ImportFile->SetDragAcceptFiles(true);
  fEdit_ImportFile->SetText(u"Data.qtr");
  // Connected after the first text is set, because the handler uses fBtn_StartImport, which is
  // created further down.
  fEdit_ImportFile->OnChange = [this](System::TObject* s) { fEdit_ImportFileChange(s); };
  fBtn_OpenFile = Controls::Make<Stdctrls::TButton>(this, fPanel_ImportFile, u"fBtn_OpenFile", 454, 32, 21, 21);
  fBtn_OpenFile->SetCaption(u"...");
  fBtn_OpenFile->OnClick = [this](System::TObject* s) { fBtn_OpenFileClick(s); };

  fBtn_StartImport =
      Controls::Make<Stdctrls::TButton>(this, this, u"fBtn_StartImport", 334, 230, 105, 25);
  fBtn_StartImport->SetCaption(u"&Import starten");
  fBtn_StartImport->SetDefault(true);
  // Disabled until the change handler sees a text in the edit field.
  fBtn_StartImport->SetEnabled(false);
  // The button closes the form without a look at the file; Execute checks the path afterwards.
  fBtn_StartImport->SetModalResult(Controls::mrOk);
  fBtn_Cancel = Controls::Make<Stdctrls::TButton>(this, this, u"fBtn_Cancel", 456, 230, 105, 25);
  fBtn_Cancel->SetCaption(u"&Abbrechen");
  fBtn_Cancel->SetModalResult(Controls::mrCancel);
}

TDLG_IMPORT::~TDLG_IMPORT() = default;

bool TDLG_IMPORT::Execute(CIniFile& settings) {
  auto importer = std::make_unique<CImporter>();
  fEdit_ImportFile->SetText(settings.LastImportFilePath);
  if (ShowModal() != Controls::mrOk) return false;
  const UnicodeString path = fEdit_ImportFile->Text();
  // The path may have been typed by hand, and the start button only requires that it is not empty.
  // The form is already closed here, so after the message the user has to start the import again.
  if (path.IsEmpty() || !BTL::FileExists(path)) {
    Dialogs::MessageDlg(GetIDSText(txtChooseExistingFile), Platform::mtError,
                        Platform::MsgDlgButton(Platform::mbOK));
    return false;
  }
  // Stored before the options are asked, so a cancel there still keeps the chosen file for the
  // next import.
  settings.SetLastImportFilePath(path);
  settings.Save();
  {
    // The inner block ends the life of prefs before the import starts.
    BTL::GAuto_FormPtr<TDLG_PREFS> prefs;
    if (!prefs->Execute(1)) return false;
  }
  return importer->Import(path, ikFile, settings);
}

void TDLG_IMPORT::fEdit_ImportFileChange(System::TObject*) {
  // Any text enables the button, even the name of a file that does not exist.
  fBtn_StartImport->SetEnabled(!fEdit_ImportFile->Text().IsEmpty());
}

void TDLG_IMPORT::fBtn_OpenFileClick(System::TObject*) {
  const UnicodeString chosen = SelectFile(fEdit_ImportFile->Text());
  // An empty result means cancelled and must not wipe the path already entered.
  if (!chosen.IsEmpty()) fEdit_ImportFile->SetText(chosen);
}

// Picks a start folder and a file pattern from the current path before it shows the dialog. If a
// standard exception is thrown on the way, the current path is returned, so the edit field keeps
// its text.
UnicodeString TDLG_IMPORT::SelectFile(const UnicodeString& current) {
  try {
    Dialogs::TOpenDialog dialog(Forms::Application);
    dialog.Title = u"Select file";
    dialog.Filter =
        u"VARDOLIN R8 - Exportdateien (*.qtr)|*.qtr|VARDOLIN R8 - Exportdateien (*.vard)|*.vard|"
        u"VARDOLIN R8 - Exportdateien (*.xml)|*.xml|Alle Dateien (*.*)|*.*";
    dialog.DefaultExt = u"qtr";
    if (current.IsEmpty()) {
      dialog.InitialDir = CurrentFolder();
    } else {
      // The drive is tested before the folder. For "C:\exports\a.qtr" the dialog starts in the
      // file's folder if that exists, else at "C:"; if the drive does not answer, or the path
      // names none, it starts in the current folder.
      const UnicodeString drive = DrivePart(current);
      if (VolumeAnswers(drive)) {
        const UnicodeString folder = BTL::GetFullFolder(current);
        dialog.InitialDir = BTL::DirectoryExists(folder) ? folder : drive;
      } else {
        dialog.InitialDir = CurrentFolder();
      }
    }
    // The dialog's file name is preset with a pattern, not with the current file: an existing
    // "a.xml" gives "*.xml". A missing file, or one without extension, leaves "*.qtr".
    UnicodeString preset = u"*.qtr";
    if (BTL::FileExists(current)) {
      const std::string ext = fs::path(current.ToUtf8()).extension().string();
      if (!ext.empty()) preset = u"*" + UnicodeString::FromUtf8(ext);
    }
    dialog.FileName = preset;
    return dialog.Execute() ? dialog.FileName : UnicodeString();
  } catch (const std::exception&) {
    return current;
  }
}

namespace {
TDLG_IMPORT* g_import = nullptr;
// Constructed during static initialisation with the address of g_import, so nothing in the code
// above has to call it.
const AWE::GAuto_FormCreator<TDLG_IMPORT> g_importCreator(&g_import);
}  // namespace

}  // namespace VARD
