// What the menu commands hand their work to: the import dialog, the reading
// from the tester, the export run, the preferences dialog and the result
// box. Each is one replaceable function; tests stand in for a subsystem by
// replacing its part. A part whose subsystem this build does not hold yet
// says so in a message and fails; it never raises.
#pragma once
#include <functional>

#include "UString.h"

namespace VARD {

class CIniFile;

struct CCommandParts {
  // 204: the import dialog with the command's settings; success or failure.
  std::function<bool(CIniFile&)> ImportFile;
  // 205: the device connection reads and imports the tester's data.
  std::function<bool(CIniFile&)> ImportDevice;
  // 206 (mode 1, to a file) and 207 (mode 0, to the tester).
  std::function<void(int mode, CIniFile&)> Export;
  // 208: the preferences dialog in the mode (0 general).
  std::function<void(int mode)> Preferences;
  // The result box after an import or an export.
  std::function<void(bool success, const UnicodeString& message)> ShowResult;
};

// The parts the commands use now.
CCommandParts& CommandParts();
// The parts of this build.
CCommandParts DefaultCommandParts();

}  // namespace VARD
