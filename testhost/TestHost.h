// The test host: our stand-in for the closed host application. It loads the
// add-in (with dlopen, or in-process for unit tests), answers the handshake
// and the five callbacks, offers host functions by class and method name,
// hands out and checks link handles, and calls the add-in's exported methods.
#pragma once
#include <compare>
#include <cstdint>
#include <deque>
#include <iterator>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AW_HostInterface.h"
#include "HandleTable.h"
#include "HostMenus.h"
#include "MetaClass.h"

namespace TH {

class Sandbox;

// The host's call log: its newest kLines lines, oldest first (a long run
// makes millions of calls). A new line takes the memory of the one it
// pushes out; a call ("class.method number") is written out as text only
// when its line is read.
class CallLog {
 public:
  static constexpr std::size_t kLines = 4096;
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string*;
    using reference = const std::string&;
    const_iterator() = default;
    const_iterator(const CallLog* log, std::size_t at) : log_(log), at_(at) {}
    reference operator*() const { return (*log_)[at_]; }
    pointer operator->() const { return &(*log_)[at_]; }
    reference operator[](difference_type n) const { return *(*this + n); }
    const_iterator& operator++() { ++at_; return *this; }
    const_iterator operator++(int) { const_iterator before = *this; ++at_; return before; }
    const_iterator& operator--() { --at_; return *this; }
    const_iterator operator--(int) { const_iterator before = *this; --at_; return before; }
    const_iterator& operator+=(difference_type n) { at_ = static_cast<std::size_t>(static_cast<difference_type>(at_) + n); return *this; }
    const_iterator& operator-=(difference_type n) { return *this += -n; }
    friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
    friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
    friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.at_) - static_cast<difference_type>(b.at_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.at_ <=> b.at_; }

   private:
    const CallLog* log_ = nullptr;
    std::size_t at_ = 0;
  };
  using iterator = const_iterator;

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  void clear() { first_ = count_ = 0; }
  const std::string& operator[](std::size_t i) const { return Text(lines_[(first_ + i) % kLines]); }
  const std::string& front() const { return (*this)[0]; }
  const std::string& back() const { return (*this)[count_ - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, count_}; }
  // Lines written since the log began, those pushed out and cleared too.
  std::uint64_t Written() const { return written_; }
  void Add(std::string_view line);
  // "cls.method number"; the names live as long as the program.
  void Add(std::string_view cls, std::string_view method, std::int64_t number);

 private:
  struct Line {
    mutable std::string text;
    mutable bool written = true;  // false: a call, its text not yet written out
    std::string_view cls, method;
    std::int64_t number = 0;
  };
  Line& Next();
  const std::string& Text(const Line& line) const;
  std::vector<Line> lines_;  // grows to kLines, then every line is reused
  std::size_t first_ = 0, count_ = 0;
  std::uint64_t written_ = 0;
};

class TestHost {
 public:
  TestHost();
  ~TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  // The host whose callbacks are live (the most recently created one).
  static TestHost* Current();
  // Run when the host is destroyed, the last added first: what a test linked
  // to this host is undone with it.
  std::vector<std::function<void()>> atDestruction;

  // --- loading ---------------------------------------------------------------
  // Loads the add-in library; throws std::runtime_error when it cannot.
  void Load(const std::string& path);
  // Uses add-in code linked into this process.
  void UseInProcess(AW::PlovaFn plova, AW::PlovaFn plovaRo);
  // Deletes the module objects the add-in handed over, then unloads.
  void Unload();
  bool Loaded() const { return plova_ != nullptr; }
  // The add-in's PLOVA (null before loading): its address names the add-in's module.
  AW::PlovaFn Plova() const { return plova_; }
  // The default add-in library: next to the running program.
  static std::string DefaultAddInPath();

  // --- handshake ---------------------------------------------------------------
  bool acceptInterface = true;
  void CallPlovaRo();
  void CallPlova();
  AW::HostLinkRecord& Record() { return record_; }
  AW::HostCallbackTable& Callbacks() { return callbacks_; }
  // Arguments CheckInterface received.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> interfaceChecks;
  // Classes the add-in registered through AddClass, in order.
  std::vector<std::pair<std::string, AW::FactoryFn>> classes;

  // --- the add-in's exports -------------------------------------------------
  void* FindExport(const char* cls, const char* method) const;
  template <class R, class... A>
  R Call(const char* cls, const char* method, A... args) {
    void* f = FindExport(cls, method);
    if (!f) throw std::runtime_error(std::string("add-in export missing: ") + cls + "." + method);
    return reinterpret_cast<R(AWCALL*)(A...)>(f)(args...);
  }
  // "Init" of "AAddIn" on the add-in object of the record.
  void Init();
  int CountKnownExports() const;

  // --- host functions by class and method name -------------------------------
  // A host function is of the host's calling convention: a plain function
  // or lambda is no host function (AW::HostFnOf makes one of a lambda).
  template <class R, class... A>
  void Offer(const std::string& cls, const std::string& method, AW::HostFn<R, A...> fn) {
    OfferAddress(cls, method, reinterpret_cast<void*>(fn));
  }
  void Withdraw(const std::string& cls, const std::string& method);
  int Resolutions(const std::string& cls, const std::string& method) const;
  // The resolver behind the GetFunction callback (counts and logs each call).
  void* FindHostFunction(const std::string& cls, const std::string& method);
  // Every callback and host function call, as "Class.Method" plus details,
  // oldest first: the newest kLogLines of them (a long run makes millions).
  static constexpr std::size_t kLogLines = CallLog::kLines;
  CallLog callLog;
  void Log(std::string_view line);
  // "cls.method number"; the names live as long as the program.
  void LogCall(std::string_view cls, std::string_view method, std::int64_t number);
  // The lines of the log that start with the prefix.
  int CountCalls(const std::string& prefix) const;

  // --- link handles ------------------------------------------------------------
  // A handle's entry, from "NewLink" until the host has forgotten it: a
  // released handle is kept (not live, with the host class it was released
  // as, "host" when the host released it) among the newest kReleasedLinks
  // releases; once forgotten, its slot goes to a later handle, and the
  // forgotten handle is refused as unknown. Class names are the host's own
  // texts, which live as long as the program.
  struct Link {
    std::string_view cls;
    void* object = nullptr;
    bool live = true;
    std::string_view releasedAs;
    // A handle of the host's own (NewHandle): never live as a link, and
    // forgotten at once when the host releases it.
    bool hostOwn = false;
  };
  static constexpr std::size_t kReleasedLinks = 4096;
  AW::TLink NewLink(std::string_view cls, void* object);
  void DelLink(AW::TLink handle, std::string_view cls);
  // The host released the handle's object itself (as "host").
  void Released(AW::TLink handle, std::string_view as = "host");
  // A handle of the host's own, for an object that takes no link: never one
  // that a link has or will have.
  AW::TLink NewHandle() { return links.Add(Link{"host", nullptr, false, "host", true}); }
  HandleTable<Link> links{1000};
  std::size_t LiveLinks() const;
  std::size_t LiveLinks(std::string_view cls) const;
  // Releases of unknown or already released handles.
  std::vector<std::string> linkErrors;

  // --- the "CAddIn" services' answers ----------------------------------------
  std::u16string appTitle = u"ZQ";
  std::u16string appVersionNo = u"8.1.0";
  std::u16string employeeNo = u"4711";
  std::u16string addInFileName;
  std::u16string addInFileNameWithoutExt;
  std::u16string addInPath;
  std::u16string logPath;
  std::u16string lastErrorMessage;
  AW::CAppVersionInfo appVersionInfo;  // copied into the add-in's record (size field kept)
  std::vector<std::string> registeredFormClasses;
  std::vector<System::TClass> registeredFormClassRefs;
  // Fills the add-in's test options record ("GetTestOptions"), when set.
  std::function<void(void* options, std::int32_t flag)> onGetTestOptions;

  // --- the host's installation ------------------------------------------------
  // The folder tree the add-in finds its files in: the one installed when
  // the host was made, else one of the host's own.
  Sandbox& Installation();

  // --- "CMenuItem" and "CUserRights" -------------------------------------------
  HostMenus menus;
  HostUserRights userRights;

 private:
  std::unique_ptr<Sandbox> ownSandbox_;
  void InstallDefaultFunctions();
  void OfferAddress(const std::string& cls, const std::string& method, void* fn);
  void* dl_ = nullptr;
  AW::PlovaFn plova_ = nullptr;
  AW::PlovaFn plovaRo_ = nullptr;
  AW::HostLinkRecord record_;
  AW::HostCallbackTable callbacks_{};
  std::map<std::pair<std::string, std::string>, void*> functions_;
  std::map<std::pair<std::string, std::string>, int> resolutions_;
  // The add-in's exports already asked for, by class and method name: the
  // host resolves each once, as it would keep the pointers it got.
  struct ExportName {
    std::string cls, method;
  };
  struct ExportNameLess {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      const int c = std::string_view(a.cls).compare(b.cls);
      return c != 0 ? c < 0 : std::string_view(a.method) < std::string_view(b.method);
    }
  };
  struct ExportNameView {
    std::string_view cls, method;
  };
  mutable std::map<ExportName, void*, ExportNameLess> exportCache_;
  // Released handles still in `links`, oldest first.
  std::deque<AW::TLink> released_;
};

// Host class names with "NewLink" and "DelLink" functions.
const std::vector<std::string>& LinkClassNames();

}  // namespace TH
