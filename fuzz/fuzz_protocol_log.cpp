// The RTF protocol log: whatever the traffic, comments and port texts, the
// document is well formed and an RTF reader gets the printable traffic back.
#include <fstream>
#include <iterator>

#include "AWU_FileLogStream.h"
#include "BTL_RTF2Plain.h"
#include "FuzzSupport.h"
#include "WIN_Com.h"

using namespace fuzzsupport;

namespace {
// Groups balance and every backslash starts a control word or symbol.
bool WellFormed(const std::string& rtf) {
  int depth = 0;
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    const char c = rtf[i];
    if (c == '{') ++depth;
    if (c == '}' && --depth < 0) return false;
    if (c == '\\') {
      if (++i == rtf.size()) return false;
      const char n = rtf[i];
      if (std::isalpha(static_cast<unsigned char>(n))) {
        while (i + 1 < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[i + 1]))) ++i;
      } else if (std::string("\\{}\r\n~-_*'").find(n) == std::string::npos) {
        return false;
      }
    }
    if (depth == 0 && i + 1 < rtf.size()) return false;
  }
  return depth == 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LinkHost();
  Input in(data, size);
  const std::string port = in.Piece();
  const std::string comment = in.Piece();
  const std::string traffic = in.Rest();
  const std::string path = Tree().Path("fuzz.rtf");
  {
    AWU::CFileLogStream log(AWU::CFileLogStream::lkRtf, UnicodeString::FromUtf8(path));
    log.WritePortState(AnsiString(port.c_str(), static_cast<int>(port.size())),
                       AnsiString(port.c_str(), static_cast<int>(port.size())), true, true,
                       WIN::CComSettings(), true);
    log.WriteComment(AnsiString(comment.c_str(), static_cast<int>(comment.size())));
    log.WriteTraffic(traffic.data(), static_cast<std::uint32_t>(traffic.size()), (size & 1) != 0);
  }
  std::ifstream f(path, std::ios::binary);
  const std::string rtf((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  FUZZ_CHECK(WellFormed(rtf), "log is not well-formed RTF");
  // Printable traffic without line breaks shows up unchanged in the text.
  std::string printable;
  for (char c : traffic)
    if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F) printable += c;
  if (printable.size() == traffic.size() && !traffic.empty()) {
    const UnicodeString text = BTL::CRTF2Plain(Ansi(rtf), u"\n").GetPlainText();
    FUZZ_CHECK(text.Pos(Ansi(traffic)) > 0, "traffic \"" + traffic + "\" not in the text");
  }
  return 0;
}
