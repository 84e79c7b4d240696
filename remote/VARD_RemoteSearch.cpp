// The search for the tester over the serial ports: the port list, the port
// class and its filter, the probe and identification of one port, and the
// question for a tester found over Bluetooth.
#include <string>

#include "AWU_ComPort.h"
#include "Dialogs.h"
#include "SysUtils.h"
#include "U_BTL_ProgressDLG.h"
#include "UiDriver.h"
#include "VARD_AddIn.h"
#include "VARD_ProgressDLG.h"
#include "VARD_Remote.h"
#include "VARD_i18n.h"

namespace VARD {

namespace {
// runDetectOnCom compares the return value of MessageDlg directly with these three, so they have
// to equal the dialog's codes for No, Yes and Cancel.
constexpr int kOutcomeNo = 7;
constexpr int kOutcomeYes = 6;
constexpr int kOutcomeCancel = 2;
constexpr int kTxtNoTesterFound = 55;
constexpr int kTxtIdentityUnread = 454;

// Pos counts from 1 and gives 0 for no match. The comparison is case-sensitive.
bool Contains(const AnsiString& text, const char* part) { return text.Pos(part) > 0; }
}  // namespace

// A port whose type name is empty is left out, so a search over all ports never opens it.
WIN::CComNoList CRemote::ListTypedPorts() {
  WIN::CComTypeNameList names;
  WIN::GetComPortTypeNames(names);
  WIN::CComNoList ports;
  for (const auto& [index, type] : names)
    if (!type.IsEmpty()) ports.Add(index);
  return ports;
}

// Takes the raw type name, not its own result: "BthModem0" gives "Bluetooth", but "Bluetooth" put
// in again holds neither mark and gives "Serial". An empty name is "Serial" too.
AnsiString CRemote::PortClass(const AnsiString& typeName) {
  return Contains(typeName, "000") || Contains(typeName, "BthModem") ? "Bluetooth" : "Serial";
}

// Every read of the search takes the user's cancel in the dialog.
UnicodeString CRemote::NoTesterText() const {
  if (identityFailure_.IsEmpty()) return GetIDSText(kTxtNoTesterFound);
  return GetIDSText(identityFound_ ? kTxtIdentityUnread : kTxtNoTesterFound) + u"\n" + identityFailure_;
}

// Turns the flag into the exception that ProbePort and runDetectOnCom pass on, so that a cancel
// ends the whole search and not one port.
void CRemote::TakeSearchCancel() const {
  if (searchCancelled_) throw EProgressException(epUserCancel);
}

// A UsedPort of -1 tries the typed ports in turn, any other value just that port. A cancel leaves
// as EProgressException, never as false.
bool CRemote::DetectDeviceWithProgress(AW::ADetectionHandler& handler, TDLG_PROGBAR& progress) {
  fullIdentification_ = false;
  identityFailure_ = UnicodeString();
  identityFound_ = false;
  searchCancelled_ = false;
  // The callback holds the dialog by reference. As a local, the scope object is gone when the
  // function returns or throws.
  const CTickScope cancel(wire_, [&progress](std::size_t) { progress.CheckUserCancel(); });
  settings_.Load();
  // A negative setting would wrap in the unsigned cast (-1 becomes 4294967295), so it is raised to
  // 0 first.
  const WIN::EBaud baud = WIN::GetEBaud(static_cast<std::uint32_t>(std::max(0, settings_.BaudRate)));
  WIN::CComTypeNameList names;
  WIN::GetComPortTypeNames(names);
  // A port without an entry gets an empty type, which runDetectOnCom then classes as "Serial".
  auto typeOf = [&names](WIN::ECom index) {
    auto it = names.find(index);
    return it == names.end() ? AnsiString() : it->second;
  };
  int outcome = kOutcomeNo;
  if (settings_.UsedPort == -1) {
    const WIN::CComNoList ports = ListTypedPorts();
    for (int i = 0; i < static_cast<int>(ports.Count()); ++i) {
      // A copy for each port, because runDetectOnCom overwrites it with the port class.
      AnsiString type = typeOf(ports[i]);
      const bool found = runDetectOnCom(ports[i], type, outcome, true, handler, baud);
      // Cancel comes back with found false. Without this check the loop would go on to the next
      // port.
      if (outcome == kOutcomeCancel) throw EProgressException(epUserCancel);
      progress.StepByCount(i);
      if (found) return true;
    }
    return false;
  }
  progress.Step();
  AnsiString type = typeOf(settings_.UsedPort);
  const bool found = runDetectOnCom(settings_.UsedPort, type, outcome, false, handler, baud);
  if (outcome == kOutcomeCancel) throw EProgressException(epUserCancel);
  return found;
}

// Uses a fixed rate instead of the one in the settings. Cancel in the Bluetooth question gives
// false here, while a cancel during a read leaves as EProgressException.
bool CRemote::DetectDevice(AW::ADetectionHandler& handler) {
  identityFailure_ = UnicodeString();
  identityFound_ = false;
  searchCancelled_ = false;
  settings_.Load();
  // With detection switched off the texts of the last search are cleared already, but connected_
  // keeps its value.
  if (!settings_.DetectionActive) return false;
  const CTickScope cancel(wire_, [this](std::size_t) { TakeSearchCancel(); });
  fullIdentification_ = true;
  const WIN::EBaud baud = WIN::br115200;
  WIN::CComTypeNameList names;
  WIN::GetComPortTypeNames(names);
  const WIN::CComNoList ports = ListTypedPorts();
  auto typeOf = [&names](WIN::ECom index) {
    auto it = names.find(index);
    return it == names.end() ? AnsiString() : it->second;
  };

  bool found = false;
  int outcome = kOutcomeNo;
  try {
    if (settings_.UsedPort == -1) {
      for (int i = 0; i < static_cast<int>(ports.Count()) && !found; ++i) {
        AnsiString type = typeOf(ports[i]);
        found = runDetectOnCom(ports[i], type, outcome, true, handler, baud);
        if (outcome == kOutcomeCancel) break;
      }
    } else {
      AnsiString type = typeOf(settings_.UsedPort);
      found = runDetectOnCom(settings_.UsedPort, type, outcome, false, handler, baud);
    }
  } catch (const EProgressException&) {
    // Stands before the general handler so that a cancel is not turned into a plain "not found".
    throw;
  } catch (const System::Sysutils::Exception&) {
    fullIdentification_ = false;
    connected_ = false;
    return false;
  }
  // A search that finds nothing also clears the mark of an earlier connection.
  connected_ = found && outcome != kOutcomeCancel;
  return connected_;
}

// The return value alone says whether a tester was found: one on a serial port gives true with
// outcome still kOutcomeNo. Callers read outcome only to recognise Cancel.
bool CRemote::runDetectOnCom(WIN::ECom index, AnsiString& type, int& outcome, bool probeAll,
                             AW::ADetectionHandler& handler, WIN::EBaud baud) {
  // The index counts from 0, the port names from 1: index 2 is logged as 3.
  Comment("\n\n-Func CRemote::runDetectOnCom(...) >> ComComPort: " + AnsiString(std::to_string(index + 1)) +
          " , ComPortType: " + type + "\n\n");
  // Has to come before the filter below, which compares the wanted type with the class and not
  // with the raw name.
  type = PortClass(type);
  outcome = kOutcomeNo;
  const AnsiString wanted(settings_.UsedPortType);
  try {
    // The filter is asked first, so a port of another class is not even opened.
    if ((wanted.IsEmpty() || Contains(type, wanted.c_str())) && ProbePort(index, handler, baud, probeAll)) {
      if (!Contains(type, "Bluetooth")) return true;
      outcome = ConfirmBluetoothDevice(testerInfo_.SerialNo, type);
      if (outcome == kOutcomeYes) return true;
      fullIdentification_ = false;
      connected_ = false;
      // After Cancel the port stays open for the search's caller to end the
      // tester's transfer ("<XMLABORT />").
      if (outcome != kOutcomeCancel) ClosePort();
      return false;
    }
  } catch (const EProgressException&) {
    fullIdentification_ = false;
    connected_ = false;
    throw;
  }
  outcome = kOutcomeNo;
  return false;
}

// Any failure except a cancel means no tester on this port, so one bad port does not stop the
// search over the others.
bool CRemote::ProbePort(WIN::ECom index, AW::ADetectionHandler& handler, WIN::EBaud baud, bool probeAll) {
  try {
    handler.OnProbePort(UnicodeString(u"COM ") + System::Sysutils::IntToStr(index + 1), u"VARDOLIN R8");
    return OpenAndIdentify(index, baud, probeAll);
  } catch (const EProgressException&) {
    // A cancel ends the whole search, not just the probe of this port.
    throw;
  } catch (...) {
    AWU::ProcessMessages();
    return false;
  }
}

// Returns true with the port left open for the caller. Every other way out after OpenPort closes
// it, apart from exceptions that are not caught here.
bool CRemote::OpenAndIdentify(WIN::ECom index, WIN::EBaud baud, bool probeAll) {
  AWU::ProcessMessages();
  // Comes after the message handling, so that a cancel noted there takes effect before the next
  // port is opened.
  TakeSearchCancel();
  ClosePort();
  OpenPort(index, baud);
  const bool ready = Port() && Port()->IsReady();
  if (!probeAll && !ready) {
    // Has to be read before ClosePort, as it decides which text the exception carries.
    const bool exists = Port() && Port()->Exists();
    ClosePort();
    throw System::Sysutils::Exception(UnicodeString(u"AddIn-Version: ") + kAddInVersion + u"\n\n" +
                                      (exists ? u"PortUnknownError" : u"PortNoExistence"));
  }
  if (!ready) {
    ClosePort();
    return false;
  }
  // Probing every port, one that stayed silent is no tester's: what an
  // earlier one answered stays the reason.
  const UnicodeString before = identityFailure_;
  const bool foundBefore = identityFound_;
  try {
    wire_.Sleep(wire_.Pause());
    if (DoDetect()) return true;
  } catch (const System::Sysutils::Exception&) {
  }
  // A single fixed port keeps its own failure even when it stayed silent, since no earlier port
  // could have given a better reason.
  if (probeAll && !heard_) {
    identityFailure_ = before;
    identityFound_ = foundBefore;
  }
  ClosePort();
  return false;
}

// Answers No without asking when the serial number is missing or the wanted type is neither empty
// nor exactly "Bluetooth".
int CRemote::ConfirmBluetoothDevice(const UnicodeString& serialNo, const AnsiString& type) {
  const AnsiString wanted(settings_.UsedPortType);
  if (serialNo.IsEmpty() || type.IsEmpty()) return kOutcomeNo;
  if (!(wanted.IsEmpty() || wanted == "Bluetooth")) return kOutcomeNo;
  const AnsiString lower = type.LowerCase();
  // Checked before the Bluetooth marks, so a name holding both kinds counts as serial. The class
  // "Bluetooth" from runDetectOnCom holds none of these parts and goes on to the question.
  if (Contains(lower, "serial") || Contains(lower, "com") || Contains(lower, "vcp")) return kOutcomeNo;
  if (!(Contains(lower, "000") || Contains(lower, "bluetooth"))) return kOutcomeNo;
  const UnicodeString text =
      u"Es wurde über Bluetooth ein Gerät (VARDOLIN...) mit der Seriennummer " + serialNo +
      u" gefunden.\n\nHandelt es sich um das Gerät, dass Sie steuern möchten?\n\n"
      u"Wenn Sie diese Abfrage mit [Ja] bestätigen, können Sie das Gerät (VARDOLIN...) mit der Seriennummer " +
      serialNo +
      u" über die Software steuern, so lange die Verbindung besteht.\n\n"
      u"Handelt es sich nicht um das richtige Gerät, schließen Sie diese Abfrage bitte mit [Nein]."
      u" Die Prüfmittelerkennung wird nur bei der automatischen Erkennung im Anschluss fortgesetzt.\n"
      u"Ansonsten bricht die Prüfmittelerkennung komplett ab.\n\n"
      u"Wenn Sie diese Abfrage mit [Abbrechen] bestätigen, bricht die Prüfmittelerkennung komplett ab.\n";
  return Dialogs::MessageDlg(text, Platform::mtInformation,
                             Platform::MsgDlgButton(Platform::mbYes) | Platform::MsgDlgButton(Platform::mbNo) |
                                 Platform::MsgDlgButton(Platform::mbCancel));
}

}  // namespace VARD
