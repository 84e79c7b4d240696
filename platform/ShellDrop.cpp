/*
 * Keeps a list of dropped files on the heap from NewDropHandle until DropFinish deletes it, with
 * DropQueryFile reading it in between.
 */
#include "ShellDrop.h"

#include <sys/stat.h>

#include <algorithm>

namespace Platform {

struct TDropHandle {
  std::vector<UnicodeString> files;
};

namespace {
int g_released = 0;
}

HDROP NewDropHandle(const std::vector<UnicodeString>& files) { return new TDropHandle{files}; }

unsigned DropQueryFile(HDROP drop, unsigned index, char16_t* buffer, unsigned size) {
  if (!drop) return 0;
  if (index == 0xFFFFFFFFu) return static_cast<unsigned>(drop->files.size());
  if (index >= drop->files.size()) return 0;
  const UnicodeString& f = drop->files[index];
  if (!buffer) return static_cast<unsigned>(f.Length());
  if (size == 0) return 0;
  // One place is kept for the zero: size 4 and the name "abcdef" give n = 3.
  const unsigned n = std::min(static_cast<unsigned>(f.Length()), size - 1);
  std::copy_n(f.c_str(), n, buffer);
  buffer[n] = 0;
  return n;
}

void DropFinish(HDROP drop) {
  if (!drop) return;
  delete drop;
  ++g_released;
}

int DropHandlesReleased() { return g_released; }

std::intptr_t ExtractFileIcon(const UnicodeString& file, int index) {
  struct stat st{};
  if (index < 0 || file.IsEmpty() || stat(file.ToUtf8().c_str(), &st) != 0) return 0;
  // The handle depends on the index alone: index 2 gives 0x1002 for any file that exists.
  return 0x1000 + index;
}

}  // namespace Platform
