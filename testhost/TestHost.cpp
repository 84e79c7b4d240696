/*
 * Plays the host side of the add-in protocol: the constructor fills a callback table and a map of
 * functions by class and method name, and the loaded add-in reaches both through plain functions
 * that look up the newest living host. Load or UseInProcess supplies the two entry points,
 * CallPlovaRo and CallPlova hand them the link record, and Call works once that record holds an
 * export table. Links made and released by the add-in pass through NewLink, DelLink and Released,
 * which share one handle table. Unload deletes what the add-in left behind while its code is still
 * mapped.
 */
#include "TestHost.h"

#include <algorithm>

#include <dlfcn.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <cstring>
#include <utility>

#include "KnownExports.h"
#include "Sandbox.h"

namespace TH {

namespace {
// The living hosts in the order they were made; the last one answers the
// callbacks. A host that dies leaves the list wherever it stands in it.
std::vector<TestHost*>& Living() {
  // Built at the first call, so a host made during static initialisation finds the list ready.
  static std::vector<TestHost*> hosts;
  return hosts;
}

// The callbacks get no host argument, so this lookup is their way to the host's state; with no
// host alive it throws instead of using an empty list.
TestHost& Host() {
  if (Living().empty()) throw std::logic_error("no test host");
  return *Living().back();
}

// A name's position is the template argument of its two functions below, and the count comes from
// the array's size, so a name added here gets "NewLink" and "DelLink" without further changes.
// Links keep views of these texts, so they must stay literals.
const char* kLinkClasses[] = {
    "CM_Device",     "AM_Tester",        "CM_SafetyTester",      "CM_FunctionTester",
    "CDevice",       "CSafetyTester",    "CFunctionTester",      "CMenuItem",
    "CUserRights",   "CResults",         "CValues",              "CStdTransferInStream",
    "ALST_Base",     "CLST",             "CLST_Machine",         "CLST_Customer",
    "CLST_Inventory", "CEvalItems",      "CScript",              "CTransfers",
    "_CRoDatabase",  "_CRoObjectDef",    "_CRoRecord",           "_CRoContainer",
    "_CRoCursor",    "_CRoDbToDbDataCopier", "AObject",          "_ARoObject"};
constexpr std::size_t kLinkClassCount = sizeof(kLinkClasses) / sizeof(kLinkClasses[0]);

// A bare function pointer can't carry the class name, so each name gets an instantiation of its
// own: N = 0 logs and links as "CM_Device".
template <std::size_t N>
AW::TLink AWCALL NewLinkOf(std::int32_t context, void* object) {
  return Host().NewLink(kLinkClasses[N], object);
}
template <std::size_t N>
void AWCALL DelLinkOf(AW::TLink handle) {
  Host().DelLink(handle, kLinkClasses[N]);
}

// The folds over the comma operator expand to one Offer for each index, first all "NewLink"
// functions, then all "DelLink" functions.
template <std::size_t... I>
void OfferLinkFunctions(TestHost& h, std::index_sequence<I...>) {
  (h.Offer(kLinkClasses[I], "NewLink", &NewLinkOf<I>), ...);
  (h.Offer(kLinkClasses[I], "DelLink", &DelLinkOf<I>), ...);
}

// --- the five callbacks -------------------------------------------------------
std::int32_t AWCALL CbCheckInterface(std::uint32_t tag, std::uint32_t version) {
  // The arguments are recorded whether or not the interface is accepted; a test sets
  // acceptInterface to false to have the answer 0.
  TestHost& h = Host();
  h.interfaceChecks.emplace_back(tag, version);
  h.Log("CheckInterface");
  return h.acceptInterface ? 1 : 0;
}

void AWCALL CbAddClass(AW::HostLinkRecord*, const char* typeName, AW::FactoryFn factory) {
  Host().classes.emplace_back(typeName ? typeName : "", factory);
  Host().Log(std::string("AddClass ") + (typeName ? typeName : ""));
}

std::int32_t AWCALL CbGetCID(AW::HostLinkRecord*, const char* typeName) {
  TestHost& h = Host();
  h.Log(std::string("GetCID ") + (typeName ? typeName : ""));
  // The id is the position in registration order plus one, which keeps 0 free for an unknown or
  // null name. The third class registered gets 3; a name registered twice gets the id of its first
  // entry.
  for (std::size_t i = 0; i < h.classes.size(); ++i)
    if (typeName && h.classes[i].first == typeName) return static_cast<std::int32_t>(i + 1);
  return 0;
}

AW::TLink AWCALL CbLinkAddIn(void* addIn, std::int32_t context) {
  TestHost& h = Host();
  h.Log("LinkAddIn");
  return h.NewLink("CAddIn", addIn);
}

void* AWCALL CbGetFunction(const char* cls, const char* method) {
  return Host().FindHostFunction(cls ? cls : "", method ? method : "");
}

// --- "CAddIn" services -----------------------------------------------------------
const char16_t* Text(const std::u16string& s) { return s.c_str(); }

void AWCALL HfGetAppVersionInfo(std::int32_t, AW::CAppVersionInfo* info) {
  TestHost& h = Host();
  h.Log("CAddIn.GetAppVersionInfo");
  if (info) {
    // Assigning the whole record overwrites Size as well, so the caller's value is saved first and
    // put back afterwards.
    const std::int32_t size = info->Size;
    *info = h.appVersionInfo;
    info->Size = size;
  }
}
// Like the other text getters, this hands out a pointer into the host's own string, which is good
// only until that string changes or the host is destroyed.
const char16_t* AWCALL HfGetAppTitle(std::int32_t) {
  Host().Log("CAddIn.GetAppTitle");
  return Text(Host().appTitle);
}
const char16_t* AWCALL HfGetAppVersionNo(std::int32_t) {
  Host().Log("CAddIn.GetAppVersionNo");
  return Text(Host().appVersionNo);
}
const char16_t* AWCALL HfGetEmployeeNo(std::int32_t) {
  Host().Log("CAddIn.GetEmployeeNo");
  return Text(Host().employeeNo);
}
const char16_t* AWCALL HfGetAddInFileName(std::int32_t) {
  Host().Log("CAddIn.GetAddInFileName");
  return Text(Host().addInFileName);
}
const char16_t* AWCALL HfGetAddInFileNameWithoutExt(std::int32_t) {
  Host().Log("CAddIn.GetAddInFileNameWithoutExt");
  return Text(Host().addInFileNameWithoutExt);
}
const char16_t* AWCALL HfGetAddInPath(std::int32_t) {
  Host().Log("CAddIn.GetAddInPath");
  return Text(Host().addInPath);
}
const char16_t* AWCALL HfGetLogPath(std::int32_t) {
  Host().Log("CAddIn.GetLogPath");
  return Text(Host().logPath);
}
void AWCALL HfGetTestOptions(std::int32_t, void* options, std::int32_t flag) {
  Host().Log("CAddIn.GetTestOptions " + std::to_string(flag));
  if (Host().onGetTestOptions) Host().onGetTestOptions(options, flag);
}
const char16_t* AWCALL HfGetLastErrorMessage(std::int32_t) {
  Host().Log("CAddIn.GetLastErrorMessage");
  return Text(Host().lastErrorMessage);
}
void AWCALL HfRegisterFormClass(std::int32_t, System::TClass formClass) {
  // Name and class reference are pushed together, so the same index in both lists means the same
  // registration; a null class is entered as an empty name and a null reference.
  const std::string name = formClass && formClass->ClassName() ? formClass->ClassName() : "";
  Host().registeredFormClasses.push_back(name);
  Host().registeredFormClassRefs.push_back(formClass);
  Host().Log("CAddIn.RegisterFormClass " + name);
}

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }
}  // namespace

const std::vector<std::string>& LinkClassNames() {
  static const std::vector<std::string> names(kLinkClasses, kLinkClasses + kLinkClassCount);
  return names;
}

TestHost::TestHost() {
  const Sandbox* current = Sandbox::Current();
  // A sandbox set up by the test is shared, but one that belongs to another host is not: a second
  // host then gets an installation of its own.
  if (!current || current->ownedByHost) {
    ownSandbox_ = std::make_unique<Sandbox>();
    ownSandbox_->ownedByHost = true;
  }
  Living().push_back(this);
  callbacks_.CheckInterface = &CbCheckInterface;
  callbacks_.AddClass = &CbAddClass;
  callbacks_.GetCID = &CbGetCID;
  callbacks_.LinkAddIn = &CbLinkAddIn;
  callbacks_.GetFunction = &CbGetFunction;
  record_.HostTitle = u"ZQ";
  record_.Context = 77;
  // The record points into this same object, which is one reason a host must not be copied or
  // moved.
  record_.Callbacks = &callbacks_;
  InstallDefaultFunctions();
}

TestHost::~TestHost() {
  // The hooks run first, while the add-in is still loaded. Unload comes before the host leaves the
  // list, because deleting the add-in's objects can call back into Host(). An exception must not
  // leave a destructor, so one from Unload is dropped.
  for (auto it = atDestruction.rbegin(); it != atDestruction.rend(); ++it) (*it)();
  try {
    Unload();
  } catch (...) {
  }
  auto& hosts = Living();
  hosts.erase(std::remove(hosts.begin(), hosts.end(), this), hosts.end());
}

TestHost* TestHost::Current() { return Living().empty() ? nullptr : Living().back(); }

// Without a sandbox of its own the host asks for the current one at each call, so the one found by
// the constructor must stay installed while the host is used.
Sandbox& TestHost::Installation() { return ownSandbox_ ? *ownSandbox_ : *Sandbox::Current(); }

void TestHost::InstallDefaultFunctions() {
  OfferLinkFunctions(*this, std::make_index_sequence<kLinkClassCount>());
  Offer("CAddIn", "GetAppVersionInfo", &HfGetAppVersionInfo);
  Offer("CAddIn", "GetAppTitle", &HfGetAppTitle);
  Offer("CAddIn", "GetAppVersionNo", &HfGetAppVersionNo);
  Offer("CAddIn", "GetEmployeeNo", &HfGetEmployeeNo);
  Offer("CAddIn", "GetAddInFileName", &HfGetAddInFileName);
  Offer("CAddIn", "GetAddInFileNameWithoutExt", &HfGetAddInFileNameWithoutExt);
  Offer("CAddIn", "GetAddInPath", &HfGetAddInPath);
  Offer("CAddIn", "GetLogPath", &HfGetLogPath);
  Offer("CAddIn", "GetTestOptions", &HfGetTestOptions);
  Offer("CAddIn", "GetLastErrorMessage", &HfGetLastErrorMessage);
  Offer("CAddIn", "RegisterFormClass", &HfRegisterFormClass);
  menus.Install(*this);
  userRights.Install(*this);
}

std::string TestHost::DefaultAddInPath() {
  char exe[PATH_MAX];
  // readlink writes no terminating zero, hence the byte held back for it. A program at
  // "/opt/t/run" gives the folder "/opt/t"; when the link can't be read, the current folder is
  // used.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string dir = ".";
  if (n > 0) {
    exe[n] = 0;
    dir = exe;
    dir = dir.substr(0, dir.rfind('/'));
  }
  return dir + "/" + VARD_ADDIN_FILE;
}

void TestHost::Load(const std::string& path) {
  Unload();
  // Unload returns early when no entry point is set, so the cache is emptied here too; addresses
  // from an earlier library must not answer for the new one.
  exportCache_.clear();
  // RTLD_NOW makes an unresolved symbol fail here, not in the middle of a later call.
  dl_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl_) throw std::runtime_error(std::string("cannot load add-in: ") + dlerror());
  plova_ = reinterpret_cast<AW::PlovaFn>(dlsym(dl_, "PLOVA"));
  plovaRo_ = reinterpret_cast<AW::PlovaFn>(dlsym(dl_, "PLOVA_RO"));
  if (!plova_ || !plovaRo_) {
    dlclose(dl_);
    dl_ = nullptr;
    plova_ = plovaRo_ = nullptr;
    throw std::runtime_error("add-in exports no PLOVA/PLOVA_RO: " + path);
  }
  // "/opt/t/Add.so" yields "Add.so", "Add" and the folder "/opt/t/". Without a slash, npos + 1
  // wraps to 0, so the whole path is the file name and the folder is empty. A folder set before
  // loading is kept.
  const std::string file = path.substr(path.rfind('/') + 1);
  addInFileName = U16(file);
  addInFileNameWithoutExt = U16(file.substr(0, file.rfind('.')));
  if (addInPath.empty()) addInPath = U16(path.substr(0, path.rfind('/') + 1));
}

void TestHost::UseInProcess(AW::PlovaFn plova, AW::PlovaFn plovaRo) {
  // dl_ stays null here, and Unload takes that as the sign to leave the tester objects alone and
  // close no library.
  plova_ = plova;
  plovaRo_ = plovaRo;
}

void TestHost::Unload() {
  if (!plova_) return;
  // Delete the module objects the add-in created, as the host does at exit.
  if (record_.Exports) {
    auto delObject = reinterpret_cast<void(AWCALL*)(void*)>(FindExport("AObject", "DelObject"));
    // The host owns the menu items the add-in put into its menus (items it
    // deleted itself through "DelObject" are no longer in a menu).
    auto delMenuItem =
        reinterpret_cast<void(AWCALL*)(void*)>(FindExport("CMenuItem", "DelObject"));
    auto inMenu = [this](AW::TLink handle) {
      auto it = menus.items.find(handle);
      return it != menus.items.end() && (it->second.menu != 0 || it->second.parent != 0);
    };
    // Deleting is a second step because the add-in may answer it with DelLink, which can erase
    // table entries and would disturb the loop over links.
    std::vector<std::pair<AW::TLink, decltype(delObject)>> deletions;
    for (auto& [handle, link] : links) {
      if (!link.live) continue;
      // In process, the tests own the module objects they made.
      if ((link.cls == "CM_SafetyTester" || link.cls == "CM_FunctionTester") && delObject && dl_)
        deletions.emplace_back(handle, delObject);
      else if (link.cls == "CMenuItem" && delMenuItem && link.object && inMenu(handle))
        deletions.emplace_back(handle, delMenuItem);
    }
    for (auto [handle, del] : deletions) {
      del(links.at(handle).object);
      // If the add-in already released the handle through DelLink during the delete, this changes
      // nothing; otherwise the link is marked as released by "host".
      Released(handle);
    }
  }
  // Cached addresses point into the library, so they go before it is closed.
  exportCache_.clear();
  if (dl_) dlclose(dl_);
  dl_ = nullptr;
  plova_ = plovaRo_ = nullptr;
}

void TestHost::CallPlovaRo() {
  if (!plovaRo_) throw std::runtime_error("no add-in loaded");
  plovaRo_(&record_);
}

void TestHost::CallPlova() {
  if (!plova_) throw std::runtime_error("no add-in loaded");
  plova_(&record_);
}

void* TestHost::FindExport(const char* cls, const char* method) const {
  // Before the add-in's export table is in the record, each lookup yields null. The view key lets
  // a cached name be found without building strings; an owning copy is made only when an address
  // is stored.
  if (!record_.Exports || !record_.Exports->FindExportedFunction) return nullptr;
  const ExportNameView name{cls ? cls : "", method ? method : ""};
  if (auto it = exportCache_.find(name); it != exportCache_.end()) return it->second;
  void* f = record_.Exports->FindExportedFunction(cls, method);
  // Only what was found is kept: a missing export is asked for again.
  if (f) exportCache_.emplace(ExportName{std::string(name.cls), std::string(name.method)}, f);
  return f;
}

void TestHost::Init() { Call<void>("AAddIn", "Init", record_.AddIn); }

int TestHost::CountKnownExports() const {
  int n = 0;
  for (const auto& [cls, method] : KnownExports())
    if (FindExport(cls, method)) ++n;
  return n;
}

void TestHost::OfferAddress(const std::string& cls, const std::string& method, void* fn) {
  // Assigning by key means a later offer of the same names replaces the earlier one, so a test can
  // override a default function.
  functions_[{cls, method}] = fn;
}

void TestHost::Withdraw(const std::string& cls, const std::string& method) {
  functions_.erase({cls, method});
}

void* TestHost::FindHostFunction(const std::string& cls, const std::string& method) {
  // Counted before the lookup, so requests for functions the host does not offer show up in
  // Resolutions too.
  ++resolutions_[{cls, method}];
  auto it = functions_.find({cls, method});
  Log("GetFunction " + cls + "." + method + (it == functions_.end() ? " -> null" : ""));
  return it == functions_.end() ? nullptr : it->second;
}

int TestHost::Resolutions(const std::string& cls, const std::string& method) const {
  auto it = resolutions_.find({cls, method});
  return it == resolutions_.end() ? 0 : it->second;
}

int TestHost::CountCalls(const std::string& prefix) const {
  int n = 0;
  // Only lines still held by the log are counted, so a long run can push out earlier matches.
  for (const std::string& l : callLog)
    if (l.compare(0, prefix.size(), prefix) == 0) ++n;
  return n;
}

CallLog::Line& CallLog::Next() {
  ++written_;
  std::size_t at = first_;
  if (count_ < kLines)
    at = (first_ + count_++) % kLines;
  else
    first_ = (first_ + 1) % kLines;  // the oldest line goes
  if (at >= lines_.size()) lines_.resize(at + 1);
  return lines_[at];
}

void CallLog::Add(std::string_view text) {
  Line& line = Next();
  line.text.assign(text);
  line.written = true;
}

void CallLog::Add(std::string_view cls, std::string_view method, std::int64_t number) {
  Line& line = Next();
  line.cls = cls;
  line.method = method;
  line.number = number;
  line.written = false;
}

const std::string& CallLog::Text(const Line& line) const {
  if (!line.written) {
    // A 64-bit number needs at most 20 characters with its sign, so the conversion can't run out
    // of room.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, line.number).ptr;
    line.text.assign(line.cls).append(".").append(line.method).append(" ").append(digits, end);
    line.written = true;
  }
  return line.text;
}

void TestHost::Log(std::string_view line) { callLog.Add(line); }

void TestHost::LogCall(std::string_view cls, std::string_view method, std::int64_t number) {
  callLog.Add(cls, method, number);
}

AW::TLink TestHost::NewLink(std::string_view cls, void* object) {
  const AW::TLink h = links.Add(Link{cls, object, true, {}});
  LogCall(cls, "NewLink", h);
  return h;
}

void TestHost::DelLink(AW::TLink handle, std::string_view cls) {
  LogCall(cls, "DelLink", handle);
  Link* link = links.Find(handle);
  // Handles from NewHandle are never live, so an add-in that releases one is recorded here as
  // well. The error is noted for the test to check, and nothing is thrown into the add-in.
  if (!link || !link->live) {
    linkErrors.push_back(std::string(cls) + ".DelLink of unknown or released handle " + std::to_string(handle));
    return;
  }
  Released(handle, cls);
}

void TestHost::Released(AW::TLink handle, std::string_view as) {
  Link* link = links.Find(handle);
  if (link && link->hostOwn) {
    links.erase(handle);
    return;
  }
  // A second release stops here, so a handle enters released_ only once. The 4097th release erases
  // the oldest released entry from the table.
  if (!link || !link->live) return;
  link->live = false;
  link->releasedAs = as;
  released_.push_back(handle);
  if (released_.size() > kReleasedLinks) {
    links.erase(released_.front());
    released_.pop_front();
  }
}

std::size_t TestHost::LiveLinks() const {
  std::size_t n = 0;
  for (const auto& [h, l] : links)
    if (l.live && l.cls != "CAddIn") ++n;
  return n;
}

std::size_t TestHost::LiveLinks(std::string_view cls) const {
  std::size_t n = 0;
  for (const auto& [h, l] : links)
    if (l.live && l.cls == cls) ++n;
  return n;
}

}  // namespace TH
