// The RTF protocol log: whatever the traffic, comments and port texts, the
// document is well formed and an RTF reader gets the printable traffic back.
#include <fstream>
#include <iterator>

#include "AWU_FileLogStream.h"
#include "BTL_RTF2Plain.h"
#include "FuzzSupport.h"
#include "RtfSyntax.h"
#include "WIN_Com.h"

using namespace fuzzsupport;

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
  FUZZ_CHECK(TestSupport::RtfSyntaxError(rtf).empty(), "log is not well-formed RTF: " + TestSupport::RtfSyntaxError(rtf));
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
