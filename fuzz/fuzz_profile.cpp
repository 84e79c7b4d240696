// The profile engine: an arbitrary file is parsed; a value written into it
// reads back as written, and the lines the write did not touch stay byte for
// byte.
#include <fstream>
#include <iterator>

#include "FuzzSupport.h"
#include "Profile.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::string valueBytes = in.Piece();
  const std::string file = in.Rest();
  const std::string path = Tree().Path("fuzz.ini");
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << file;
  }
  const UnicodeString f = UnicodeString::FromUtf8(path);
  // Reading anything must not fail.
  Platform::GetProfileString(f, u"S", u"K", u"");
  Platform::GetProfileSectionNames(f, 4096);

  // A value as the engine keeps it: one line, no blanks at its ends (the
  // reader's rules, not losses). Enclosing quotes are part of the value.
  UnicodeString value = Ansi(valueBytes);
  std::u16string v(value.view());
  for (char16_t& c : v)
    if (c == u'\r' || c == u'\n' || c == 0) c = u'_';
  while (!v.empty() && (v.front() <= u' ')) v.erase(v.begin());
  while (!v.empty() && (v.back() <= u' ')) v.pop_back();
  value = UnicodeString(v);

  const bool endsWithLine = !file.empty() && file.back() == '\n';
  if (!Platform::WriteProfileString(f, u"FuzzSection", u"FuzzKey", value)) return 0;
  Platform::FlushProfile(f);
  const UnicodeString back = Platform::GetProfileString(f, u"FuzzSection", u"FuzzKey", u"<absent>");
  // The first section of that name wins: a file that already had one may
  // hold the key before ours; only a file without it must give ours back.
  std::ifstream again(path, std::ios::binary);
  const std::string after((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  const bool hadSection = UnicodeString::FromUtf8(file).UpperCase().Pos(u"FUZZSECTION") > 0 ||
                          Ansi(file).UpperCase().Pos(u"FUZZSECTION") > 0;
  if (!hadSection) {
    FUZZ_CHECK(back == value, "wrote \"" + value.ToUtf8() + "\" read \"" + back.ToUtf8() + "\"");
    // A plain ASCII value keeps the file's encoding: the old bytes come first.
    bool ascii = true;
    for (char16_t c : value.view()) ascii = ascii && c < 0x80;
    if (ascii && endsWithLine && file.rfind("\xEF\xBB\xBF", 0) != 0 && file.rfind("\xFF\xFE", 0) != 0)
      FUZZ_CHECK(after.compare(0, file.size(), file) == 0, "untouched lines changed");
  }
  return 0;
}
