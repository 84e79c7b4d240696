// RTF to plain text: any input converts; text that needs no escaping comes
// back unchanged from a minimal document.
#include "BTL_RTF2Plain.h"
#include "FuzzSupport.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  BTL::CRTF2Plain(Ansi(bytes), u"\n").GetPlainText();
  std::string plain;
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F && c != '\\' && c != '{' && c != '}') plain += c;
  }
  // A leading blank is the control word's delimiter, not text.
  while (!plain.empty() && plain.front() == ' ') plain.erase(plain.begin());
  if (plain.empty()) return 0;
  const UnicodeString doc = Ansi("{\\rtf1 " + plain + "}");
  const UnicodeString out = BTL::CRTF2Plain(doc, u"\n").GetPlainText();
  FUZZ_CHECK(out == Ansi(plain), "\"" + plain + "\" came back as \"" + out.ToUtf8() + "\"");
  return 0;
}
