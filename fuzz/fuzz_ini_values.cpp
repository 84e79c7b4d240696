// The ini classes' value encodings: numbers, flags and hexadecimal values
// written through the base library read back as written.
#include <cmath>
#include <cstring>

#include "BTL_IniFile.h"
#include "FuzzSupport.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  double d = 0;
  std::int64_t i = 0;
  if (size >= 16) {
    std::memcpy(&d, data, 8);
    std::memcpy(&i, data + 8, 8);
  }
  const UnicodeString file = UnicodeString::FromUtf8(Tree().Path("values.ini"));
  BTL::CWIN_IniFile ini(file, u"V");
  BTL::AIniImp& imp = *ini.Imp();
  imp.WriteFloat(u"F", d);
  imp.WriteInt64(u"L", i);
  imp.WriteInteger(u"I", static_cast<int>(i));
  imp.WriteBool(u"B", (i & 1) != 0);
  // Finite floats come back to the 15 significant digits they are written
  // with; "+oo" and "-oo" stand for the largest magnitudes.
  const double f = imp.ReadFloat(u"F", -1.5);
  if (std::isfinite(d))
    FUZZ_CHECK(d == 0 ? f == 0 : std::fabs(f - d) <= std::fabs(d) * 1e-14,
               "float " + std::to_string(d) + " read " + std::to_string(f));
  FUZZ_CHECK(imp.ReadInt64(u"L", 0) == i, "int64 " + std::to_string(i));
  FUZZ_CHECK(imp.ReadInteger(u"I", 0) == static_cast<int>(i), "int");
  FUZZ_CHECK(imp.ReadBool(u"B", (i & 1) == 0) == ((i & 1) != 0), "bool");
  // Any text as a value: a value that could add lines is refused with the
  // library's write failure; any stored value reads without failing.
  try {
    imp.WriteString(u"T", Ansi(in.Rest()));
  } catch (const System::Sysutils::Exception&) {
    return 0;
  }
  imp.ReadFloat(u"T", 0);
  imp.ReadInt64(u"T", 0);
  imp.ReadInteger(u"T", 0);
  imp.ReadBool(u"T", false);
  ini.ReadHexInteger("T", 0);
  ini.ReadText(u"T", u"");
  return 0;
}
