// Host link: the kept link record, calls of host functions by class and
// method name, the class registry, the export map and the linked-object
// pattern shared by every proxy of a host object.
#pragma once
#include <initializer_list>

#include "AW_HostInterface.h"
#include "SysUtils.h"
#include "UTL_Assert.h"

namespace AW {

// --- entry points ------------------------------------------------------------

// Reports the exception being handled when it reached an entry point of the
// host (PLOVA, PLOVA_RO, an exported method, a class factory), which it must
// never cross: an assertion was reported by its own box and a user cancel
// needs no report; every other exception goes to the run-time's exception
// display. Call it only inside a catch block; it never throws.
void ReportEscapedException() noexcept;

// Runs the body of an entry point; whatever it raises is reported and the
// entry point returns its failure value (nothing, 0, false or null).
template <class F>
auto GuardEntryPoint(F&& body) noexcept -> decltype(body()) {
  using R = decltype(body());
  try {
    return body();
  } catch (...) {
    ReportEscapedException();
    return R();
  }
}

// The record of the accepted PLOVA call; null before.
HostLinkRecord* GetLinkRecord();
// Keeps the record; a record given anew starts a new link, whose host
// functions are resolved afresh (the kept ones belonged to the earlier link).
void SetLinkRecord(HostLinkRecord* record);
// Counts the links made by SetLinkRecord; a call site's kept function belongs to one.
unsigned LinkGeneration();
// The record's Context (0 without a record).
std::int32_t HostContext();

// Asks the host's resolver; null without a record or when the host has no
// function under that name.
void* ResolveHostFunction(const char* hostClass, const char* method);

// Raises the run-time exception for a host function the host does not offer.
[[noreturn]] void ThrowMissingHostFunction(const char* hostClass, const char* method);

// One call site of a host function: resolved on first use after the host
// link exists, and kept (also when null) for the life of the library.
template <class R, class... A>
class HostFunction {
 public:
  using Fn = HostFn<R, A...>;
  constexpr HostFunction(const char* hostClass, const char* method)
      : cls_(hostClass), method_(method) {}
  Fn Get() {
    if (resolved_ && generation_ != LinkGeneration()) resolved_ = false;
    if (!resolved_ && GetLinkRecord()) {
      fn_ = reinterpret_cast<Fn>(ResolveHostFunction(cls_, method_));
      resolved_ = true;
      generation_ = LinkGeneration();
    }
    return fn_;
  }
  bool Available() { return Get() != nullptr; }
  // Calls the host; a function the host lacks raises an exception naming it.
  R operator()(A... args) {
    Fn f = Get();
    if (!f) ThrowMissingHostFunction(cls_, method_);
    return f(args...);
  }
  const char* HostClass() const { return cls_; }
  const char* Method() const { return method_; }

 private:
  const char* cls_;
  const char* method_;
  Fn fn_ = nullptr;
  bool resolved_ = false;
  unsigned generation_ = 0;
};

// --- class registry ----------------------------------------------------------

void RegisterClassFactory(const char* typeName, FactoryFn factory);
void RegisterClassesWithHost(HostLinkRecord* record);
// Number of classes waiting for the hand-over (for diagnostics and tests).
std::size_t PendingClassCount();

template <class T>
void* AWCALL ClassFactory(TLink handle) {
  return GuardEntryPoint([&]() -> void* { return new T(handle, 1); });
}

// Registers one class factory during library start-up.
struct ClassRegistration {
  ClassRegistration(const char* typeName, FactoryFn factory) {
    RegisterClassFactory(typeName, factory);
  }
};

// --- linked objects ----------------------------------------------------------

// Mode 1 with handle 0 asks the host class's "NewLink" for a counterpart;
// any other combination keeps the given handle.
TLink LinkToHost(void* object, int mode, TLink handle, const char* hostClass);
// Gives a counterpart back through the host class's "DelLink"; sets link to 0.
// Never throws: it runs from destructors.
void ReleaseLink(TLink& link, const char* hostClass) noexcept;

// The host handle of a host-list proxy, which holds it as its first word; 0
// for none.
inline TLink ProxyLink(const void* proxy) {
  return proxy ? *static_cast<const TLink*>(proxy) : 0;
}

// Exported "NewObject": wraps a host object without asking for a counterpart.
template <class T>
void* AWCALL ExportNewObject(TLink handle) {
  if (handle == 0) ::AssertionFailed("", "_AW_LinkSupport", 98);
  return new T(handle, 0);
}

// Exported "DelObject": forgets the link first, so no "DelLink" follows.
template <class T>
void AWCALL ExportDelObject(T* object) {
  if (!object) return;
  object->SetLink(0);
  delete object;
}

}  // namespace AW

namespace KW {

// The export map: "Class.Method" (case-sensitive) to the exported function.
void RegisterExportedFunction(void* function, const char* className, const char* method);
void* AWCALL FindExportedFunction(const char* className, const char* method);
std::size_t ExportedFunctionCount();

struct ExportEntry {
  const char* method;
  void* function;
};

// An exported method as the host calls it: the function F behind a guard
// that keeps every exception on this side of the boundary.
template <class Signature>
struct GuardedExport;
template <class R, class... A>
struct GuardedExport<R(AWCALL*)(A...)> {
  template <R(AWCALL* F)(A...)>
  static R AWCALL Call(A... args) noexcept {
    return AW::GuardEntryPoint([&]() -> R { return F(args...); });
  }
};

// The exported function registered for an exported method: F behind its guard.
template <auto F>
void* Fn() {
  return reinterpret_cast<void*>(&GuardedExport<decltype(F)>::template Call<F>);
}

// Registers all exported methods of one class during library start-up.
struct CExportRegistration {
  CExportRegistration(const char* className, std::initializer_list<ExportEntry> entries) {
    for (const ExportEntry& e : entries) RegisterExportedFunction(e.function, className, e.method);
  }
};

}  // namespace KW
