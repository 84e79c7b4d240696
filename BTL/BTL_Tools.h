// Small system services of the base library: the plain message box, module
// and special-folder paths, tones, the version record of a module, web
// addresses, the read-only test, keeping a form on the desktop, and the
// millisecond time-out on the tick counter.
#pragma once
#include <cstdint>

#include "BTL_FormState.h"
#include "SysUtils.h"

namespace BTL {

// With an application object: the application's box with its title as
// caption; without: the given caption. Returns the button.
int ShowMessageBox(const UnicodeString& text, const UnicodeString& caption, unsigned flags);

// The full path of the module that holds the address (cut at 4096 characters).
UnicodeString GetModuleFileName(const void* addressInModule);
// The special folder's path with a trailing "/"; empty when unknown.
UnicodeString GetSpecialFolderPath(int csidl);

// Sounds the absolute frequency for the absolute duration.
void Tone(int frequency, int durationMs);

struct CVersionInfo {
  UnicodeString OriginalFilename;
  UnicodeString InternalName;
  UnicodeString Autor;
  UnicodeString FileDescription;
  UnicodeString FileVersion;
  UnicodeString Dateidatum;
  UnicodeString Builder;
  UnicodeString Reserved;
  UnicodeString CompanyName;
  UnicodeString ProductName;
  UnicodeString ProductVersion;
  UnicodeString Comments;
  UnicodeString LegalCopyright;
  UnicodeString LegalTrademarks;
  UnicodeString ModulePath;
  std::int32_t Number = 0;
};

// Fills the record from the module's version record; false (record
// untouched) when the module has none.
bool ReadVersionInfo(const UnicodeString& modulePath, CVersionInfo& info);
UnicodeString DoubleAmpersands(const UnicodeString& text);

// Opens "http://" + address with the desktop's opener.
void OpenURL(const UnicodeString& address);
bool IsFileReadOnly(const UnicodeString& path);
// Moves a form that lies wholly outside the desktop into view.
void KeepFormOnDesktop(IFormState& form);
// Whether the rectangle shares no point with the desktop rectangle.
bool IsOutsideDesktop(const CRect& r, const CRect& desktop);

// A time-out in milliseconds on the 32-bit tick counter, correct across its wrap.
class CTimeout {
 public:
  explicit CTimeout(std::uint32_t ms) { Start(ms); }
  void Start(std::uint32_t ms);
  bool IsRunning();
  std::uint32_t GetElapsed() const;

 private:
  std::uint32_t start_ = 0;
  std::uint32_t end_ = 0;
  bool wrapped_ = false;
  bool expired_ = false;
};

}  // namespace BTL
