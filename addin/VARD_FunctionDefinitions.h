// The translation block of the function-definition file: the German texts of
// the tester's text keys, under "MoFile" elements of culture "de-DE".
#pragma once
#include "UString.h"
#include "VARD_Types.h"

namespace VARD {

// Reads the file's translations into `translations` (later keys win). False
// when the parser cannot start or the file's root is not "VARDOLIN"; a file
// the parser delivers no document for reads as one without translations.
bool ReadFunctionDefinitions(const UnicodeString& path, CSTRMap& translations);

}  // namespace VARD
