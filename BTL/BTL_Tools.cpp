/*
 * Thin wrappers around the platform layer, mostly adjusting an argument or a result on the way
 * through. ReadVersionInfo runs its display texts through DoubleAmpersands, and KeepFormOnDesktop
 * acts on the answer of IsOutsideDesktop. The time-out class is the one part here that keeps state
 * between calls: Start records the tick counter, and IsRunning later compares the elapsed ticks
 * with the requested duration.
 */
#include "BTL_Tools.h"

#include <sys/stat.h>

#include <cstdlib>
#include <exception>

#include "AppInfo.h"
#include "BTL_Paths.h"
#include "Clock.h"
#include "FolderLayout.h"
#include "Forms.h"
#include "ModuleInfo.h"
#include "Shell.h"
#include "Sound.h"
#include "UiDriver.h"

namespace BTL {

int ShowMessageBox(const UnicodeString& text, const UnicodeString& caption, unsigned flags) {
  return Platform::MessageBox(text, Forms::Application ? Forms::Application->Title() : caption,
                              flags);
}

UnicodeString GetModuleFileName(const void* addressInModule) {
  const UnicodeString path = Platform::ModuleFileName(addressInModule);
  return path.Length() > 4096 ? path.SubString(1, 4096) : path;
}

UnicodeString GetSpecialFolderPath(int csidl) {
  return IncludeTrailingBackslash(Platform::SpecialFolder(csidl));
}

void Tone(int frequency, int durationMs) {
  Platform::PlayTone(static_cast<unsigned>(std::abs(frequency)),
                     static_cast<unsigned>(std::abs(durationMs)));
}

// User interface captions take a single ampersand as the accelerator mark and show a doubled one
// as one character, so "R&D" becomes "R&&D".
UnicodeString DoubleAmpersands(const UnicodeString& text) {
  if (!text.Pos(u'&')) return text;
  UnicodeString out;
  for (char16_t c : text.view()) {
    out += c;
    if (c == u'&') out += c;
  }
  return out;
}

bool ReadVersionInfo(const UnicodeString& modulePath, CVersionInfo& info) {
  Platform::VersionRecord record;
  if (!Platform::FindModuleVersion(modulePath, record)) return false;
  info.Number = 0;
  info.ModulePath = modulePath;
  try {
    // Looks up with find, so a key the module lacks gives an empty text and adds no entry to the
    // record.
    auto value = [&](const char* key) {
      auto it = record.find(key);
      return it == record.end() ? UnicodeString() : it->second;
    };
    info.ProductName = DoubleAmpersands(value("ProductName"));
    info.OriginalFilename = value("OriginalFilename");
    info.InternalName = value("InternalName");
    info.Autor = value("Autor");
    info.FileVersion = value("FileVersion");
    info.Dateidatum = value("Dateidatum");
    info.Builder = value("Builder");
    info.FileDescription = value("FileDescription");
    info.LegalCopyright = DoubleAmpersands(value("LegalCopyright"));
    info.CompanyName = DoubleAmpersands(value("CompanyName"));
    info.ProductVersion = value("ProductVersion");
    info.LegalTrademarks = record.count("LegalTrademarks")
                               ? DoubleAmpersands(record["LegalTrademarks"])
                               : UnicodeString(u"Not available!");
    info.Comments = DoubleAmpersands(value("Comments"));
    return true;
  } catch (const std::exception&) {
    // The exception may have struck half-way, so the descriptive fields are all overwritten with
    // placeholders. This false therefore comes with a changed record, and ModulePath and Number
    // keep the values set before the try.
    const UnicodeString empty;
    info.OriginalFilename = info.InternalName = info.Autor = info.FileDescription = empty;
    info.FileVersion = info.Builder = info.ProductName = info.ProductVersion = empty;
    info.Dateidatum = System::Sysutils::DateToStr(System::Sysutils::EncodeDate(1900, 1, 1));
    info.CompanyName = info.LegalCopyright = info.LegalTrademarks = u"HORNAK";
    info.Comments = u"No Versioninfo available!";
    return false;
  }
}

void OpenURL(const UnicodeString& address) { Platform::ShellOpen(u"http://" + address); }

bool IsFileReadOnly(const UnicodeString& path) {
  struct stat st {};
  // A path that cannot be queried, such as a missing file, counts as not read-only.
  if (::stat(path.ToUtf8().c_str(), &st) != 0) return false;
  // One write bit for owner, group or others is enough to count as writable: mode 0444 gives true,
  // 0464 gives false.
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Touching edges count as outside: a form whose Right equals the desktop's Left shares no visible
// pixel with it.
bool IsOutsideDesktop(const CRect& r, const CRect& d) {
  return r.Bottom <= d.Top || r.Left >= d.Right || r.Top >= d.Bottom || r.Right <= d.Left;
}

void KeepFormOnDesktop(IFormState& form) {
  const CRect r{form.GetLeft(), form.GetTop(), form.GetLeft() + form.GetWidth(),
                form.GetTop() + form.GetHeight()};
  if (IsOutsideDesktop(r, form.GetDesktopRect())) form.MakeFullyVisible();
}

void CTimeout::Start(std::uint32_t ms) {
  start_ = Platform::Clock().TickCount();
  end_ = start_ + ms;  // modulo 2^32
  wrapped_ = end_ < start_;
  expired_ = false;
  // The flag must be cleared first, because IsRunning returns early while it is set. A duration of
  // 0 is then expired at once.
  expired_ = !IsRunning();
}

// Expiry latches: once seen, it holds until the next Start, even if the tick counter later wraps
// past start_.
bool CTimeout::IsRunning() {
  if (expired_) return false;
  // Elapsed ticks modulo 2^32 against the duration: right across a wrap and
  // however seldom this is asked.
  const std::uint32_t duration = end_ - start_;
  // With a start of 0xFFFFFFF0 and 0x20 ms, end_ wraps to 0x10, and the unsigned difference is
  // still 0x20.
  if (GetElapsed() >= duration) expired_ = true;
  return !expired_;
}

std::uint32_t CTimeout::GetElapsed() const { return Platform::Clock().TickCount() - start_; }

}  // namespace BTL
