#include "_AW_LinkSupport.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "Forms.h"
#include "U_BTL_ProgressDLG.h"
#include "UiDriver.h"

namespace AW {

void ReportEscapedException() noexcept {
  try {
    try {
      throw;
    } catch (const UTL::XAssert&) {
      // Reported by the assertion box before it was raised.
    } catch (EProgressException) {
      // The user cancelled; nothing went wrong.
    } catch (const std::exception& e) {
      if (Forms::Application) Forms::Application->ShowException(e);
      else Platform::MessageBox(UnicodeString::FromUtf8(e.what()), u"", Platform::MB_OK);
    } catch (...) {
      const System::Sysutils::Exception unknown(u"Unbekannter Fehler");
      if (Forms::Application) Forms::Application->ShowException(unknown);
      else Platform::MessageBox(unknown.Message, u"", Platform::MB_OK);
    }
  } catch (...) {
    // The display itself failed; the entry point still returns.
  }
}

namespace {
HostLinkRecord* g_record = nullptr;
unsigned g_generation = 0;
}

HostLinkRecord* GetLinkRecord() { return g_record; }
void SetLinkRecord(HostLinkRecord* record) {
  if (record) ++g_generation;
  g_record = record;
}
unsigned LinkGeneration() { return g_generation; }
std::int32_t HostContext() { return g_record ? g_record->Context : 0; }

void* ResolveHostFunction(const char* hostClass, const char* method) {
  if (!g_record || !g_record->Callbacks || !g_record->Callbacks->GetFunction) return nullptr;
  return g_record->Callbacks->GetFunction(hostClass, method);
}

void ThrowMissingHostFunction(const char* hostClass, const char* method) {
  throw System::Exception(UnicodeString(u"Die Host-Funktion ") + UnicodeString(hostClass) + u"." +
                          UnicodeString(method) + u" ist nicht verfügbar.");
}

namespace {
// "NewLink" and "DelLink" of one host class, resolved once per class.
struct LinkFunctions {
  explicit LinkFunctions(const std::string& cls)
      : name(cls), newLink(name.c_str(), "NewLink"), delLink(name.c_str(), "DelLink") {}
  std::string name;
  HostFunction<TLink, std::int32_t, void*> newLink;
  HostFunction<void, TLink> delLink;
};

LinkFunctions& LinkFunctionsOf(const char* hostClass) {
  static std::map<std::string, std::unique_ptr<LinkFunctions>> cache;
  // The callers name their host class by one constant text each: the latest
  // texts asked for are found by their address (and still say the name).
  struct Recent {
    const char* text = nullptr;
    LinkFunctions* functions = nullptr;
  };
  static Recent recent[4];
  static unsigned next = 0;
  for (const Recent& r : recent)
    if (r.text == hostClass && r.functions->name == hostClass) return *r.functions;
  auto& slot = cache[hostClass];
  if (!slot) slot = std::make_unique<LinkFunctions>(hostClass);
  recent[next++ % 4] = {hostClass, slot.get()};
  return *slot;
}
}  // namespace

TLink LinkToHost(void* object, int mode, TLink handle, const char* hostClass) {
  if (mode != 1 || handle != 0) return handle;
  LinkFunctions& f = LinkFunctionsOf(hostClass);
  if (!f.newLink.Available()) {
    ::AssertionFailed("", "_AW_LinkSupport", 52);
    ThrowMissingHostFunction(hostClass, "NewLink");
  }
  return f.newLink(HostContext(), object);
}

void ReleaseLink(TLink& link, const char* hostClass) noexcept {
  if (link == 0) return;
  LinkFunctions& f = LinkFunctionsOf(hostClass);
  if (!f.delLink.Available()) {
    // The report is shown; an exception cannot leave a destructor, so the
    // counterpart is left to the host.
    try {
      ::AssertionFailed("", "_AW_LinkSupport", 67);
    } catch (...) {
    }
    link = 0;
    return;
  }
  f.delLink(link);
  link = 0;
}

}  // namespace AW
