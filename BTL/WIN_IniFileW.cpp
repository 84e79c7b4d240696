/*
 * Binds one section and one file in Open and passes them to the profile engine with each read or
 * write. The strings own the text; the two pointers only mark whether a name is set, and
 * CheckState tests that both agree before the engine is called. Bracketed values go through
 * WriteBracketed and come back through ReadUnbracketed.
 */
#include "WIN_IniFileW.h"

#include "LastError.h"
#include "Profile.h"
#include "UTL_Assert.h"
#include "WIN_Exception.h"

namespace WIN {

void CIniFileW::Open(const UnicodeString& section, const UnicodeString& file) {
  if (!file.IsEmpty()) {
    const int dot = file.LastDelimiter(u".");
    // The last dot must come after the last separator: "C:\data\x.ini" has them at 10 and 8 and
    // passes. "C:\a.b\x" fails, and so does a name without a dot, where the position is 0.
    UTL_ASSERT(dot > file.LastDelimiter(u"/\\:"));
  }
  Close();
  section_ = section;
  // The pointer is taken from the member, not from the parameter, so it stays valid until section_
  // changes.
  sectionPtr_ = section_.IsEmpty() ? nullptr : section_.c_str();
  file_ = file;
  filePtr_ = file_.IsEmpty() ? nullptr : file_.c_str();
}

void CIniFileW::Close() {
  section_ = UnicodeString();
  file_ = UnicodeString();
  sectionPtr_ = nullptr;
  filePtr_ = nullptr;
}

void CIniFileW::CheckState() const {
  UTL_ASSERT(sectionPtr_ == nullptr || sectionPtr_ == section_.c_str());
  UTL_ASSERT(filePtr_ == nullptr || filePtr_ == file_.c_str());
  UTL_ASSERT((sectionPtr_ == nullptr) == section_.IsEmpty());
  UTL_ASSERT((filePtr_ == nullptr) == file_.IsEmpty());
}

UnicodeString CIniFileW::Target() const { return filePtr_ ? file_ : UnicodeString(); }

int CIniFileW::ReadInteger(const UnicodeString& key, int def) {
  CheckState();
  return Platform::GetProfileInt(Target(), section_, key, def);
}

int CIniFileW::ReadRaw(const UnicodeString& key, char16_t* buffer, const UnicodeString& def,
                       int size) {
  CheckState();
  // This test must come before the cast below, which would turn a negative size into a huge one.
  // The buffer is left untouched.
  if (!buffer || size <= 0) return 0;
  const UnicodeString v =
      Platform::GetProfileString(Target(), section_, key, def, static_cast<unsigned>(size));
  // Relies on the engine cutting the text to size - 1 characters, which leaves room for the
  // terminator.
  std::char_traits<char16_t>::copy(buffer, v.c_str(), static_cast<std::size_t>(v.Length()));
  buffer[v.Length()] = 0;
  return v.Length();
}

bool CIniFileW::ReadString(const UnicodeString& key, UnicodeString& out,
                           const UnicodeString& def) {
  // The text as ReadRaw would give it into a buffer of 32768 characters.
  CheckState();
  out = Platform::GetProfileString(Target(), section_, key, def, 32768);
  return !out.IsEmpty();
}

bool CIniFileW::ReadUnbracketed(const UnicodeString& key, UnicodeString& out,
                                const UnicodeString& def) {
  const bool found = ReadString(key, out, def);
  // The length test keeps a lone "[" from counting as a pair. "[COM3]" gives "COM3"; "[]" gives an
  // empty text but still returns true, because found was set before the cut.
  if (found && out.Length() > 1 && out[1] == u'[' && out[out.Length()] == u']')
    out = out.SubString(2, out.Length() - 2);
  return found;
}

UnicodeString CIniFileW::ReadString(const UnicodeString& key, const UnicodeString& def) {
  UnicodeString out;
  ReadUnbracketed(key, out, def);
  return out;
}

bool CIniFileW::WriteString(const UnicodeString& key, const UnicodeString& value) {
  CheckState();
  if (Platform::WriteProfileString(Target(), section_, key, value)) return true;
  // False is returned only when this check does not throw: no last error is set, or the
  // application is shutting down.
  CheckLastError();
  return false;
}

bool CIniFileW::WriteBracketed(const UnicodeString& key, const UnicodeString& value) {
  return WriteString(key, u"[" + value + u"]");
}

bool CIniFileW::WriteInteger(const UnicodeString& key, int value) {
  return WriteString(key, System::Sysutils::IntToStr(value));
}

}  // namespace WIN
