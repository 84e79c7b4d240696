// A user's file replaced as a whole or not at all.
#pragma once
#include "UString.h"

namespace VARD {

// Puts the bytes in the place of the file at the path. They are written to a
// new file beside it, which takes its place only once it is complete and on
// disk; until then the file there stays as it was, and on every failure
// nothing is left beside it. A replaced file keeps its mode and, where the
// system allows, its owner and group; a new one gets the usual mode of new
// files. A link is followed: the file it points to is replaced (a link that
// points nowhere is refused). Only a file is replaced, never a folder.
// Empty when the file holds the bytes; otherwise the path and the system's
// reason ("out.qtr: No space left on device").
UnicodeString ReplaceFileContent(const UnicodeString& path, const AnsiString& bytes);

}  // namespace VARD
