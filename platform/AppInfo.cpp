/*
 * Keeps the application's title and executable path in two process-wide strings; an empty path
 * reads as ProgramFileName().
 */
#include "AppInfo.h"

#include "FolderLayout.h"
#include "ModuleInfo.h"

namespace Platform {
namespace {
UnicodeString& Title() {
  static UnicodeString t;
  return t;
}
UnicodeString& ExeName() {
  static UnicodeString e;
  return e;
}
}  // namespace
UnicodeString ApplicationTitle() { return Title(); }
void SetApplicationTitle(const UnicodeString& title) { Title() = title; }

UnicodeString ApplicationExeName() {
  return ExeName().IsEmpty() ? ProgramFileName() : ExeName();
}
void SetApplicationExeName(const UnicodeString& path) {
  ExeName() = path;
  // Called after the store, so the new path can already be read here.
  TouchFolderLayout();
}
}  // namespace Platform
