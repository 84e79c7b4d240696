// The driver object, its connection to the tester and the remote mode.
#include "VARD_Driver.h"

#include <algorithm>
#include <string_view>

#include "BTL_Paths.h"
#include "Clock.h"
#include "Dialogs.h"
#include "UiDriver.h"
#include "VARD_AddIn.h"
#include "VARD_Globals.h"
#include "VARD_Helpers.h"
#include "VARD_LinePause.h"
#include "VARD_i18n.h"

namespace VARD {

namespace {

// The functions a firmware below 03.00.00 does not offer.
constexpr const char* kNewFirmwareOnly[] = {
    "PLR8 0301012", "PLR8 0301013", "PLR8 0301014", "PLR8 0301015", "PLR8 0301016",
    "PLR8 0301017", "PLR8 0401015", "PLR8 0401016", "PLR8 0401017", "PLR8 0401018",
    "PLR8 0401019", "PLR8 0401020", "PLR8 0401021", "PLR8 0401022", "PLR8 0401023",
    "PLR8 0401024", "PLR8 0401025", "PLR8 0401026"};

constexpr std::uint32_t kRemoteModePauseMs = 250;
// The tester was found, but its language file, or its list of measuring
// definitions, could not be read.
constexpr int kTxtNoLanguageFile = 445;
constexpr int kTxtNoDefinitions = 446;

}  // namespace

AW::CTesterInfo& GlobalTesterInfo() {
  static AW::CTesterInfo info;
  return info;
}

bool VersionBelow(const UnicodeString& version, const UnicodeString& reference) {
  return version.view() < reference.view();
}

CDriver::CDriver() {
  SetGlobalDriver(this);
  measureMap_ = TheAddIn().GetMeasureMap();
  remote_ = new CRemote();
  SetGlobalRemote(remote_);
  // The pauses between the attempts of a reading are the reading's own: a
  // reply that comes whole within them is read, however the line stood
  // before, and only the exchange's cap (the ending's plan) or a lost line
  // ends them. The user's press does not: it asks for the ending
  // (CEnding::Pressed), whose clock bounds the exchange in flight.
  remote_->SetWaiter([this](std::uint32_t ms) { return WaitFor(ms, false, false) == EWaitEnd::Elapsed; });
  // The progress dialog's cancel is a press too, taken at the press.
  progress_->onCancelPressed = [this] { CancelPending(); };
  remote_->SetPlanner([this](const AnsiString& command, bool ends) { return ending_.Plan(command, ends); });
}

CDriver::~CDriver() {
  // Whoever deletes the driver (the host's end of a tester object, a failed
  // detection) leaves the tester with its socket off and out of remote mode.
  // (No progress dialog here: the driver is going.)
  try {
    if (!(remoteMode_ || remoteModeMayBeOn_)) EndSafely();
    else if (ending_.BeforeLeave() && Line() < ELine::Closed) ending_.Leave();
  } catch (...) {
  }
  ending_.ShowHeld();
  if (GetGlobalDriver() == this) SetGlobalDriver(nullptr);
  protocolVersion_ = UnicodeString();
  if (remote_) {
    CRemote* remote = remote_;
    remote_ = nullptr;
    if (GetGlobalRemote() == remote) SetGlobalRemote(nullptr);
    delete remote;
  }
}

bool CDriver::SendLeave() {
  const bool left = remote_->RemoteOFF();
  if (left || !remote_->Answered()) {
    remoteModeMayBeOn_ = !left;
    remoteMode_ = false;
    notInRemoteMode_ = EWarning::NoRemoteMode;
  }
  return left;
}

bool CDriver::IsNewProtocol() const {
  return remote_ && !VersionBelow(remote_->RemoteVersion(), u"00.00.005");
}

// --- connection ----------------------------------------------------------------------

bool CDriver::ParseLanguageText(const AnsiString& text) {
  CSTRMap texts;
  if (text.IsEmpty() || !remote_->ParseTranslationFile(text, texts) || texts.empty()) return false;
  deviceTexts_ = texts;
  return true;
}

// The text file is written and the firmware recorded only for a fetched text
// that parsed; an empty fetched text fails the connection, and an empty cached
// file counts as missing. So a failed fetch is tried again on the next
// connection, and no connection succeeds without texts and definitions.
// A fetch or a list whose reply was not read is asked once more; a tester
// found whose texts or definitions still cannot be read is told to the user,
// with the reason. The long read of the language file shows its progress and
// takes the user's cancel.
bool CDriver::ConnectDevice(AW::ADetectionHandler& handler) {
  if (!remote_) return false;
  lostLineShown_ = false;  // a new line
  Left().NewLine();
  try {
    if (!remote_->DetectDevice(handler)) {
      // A tester that answered and could not be identified: the user reads
      // which reply was missed.
      if (!remote_->IdentityFailure().IsEmpty())
        Dialogs::MessageDlg(remote_->NoTesterText(), Platform::mtWarning, Platform::MsgDlgButton(Platform::mbOK));
      return false;
    }
  } catch (EProgressException) {
    return false;
  } catch (const System::Sysutils::Exception&) {
    return false;
  }
  bool result = false;
  // What the user reads when the tester was found but could not be used.
  int failure = 0;
  UnicodeString reason;
  auto failed = [&](int text) {
    failure = text;
    // The command whose reply was missed, as a failed search names it.
    reason = TesterReason().IsEmpty() ? UnicodeString() : remote_->ReplyFailure();
  };
  try {
    settings_.Load();
    progress_->SetShown(false);
    const UnicodeString path = BTL::GetTempFolder() + kLanguageFile;
    GlobalTesterInfo() = remote_->GetTesterInfo();
    const UnicodeString firmware = GlobalTesterInfo().Firmware;

    AnsiString text;
    bool fetch = settings_.TesterFirmware != firmware || !BTL::FileExists(path);
    if (!fetch) {
      text = ReadFileText(path);
      fetch = text.IsEmpty();
    }
    progress_->BeginConnect(fetch);
    progress_->fTimer->SetEnabled(true);
    progress_->Start();
    remote_->SetLongReadTick([this](std::size_t) {
      progress_->StepBy(0);
      progress_->CheckUserCancel();
    });
    // One ask, and one more when its reply was not read (did not come or
    // could not be read); a reply the tester gave is final.
    auto askOnceMore = [this](auto&& ask) { return ask() || (!remote_->Answered() && ask()); };
    auto fetchText = [&] { return askOnceMore([&] { return remote_->ReceiveTranslationFile(text); }); };

    bool fetched = false;
    result = !fetch || (fetched = fetchText());
    if (!result) failed(kTxtNoLanguageFile);
    progress_->Step();
    if (result) {
      result = ParseLanguageText(text);
      if (!result) {
        // One more fetch, then no further attempt.
        fetched = fetchText();
        result = fetched && ParseLanguageText(text);
        if (!result) failed(kTxtNoLanguageFile);
      }
    }
    progress_->Step();
    if (result && fetched) {
      WriteFileText(path, text);
      settings_.SetTesterFirmware(firmware);
      settings_.Save();
      settings_.ReadSpecific();
    }
    if (result) {
      // A list whose contents cannot be read is a reply not read.
      auto readDefinitions = [&] {
        AnsiString list;
        if (!remote_->ListDefinitions(list) || !remote_->Accepted() || list.IsEmpty()) return false;
        try {
          definitionList_ = remote_->ParseDefinitionList(list);
        } catch (const System::Sysutils::Exception&) {
          return false;
        }
        return true;
      };
      result = askOnceMore(readDefinitions);
      if (result) remote_->Parser().translations = deviceTexts_;
      else failed(kTxtNoDefinitions);
    }
  } catch (EProgressException) {
    result = false;
    failure = 0;
  } catch (const System::Sysutils::Exception&) {
    result = false;
  }
  remote_->SetLongReadTick(nullptr);
  progress_->fTimer->SetEnabled(false);
  progress_->Finish();
  connected_ = result;
  if (failure != 0) {
    const UnicodeString text = GetIDSText(failure);
    Dialogs::MessageDlg(reason.IsEmpty() ? text : text + u"\n" + reason, Platform::mtWarning,
                        Platform::MsgDlgButton(Platform::mbOK));
  }
  // A pause setting longer than an ending can honour is told with the
  // tester found: the connection works with the bound.
  if (const UnicodeString bound = LinePauseBoundText(settings_.SendSleepTimeBetweenLines); result && !bound.IsEmpty())
    Dialogs::MessageDlg(bound, Platform::mtWarning, Platform::MsgDlgButton(Platform::mbOK));
  return result;
}

AnsiString CDriver::GetPortName() const {
  if (!remote_ || !remote_->Port()) return AnsiString();
  return AnsiString(remote_->Port()->GetPortName());
}

bool CDriver::IsFunctionAvailable(const UnicodeString& functionId) const {
  const AnsiString id(functionId);
  if (!measureMap_.count(id)) return false;
  if (!VersionBelow(GlobalTesterInfo().Firmware, u"03.00.00")) return true;
  return std::none_of(std::begin(kNewFirmwareOnly), std::end(kNewFirmwareOnly),
                      [&id](const char* refused) { return id == refused; });
}

bool CDriver::SetPCMode(bool on) {
  if (on == remoteMode_ && !remoteModeMayBeOn_) return true;
  // Leaving remote mode: the test's steps are over, and a cancel kept from
  // them is none of leaving; first what is left on the tester, while it
  // still takes the switch-off and the destroy. While something may be live
  // that no readable reply answered, the tester stays under remote control.
  if (!on) {
    progress_->ForgetCancel();
    if (!ending_.BeforeLeave()) return false;
  }
  // Nothing can be sent over a lost line.
  if (Line() == ELine::Gone) {
    Warn(EWarning::LinkLost);
    return false;
  }
  bool result = false;
  try {
    progress_->SetShown(false);
    progress_->BeginRemoteMode(on);
    progress_->Start();
    progress_->Step();
    // A cancel while remote mode comes on is the test's (below); the pause
    // before leaving is not ended by one.
    if (Wait(kRemoteModePauseMs, on) == EWaitEnd::Cancelled) CheckCancel();
    // A switch whose answer is unknown (a reply that could not be read, or
    // none) may have taken effect: the steps do not measure and say why, and
    // the leave goes out all the same, so that the tester is not left locked
    // under remote control.
    if (on) {
      result = remote_ && remote_->RemoteON();
      remoteMode_ = result;
      remoteModeMayBeOn_ = !result && remote_ && !remote_->Answered();
      notInRemoteMode_ = remoteModeMayBeOn_ ? Unanswered() : EWarning::NoRemoteMode;
    } else if (remote_) {
      // A leave that is not done is told: the tester may still be under
      // remote control.
      result = ending_.Leave();
    }
    progress_->Step();
    Wait(kRemoteModePauseMs, false);
  } catch (EProgressException code) {
    progress_->Finish();
    if (code != epUserCancel) throw;
    // A cancel while remote mode comes on is the test's: its first step
    // reports it and switches nothing on.
    if (on) {
      progress_->MarkCancelled();
      return remoteMode_;
    }
    return false;
  } catch (const System::Sysutils::Exception& e) {
    progress_->Finish();
    Warn(EWarning::Failure, e.Message);
    if (!on) Warn(EWarning::RemoteNotLeft);
    return false;
  }
  progress_->Finish();
  ending_.ShowHeld();
  return result;
}

void CDriver::SetDeviceInfo(const AW::CDeviceInfo& info) { deviceInfo_ = info; }

// The link is up while the port is open: a write that failed on a port still
// open (a time-out) is no lost line.
bool CDriver::IsLinkOk() const { return Line() < ELine::Closed; }

ELine CDriver::Line() const { return remote_ ? remote_->Line() : ELine::Closed; }

AnsiString CDriver::GetDeviceText(const AnsiString& key) const {
  auto it = deviceTexts_.find(key);
  return it == deviceTexts_.end() ? AnsiString() : it->second;
}

AnsiString CDriver::GetDefinitionText(const AnsiString& key) const {
  auto it = definitionTexts_.find(key);
  return it == definitionTexts_.end() ? AnsiString() : it->second;
}

}  // namespace VARD
