// The device add-in's numbered texts: "Data/AddIn_VARDOLIN_R8_ger.ids" in the
// add-in folder, loaded as a whole on first use. Add-in text N is the text at
// position N (0 to 455) of the key table.
#pragma once
#include <cstdint>

#include "BTL_IDS.h"

namespace VARD {

class Ci18n_IDSFile : public BTL::AIDSFile {
 public:
  Ci18n_IDSFile();
  // The nine-digit keys by position, ended by -1.
  static const std::int32_t kIds[];
  static constexpr int kCount = 456;
  static constexpr const char16_t* kFileName = u"Data/AddIn_VARDOLIN_R8_ger.ids";
};

// The add-in's one text table, from the library's load to its unload.
Ci18n_IDSFile& IDSFile();

// Add-in text N; a position outside the table raises the list's index error.
UnicodeString GetIDSText(int position);
// A message box with add-in text N, the application's title and the flags;
// the button pressed.
int ShowIDSMessageBox(int position, unsigned flags);
// Drops the loaded texts and puts the folder in front of the file name; with
// check, a missing file is reported in a stop box (the caller goes on).
void SetIDSFolder(const UnicodeString& folder, bool check);

}  // namespace VARD
