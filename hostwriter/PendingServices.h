// TEMPORARY: stand-ins for the add-in services (settings, texts, progress,
// shared types) until they land on main; removed at that merge.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>

#include "AWU_IniFile.h"
#include "U_BTL_ProgressDLG.h"
#include "VARD_Types.h"

namespace VARD {


class CIniFile : public AWU::CIniFile {
 public:
  // The members already hold their defaults here and virtual calls resolve to this class, so a
  // ReadSpecific reached from Load is the one below.
  CIniFile() { Load(); }
  void ReadSpecific() override {
    UseTaskKinds = ReadBool(u"Use task kinds", true);
    RefreshImportData = ReadBool(u"Referesh import data", true);
    UseImportTable = ReadBool(u"use importtable", false);
    UpdateMemo = ReadBool(u"update memo", true);
  }
  // The keys must match those in ReadSpecific letter for letter, "Referesh" included, or a stored
  // value is not found again.
  void WriteSpecific() override {
    WriteBool(u"Use task kinds", UseTaskKinds);
    WriteBool(u"Referesh import data", RefreshImportData);
    WriteBool(u"use importtable", UseImportTable);
    WriteBool(u"update memo", UpdateMemo);
  }
  bool UseTaskKinds = true, RefreshImportData = true, UseImportTable = false, UpdateMemo = true;
};

// Returns a reference so that a caller can replace the text source; until then 29 gives "T29".
inline std::function<UnicodeString(int)>& PendingTexts() {
  static std::function<UnicodeString(int)> f = [](int n) {
    return UnicodeString(("T" + std::to_string(n)).c_str());
  };
  return f;
}
inline UnicodeString GetIDSText(int n) { return PendingTexts()(n); }
inline std::function<bool()>& PendingTaskKinds() {
  static std::function<bool()> f = [] { return false; };
  return f;
}
// False until the function is replaced, so ImportDevices skips the task kind dialog even with
// UseTaskKinds on.
inline bool HostOffersTaskKinds() { return PendingTaskKinds()(); }

}  // namespace VARD
