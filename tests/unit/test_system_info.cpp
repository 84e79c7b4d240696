// The operating-system description from injected version records.
#include <gtest/gtest.h>

#include <string>

#include "AWU_SystemInfo.h"

namespace {

// One described computer, from which CallsOf makes the system calls. The cases name only the
// fields that differ from these defaults. Designated initializers must follow the order of
// declaration, so moving a field here can stop the cases from compiling.
struct Machine {
  std::uint32_t platform = 2, major = 0, minor = 0;
  std::uint8_t productType = 1;
  std::uint16_t suites = 0;
  std::uint16_t architecture = 0;  // what the native call reports
  bool serverR2 = false;
  std::uint32_t productInfoType = 0;  // 0: no product-information call
  bool versionRead = true;
  bool nativeCall = true;
};

// Each lambda that needs the machine holds its own copy, so the calls stay usable after a
// temporary Machine passed in here is gone.
AWU::CSystemCalls CallsOf(const Machine& m) {
  AWU::CSystemCalls calls;
  calls.GetSystemInfo = [](AWU::CProcessorInfo& i) {
    i.ProcessorArchitecture = 0;  // what a 32-bit process sees
    // Four processors here against eight from the native call, so the count tells which of the two
    // was asked.
    i.NumberOfProcessors = 4;
  };
  calls.GetVersionEx = [m](AWU::COSVersionInfo& v) {
    // The caller has to fill in the size of the record before the call, as Windows demands; with
    // another size the call fails just as it does for versionRead = false.
    if (!m.versionRead || v.OSVersionInfoSize != 284) return false;
    v.PlatformId = m.platform;
    v.MajorVersion = m.major;
    v.MinorVersion = m.minor;
    v.ProductType = m.productType;
    v.SuiteMask = m.suites;
    v.CSDVersion = u"Service Pack 1";
    return true;
  };
  // Without the native call the function object stays empty, which stands for a system that does
  // not offer it. GetProductInfo below is left out in the same way.
  if (m.nativeCall)
    calls.GetNativeSystemInfo = [m](AWU::CProcessorInfo& i) {
      i.ProcessorArchitecture = m.architecture;
      i.NumberOfProcessors = 8;
    };
  if (m.productInfoType)
    calls.GetProductInfo = [m](std::uint32_t major, std::uint32_t minor, std::uint32_t spMajor,
                               std::uint32_t spMinor, std::uint32_t& type) {
      // The type is given only when the question carries this machine's own version and service
      // pack 0.0. Wrong arguments yield 0, which shows up as a wrong edition in the cases.
      type = major == m.major && minor == m.minor && spMajor == 0 && spMinor == 0
                 ? m.productInfoType
                 : 0;
      return true;
    };
  calls.IsServerR2 = [m] { return m.serverR2; };
  return calls;
}

std::string U8(const UnicodeString& s) { return s.ToUtf8(); }

// For the 6.x rows the edition follows the product type number, and one without a text, such as 5,
// gives an empty edition. The 5.x rows have no such call and go by product type, suite bits,
// architecture and the R2 flag. Where suite bits meet, order matters: 0x0480 gives Datacenter
// although 0x0400 alone gives Web. Version 10, version 4 and platform 1 give no name at all, even
// with a known product number or version 5.1.
TEST(SystemInfo, NameAndEditionFollowTheVersionTables) {
  struct Case {
    Machine m;
    const char* name;
    const char* edition;
  } cases[] = {
      {{.major = 6, .minor = 1, .productInfoType = 48}, "Windows 7", "Professional"},
      {{.major = 6, .minor = 1, .productInfoType = 4}, "Windows 7", "Enterprise Edition"},
      {{.major = 6, .minor = 1, .productInfoType = 5}, "Windows 7", ""},
      {{.major = 6, .minor = 1}, "Windows 7", ""},  // no product-information call
      {{.major = 6, .minor = 3, .productType = 3, .productInfoType = 8},
       "Windows Server 2012 R2", "Datacenter Edition"},
      {{.major = 6, .minor = 0, .productType = 2, .productInfoType = 25},
       "Windows Server 2008", "Small Business Server Premium Edition"},
      {{.major = 6, .minor = 2, .productInfoType = 3}, "Windows 8", "Home Premium Edition"},
      {{.major = 5, .minor = 2, .productType = 3, .suites = 0x0002, .architecture = 9,
        .serverR2 = true},
       "Windows Server 2003", "Enterprise Edition"},
      {{.major = 5, .minor = 2, .productType = 3, .suites = 0x2000},
       "Windows Storage Server 2003", "Standard Edition"},
      {{.major = 5, .minor = 2, .productType = 1, .architecture = 9}, "Windows XP",
       "Professional Edition"},
      {{.major = 5, .minor = 2, .productType = 3, .architecture = 6}, "Windows Server 2003", ""},
      {{.major = 5, .minor = 2, .productType = 3, .architecture = 6, .serverR2 = true},
       "Windows Server 2003", "R2"},
      {{.major = 5, .minor = 2, .productType = 3, .suites = 0x0480}, "Windows Server 2003",
       "Datacenter Edition"},
      {{.major = 5, .minor = 2, .productType = 3, .suites = 0x0400}, "Windows Server 2003",
       "Web Edition"},
      {{.major = 5, .minor = 1, .suites = 0x0200}, "Windows XP", "Home Edition"},
      {{.major = 5, .minor = 1, .productType = 3}, "Windows XP", "Professional"},
      {{.major = 5, .minor = 0, .productType = 3, .suites = 0x0002}, "Windows 2000",
       "Advanced Server"},
      {{.major = 5, .minor = 0}, "Windows 2000", "Professional"},
      {{.major = 10, .minor = 0, .productInfoType = 48}, "", ""},
      {{.major = 4, .minor = 0}, "", ""},
      {{.platform = 1, .major = 5, .minor = 1}, "", ""},
  };
  for (const Case& c : cases) {
    const AWU::CSystemInfo info(CallsOf(c.m));
    // Several rows share a version, so this text narrows a failure down to a version but not to
    // one row.
    const std::string where = std::to_string(c.m.major) + "." + std::to_string(c.m.minor);
    EXPECT_EQ(U8(info.GetOSName()), c.name) << where;
    EXPECT_EQ(U8(info.GetEdition()), c.edition) << where;
    // The other texts are given whatever the version.
    EXPECT_EQ(info.GetServicePack(), u"Service Pack 1") << where;
    // Eight is the native call's answer; four would mean that the plain call was used.
    EXPECT_EQ(info.GetProcessorCount(), 8) << where;
  }
}

// An architecture of 5 has no text. In the last row the machine is a 9, but without the native
// call only the plain call's 0 is seen, hence x32.
TEST(SystemInfo, BusWidthComesFromTheNativeCallWhereTheSystemHasIt) {
  struct Case {
    std::uint16_t architecture;
    bool nativeCall;
    const char* width;
  } cases[] = {{9, true, "x64"}, {6, true, "x64"}, {0, true, "x32"},
               {5, true, ""},    {9, false, "x32"}};
  for (const Case& c : cases) {
    Machine m{.major = 6, .minor = 1, .architecture = c.architecture, .nativeCall = c.nativeCall};
    EXPECT_EQ(U8(AWU::CSystemInfo(CallsOf(m)).GetBusWidth()), c.width) << c.architecture;
  }
}

TEST(SystemInfo, VersionNotReadGivesEmptyTextsAndMinusOne) {
  // The processor calls would still answer here, yet width and count stay empty and -1: once the
  // version read fails, none of the other values is filled in.
  const AWU::CSystemInfo info(CallsOf({.major = 6, .minor = 1, .productInfoType = 48,
                                       .versionRead = false}));
  EXPECT_TRUE(info.GetOSName().IsEmpty());
  EXPECT_TRUE(info.GetEdition().IsEmpty());
  EXPECT_TRUE(info.GetServicePack().IsEmpty());
  EXPECT_TRUE(info.GetBusWidth().IsEmpty());
  EXPECT_EQ(info.GetProcessorCount(), -1);
  EXPECT_EQ(info.GetVersionNumber(), 0);
}

TEST(SystemInfo, ThisMachineIsNoWindowsVersionButHasWidthAndProcessors) {
  // No calls are injected, so the real ones of the running system are used. Only a lower bound can
  // be expected for the processors.
  const AWU::CSystemInfo info;
  EXPECT_TRUE(info.GetOSName().IsEmpty());
  EXPECT_TRUE(info.GetEdition().IsEmpty());
  EXPECT_TRUE(info.GetServicePack().IsEmpty());
  EXPECT_GE(info.GetProcessorCount(), 1);
#if defined(__x86_64__)
  EXPECT_EQ(info.GetBusWidth(), u"x64");
#endif
}

}  // namespace
