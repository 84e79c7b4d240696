// Bitmap resources of the program by name, as a module's resource section
// holds them. A picture is a few rows of characters: '.' transparent, any
// other character a pixel of the glyph.
#pragma once
#include <string>
#include <vector>

#include "UString.h"

namespace Platform {

using BitmapRows = std::vector<std::string>;

// Adds or replaces the picture of that name.
RTL_API void RegisterBitmapResource(const UnicodeString& name, const BitmapRows& rows);
// The picture of that name (names compare without case), or null.
RTL_API const BitmapRows* FindBitmapResource(const UnicodeString& name);

}  // namespace Platform
