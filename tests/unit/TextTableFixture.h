// The add-in's numbered texts for tests: a text file in which the text of
// each key is "T" and the key, so that an assertion shows which text was used.
#pragma once
#include <cstdio>
#include <string>

#include "Sandbox.h"
#include "VARD_i18n.h"

namespace TextTable {

// Writes the file into <folder>/Data of the sandbox and makes it the add-in's.
inline void UseKeyTexts(const TH::Sandbox& box, const std::string& folder) {
  std::string content = "[IDS]\r\n";
  for (int i = 0; i < VARD::Ci18n_IDSFile::kCount; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%09d=T%d\r\n", VARD::Ci18n_IDSFile::kIds[i],
                  VARD::Ci18n_IDSFile::kIds[i]);
    content += line;
  }
  box.WriteFile(folder + "/Data/AddIn_VARDOLIN_R8_ger.ids", content);
  VARD::SetIDSFolder(UnicodeString::FromUtf8(box.Path(folder) + "/"), false);
}

}  // namespace TextTable
