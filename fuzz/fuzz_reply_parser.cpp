// The reader of the tester's XML replies: the input is the bytes of a reply
// (read in the code page, as the remote connection does), given to every
// parse operation. Their failures are the parser's exceptions; the error
// check never raises, a reply that reads as true has the data text "true",
// a second parse of the same reply gives the same result, a parameter dump
// holds numbers only (never "NAN" or "INF"), and what one text declared does
// not change whether the next one reads. The wire's early check of a reply's
// first bytes never cuts a reply that reads, and once it says that bytes
// cannot begin an answer, no more bytes make them one.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "FuzzSupport.h"
#include "VARD_ReplyDocument.h"
#include "VARD_Wire.h"
#include "VARD_XML_Parser.h"

namespace {

VARD::TDLG_XML_Parser& Parser() {
  static VARD::TDLG_XML_Parser* parser = [] {
    fuzzsupport::Tree();  // settings and texts of a scratch installation
    auto* p = new VARD::TDLG_XML_Parser(nullptr);
    p->translations = {{"TS1401", "Ohm"}, {"TS1601", "A"}};
    return p;
  }();
  return *parser;
}

template <class F>
bool Try(F&& f) {
  try {
    f();
    return true;
  } catch (const std::exception&) {
    return false;  // Exception, EConvertError, EXmlReplyError
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  VARD::TDLG_XML_Parser& parser = Parser();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const UnicodeString reply = fuzzsupport::Ansi(bytes);

  // raises nothing: an escaping exception aborts the run
  if (parser.CheckReply(reply) >= 0) FUZZ_CHECK(VARD::CanBeginXml(bytes, false), bytes);
  for (const bool status : {false, true}) {
    std::size_t cut = 0;
    while (cut < bytes.size() && VARD::CanBeginXml(std::string_view(bytes).substr(0, cut + 1), status)) ++cut;
    if (cut < bytes.size()) FUZZ_CHECK(!VARD::CanBeginXml(bytes, status), bytes);
  }

  bool isTrue = false;
  UnicodeString text;
  if (Try([&] { isTrue = parser.IsDataTrue(reply); }) && isTrue) {
    FUZZ_CHECK(Try([&] { text = parser.GetDataText(reply); }) && text == u"true", bytes);
  }
  bool on = false;
  if (Try([&] { on = parser.IsValueOn(reply); })) {
    FUZZ_CHECK(Try([&] { text = parser.InnerValue(reply); }) && (text == u"ON") == on, bytes);
  }
  VARD::CSTRMap first, second;
  if (Try([&] { first = parser.ParseDefinitionList(reply); })) {
    FUZZ_CHECK(Try([&] { second = parser.ParseDefinitionList(reply); }) && first == second, bytes);
  }
  Try([&] { parser.ParseInstanceId(reply, u"RPE"); });
  Try([&] { parser.ParseTranslationFile(reply); });
  Try([&] { parser.ParseParameterDefinitions(reply, u"00.00.008"); });
  VARD::CParameterDumpVec dump;
  if (Try([&] { dump = parser.ParseParameterDump(reply); }))
    for (const VARD::CParameterDump& p : dump)
      FUZZ_CHECK(p.value.Pos(u"NAN") == 0 && p.value.Pos(u"INF") == 0,
                 "dump value " + p.value.ToUtf8() + "\n" + bytes);
  Try([&] { parser.ParseMeasuringValues(reply); });
  Try([&] { parser.ParseCheckResult(reply); });

  // A text read after another (the input up to a byte 1) is read as it would
  // be on its own.
  static VARD::CReplyDocument& shared = *new VARD::CReplyDocument();
  fuzzsupport::Input pieces(data, size);
  const UnicodeString earlier = fuzzsupport::Ansi(pieces.Piece());
  const UnicodeString later = fuzzsupport::Ansi(pieces.Rest());
  Try([&] { shared.Load(earlier); });
  VARD::CReplyDocument fresh;
  const bool afterEarlier = Try([&] { shared.Load(later); });
  FUZZ_CHECK(afterEarlier == Try([&] { fresh.Load(later); }), bytes);
  return 0;
}
