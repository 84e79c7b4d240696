// The names by which the user knows the records of an import: the texts as
// the file has them (also where the host's 8-bit code page lacks a
// character), for the messages that tell of a device, customer or location.
#pragma once
#include <cstddef>
#include <initializer_list>
#include <vector>

#include "UString.h"
#include "VARD_ImportDev.h"

namespace VARD {

// A text in German quotes, as „Halle 3“.
UnicodeString Quoted(const UnicodeString& text);
// Whether an entry's customer record gives a customer: a number or a name.
bool GivesCustomer(const CStr_CUSTOMER* customer);
// A device: its number in quotes and its designation in brackets, as
// „INV-1“ (Bohrmaschine); "ohne Inventar-Nr." in place of a missing number.
UnicodeString DeviceName(const CStr_TESTEDDEVICE& device);
// A customer: its short name in quotes, then its number, as „Muster GmbH“
// (Nr. 17); „“ for a customer without either.
UnicodeString CustomerName(const CStr_CUSTOMER& customer);
// The location levels of an entry that are not empty (property, building,
// floor, room), joined by "/".
UnicodeString LocationPathAsRead(const CImportDev& entry);
// The same levels each with its kind, as Liegenschaft „Werk“, Gebäude
// „Halle 3“: told apart also where their path is the same.
UnicodeString LocationLevelsAsRead(const CImportDev& entry);
// Location levels given as texts (property, building, floor, room), named
// the same way.
UnicodeString LocationLevels(const UnicodeString (&levels)[4]);

// A note that lists what it tells of: its first line, then one line each
// for the first kNoteLines of `count`, then how many more there are.
inline constexpr std::size_t kNoteLines = 20;
UnicodeString ListNote(const UnicodeString& head, const std::vector<UnicodeString>& lines, std::size_t count);
// Texts joined by line breaks, leaving out the empty ones.
UnicodeString JoinLines(std::initializer_list<UnicodeString> texts);

}  // namespace VARD
