/*
 * Out-of-line virtual destructors, which tie both classes' vtables to this source.
 */
#include "VARD_CompleteXMLObject.h"

namespace VARD {

CStr_PROFILES::~CStr_PROFILES() = default;
CStr_CULTURES::~CStr_CULTURES() = default;

}  // namespace VARD
