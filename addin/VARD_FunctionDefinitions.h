// The translation block of the function-definition file: the German texts of
// the tester's text keys, under "MoFile" elements of culture "de-DE", read
// with the tester-file reader.
#pragma once
#include "UString.h"
#include "VARD_Types.h"

namespace VARD {

// On success the translations become those of the file. False when the
// reader refused the file (it has shown why); the translations stay as they
// were.
bool ReadFunctionDefinitions(const UnicodeString& path, CSTRMap& translations);

}  // namespace VARD
