/*
 * Reads the processor and version records through a replaceable set of system calls and turns them
 * into short texts and numbers. The constructor does the reading once and keeps both records; the
 * getters only interpret them, though the edition and the 5.2 name may still call the two kept
 * functions. If the version read fails, the texts are empty and the numbers take their "not read"
 * values. With the local calls the read succeeds but the version fields stay zero, so name and
 * edition are empty while bus width and processor count describe the real machine.
 */
#include "AWU_SystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>

namespace AWU {

namespace {

constexpr std::uint32_t kPlatformNT = 2;
constexpr std::uint16_t kArchX86 = 0;
constexpr std::uint16_t kArchItanium = 6;
constexpr std::uint16_t kArchX64 = 9;
constexpr std::uint16_t kArchArm64 = 12;
constexpr std::uint16_t kArchUnknown = 0xFFFF;
// The constructor writes this size into the record and ReadVersion refuses any other, so both must
// use the same constant.
constexpr std::uint32_t kVersionRecordSize = 284;

// Single bits of SuiteMask, tested with HasSuite; the storage-server value is instead compared
// with the whole mask, so it counts only when no other bit is set.
constexpr std::uint16_t kSuiteEnterprise = 0x0002;
constexpr std::uint16_t kSuiteDatacenter = 0x0080;
constexpr std::uint16_t kSuiteHome = 0x0200;
constexpr std::uint16_t kSuiteBlade = 0x0400;
constexpr std::uint16_t kSuiteStorageServer = 0x2000;
constexpr std::uint16_t kSuiteComputeServer = 0x4000;

// --- this machine -------------------------------------------------------------

std::uint16_t ArchitectureOf(const char* machine) {
  if (std::strcmp(machine, "x86_64") == 0 || std::strcmp(machine, "amd64") == 0) return kArchX64;
  if (std::strcmp(machine, "ia64") == 0) return kArchItanium;
  if (std::strcmp(machine, "aarch64") == 0) return kArchArm64;
  // The character between "i" and "86" is free: "i386" and "i686" both leave "86" from index 2 and
  // match.
  if (machine[0] == 'i' && std::strcmp(machine + 2, "86") == 0) return kArchX86;
  return kArchUnknown;
}

std::uint32_t ProcessorCount() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 on failure; the count then falls back to 1.
  return n > 0 ? static_cast<std::uint32_t>(n) : 1;
}

// What this process is built for.
void ProcessSystemInfo(CProcessorInfo& info) {
#if defined(__x86_64__)
  info.ProcessorArchitecture = kArchX64;
#elif defined(__i386__)
  info.ProcessorArchitecture = kArchX86;
#elif defined(__aarch64__)
  info.ProcessorArchitecture = kArchArm64;
#else
  info.ProcessorArchitecture = kArchUnknown;
#endif
  info.NumberOfProcessors = ProcessorCount();
}

// What the machine is: a 32-bit process on a 64-bit kernel sees x64.
void MachineSystemInfo(CProcessorInfo& info) {
  // Filled first so that the processor count is set and the build's architecture remains if uname
  // fails. An unrecognised machine name does replace it, with the unknown value.
  ProcessSystemInfo(info);
  utsname name{};
  if (uname(&name) == 0) info.ProcessorArchitecture = ArchitectureOf(name.machine);
}

// The record is read, but it is no Windows version record: no platform, no
// version numbers, no service pack.
bool ReadVersion(COSVersionInfo& info) {
  if (info.OSVersionInfoSize != kVersionRecordSize) return false;
  return true;
}

}  // namespace

const CSystemCalls& LocalSystemCalls() {
  // The order follows the members of CSystemCalls; the empty braces leave GetProductInfo unset,
  // which GetEdition checks before calling.
  static const CSystemCalls calls{&ProcessSystemInfo, &ReadVersion, &MachineSystemInfo, {},
                                  [] { return false; }};
  return calls;
}

// --- the description ------------------------------------------------------------

CSystemInfo::CSystemInfo() : CSystemInfo(LocalSystemCalls()) {}

CSystemInfo::CSystemInfo(const CSystemCalls& calls) {
  if (calls.GetSystemInfo) calls.GetSystemInfo(system_);
  // Has to be set before the call, as ReadVersion checks it.
  version_.OSVersionInfoSize = kVersionRecordSize;
  versionRead_ = calls.GetVersionEx && calls.GetVersionEx(version_);
  // The processor record may be filled by now, but the getters test versionRead_ and report
  // nothing from it.
  if (!versionRead_) return;
  productInfo_ = calls.GetProductInfo;
  isServerR2_ = calls.IsServerR2;
  // Overwrites the first reading with the machine's own: a 32-bit process on a 64-bit kernel
  // changes from x86 to x64 here.
  if (calls.GetNativeSystemInfo)
    calls.GetNativeSystemInfo(system_);
  else if (calls.GetSystemInfo)
    calls.GetSystemInfo(system_);
}

bool CSystemInfo::IsNewNT() const {
  return versionRead_ && version_.PlatformId == kPlatformNT && version_.MajorVersion > 4;
}

UnicodeString CSystemInfo::GetOSName() const {
  if (!IsNewNT()) return UnicodeString();
  const bool ws = IsWorkstation();
  // Version 6.1 becomes 61 and 5.2 becomes 52. A number without a case, such as 100 for 10.0,
  // gives an empty name.
  switch (version_.MajorVersion * 10 + version_.MinorVersion) {
    case 63: return ws ? u"Windows 8.1" : u"Windows Server 2012 R2";
    case 62: return ws ? u"Windows 8" : u"Windows Server 2012";
    case 61: return ws ? u"Windows 7" : u"Windows Server 2008 R2";
    case 60: return ws ? u"Windows Vista" : u"Windows Server 2008";
    // 5.2 is shared by the 2003 servers and the x64 Windows XP, so the R2 call, suite mask,
    // product type and architecture decide in this order.
    case 52:
      if (ServerR2()) return u"Windows Server 2003";
      if (version_.SuiteMask == kSuiteStorageServer) return u"Windows Storage Server 2003";
      if (ws && Architecture() == kArchX64) return u"Windows XP";
      return u"Windows Server 2003";
    case 51: return u"Windows XP";
    case 50: return u"Windows 2000";
    default: return UnicodeString();
  }
}

namespace {
const char16_t* ProductTypeEdition(std::uint32_t type) {
  switch (type) {
    case 1: return u"Ultimate Edition";
    case 2: return u"Home Basic Edition";
    case 3: return u"Home Premium Edition";
    case 4: return u"Enterprise Edition";
    case 6: return u"Business Edition";
    case 7: return u"Standard Edition";
    case 8: return u"Datacenter Edition";
    case 9: return u"Small Business Server";
    case 10: return u"Enterprise Edition";
    case 11: return u"Starter Edition";
    case 12: return u"Datacenter Edition (core installation)";
    case 13: return u"Standard Edition (core installation)";
    case 14: return u"Enterprise Edition (core installation)";
    case 15: return u"Enterprise Edition for Itanium-based Systems";
    case 17: return u"Web Server Edition";
    case 18: return u"Cluster Server Edition";
    case 25: return u"Small Business Server Premium Edition";
    case 48: return u"Professional";
    default: return u"";
  }
}
}  // namespace

// GetEdition calls this for version 5.2. The text chosen first is returned for a workstation, or
// for an Itanium server without a matching suite bit; the remaining branches return their own
// text.
UnicodeString CSystemInfo::Edition52() const {
  UnicodeString edition;
  if (ServerR2())
    edition = u"R2";
  else if (version_.SuiteMask != kSuiteStorageServer && IsWorkstation() &&
           Architecture() == kArchX64)
    edition = u"Professional Edition";
  if (IsWorkstation()) return edition;
  if (Architecture() == kArchItanium) {
    // Datacenter is tested before Enterprise because a mask can hold both: 0x0082 has both bits
    // and gives Datacenter.
    if (HasSuite(kSuiteDatacenter)) return u"Datacenter Edition for Itanium-based Systems";
    if (HasSuite(kSuiteEnterprise)) return u"Enterprise Edition for Itanium-based Systems";
    return edition;
  }
  if (Architecture() == kArchX64) {
    if (HasSuite(kSuiteDatacenter)) return u"Datacenter Edition";
    if (HasSuite(kSuiteEnterprise)) return u"Enterprise Edition";
    return u"Standard Edition";
  }
  if (HasSuite(kSuiteComputeServer)) return u"Compute Cluster Edition";
  if (HasSuite(kSuiteDatacenter)) return u"Datacenter Edition";
  if (HasSuite(kSuiteEnterprise)) return u"Enterprise Edition";
  if (HasSuite(kSuiteBlade)) return u"Web Edition";
  return u"Standard Edition";
}

UnicodeString CSystemInfo::GetEdition() const {
  if (!IsNewNT()) return UnicodeString();
  if (version_.MajorVersion == 6) {
    std::uint32_t type = 0;
    // A missing call, a failed call and a type without a case in ProductTypeEdition all end in an
    // empty edition.
    if (!productInfo_ || !productInfo_(version_.MajorVersion, version_.MinorVersion, 0, 0, type))
      return UnicodeString();
    return ProductTypeEdition(type);
  }
  if (version_.MajorVersion != 5) return UnicodeString();
  switch (version_.MinorVersion) {
    case 2: return Edition52();
    case 1: return HasSuite(kSuiteHome) ? u"Home Edition" : u"Professional";
    case 0:
      if (IsWorkstation()) return u"Professional";
      if (HasSuite(kSuiteDatacenter)) return u"Datacenter Server";
      if (HasSuite(kSuiteEnterprise)) return u"Advanced Server";
      return u"Server";
    default: return UnicodeString();
  }
}

UnicodeString CSystemInfo::GetServicePack() const {
  return versionRead_ ? version_.CSDVersion : UnicodeString();
}

UnicodeString CSystemInfo::GetBusWidth() const {
  if (!versionRead_) return UnicodeString();
  switch (Architecture()) {
    case kArchX64:
    case kArchItanium: return u"x64";
    case kArchX86: return u"x32";
    // An architecture without a case, such as ARM64, has no text.
    default: return UnicodeString();
  }
}

std::int32_t CSystemInfo::GetProcessorCount() const {
  return versionRead_ ? static_cast<std::int32_t>(system_.NumberOfProcessors) : -1;
}

std::int32_t CSystemInfo::GetVersionNumber() const {
  return versionRead_ ? static_cast<std::int32_t>(version_.MajorVersion * 10 + version_.MinorVersion)
                      : 0;
}

}  // namespace AWU
