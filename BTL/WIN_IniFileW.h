// A thin reader and writer over the profile engine with a bracket
// convention for texts; an empty file name selects the system profile.
#pragma once
#include "SysUtils.h"

namespace WIN {

class CIniFileW {
 public:
  CIniFileW() = default;
  ~CIniFileW() { Close(); }
  CIniFileW(const CIniFileW&) = delete;
  CIniFileW& operator=(const CIniFileW&) = delete;

  // A file name without extension is an internal error.
  void Open(const UnicodeString& section, const UnicodeString& file);
  void Close();
  int ReadInteger(const UnicodeString& key, int def);
  // Copies at most size - 1 characters and a terminator; returns the count.
  int ReadRaw(const UnicodeString& key, char16_t* buffer, const UnicodeString& def, int size);
  // True when at least one character was read.
  bool ReadString(const UnicodeString& key, UnicodeString& out, const UnicodeString& def);
  // As ReadString, without one pair of enclosing square brackets.
  bool ReadUnbracketed(const UnicodeString& key, UnicodeString& out, const UnicodeString& def);
  UnicodeString ReadString(const UnicodeString& key, const UnicodeString& def);
  // A failed write runs the last-error check (which raises).
  bool WriteString(const UnicodeString& key, const UnicodeString& value);
  bool WriteBracketed(const UnicodeString& key, const UnicodeString& value);
  bool WriteInteger(const UnicodeString& key, int value);

  const UnicodeString& GetSection() const { return section_; }
  const UnicodeString& GetFile() const { return file_; }

 private:
  // The file name for the profile engine ("" for the system profile).
  UnicodeString Target() const;
  void CheckState() const;

  UnicodeString section_;
  UnicodeString file_;
  const char16_t* sectionPtr_ = nullptr;
  const char16_t* filePtr_ = nullptr;
};

}  // namespace WIN
