// The support mail link: decoding the link gives back exactly the address
// and the fields it was built from; no value can add or end a field.
#include <vector>

#include "AWU_SupportFile.h"
#include "FuzzSupport.h"

using namespace fuzzsupport;

namespace {
// Undoes percent encoding byte by byte: "%41" gives "A", and i += 2 plus the loop's own step
// passes the escape. A "%" with fewer than two characters after it is copied as it stands.
std::string Decode(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() + 0) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const UnicodeString subject = Ansi(in.Piece());
  const UnicodeString body = Ansi(in.Piece());
  const UnicodeString attach = Ansi(in.Rest());
  const std::vector<std::pair<UnicodeString, UnicodeString>> fields = {
      {u"subject", subject}, {u"body", body}, {u"attach", attach}};
  const std::string link = AWU::MailtoLink(u"support@example.org", fields).ToUtf8();
  const std::string head = "mailto:support@example.org?";
  FUZZ_CHECK(link.rfind(head, 0) == 0, link);
  std::vector<std::string> parts;
  std::string rest = link.substr(head.size());
  // Splits before decoding, so an "&" left bare in a value makes a fourth part and fails the count
  // below. Empty fields count too: an empty input must still give "subject=&body=&attach=".
  for (std::size_t p; (p = rest.find('&')) != std::string::npos; rest.erase(0, p + 1))
    parts.push_back(rest.substr(0, p));
  parts.push_back(rest);
  FUZZ_CHECK(parts.size() == fields.size(), link);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string name = fields[i].first.ToUtf8() + "=";
    FUZZ_CHECK(parts[i].rfind(name, 0) == 0, parts[i]);
    const std::string value = parts[i].substr(name.size());
    // "%" is let through as the start of an escape, while "&", "=", "?", "#", spaces and line
    // breaks must be encoded.
    for (char c : value)
      FUZZ_CHECK(std::isalnum(static_cast<unsigned char>(c)) || std::string("-._~/%").find(c) != std::string::npos,
                 "unencoded byte in " + value);
    // Compares UTF-8 bytes, so a subject "é" has to arrive as "%C3%A9", one escape for each byte.
    FUZZ_CHECK(Decode(value) == fields[i].second.ToUtf8(), "field " + name + " changed");
  }
  return 0;
}
