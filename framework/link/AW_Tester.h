// The device and tester link classes: one object per connected tester, as
// the host sees it.
#pragma once
#include "AW_Module.h"
#include "AW_Results.h"

namespace AW {

class CEvalItems;

// Root of the tester classes: asks the host for a "CDevice" counterpart and
// gives nothing back when destroyed.
class ADevice {
 public:
  ADevice(TLink handle, int mode) : link_(LinkToHost(this, mode, handle, "CDevice")) {}
  ADevice(const ADevice&) = delete;
  ADevice& operator=(const ADevice&) = delete;
  virtual ~ADevice() = default;
  virtual UnicodeString GetCaption() = 0;
  virtual UnicodeString GetVersionText() = 0;
  virtual UnicodeString GetPortName() { return UnicodeString(); }

  TLink GetLink() const { return link_; }
  void SetLink(TLink link) { link_ = link; }

 protected:
  TLink link_;
};

class ATester : public ADevice {
 public:
  // A tester the host creates through a class factory (no owner yet).
  ATester(TLink handle, int mode) : ADevice(0, 1) {}
  // A tester a module creates.
  explicit ATester(AM_Tester* owner) : ADevice(0, 1), owner_(owner) {}

  UnicodeString GetPortName() override { return UnicodeString(); }
  virtual UnicodeString GetLineName() { return UnicodeString(); }
  virtual bool GetTesterInfo(CTesterInfo&) { return false; }
  virtual bool SetPCMode(bool) { return true; }
  virtual bool ExecuteMultimeterDialog();
  virtual void UserCancel() {}
  virtual void SetDeviceInfo(const CDeviceInfo&) {}
  virtual bool HasOptionsDialog(THostValue) { return false; }
  virtual void ExecuteOptionsDialog(THostValue) {}
  virtual bool HasHelp(THostValue) { return false; }
  virtual void ExecuteHelp(THostValue, THostValue) {}
  virtual bool IsFunctionAvailable(const UnicodeString&) { return false; }
  virtual bool ExecuteMeasureDialog(const UnicodeString&, CValues*, CResults*, CEvalItems*) {
    return false;
  }
  virtual bool Measure(const UnicodeString& functionId, CValues* values, CResults* results,
                       CEvalItems* evalItems) = 0;
  virtual bool IsSequenceSupported(THostValue, THostValue) { return false; }
  virtual bool MeasureSequence(THostValue, THostValue, THostValue, THostValue, THostValue) {
    return false;
  }
  virtual void OnOpen(THostValue) {}
  virtual void OnClose(THostValue) {}
  virtual void OnBegin() {}
  virtual void OnEnd() {}
  virtual void OnStart() {}
  virtual void OnStop() {}
  virtual void OnLimitError() {}
  virtual void Complete(std::int32_t /*state*/) {}

  // The owning module; asked from the host when there is none yet.
  AM_Tester* GetOwner();
  // Splits a function's value list into its optional leading entries (flag
  // and number) and its parameters (the last n values, n as the host counts
  // them for the function).
  void SplitParameterValues(const UnicodeString& functionId, const CValues& values, bool& flag,
                            int& number, CValues* parameters = nullptr);
  int GetTestStepCount();
  // Raises an exception when the host has no such step.
  void GetTestStepInfo(int index, CTestStepInfo& info);
  void GetCurTestStepInfo(CTestStepInfo& info);

 protected:
  // Keeps a link of the tester's own host class in place of the device link
  // (asked for in the owning mode without a handle) and hands a tester made
  // by a module to that module.
  void LinkAs(const char* hostClass, TLink handle, int mode);

 private:
  AM_Tester* owner_ = nullptr;
};

class ASafetyTester : public ATester {
 public:
  ASafetyTester(TLink handle, int mode);
  explicit ASafetyTester(AM_Tester* owner);

  bool ExecuteMeasureDialog(const UnicodeString& functionId, CValues* values, CResults* results,
                            CEvalItems* evalItems) override;
  // -1 leaves the socket alone, 1 switches it on, anything else off.
  void Complete(std::int32_t state) override;
  virtual bool IsPowerOnOffAvailable() { return false; }
  virtual bool IsPowerOn() { return false; }
  virtual bool Power(bool /*on*/) { return false; }
  virtual bool IsPESearchAvailable() { return false; }
  virtual bool ExecutePESearch();

  // The owner module's description of a function; 0 without an owner.
  std::int32_t GetFuncInfo(const UnicodeString& functionId, CFuncElecSafety* record);
};

class AFunctionTester : public ATester {
 public:
  AFunctionTester(TLink handle, int mode);
  explicit AFunctionTester(AM_Tester* owner);

  bool ExecuteMeasureDialog(const UnicodeString& functionId, CValues* values, CResults* results,
                            CEvalItems* evalItems) override;
};

}  // namespace AW
