// The test host's module and tester classes: what the host offers to the
// add-in's tester modules, tester objects and value and result lists, and
// what it records of their calls.
#pragma once
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AW_FuncDscr.h"
#include "AW_DetectionCallbacks.h"
#include "AW_ResultRecords.h"
#include "AW_TransferItem.h"
#include "AW_TesterRecords.h"
#include "TestHost.h"

namespace TH {

// Deep copies of the descriptors the add-in announced: readable after the
// add-in released its own records.
struct RecordedItem {
  std::int32_t kind, number;
  std::u16string name, unit;
};
struct RecordedParam {
  std::int32_t kind, number;
  std::u16string name, unit;
  double defaultValue, lower, upper;
  std::int32_t number2;
};
struct RecordedFunction {
  std::string method;  // "AddFunction2" or "AddFunction"
  AW::TLink module = 0;
  std::int32_t transferKind = -1;
  std::u16string id, caption, unit;
  std::vector<std::int32_t> numbers;  // kind and the nine numbers of a safety descriptor
  std::vector<RecordedItem> items;
  std::vector<RecordedParam> params;
};

// The host's description of a function for "GetFuncInfo". A function without
// a script is described from the class-68 table of the current host database,
// one the table lacks (the catalogue writes no function whose parameters the
// step supplies) as the safety tester announced it.
struct FuncInfoScript {
  std::u16string text1, text2;
  std::int32_t number3 = 0;
  std::u16string functionId;  // left as the add-in gave it when empty
  std::int32_t lineOn = -1;
};

// One step of the scripted test procedure: number, function identifier, a
// text, the three keys that identify the step (all 0: the step's index + 1)
// and the unit text.
struct StepScript {
  std::int32_t number = 0;
  std::u16string text1, text2;
  std::array<std::int64_t, 3> keys{};
  std::u16string unit;
};

struct TestProcedure {
  std::map<std::u16string, std::int32_t> parameterCounts;  // by function identifier
  std::vector<StepScript> steps;
  int currentStep = 0;
  AW::CTestOptions options;
};

class TesterHost {
 public:
  explicit TesterHost(TestHost& host);
  ~TesterHost();
  TesterHost(const TesterHost&) = delete;
  TesterHost& operator=(const TesterHost&) = delete;
  static TesterHost* Current();
  TestHost& Host() { return host_; }

  // --- modules -----------------------------------------------------------------
  // The live module object linked under the host class; null when none is.
  void* FindModule(const char* hostClass) const;
  // The safety-tester module, then the function-test module; raises
  // std::runtime_error when the add-in made either not.
  struct ModuleRef {
    const char* hostClass;
    void* object;
  };
  std::vector<ModuleRef> TesterModules() const;
  std::vector<RecordedFunction> functions;
  std::int32_t addFunctionResult = 1;
  bool failAddFunction = false;  // the host raises a run-time exception
  std::vector<std::pair<AW::TLink, AW::TLink>> addedTesters;  // (module, tester)
  std::map<std::u16string, FuncInfoScript> funcInfos;

  // --- testers -------------------------------------------------------------------
  void* owner = nullptr;  // the answer of "GetOwner"
  std::int32_t multimeterAnswer = 0;
  // The host's multimeter dialog: the function it measures through the
  // tester object's "ExecuteMeasureDialog", with the add-in's proxies of the
  // host's value and result lists; without a function it only answers
  // multimeterAnswer.
  struct MultimeterDialog {
    std::u16string functionId;
    void* values = nullptr;
    void* results = nullptr;
  };
  MultimeterDialog multimeter;
  std::int32_t peSearchAnswer = 0;
  std::int32_t measureDialogAnswer = 0;
  TestProcedure procedure;
  // Deletes a tester object through "ATester"."DelObject"; its links end.
  void DeleteTester(void* tester);

  // --- value and result lists, by host handle ---------------------------------------
  std::map<AW::TLink, std::vector<double>> values;
  std::map<AW::TLink, std::vector<AW::CResultValue>> results;
  // Lists the host owns (handles outside the link table).
  AW::TLink NewHostValues(std::vector<double> content);
  AW::TLink NewHostResults();

  // --- transfer lists, by host handle ---------------------------------------------
  // One item per text, each with a memory stream holding the text and left at
  // its end; a null item stands for an item the host cannot give.
  AW::TLink NewHostTransfers(const std::vector<const char*>& contents);
  std::map<AW::TLink, std::vector<std::unique_ptr<AW::CTransferItem>>> transfers;
  std::vector<std::unique_ptr<Classes::TMemoryStream>> streams;

  // --- detection --------------------------------------------------------------------
  // "OnProbePort <port>|<model>", "OnTesterFound <handle>", "Signal".
  std::vector<std::string> detectionEvents;
  std::vector<void*> foundTesters;  // objects behind the handles reported
  bool RunDetectTester(void* module);
  bool RunDetectDevices(void* module);
  static const AW::CDetectionCallbacks& DetectionTable();

 private:
  TestHost& host_;
  TesterHost* previous_;
  AW::TLink nextList_ = 90000;
};

}  // namespace TH
