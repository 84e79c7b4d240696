// The host's own options in "zq.ini" (section "OPTIONS"), which the writer
// reads and never writes.
#include <memory>

#include "BTL_IniFile.h"
#include "BTL_Paths.h"
#include "UTL_Assert.h"
#include "VARD_DBImport.h"

namespace VARD {

namespace {

const char kUnit[] = "VARD_DBImport";

// The host's option file, opened anew for every read. Null when the file
// object cannot be made (after the assertion report, when the user goes on).
std::unique_ptr<BTL::CWIN_IniFileImp> OpenOptions(int line) {
  std::unique_ptr<BTL::CWIN_IniFileImp> file;
  try {
    file = std::make_unique<BTL::CWIN_IniFileImp>(BTL::GetIniFolder() + u"zq.ini");
    file->SetSection(u"OPTIONS");
  } catch (const std::bad_alloc&) {
    AssertionFailed("", kUnit, line);
  }
  return file;
}

// Blanks and control characters trimmed, upper case (ASCII), equal to "TRUE".
bool TrimmedFlag(const UnicodeString& text) {
  std::u16string s(System::Sysutils::Trim(text).view());
  for (char16_t& c : s)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return s == u"TRUE";
}

bool ReadTrimmedFlag(const char16_t* key, int line) {
  auto file = OpenOptions(line);
  return file && TrimmedFlag(file->ReadString(key, u"FALSE"));
}

}  // namespace

bool CDBImport::IsDefaultReportProtection() { return ReadTrimmedFlag(u"DefaultReportProtection", 4738); }

void CDBImport::ReadRunFiles() {
  settings_.Load();
  ReadOptions();
  defaultReportProtection_ = IsDefaultReportProtection();
}

bool CDBImport::IsLoginNameAsTesterName() { return ReadTrimmedFlag(u"LoginNameAsTesterName", 4759); }

void CDBImport::ReadOptions() {
  auto file = OpenOptions(4782);
  if (file) {
    auto integer = [&](const UnicodeString& key, int def) {
      return System::Sysutils::StrToIntDef(file->ReadString(key, System::Sysutils::IntToStr(def)), def);
    };
    devTypeTestInterval_ = integer(u"DevTpyeTestInterval", 3);
    for (int i = 0; i < 8; ++i)
      testIntervals_[i] = integer(u"TestInterval" + System::Sysutils::IntToStr(i), 0);
    for (int i = 1; i < 8; ++i)
      testIntervalUnits_[i - 1] = integer(u"TestIntervalUnit" + System::Sysutils::IntToStr(i), 0);
    serviceProviderActive_ = file->ReadString(u"ServiceProviderActive", u"") == u"TRUE";
    if (serviceProviderActive_) {
      serviceProviderNo_ = file->ReadString(u"ServiceProviderNo", u"");
      serviceProviderName_ = file->ReadString(u"ServiceProviderName", u"");
      serviceProviderStreet_ = file->ReadString(u"ServiceProviderStreet", u"");
      serviceProviderZipCode_ = file->ReadString(u"ServiceProviderZipCode", u"");
      serviceProviderCity_ = file->ReadString(u"ServiceProviderCity", u"");
    }
  } else {
    // No file object: the defaults of a missing file.
    devTypeTestInterval_ = 3;
    std::fill(std::begin(testIntervals_), std::end(testIntervals_), 0);
    std::fill(std::begin(testIntervalUnits_), std::end(testIntervalUnits_), 0);
    serviceProviderActive_ = false;
  }
}

}  // namespace VARD
