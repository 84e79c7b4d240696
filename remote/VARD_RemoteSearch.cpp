// The search for the tester on the computer's COM ports.
#include "AW_Module.h"
#include "Dialogs.h"
#include "Forms.h"
#include "SysUtils.h"
#include "VARD_AddIn.h"
#include "VARD_ProgressDLG.h"
#include "VARD_Remote.h"

namespace VARD {

namespace {

const char16_t* const kModel = u"VARDOLIN R8";

void Pump() { Forms::Application->ProcessMessages(); }

UnicodeString PortText(WIN::ECom port) {
  return u"COM " + System::Sysutils::IntToStr(static_cast<int>(port) + 1);
}

// The search's own settings: "Used port" -1 probes every listed port.
WIN::CComTypeNameList TypeNames() {
  WIN::CComTypeNameList types;
  WIN::GetComPortTypeNames(types);
  return types;
}

AnsiString TypeNameOf(const WIN::CComTypeNameList& types, WIN::ECom port) {
  const auto it = types.find(port);
  return it == types.end() ? AnsiString() : it->second;
}

}  // namespace

WIN::CComNoList CRemote::ListTypedPorts(const WIN::CComTypeNameList& types) {
  WIN::CComNoList ports;
  for (const auto& [port, name] : types)
    if (!name.IsEmpty()) ports.Add(port);
  return ports;
}

AnsiString CRemote::PortClass(const AnsiString& typeName) {
  return typeName.Pos("000") || typeName.Pos("BthModem") ? AnsiString("Bluetooth")
                                                          : AnsiString("Serial");
}

bool CRemote::DetectDeviceWithProgress(AW::ADetectionHandler& handler, TDLG_PROGBAR& progress) {
  fullIdentification_ = false;
  settings_.Load();
  const WIN::EBaud baud = WIN::GetEBaud(static_cast<std::uint32_t>(settings_.BaudRate));
  const WIN::CComTypeNameList types = TypeNames();
  const WIN::CComNoList ports = ListTypedPorts(types);
  int outcome = poNo;
  if (settings_.UsedPort == -1) {
    for (std::uint32_t i = 0; i < ports.Count(); ++i) {
      AnsiString type = TypeNameOf(types, ports[i]);
      const bool found = runDetectOnCom(ports[i], type, outcome, true, handler, baud);
      if (outcome == poCancel) throw EProgressException(epUserCancel);
      progress.StepByCount(static_cast<int>(i));
      if (found) return true;
    }
    return false;
  }
  progress.Step();
  AnsiString type = TypeNameOf(types, settings_.UsedPort);
  const bool found = runDetectOnCom(settings_.UsedPort, type, outcome, false, handler, baud);
  if (outcome == poCancel) throw EProgressException(epUserCancel);
  return found;
}

bool CRemote::DetectDevice(AW::ADetectionHandler& handler) {
  settings_.Load();
  if (!settings_.DetectionActive) return false;
  fullIdentification_ = true;
  const WIN::EBaud baud = WIN::br115200;
  const WIN::CComTypeNameList types = TypeNames();
  const WIN::CComNoList ports = ListTypedPorts(types);
  int outcome = poNo;
  bool found = false;
  try {
    if (settings_.UsedPort == -1) {
      for (std::uint32_t i = 0; i < ports.Count() && !found; ++i) {
        AnsiString type = TypeNameOf(types, ports[i]);
        found = runDetectOnCom(ports[i], type, outcome, true, handler, baud);
        if (outcome == poCancel) break;
      }
    } else {
      AnsiString type = TypeNameOf(types, settings_.UsedPort);
      found = runDetectOnCom(settings_.UsedPort, type, outcome, false, handler, baud);
    }
  } catch (const System::Exception&) {
    fullIdentification_ = false;
    connected_ = false;
    return false;
  }
  connected_ = found;
  return found;
}

bool CRemote::runDetectOnCom(WIN::ECom port, AnsiString& type, int& outcome, bool probeAll,
                             AW::ADetectionHandler& handler, WIN::EBaud baud) {
  outcome = poNo;
  if (log_)
    Comment("\n\n-Func CRemote::runDetectOnCom(...) >> ComComPort: " +
            AnsiString(System::Sysutils::IntToStr(static_cast<int>(port) + 1)) +
            " , ComPortType: " + type + "\n\n");
  type = PortClass(type);
  try {
    const AnsiString wanted(settings_.UsedPortType);
    if ((wanted.IsEmpty() || type.Pos(wanted)) && ProbePort(port, handler, baud, probeAll)) {
      if (!type.Pos("Bluetooth")) return true;
      outcome = ConfirmBluetoothDevice(testerInfo_.SerialNo, UnicodeString(type));
      if (outcome == poYes) return true;
      fullIdentification_ = false;
      connected_ = false;
      return false;
    }
  } catch (EProgressException) {
    fullIdentification_ = false;
    connected_ = false;
    throw;
  }
  outcome = poNo;
  return false;
}

bool CRemote::ProbePort(WIN::ECom port, AW::ADetectionHandler& handler, WIN::EBaud baud,
                        bool probeAll) {
  // A port that fails or a tester that does not answer ends only this probe;
  // the user's cancel ends the search.
  try {
    handler.OnProbePort(PortText(port), kModel);
    return OpenAndIdentify(port, baud, probeAll);
  } catch (EProgressException) {
    throw;
  } catch (...) {
    Pump();
    return false;
  }
}

bool CRemote::OpenAndIdentify(WIN::ECom port, WIN::EBaud baud, bool probeAll) {
  Pump();
  ClosePort();
  OpenPort(port, baud);
  const bool ready = Port() && Port()->IsReady();
  if (!probeAll && !ready) {
    ClosePort();
    throw System::Exception(UnicodeString(u"AddIn-Version: ") + kAddInVersion + u"\n\n" +
                            (WIN::ComPortExists(port) ? u"PortUnknownError" : u"PortNoExistence"));
  }
  if (!ready) {
    ClosePort();
    return false;
  }
  wire_.Sleep(static_cast<std::uint32_t>(std::max(0, settings_.SendSleepTimeBetweenLines)));
  try {
    if (DoDetect()) return true;
  } catch (const System::Exception&) {
  }
  ClosePort();
  return false;
}

int CRemote::ConfirmBluetoothDevice(const UnicodeString& serial, const UnicodeString& type) {
  const UnicodeString wanted = settings_.UsedPortType;
  const UnicodeString t = type.LowerCase();
  if (serial.IsEmpty() || type.IsEmpty()) return poNo;
  if (!wanted.IsEmpty() && wanted != u"Bluetooth") return poNo;
  if (t.Pos(u"serial") || t.Pos(u"com") || t.Pos(u"vcp")) return poNo;
  if (!t.Pos(u"000") && !t.Pos(u"bluetooth")) return poNo;
  const UnicodeString text =
      u"Es wurde über Bluetooth ein Gerät (VARDOLIN...) mit der Seriennummer " + serial +
      u" gefunden.\n\n" + u"Handelt es sich um das Gerät, dass Sie steuern möchten?\n\n" +
      u"Wenn Sie diese Abfrage mit [Ja] bestätigen, können Sie das Gerät (VARDOLIN...) mit der "
      u"Seriennummer " +
      serial + u" über die Software steuern, so lange die Verbindung besteht.\n\n" +
      u"Handelt es sich nicht um das richtige Gerät, schließen Sie diese Abfrage bitte mit [Nein]." +
      u" Die Prüfmittelerkennung wird nur bei der automatischen Erkennung im Anschluss fortgesetzt.\n" +
      u"Ansonsten bricht die Prüfmittelerkennung komplett ab.\n\n" +
      u"Wenn Sie diese Abfrage mit [Abbrechen] bestätigen, bricht die Prüfmittelerkennung komplett "
      u"ab.\n";
  return Dialogs::MessageDlg(text, Platform::mtInformation,
                             Platform::MsgDlgButton(Platform::mbYes) |
                                 Platform::MsgDlgButton(Platform::mbNo) |
                                 Platform::MsgDlgButton(Platform::mbCancel));
}

}  // namespace VARD
