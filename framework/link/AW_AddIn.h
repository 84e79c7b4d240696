// The add-in object, its life cycle, the meta-module list and the queue of
// form classes that waits for "Init".
#pragma once
#include <cstdint>

#include "MetaClass.h"
#include "UTL_SimpleVector.h"
#include "_AW_LinkSupport.h"

namespace AW {

// A 32-bit word the host passes and the base passes on or ignores
// (pointer-wide outside the 32-bit build).
using THostValue = std::intptr_t;

struct CTestOptions;

class AAddIn {
 public:
  explicit AAddIn(TLink handle = 0);
  virtual ~AAddIn();

  // The one add-in object (the most recently constructed one); null before.
  static AAddIn* Instance();

  virtual void Init() {}
  virtual void AfterInit() {}
  virtual void BeforeDelete() {}
  virtual UnicodeString GetAddInName() = 0;
  virtual UnicodeString GetGroupName() { return UnicodeString(); }
  virtual UnicodeString GetCaption();
  virtual std::int64_t GetVersionNo() { return 0; }
  virtual UnicodeString GetVersionText() = 0;
  virtual UnicodeString GetCopyrightText() = 0;
  virtual std::int32_t DoCommandLine(THostValue) { return 0; }
  virtual std::int32_t DoCommandLine64(THostValue value, std::int64_t* result);
  virtual std::int32_t DoCommandLineEx(THostValue, THostValue) { return 0; }
  virtual std::int32_t DoXMLCommand(THostValue, THostValue) { return 0; }
  virtual bool HasHelp() { return false; }
  virtual void ExecuteHelp(THostValue) {}
  virtual bool HasOptionsDialog() { return false; }
  virtual void ExecuteOptionsDialog() {}
  virtual bool HasTesterDetection() { return true; }
  // Caption and version text of the tester modules (the utility base gives
  // the short product name and the file version of the add-in module).
  virtual UnicodeString GetShortName() { return GetCaption(); }
  virtual UnicodeString GetFileVersion() { return GetVersionText(); }
  virtual std::int32_t ExecuteTableAddInDialog(THostValue, THostValue, THostValue, THostValue) {
    return 0;
  }
  virtual std::int32_t ExecuteRecordAddInDialog(THostValue, THostValue, THostValue, THostValue) {
    return 0;
  }
  virtual void OnOpenDB() {}
  virtual void OnCloseDB() {}
  virtual void OnShowStartDialog(bool) {}
  virtual void OnOpenDialog(THostValue) {}
  virtual void OnCloseDialog(THostValue) {}
  virtual void OnDialogEvent(THostValue, THostValue, THostValue, THostValue) {}
  virtual UnicodeString GetHostLogFileName();
  virtual UnicodeString GetLogFileSuffix() { return UnicodeString(); }
  virtual std::int32_t OnReceiveFrom(THostValue, THostValue, THostValue) { return 0; }
  virtual std::int32_t OnReceiveFromModule(THostValue, THostValue, THostValue, THostValue) {
    return 0;
  }
  virtual std::int32_t OnReceiveFromPrintModule(THostValue, THostValue, THostValue) { return 0; }

  // Host services of "CAddIn".
  void GetAppVersionInfo(CAppVersionInfo& info);
  UnicodeString GetAppTitle();
  UnicodeString GetAppVersionNo();
  UnicodeString GetEmployeeNo();
  UnicodeString GetAddInFileName();
  UnicodeString GetAddInFileNameWithoutExt();
  UnicodeString GetAddInPath();
  UnicodeString GetLogPath();
  void GetTestOptions(CTestOptions* options, bool flag);
  // Needs no add-in object: the host answers for its link.
  static const char16_t* GetLastErrorMessage();
  // Hands a form class to the host at once when the add-in is linked, else
  // queues it for "Init".
  static void RegisterFormClass(AAddIn* addIn, System::TClass formClass);

  // The exported "Init": modules, the add-in's own Init, queued form classes.
  void RunInit();

  TLink GetLink() const { return link_; }
  void SetLink(TLink link) { link_ = link; }
  // Keeps a text for an exported text method; valid until the next one.
  const char16_t* KeepResult(const UnicodeString& text);

 private:
  TLink link_;
  UnicodeString result_;
  AAddIn* previous_;  // the add-in object before this one
};

// Module factories run by "Init"; the list runs from the newest entry.
class AMetaModule {
 public:
  AMetaModule();
  virtual ~AMetaModule();
  virtual void CreateModule() = 0;
  AMetaModule* Next() const { return next_; }
  static AMetaModule* Head();

 private:
  AMetaModule* next_;
};

// One static instance per module class: registers the module's factory and
// creates one module during "Init" unless the factory already made one.
template <class M>
class GMetaModule : public AMetaModule {
 public:
  GMetaModule() { RegisterClassFactory(M::kTypeName, &Factory); }
  void CreateModule() override {
    if (!made_) Factory(0);
  }
  static void* AWCALL Factory(TLink handle) {
    made_ = true;
    return GuardEntryPoint([&]() -> void* { return new M(handle, 1); });
  }
  static bool Made() { return made_; }

 private:
  static inline bool made_ = false;
};

// The queue of form classes waiting for "Init".
class CClassVector : public UTL::GSimpleVector<System::TClass> {};
// The queue, or null when none exists (for tests).
const CClassVector* QueuedFormClasses();

}  // namespace AW
