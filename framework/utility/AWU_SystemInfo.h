// A description of the operating system in five short texts for the
// system-information block of the support mail: operating system, edition,
// service pack, bus width and number of processors.
#pragma once
#include <cstdint>
#include <functional>

#include "UString.h"

namespace AWU {

// The processor part of the system's information record.
struct CProcessorInfo {
  std::uint16_t ProcessorArchitecture = 0;  // 0 x86, 6 Itanium, 9 x64, 0xFFFF unknown
  std::uint32_t NumberOfProcessors = 0;
};

// The system's extended version record.
struct COSVersionInfo {
  std::uint32_t OSVersionInfoSize = 0;
  std::uint32_t MajorVersion = 0;
  std::uint32_t MinorVersion = 0;
  std::uint32_t BuildNumber = 0;
  std::uint32_t PlatformId = 0;  // 2 for the NT platform
  UnicodeString CSDVersion;      // the service-pack text
  std::uint16_t ServicePackMajor = 0;
  std::uint16_t ServicePackMinor = 0;
  std::uint16_t SuiteMask = 0;
  std::uint8_t ProductType = 0;  // 1 workstation
};

// The system calls behind the description; the two optional ones are empty
// when the system does not offer them.
struct CSystemCalls {
  std::function<void(CProcessorInfo&)> GetSystemInfo;
  std::function<bool(COSVersionInfo&)> GetVersionEx;
  std::function<void(CProcessorInfo&)> GetNativeSystemInfo;  // optional
  // Major, minor, service-pack major and minor, product type out.
  std::function<bool(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                     std::uint32_t&)>
      GetProductInfo;  // optional
  // Whether the system is the second release of the 2003 server.
  std::function<bool()> IsServerR2;
};

// The calls of the system this program runs on. Outside Windows the version
// record names no Windows version, so the name and the edition stay empty.
const CSystemCalls& LocalSystemCalls();

class CSystemInfo {
 public:
  // Reads the processor and version information once.
  CSystemInfo();
  explicit CSystemInfo(const CSystemCalls& calls);

  UnicodeString GetOSName() const;
  UnicodeString GetEdition() const;
  UnicodeString GetServicePack() const;
  UnicodeString GetBusWidth() const;
  // -1 when the version was not read.
  std::int32_t GetProcessorCount() const;
  // Ten times the major plus the minor version number; 0 when not read.
  std::int32_t GetVersionNumber() const;

 private:
  bool IsNewNT() const;
  bool IsWorkstation() const { return version_.ProductType == 1; }
  std::uint16_t Architecture() const { return system_.ProcessorArchitecture; }
  bool HasSuite(std::uint16_t bit) const { return (version_.SuiteMask & bit) != 0; }
  bool ServerR2() const { return isServerR2_ && isServerR2_(); }
  UnicodeString Edition52() const;

  CProcessorInfo system_;
  COSVersionInfo version_;
  bool versionRead_ = false;
  // The optional calls, looked up only when the version was read.
  decltype(CSystemCalls::GetProductInfo) productInfo_;
  decltype(CSystemCalls::IsServerR2) isServerR2_;
};

}  // namespace AWU
