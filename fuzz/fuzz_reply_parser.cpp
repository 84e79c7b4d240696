// The reader of the tester's XML replies: the input is the bytes of a reply
// (read in the code page, as the remote connection does), given to every
// parse operation. Their failures are the parser's exceptions; the error
// check never raises, a reply that reads as true has the data text "true",
// and a second parse of the same reply gives the same result.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "FuzzSupport.h"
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

  parser.CheckReply(reply);  // raises nothing: an escaping exception aborts the run

  bool isTrue = false;
  UnicodeString text;
  if (Try([&] { isTrue = parser.IsDataTrue(reply); }) && isTrue) {
    FUZZ_CHECK(Try([&] { text = parser.GetDataText(reply); }) && text == u"true", bytes);
  }
  Try([&] { parser.IsValueOn(reply); });
  VARD::CSTRMap first, second;
  if (Try([&] { first = parser.ParseDefinitionList(reply); })) {
    FUZZ_CHECK(Try([&] { second = parser.ParseDefinitionList(reply); }) && first == second, bytes);
  }
  Try([&] { parser.ParseInstanceId(reply, u"RPE"); });
  Try([&] { parser.ParseTranslationFile(reply); });
  Try([&] { parser.ParseParameterDefinitions(reply, u"00.00.008"); });
  Try([&] { parser.ParseParameterDump(reply); });
  Try([&] { parser.ParseMeasuringValues(reply); });
  Try([&] { parser.ParseCheckResult(reply); });
  return 0;
}
