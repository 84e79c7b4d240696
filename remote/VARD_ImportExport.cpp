/*
 * Takes a tester's database from the COM port to the importer. Import runs the chain: Connect
 * finds the tester, ReadDeviceDatabase downloads its dump, SaveTempImportFile stores it, the
 * options dialog is shown, and the registered runner imports the file. A step that gives false
 * ends the chain, while a user's cancel travels as EProgressException through every step to the
 * caller. All steps share one connection, borrowed from the add-in or made here, and it may be
 * null.
 */
#include "VARD_ImportExport.h"

#include "BTL_Paths.h"
#include "Clock.h"
#include "Dialogs.h"
#include "Forms.h"
#include "VARD_AddIn.h"
#include "VARD_FileData.h"
#include "VARD_Globals.h"
#include "VARD_Helpers.h"
#include "VARD_IniFile.h"
#include "VARD_Prefs.h"
#include "VARD_ProgressDLG.h"
#include "VARD_Remote.h"
#include "VARD_i18n.h"

namespace VARD {

namespace {

constexpr int txtProbePort = 10;
constexpr int txtDevice = 11;
constexpr int txtPortCannotOpen = 51;
constexpr int txtPortNoExistence = 52;
constexpr int txtPortInUse = 53;
constexpr int txtPortUnknown = 54;
constexpr int txtNoConnection = 56;

// SaveTempImportFile writes this name in the temp folder and Import hands the same path to the
// runner, so both must build it alike.
const char16_t* const kTempImportFile = u"VARDOLIN_R8_Temp_Import.xml";
const char16_t* const kFunctionDefinitions = u"Def_Func_VARDOLIN_R8.xml";

void Box(const UnicodeString& text, Platform::TMsgDlgType type) {
  Dialogs::MessageDlg(text, type, Platform::MsgDlgButton(Platform::mbOK));
}

}  // namespace

CDeviceImportRunner& DeviceImportRunner() {
  // Created empty on the first call and returned by reference, so that a caller can assign the
  // importer; Import tests it before calling.
  static CDeviceImportRunner runner;
  return runner;
}

void CDetectionHandler::OnProbePort(const UnicodeString& port, const UnicodeString& model) {
  // The bar starts over once full, so a search may probe more ports than the bar has steps.
  if (progress_.GetPosition() >= progress_.GetMax()) progress_.SetPosition(0);
  progress_.StepBy(1);
  progress_.SetLabel2Text(GetIDSText(txtProbePort) + port);
  progress_.FLabel3->SetCaption(model.IsEmpty() ? UnicodeString() : GetIDSText(txtDevice) + model);
  // Lets the dialog repaint and take a click on Cancel while the search holds the thread.
  Forms::Application->ProcessMessages();
}

CImportExport::CImportExport() {
  remote_ = GetGlobalRemote();
  if (!remote_) {
    try {
      own_ = std::make_unique<CRemote>();
      remote_ = own_.get();
      // Published globally, so a CImportExport made meanwhile borrows this connection instead of
      // making its own.
      SetGlobalRemote(remote_);
    } catch (const std::exception&) {
      // A failed construction is not reported here; the methods test for null, and Connect and
      // ReadDeviceDatabase tell the user.
      remote_ = nullptr;
    }
  }
}

CImportExport::~CImportExport() {
  if (own_) {
    // The global pointer is withdrawn before the connection is destroyed, or others could pick up
    // a dangling one. A different connection set since then is left alone.
    if (GetGlobalRemote() == own_.get()) SetGlobalRemote(nullptr);
    own_.reset();
  }
}

bool CImportExport::Connect() {
  if (!remote_) {
    Box(GetIDSText(txtNoConnection), Platform::mtError);
    return false;
  }
  TDLG_PROGBAR& progress = *progress_;
  bool found = false;
  try {
    progress.BeginDeviceSearch();
    progress.Start();
    progress.Step();
    CDetectionHandler handler(progress);
    found = remote_->DetectDeviceWithProgress(handler, progress);
    if (found) {
      CIniFile settings;
      const AW::CTesterInfo info = remote_->GetTesterInfo();
      settings.SetLastTestDeviceType(info.TesterType);
      settings.SetLastTestDeviceSerialNo(info.SerialNo);
      settings.Save();
    }
    Platform::Clock().Sleep(50);
    progress.Finish();
  } catch (EProgressException) {
    // On a cancel the tester is told to abort while the port may still be open; then the dialog is
    // hidden and the cancel passed on.
    remote_->AbortTransfer();
    progress.Finish();
    throw;
  } catch (const System::Exception& e) {
    progress.Finish();
    const struct {
      const char16_t* word;
      int text;
    } ports[] = {{u"PortNoExistence", txtPortNoExistence},
                 {u"PortInUse", txtPortInUse},
                 {u"PortUnknownError", txtPortUnknown}};
    // The cause is recognised by a word inside the exception's message; Pos gives 0 when it is
    // absent. The first match is shown, and a message with none of the words gets no box of its
    // own.
    for (const auto& p : ports)
      if (e.Message.Pos(p.word)) {
        Box(GetIDSText(txtPortCannotOpen) + GetIDSText(p.text), Platform::mtError);
        break;
      }
    found = false;
  }
  // Reached after a port error too, so the user then reads this text after the port message.
  if (!found) Box(remote_->NoTesterText(), Platform::mtWarning);
  return found;
}

bool CImportExport::ReadDeviceDatabase(AnsiString& text) {
  if (!remote_) {
    Box(GetIDSText(txtNoConnection), Platform::mtError);
    return false;
  }
  try {
    remote_->SetTimeoutsDownload();
    // A dump that did not come, or not whole, is asked for once more; the
    // user reads which reply was missed. The user's cancel ends the download
    // as a cancel of the search does.
    bool ok = remote_->ReceiveDatabase(text);
    // The second request is made only if the user did not cancel and a port is still there.
    if (!ok && !remote_->DownloadCancelled() && remote_->Port()) ok = remote_->ReceiveDatabase(text);
    // ReceiveDatabase reports a cancel as plain false; raising it here sends it through the
    // handler below, like a cancel of the search.
    if (remote_->DownloadCancelled()) throw EProgressException(epUserCancel);
    remote_->SetTimeoutsNormal();
    if (!ok) Box(remote_->ReplyFailure(), Platform::mtWarning);
    return ok;
  } catch (EProgressException) {
    // Normal time-outs come back first, so that the abort's own exchange does not wait with those
    // of the download.
    remote_->SetTimeoutsNormal();
    remote_->AbortTransfer();
    throw;
  } catch (...) {
    return false;
  }
}

bool CImportExport::SaveTempImportFile(const AnsiString& text) {
  TDLG_PROGBAR& progress = *progress_;
  try {
    progress.BeginImport(4);
    progress.Start();
    progress.Step();
    CFileData file(BTL::GetTempFolder() + kTempImportFile, true);
    file.WriteText(text, progress);
    progress.Finish();
    return true;
  } catch (...) {
    // The dialog must not stay open on a failure. The exception goes on to the caller, so this
    // method never returns false.
    progress.Finish();
    throw;
  }
}

bool CImportExport::Import(CIniFile& settings) {
  // Without the function definitions in the data folder nothing is started, and no message is
  // shown.
  if (!BTL::FileExists(TheAddIn().GetDataPath(true) + kFunctionDefinitions)) return false;
  try {
    if (!Connect()) return false;
    AnsiString text;
    if (!ReadDeviceDatabase(text)) return false;
    if (!SaveTempImportFile(text)) return false;
    {
      // The inner block ends the options form's scope before the importer runs.
      BTL::GAuto_FormPtr<TDLG_PREFS> prefs;
      if (!prefs->Execute(1)) return false;
    }
    if (!DeviceImportRunner()) {
      Box(u"Der Import ist in diesem Stand des Add-ins noch nicht enthalten.", Platform::mtError);
      return false;
    }
    return DeviceImportRunner()(BTL::GetTempFolder() + kTempImportFile, remote_->GetTesterInfo(),
                                settings);
  } catch (EProgressException) {
    throw;
  } catch (...) {
    // Errors other than a cancel end as false; the dialog is closed here because the failing step
    // may have left it open.
    progress_->Finish();
    return false;
  }
}

bool CImportExport::UploadDeviceDatabase(const AnsiString& text) {
  return remote_ && remote_->SendDatabase(text);
}

bool CImportExport::CheckTesterFirmware() {
  // Judges the firmware noted in the connection's tester identity and sends nothing, so a search
  // must have filled it before.
  return remote_ && CheckTesterForExport(AnsiString(remote_->GetTesterInfo().Firmware));
}

}  // namespace VARD
