// The module link classes: the objects through which the host sees one kind
// of tester, and the detection handler through which a module reports a
// tester search.
#pragma once
#include "AW_AddIn.h"
#include "AW_DetectionCallbacks.h"
#include "AW_FuncDscr.h"
#include "AW_TesterRecords.h"

namespace BTL {
class COutStream;
class CInStream;
}  // namespace BTL

namespace AW {

class ATester;
class CInStreams;
class CTransfers;

// --- detection ---------------------------------------------------------------

// Receives the progress of a tester search and each tester found.
class ADetectionHandler {
 public:
  // port: "COM " and the port number; model: empty or the tester model.
  virtual void OnProbePort(const UnicodeString& port, const UnicodeString& model) = 0;
  // tester may be null.
  virtual void OnTesterFound(ATester* tester) = 0;
  virtual std::int32_t Signal() = 0;

 protected:
  ~ADetectionHandler() = default;
};

// Forwards to the host's callback table.
class CHostDetectionHandler : public ADetectionHandler {
 public:
  explicit CHostDetectionHandler(const CDetectionCallbacks* table) : table_(table) {}
  void OnProbePort(const UnicodeString& port, const UnicodeString& model) override;
  void OnTesterFound(ATester* tester) override;
  std::int32_t Signal() override;

 private:
  const CDetectionCallbacks* table_;
};

// Built by the exported "DetectTester" of "AM_Tester".
class CTesterDetectionHandler : public CHostDetectionHandler {
 public:
  using CHostDetectionHandler::CHostDetectionHandler;
};

// Built by the exported "DetectDevices" of "AM_Device".
class CDetectionHandler : public CHostDetectionHandler {
 public:
  using CHostDetectionHandler::CHostDetectionHandler;
};

// --- modules -------------------------------------------------------------------

// Root of the module classes: the host link handle, released through
// "AObject" when the add-in destroys the object.
class AObject {
 public:
  AObject(TLink handle, int /*mode*/) : link_(handle) {}
  AObject(const AObject&) = delete;
  AObject& operator=(const AObject&) = delete;
  virtual ~AObject();
  virtual void Write(BTL::COutStream&) {}
  virtual void Read(BTL::CInStream&) {}
  // Qualified type name of the most derived registered class.
  virtual const char* TypeName() const { return "AW::AObject"; }

  TLink GetLink() const { return link_; }
  void SetLink(TLink link) { link_ = link; }

 protected:
  TLink link_;
};

class AModule : public AObject {
 public:
  AModule(TLink handle, int mode) : AObject(handle, mode) {}
  virtual void UserCancel() {}
  virtual UnicodeString GetCaption() = 0;
  virtual UnicodeString GetVersionText() = 0;
  virtual void Init() {}
  virtual void ReAddFunctions() {}
  virtual bool HasHelp() { return false; }
  virtual void ExecuteHelp(THostValue) {}
  virtual bool HasOptionsDialog() { return false; }
  virtual void ExecuteOptionsDialog() {}
};

// Each level below links only when it is the most derived one; the flag
// `linkHere` is false when a derived level will link instead.
class AM_Device : public AModule {
 public:
  AM_Device(TLink handle, int mode, bool linkHere = true) : AModule(handle, mode) {
    if (linkHere) link_ = LinkToHost(this, mode, handle, "CM_Device");
  }
  virtual bool DetectDevices(ADetectionHandler& handler) = 0;
};

class AM_Tester : public AM_Device {
 public:
  AM_Tester(TLink handle, int mode, bool linkHere = true) : AM_Device(handle, mode, false) {
    if (linkHere) link_ = LinkToHost(this, mode, handle, "AM_Tester");
  }
  bool DetectDevices(ADetectionHandler& handler) override { return DetectTester(handler); }
  virtual bool HasWorkStepDialog(THostValue) { return false; }
  virtual bool ExecuteWorkStepDialog(THostValue, THostValue) { return false; }
  virtual void GetMemo(THostValue, BTL::COutStream&) {}
  virtual void GetImage(THostValue, BTL::COutStream&) {}
  virtual bool DetectTester(ADetectionHandler& handler) = 0;

  // Hands a tester object to the host; a null tester is not handed over.
  void AddTester(ATester* tester);
};

class AM_SafetyTester : public AM_Tester {
 public:
  AM_SafetyTester(TLink handle, int mode) : AM_Tester(handle, mode, false) {
    link_ = LinkToHost(this, mode, handle, "CM_SafetyTester");
  }
  // Announces one measuring function; returns the host's answer.
  std::int32_t AddFunction2(const CFuncElecSafetyDscr& descriptor);
  // Asks the host to fill the record of one function; returns the host's answer.
  std::int32_t GetFuncInfo(const UnicodeString& functionId, CFuncElecSafety* record);
};

class AM_FunctionTester : public AM_Tester {
 public:
  AM_FunctionTester(TLink handle, int mode) : AM_Tester(handle, mode, false) {
    link_ = LinkToHost(this, mode, handle, "CM_FunctionTester");
  }
  virtual bool IsResultDrawable(THostValue) { return false; }
  // Transfer forms: wrap the host's transfer list (or item) in input streams
  // and call the stream forms below.
  virtual void ExecuteResultDialog(THostValue value, const void* listProxy,
                                   CTransfers* transfers);
  virtual bool DrawResult(THostValue v1, THostValue v2, THostValue v3, void* transferItem,
                          THostValue v4);
  // Stream forms. The default result dialog is the host's own.
  virtual void ExecuteResultDialog(THostValue value, const void* listProxy, CInStreams& streams);
  virtual bool DrawResult(THostValue, THostValue, THostValue, BTL::CInStream&, THostValue) {
    return false;
  }
  virtual bool IsConvertibleToChart(THostValue) { return false; }
  virtual bool ConvertToChart(THostValue, THostValue, THostValue, THostValue) { return false; }

  // Announces one function test; returns the host's answer.
  std::int32_t AddFunction(const CFunctionDscr& descriptor);
};

}  // namespace AW

namespace AWU {

// The add-in object; raises when there is none.
AW::AAddIn& TheAddIn();

// A module whose caption, version and help come from the add-in object; the
// host's help argument is not passed on.
template <class Base>
class GAddInModule : public Base {
 public:
  explicit GAddInModule(AW::TLink handle) : Base(handle, 1) {}
  UnicodeString GetCaption() override { return TheAddIn().GetShortName(); }
  UnicodeString GetVersionText() override { return TheAddIn().GetFileVersion(); }
  bool HasHelp() override { return TheAddIn().HasHelp(); }
  void ExecuteHelp(AW::THostValue) override { TheAddIn().ExecuteHelp(0); }
};

class AM_SafetyTester : public GAddInModule<AW::AM_SafetyTester> {
 public:
  using GAddInModule::GAddInModule;
};

// Also takes the options dialog from the add-in object.
class AM_FunctionTester : public GAddInModule<AW::AM_FunctionTester> {
 public:
  using GAddInModule::GAddInModule;
  bool HasOptionsDialog() override { return TheAddIn().HasOptionsDialog(); }
  void ExecuteOptionsDialog() override { TheAddIn().ExecuteOptionsDialog(); }
};

}  // namespace AWU
