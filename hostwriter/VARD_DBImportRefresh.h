// What a found record takes from an import entry. The refresh of a found
// customer, location or device walks one list of fields, each with the value
// the entry gives it, and writes them; the merge check walks the same list
// and compares it with the record as it stands, so that every field the
// refresh writes is a field the check compares.
//
// A list is a function that calls its visitor once per field with
//   (info, getter, setter, value, given, asRead)
// where getter and setter act on the record, `given` says whether the entry
// gives the field a value (an empty text gives none: the field stays as it
// is) and `asRead` makes the entry's value as the file has it, for a note.
#pragma once
#include <functional>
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
  // Shown in quotes, or as it is (numbers).
  bool quoted = true;
  // Written under "update memo" rather than "Referesh import data".
  bool memo = false;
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

// Whether the record holds another value in a field the entry gives one.
template <class R>
struct CFieldCompare {
  R& record;
  bool differs = false;
  template <class Get, class Set, class T, class AsRead>
  void operator()(const CFieldInfo&, Get&& get, Set&&, const T& value, bool given, AsRead&&) {
    if (!given || differs) return;
    const auto held = std::invoke(get, record);
    if (HoldsValue(held) && !(held == value)) differs = true;
  }
};

// Writes the fields the entry gives: those under "update memo", or the others.
template <class R>
struct CFieldWrite {
  R& record;
  bool memo;
  bool wrote = false;
  template <class Get, class Set, class T, class AsRead>
  void operator()(const CFieldInfo& info, Get&&, Set&& set, const T& value, bool given, AsRead&&) {
    if (!given || info.memo != memo) return;
    std::invoke(set, record, value);
    wrote = true;
  }
};

// For a note: the fields it shows, as the record holds them and as the
// entry gives them.
struct CNoteField {
  const CFieldInfo* info;
  UnicodeString held, given;
  bool differs;
};
template <class R>
struct CFieldDescribe {
  CDBImport& writer;
  R& record;
  std::vector<CNoteField> fields;
  template <class Get, class Set, class T, class AsRead>
  void operator()(const CFieldInfo& info, Get&& get, Set&&, const T& value, bool given, AsRead&& asRead) {
    const auto held = std::invoke(get, record);
    const bool holds = HoldsValue(held);
    const bool differs = given && holds && !(held == value);
    if (!differs && !info.always) return;
    fields.push_back({&info, holds ? FieldText(writer, info, held) : UnicodeString(),
                      given ? UnicodeString(asRead()) : UnicodeString(), differs});
  }
};

// One side of a note: the base, then the fields shown (those shown always
// first, then those that differ, each in list order), then the tail.
UnicodeString NoteSide(const UnicodeString& base, const std::vector<CNoteField>& fields, bool entrySide,
                       const UnicodeString& tail);

// The entry's lowest location level (room, floor, building or property), or null.
const CStr_DBBase* LowestLevel(const CImportDev& entry);

template <class Describe>
void CDBImport::NoteFound(CMerged::EKind kind, std::int64_t hostId, bool differs, Describe&& describe) {
  if (!entry_ || hostId <= 0) return;
  const std::u16string key = LossyKey(kind);
  const bool lossyNew = !key.empty() && mergeMemory_.lossyKeys[kind][hostId].insert(key).second;
  if (!differs && !lossyNew) return;
  const void* entryRecord = kind == CMerged::Customer ? static_cast<const void*>(entry_->Customer)
                            : kind == CMerged::Device ? static_cast<const void*>(entry_->TestedDevice)
                                                      : static_cast<const void*>(LowestLevel(*entry_));
  if (!mergeMemory_.told[kind].emplace(hostId, entryRecord).second) return;
  std::pair<UnicodeString, UnicodeString> sides = describe();
  merged_.push_back({kind, std::move(sides.first), std::move(sides.second), HostRecordName(kind, hostId)});
}

}  // namespace VARD
