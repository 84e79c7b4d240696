// What a found record takes from an import entry. The refresh of a found
// customer, location or device walks one list of fields, each with the value
// the entry gives it, and writes them; the merge check walks the same list
// and compares it with the record as it stands, so that every field the
// refresh writes is a field the check compares. A list also holds the
// record's own number and name (never written by a refresh), which found it.
//
// A list is a function that calls its visitor once per field with
//   (info, getter, setter, value, given, said)
// where getter and setter act on the record (the setter is null for a field
// the refresh never writes), `value` is the field's value as the host keeps
// it, `given` says whether the entry gives the field a value (an empty text
// gives none: the field stays as it is) and `said(full)` makes what the file
// says of it (CSaid: whether the host keeps its words whole, and with `full`
// or where it does not, the words and how a note shows them).
#pragma once
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "VARD_DBImportSteps.h"

namespace VARD {

// The length of a location name that the host keeps.
constexpr int kLocationNameLength = 100;

// One field of such a list, as a note names it.
struct CFieldInfo {
  // Which record a value that is an id names.
  enum ERecord { None, Location, DevType, CostCentre, Department };
  const char16_t* label;
  ERecord record = None;
  // A note shows it whenever it holds a value, else only where the record
  // and the entry differ in it.
  bool always = false;
  // Shown in quotes, or as it is (numbers, texts quoted already).
  bool quoted = true;
  // Written under "update memo" rather than "Referesh import data".
  bool memo = false;
  // Part of the record's name in a note (its number, its name, a location's
  // levels), not a field of its own there.
  bool named = false;
};

// Whether a field holds a value: the id of a record, a number other than 0,
// a text. Filling a field that holds none overwrites nothing.
inline bool HoldsValue(std::int64_t v) { return v > 0; }
inline bool HoldsValue(std::int32_t v) { return v != 0; }
inline bool HoldsValue(const UnicodeString& v) { return !v.IsEmpty(); }
inline bool HoldsValue(const AnsiString& v) { return !v.IsEmpty(); }

// A value as a note shows it: an id by the name of its record.
UnicodeString FieldText(CDBImport& writer, const CFieldInfo& info, std::int64_t id);
inline UnicodeString FieldText(CDBImport&, const CFieldInfo&, std::int32_t n) { return System::Sysutils::IntToStr(n); }
inline UnicodeString FieldText(CDBImport&, const CFieldInfo&, const UnicodeString& text) { return text; }
inline UnicodeString FieldText(CDBImport&, const CFieldInfo&, const AnsiString& text) { return UnicodeString(text); }

// A device type as a note shows it, quoted: „BM 500“ (Hersteller „Acme“).
UnicodeString TypeText(const UnicodeString& name, const UnicodeString& manufacturer);

// What the file says of a text attribute of an entry's record: whole when
// the host keeps it as it is, in its 8-bit code page and, for a `length`
// other than 0, in that many characters. Without `full` the words of a
// whole text are left out.
CSaid SaidText(const CStr_DBBase& record, const char16_t* attribute, const AnsiString& text, int length, bool full);
// Words that the host keeps as they are, made only where they are wanted.
template <class Words>
CSaid SaidWhole(bool full, Words&& words) {
  if (!full) return CSaid();
  UnicodeString text = words();
  return {text, text, true};
}

// The words a record's field holds in the file's words, where this writer
// knows them; null where it holds the words it was given (or nothing is
// known).
inline const CSaid* SaidIn(const CSaidOfRecord* said, const CFieldInfo& info) {
  if (!said) return nullptr;
  const auto found = said->find(&info);
  return found == said->end() ? nullptr : &found->second;
}

// Whether the record, holding `held`, holds something other than the entry
// gives in the field: another value, or the same value in other words than
// the file's (its words as this writer knows them), or in words this writer
// does not know where the host cannot keep the entry's whole. A field the
// entry leaves empty, or that holds nothing, is no difference.
template <class Held, class T, class Said>
bool FieldDiffers(const CFieldInfo& info, const Held& held, const T& value, bool given, Said&& said,
                  const CSaidOfRecord* memory) {
  if (!given || !HoldsValue(held)) return false;
  if (const CSaid* known = SaidIn(memory, info)) return known->words != said(true).words;
  return !(held == value) || !said(false).whole;
}

// Whether the record holds something other than the entry gives in a field.
template <class R>
struct CFieldCompare {
  R& record;
  const CSaidOfRecord* memory;
  bool differs = false;
  template <class Get, class Set, class T, class Said>
  void operator()(const CFieldInfo& info, Get&& get, Set&&, const T& value, bool given, Said&& said) {
    if (!differs && given) differs = FieldDiffers(info, std::invoke(get, record), value, given, said, memory);
  }
};

// Keeps the file's words of a field the record now holds otherwise (or
// forgets them where it holds them as they are).
inline void RememberSaid(CSaidOfRecord* memory, const CFieldInfo& info, CSaid said, bool heldOtherwise) {
  if (!memory) return;
  if (heldOtherwise || !said.whole) (*memory)[&info] = std::move(said);
  else memory->erase(&info);
}

// Writes the fields the entry gives: those under "update memo", or the
// others; keeps the file's words of them where the host holds them otherwise.
template <class R>
struct CFieldWrite {
  R& record;
  bool memo;
  CSaidOfRecord* memory = nullptr;
  bool wrote = false;
  template <class Get, class Set, class T, class Said>
  void operator()(const CFieldInfo& info, Get&&, Set&& set, const T& value, bool given, Said&& said) {
    if constexpr (!std::is_null_pointer_v<std::decay_t<Set>>) {
      if (!given || info.memo != memo) return;
      std::invoke(set, record, value);
      if (memory) RememberSaid(memory, info, said(false), false);
      wrote = true;
    }
  }
};

// For a record the entry made: keeps the file's words of each field given
// that the record holds otherwise (a customer number it gave another made
// another number, a text lost characters).
template <class R>
struct CFieldMade {
  R& record;
  CSaidOfRecord* memory;
  template <class Get, class Set, class T, class Said>
  void operator()(const CFieldInfo& info, Get&& get, Set&&, const T& value, bool given, Said&& said) {
    if (!given) return;
    if (!(std::invoke(get, record) == value)) RememberSaid(memory, info, said(true), true);
    else if (CSaid s = said(false); !s.whole) RememberSaid(memory, info, std::move(s), true);
  }
};

// For a note: the fields it shows, as the record holds them (in the file's
// words where this writer knows them) and as the entry gives them.
struct CNoteField {
  const CFieldInfo* info;
  UnicodeString held, given;
  bool differs;
};
template <class R>
struct CFieldDescribe {
  CDBImport& writer;
  R& record;
  const CSaidOfRecord* memory;
  std::vector<CNoteField> fields;
  template <class Get, class Set, class T, class Said>
  void operator()(const CFieldInfo& info, Get&& get, Set&&, const T& value, bool given, Said&& said) {
    if (info.named) return;
    const auto held = std::invoke(get, record);
    const bool differs = FieldDiffers(info, held, value, given, said, memory);
    if (!differs && !info.always) return;
    const CSaid* known = SaidIn(memory, info);
    fields.push_back({&info,
                      known                ? known->shown
                      : HoldsValue(held) ? FieldText(writer, info, held)
                                           : UnicodeString(),
                      given ? said(true).shown : UnicodeString(), differs});
  }
};

// A named field of a record as a note names it: in the file's words where
// this writer knows them, else as the host holds it.
inline UnicodeString HeldName(const CSaidOfRecord* memory, const CFieldInfo& info, const UnicodeString& held) {
  const CSaid* known = SaidIn(memory, info);
  return known ? known->shown : held;
}

// One side of a note: the base, then the fields shown (those shown always
// first, then those that differ, each in list order), then the tail.
UnicodeString NoteSide(const UnicodeString& base, const std::vector<CNoteField>& fields, bool entrySide,
                       const UnicodeString& tail);

// The entry's lowest location level (room, floor, building or property), or null.
const CStr_DBBase* LowestLevel(const CImportDev& entry);

template <class Describe>
void CDBImport::NoteFound(CMerged::EKind kind, std::int64_t hostId, bool differs, Describe&& describe) {
  if (!entry_ || hostId <= 0 || !differs) return;
  const void* entryRecord = kind == CMerged::Customer ? static_cast<const void*>(entry_->Customer)
                            : kind == CMerged::Device ? static_cast<const void*>(entry_->TestedDevice)
                                                      : static_cast<const void*>(LowestLevel(*entry_));
  if (!mergeMemory_.told[kind].emplace(hostId, entryRecord).second) return;
  std::pair<UnicodeString, UnicodeString> sides = describe();
  if (!mergeMemory_.toldTexts[kind].emplace(hostId, std::u16string(sides.second.view())).second) return;
  merged_.push_back({kind, std::move(sides.first), std::move(sides.second), HostRecordName(kind, hostId)});
}

}  // namespace VARD
