// Files dropped on a window and icons of files, as the shell hands them out.
// A drop handle lists the dropped files until it is released.
#pragma once
#include <cstdint>
#include <vector>

#include "UString.h"

namespace Platform {

struct TDropHandle;
using HDROP = TDropHandle*;

// What the shell gives a window when files are dropped on it.
RTL_API HDROP NewDropHandle(const std::vector<UnicodeString>& files);
// Index 0xFFFFFFFF: the number of files. A null buffer: the name's length.
// Else copies the name (cut to size - 1 characters, zero-ended) and returns
// the characters copied.
RTL_API unsigned DropQueryFile(HDROP drop, unsigned index, char16_t* buffer, unsigned size);
// Releases the handle.
RTL_API void DropFinish(HDROP drop);
// How many drop handles were released so far.
RTL_API int DropHandlesReleased();

// An icon handle for the icon at index in the file; 0 when there is none.
RTL_API std::intptr_t ExtractFileIcon(const UnicodeString& file, int index);

}  // namespace Platform
