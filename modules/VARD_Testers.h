// The tester objects the host measures with: the safety tester, which runs
// the measuring functions, and the function tester, which runs the add-in's
// function tests. Both forward to the one shared measurement driver.
//
// A tester object never keeps a pointer to the driver: any tester object
// deletes the driver when the host deletes it, while another may still be in
// use. Each call looks the driver up again; a tester object made by a
// detection works only with the driver of that detection, one made by the
// host's class factory with whatever driver there is. Without its driver a
// call does nothing and answers false or an empty text.
#pragma once
#include "AW_Tester.h"

namespace VARD {

class CDriver;

// What both tester objects share: the driver look-up, the identity texts and
// remote mode.
template <class Base>
class GVardTester : public Base {
 public:
  // A tester object of an existing host tester (the class factory).
  GVardTester(AW::TLink handle, int mode) : Base(handle, mode) {}
  // A tester object of a module's detection, bound to that detection's driver.
  GVardTester(AW::AM_Tester* module, CDriver* driver);
  // Deletes the global driver, which closes the connection.
  ~GVardTester() override;

  UnicodeString GetVersionText() override;
  UnicodeString GetPortName() override;
  // Manufacturer, type and serial number of the last identified tester;
  // firmware and dates stay as they are.
  bool GetTesterInfo(AW::CTesterInfo& info) override;
  bool SetPCMode(bool on) override;
  // The host's multimeter dialog, with the driver's multimeter flag set.
  bool ExecuteMultimeterDialog() override;

  // The driver this object works with now; null when it is gone.
  CDriver* Driver() const;

 protected:
  UnicodeString TesterType() const;

 private:
  unsigned generation_ = 0;  // 0: any driver
};

class CSTester : public GVardTester<AW::ASafetyTester> {
 public:
  static constexpr const char* kTypeName = "VARD::CSTester";
  using GVardTester::GVardTester;

  UnicodeString GetCaption() override { return TesterType() + u" (SM)"; }
  void SetDeviceInfo(const AW::CDeviceInfo& info) override;
  bool IsFunctionAvailable(const UnicodeString& functionId) override;
  bool ExecuteMeasureDialog(const UnicodeString& functionId, AW::CValues* values,
                            AW::CResults* results, AW::CEvalItems* evalItems) override;
  // As ExecuteMeasureDialog, but first switches the socket off for a
  // function that runs without mains.
  bool Measure(const UnicodeString& functionId, AW::CValues* values, AW::CResults* results,
               AW::CEvalItems* evalItems) override;
  void OnOpen(AW::THostValue value) override;
  void OnBegin() override {}
  void OnEnd() override;
  // 0 switches the socket off with countdown; the host's "Complete" (1) nothing.
  void Complete(std::int32_t state) override;
  bool IsPowerOnOffAvailable() override { return true; }
  bool Power(bool on) override;
  bool IsPESearchAvailable() override { return true; }
  bool ExecutePESearch() override;

  // The record the host's function table (class 68) holds for the function;
  // the empty record when it holds none or the host raises.
  static AW::CFuncElecSafety LoadFuncElecSafety(const UnicodeString& functionId);
  // After a measurement: switches the socket off when the host's next step
  // runs without mains or with the other polarity.
  void SwitchSocketBeforeNextStep(const AW::CTestStepInfo& current);
  // Whether it does: the step after the current one in the host's sequence
  // has a line-on other than 1, or the other polarity where both have one.
  // False for the last step or one the sequence does not hold.
  bool NextStepNeedsSocketOff(const AW::CTestStepInfo& current);
  // The measuring time of the host's value list (-1: no limit), and the
  // parameter values into `parameters`.
  int SplitMeasureValues(const UnicodeString& functionId, const AW::CValues& values,
                         AW::CValues& parameters);
  // The host's description of the function, or the function table's when
  // the host gives none.
  AW::CFuncElecSafety FunctionRecord(const UnicodeString& functionId);

  AW::CDeviceInfo fDeviceInfo;

 private:
  bool MeasureStep(const UnicodeString& functionId, AW::CValues* values, AW::CResults* results,
                   bool socketCheck);
  // Remote mode on, one fixed measurement, remote mode off.
  bool MeasureFixed(const char16_t* functionId);
};

class CFunctionTester : public GVardTester<AW::AFunctionTester> {
 public:
  static constexpr const char* kTypeName = "VARD::CFunctionTester";
  using GVardTester::GVardTester;

  UnicodeString GetCaption() override { return TesterType() + u" (FM)"; }
  bool HasHelp(AW::THostValue) override { return false; }
  void ExecuteHelp(AW::THostValue, AW::THostValue) override {}
  // Exactly the six function tests of the function-test module.
  bool IsFunctionAvailable(const UnicodeString& functionId) override;
  bool ExecuteMeasureDialog(const UnicodeString& functionId, AW::CValues* values,
                            AW::CResults* results, AW::CEvalItems* evalItems) override;
  bool Measure(const UnicodeString& functionId, AW::CValues* values, AW::CResults* results,
               AW::CEvalItems* evalItems) override;
};

// The class factories registered under the tester objects' type names.
void* AWCALL CreateSTester(AW::TLink handle);
void* AWCALL CreateFunctionTester(AW::TLink handle);

}  // namespace VARD
