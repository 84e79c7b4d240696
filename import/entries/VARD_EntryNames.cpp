/*
 * Builds the German names and notes with which messages refer to devices, customers and locations.
 * The record functions take each text through AsRead, passing the field's name and its stored
 * value. Both entry-based location functions go through Levels to JoinLevels, which also serves
 * levels given as plain texts, so all three skip empty levels alike.
 */
#include "VARD_EntryNames.h"

#include <utility>

#include "SysUtils.h"
#include "VARD_DeviceDatabase.h"

namespace VARD {

UnicodeString Quoted(const UnicodeString& text) { return u"„" + text + u"“"; }

bool GivesCustomer(const CStr_CUSTOMER* customer) {
  return customer && (!customer->id.IsEmpty() || !customer->txt.IsEmpty());
}

UnicodeString DeviceName(const CStr_TESTEDDEVICE& device) {
  const UnicodeString number = device.AsRead(u"id", device.id);
  const UnicodeString designation = device.AsRead(u"txt", device.txt);
  UnicodeString name = number.IsEmpty() ? UnicodeString(u"ohne Inventar-Nr.") : Quoted(number);
  if (!designation.IsEmpty()) name += u" (" + designation + u")";
  return name;
}

UnicodeString CustomerName(const CStr_CUSTOMER& customer) {
  const UnicodeString number = customer.AsRead(u"id", customer.id);
  UnicodeString name = Quoted(customer.AsRead(u"txt", customer.txt));
  if (!number.IsEmpty()) name += u" (Nr. " + number + u")";
  return name;
}

namespace {

// Same order as the records in Levels and as the arrays callers pass; the index links a text to
// its kind.
const char16_t* const kLevelKinds[4] = {u"Liegenschaft", u"Gebäude", u"Etage", u"Raum"};

// The levels that are not empty, joined by the separator, each with its kind.
UnicodeString JoinLevels(const UnicodeString (&levels)[4], const char16_t* separator, bool withKind) {
  UnicodeString joined;
  for (int i = 0; i < 4; ++i) {
    if (levels[i].IsEmpty()) continue;
    if (!joined.IsEmpty()) joined += separator;
    // The brackets are needed: without them two character pointers would be added, which does not
    // compile. Levels "Werk", "", "", "R1" without kinds and with "/" give "Werk/R1".
    joined += withKind ? kLevelKinds[i] + (u" " + Quoted(levels[i])) : levels[i];
  }
  return joined;
}

// The entry's location levels as the file has them.
UnicodeString Levels(const CImportDev& entry, const char16_t* separator, bool withKind) {
  // A missing record leaves its text empty, so the level is skipped.
  const CStr_DBBase* const records[4] = {entry.Property, entry.Building, entry.Plane, entry.Room};
  UnicodeString levels[4];
  for (int i = 0; i < 4; ++i)
    if (records[i]) levels[i] = records[i]->AsRead(u"txt", records[i]->txt);
  return JoinLevels(levels, separator, withKind);
}

}  // namespace

UnicodeString LocationPathAsRead(const CImportDev& entry) { return Levels(entry, u"/", false); }

UnicodeString LocationLevelsAsRead(const CImportDev& entry) { return Levels(entry, u", ", true); }

UnicodeString LocationLevels(const UnicodeString (&levels)[4]) { return JoinLevels(levels, u", ", true); }

UnicodeString ListNote(const UnicodeString& head, const std::vector<UnicodeString>& lines, std::size_t count) {
  UnicodeString note = head;
  for (std::size_t i = 0; i < lines.size() && i < kNoteLines; ++i) note += u"\n" + lines[i];
  const std::size_t listed = lines.size() < kNoteLines ? lines.size() : kNoteLines;
  // `count` may exceed the lines given, so a caller need not build them all: 3 lines with a count
  // of 5 end in "2 weitere", 25 lines with 30 in "10 weitere".
  if (count > listed)
    note += u"\n… und " + System::Sysutils::IntToStr(static_cast<int>(count - listed)) + u" weitere.";
  return note;
}

UnicodeString JoinLines(std::initializer_list<UnicodeString> texts) {
  UnicodeString joined;
  for (const UnicodeString& text : texts) {
    if (text.IsEmpty()) continue;
    if (!joined.IsEmpty()) joined += u"\n";
    joined += text;
  }
  return joined;
}

}  // namespace VARD
