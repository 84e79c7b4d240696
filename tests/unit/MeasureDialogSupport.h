// A scripted measurement driver for the measuring dialogs: it records every
// call, serves scripted readings and pumps messages while a reading "waits
// for the tester", as the serial wire does, so that clicks and timers arrive
// nested inside a pending exchange. It notes an exchange begun inside another.
#pragma once
#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Clock.h"
#include "Dialogs.h"
#include "Forms.h"
#include "U_BTL_ProgressDLG.h"
#include "UiDriver.h"
#include "VARD_MeasureDriverPort.h"

namespace measuretest {

class FakeDriver : public VARD::IMeasureDriver {
 public:
  std::vector<std::string> log;
  std::vector<std::uint32_t> loggedAt;  // the clock's tick of each call
  // One value per reading; when they run out the last one repeats.
  std::deque<AW::CResultValue> values;
  // Second values of the insulation pair functions, one per reading.
  std::deque<AW::CResultValue> secondValues;
  // Readings from this number on fail (0: none).
  int failFrom = 0;
  bool throwOnRead = false;
  // Called inside reading n, while it waits for the tester.
  std::function<void(int)> duringRead;
  int reads = 0;
  bool nested = false;  // an exchange began while another was pending
  std::vector<VARD::EMeasurementEnd> ends;  // what each end of a measurement took with it

  bool prepareOk = true, prepareCancels = false, runOk = true, stopOk = true;
  VARD::ESocket socket = VARD::ESocket::Off;
  bool switchOffOk = true, linkOk = true;
  std::map<std::string, std::string> definitionTexts;
  UnicodeString firmware = u"03.01.00";
  VARD::CStrVec parameterIds;
  std::vector<double> sent;  // the values handed to SetMeasureParameters
  bool first = false;

  bool PrepareMeasure(VARD::E_Measure, VARD::CMeasureParameter&, AnsiString& id) override {
    Scope s(*this, "prepare");
    if (prepareCancels) throw epUserCancel;
    if (prepareOk) id = "I2";
    return prepareOk;
  }
  void FillParameterTables() override { Scope s(*this, "fill"); }
  VARD::CStrVec SetMeasureParameters(VARD::E_Measure, const AnsiString&, AW::CValues values,
                                     VARD::CMeasureParameter) override {
    Scope s(*this, "set");
    sent.clear();
    for (int i = 0; i < values.GetCount(); ++i) sent.push_back(values[i]);
    return parameterIds;
  }
  bool RunMeasure(VARD::E_Measure, const AnsiString&, VARD::CMeasureParameter,
                  const AnsiString&) override {
    Scope s(*this, "run");
    return runOk;
  }
  // The ending's end of a measurement: the stop, then as `end` says the
  // destroy and the socket's switch-off; a stop not confirmed ends
  // everything at once.
  bool EndMeasurement(VARD::E_Measure, const AnsiString&, VARD::EMeasurementEnd end) override {
    ends.push_back(end);
    {
      Scope s(*this, "stop");
      Wait();
    }
    if (!stopOk) {
      EndSafely();
      return false;
    }
    if (end != VARD::EMeasurementEnd::Stop) Scope(*this, "end");
    if (end == VARD::EMeasurementEnd::StopDestroyAndSwitchOff && socket != VARD::ESocket::Off) {
      Scope s(*this, "socket off");
      if (switchOffOk) socket = VARD::ESocket::Off;
    }
    return true;
  }
  VARD::ESocket SocketState() override {
    Scope s(*this, "socket?");
    return socket;
  }
  // The clock moves and messages run, as in the driver's wait.
  VARD::EWaitEnd Wait(std::uint32_t ms, bool) override {
    for (std::uint32_t waited = 0; waited < ms; waited += 10) {
      Platform::Clock().Sleep(std::min<std::uint32_t>(10, ms - waited));
      Forms::ProcessMessages();
    }
    return VARD::EWaitEnd::Elapsed;
  }
  AW::CResultValue GetLiveValues(VARD::E_Measure, const AnsiString&, AW::CFuncElecSafety,
                                 bool& found) override {
    Scope s(*this, "read");
    const int n = ++reads;
    Wait();
    if (duringRead) duringRead(n);
    if (throwOnRead) throw System::Sysutils::Exception(u"no reply");
    if (failFrom && n >= failFrom) return AW::CResultValue();
    found = true;
    return Next(values);
  }
  AW::CResults GetLiveVoltage(const UnicodeString&, VARD::E_Measure, const AnsiString&,
                              bool& found) override {
    Scope s(*this, "read pair");
    const int n = ++reads;
    Wait();
    if (duringRead) duringRead(n);
    AW::CResults r(0, 1);
    if (failFrom && n >= failFrom) return r;
    r.Add(Next(values));
    if (!secondValues.empty()) r.Add(Next(secondValues));
    found = true;
    return r;
  }
  bool IsLinkOk() override {
    Scope s(*this, "link?");
    return linkOk;
  }
  bool MustEndNow() override { return false; }
  void UserCancel() override { log.push_back("user cancel"); }
  void UserStop() override { log.push_back("user stop"); }
  // The safe ending switches the socket off, when the tester takes it.
  bool EndSafely() override {
    Scope s(*this, "end safely");
    if (switchOffOk) socket = VARD::ESocket::Off;
    return switchOffOk;
  }
  // The socket that the scripted tester reports is all that may be live.
  bool NothingLive() override { return socket == VARD::ESocket::Off; }
  UnicodeString ReadingFailure() override { return UnicodeString(); }
  AnsiString GetDefinitionText(const AnsiString& key) override {
    auto it = definitionTexts.find(std::string(key.view()));
    return it == definitionTexts.end() ? AnsiString() : AnsiString(it->second);
  }
  UnicodeString GetFirmware() override { return firmware; }
  // Every warning as its box.
  void Warn(VARD::EWarning kind, const UnicodeString& detail) override {
    Dialogs::MessageDlg(VARD::WarningText(kind, detail), Platform::mtWarning, Platform::MsgDlgButton(Platform::mbOK));
  }
  void SetFirstFlag(bool on) override { first = on; }
  bool GetFirstFlag() override { return first; }

  long Count(const std::string& call) const {
    long n = 0;
    for (const std::string& l : log) n += l == call;
    return n;
  }

 private:
  struct Scope {
    Scope(FakeDriver& d, const char* call) : d_(d) {
      if (d_.depth_) d_.nested = true;
      ++d_.depth_;
      d_.log.push_back(call);
      d_.loggedAt.push_back(Platform::Clock().TickCount());
    }
    ~Scope() { --d_.depth_; }
    FakeDriver& d_;
  };
  // The wire waits for the reply and pumps messages meanwhile.
  void Wait() {
    for (int i = 0; i < 3; ++i) {
      Forms::ProcessMessages();
      Platform::Clock().Sleep(5);
    }
  }
  static AW::CResultValue Next(std::deque<AW::CResultValue>& q) {
    if (q.empty()) return AW::CResultValue();
    AW::CResultValue v = q.front();
    if (q.size() > 1) q.pop_front();
    return v;
  }
  int depth_ = 0;
};

inline AW::CResultValue Value(double v, char16_t prefix = 0) {
  AW::CResultValue r;
  r.Value = v;
  r.Prefix = prefix;
  return r;
}

}  // namespace measuretest
