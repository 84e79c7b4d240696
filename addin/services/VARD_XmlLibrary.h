// The XML library of the add-in's readers and writers.
#pragma once

namespace VARD {

// Sets the XML library up on the first call and keeps it until the add-in is
// unloaded: setting it up builds its character tables anew, as much work as
// reading a small file, and one command may read several texts. Raises the
// library's XMLException when it cannot be set up (a later call tries again).
void UseXmlLibrary();

}  // namespace VARD
