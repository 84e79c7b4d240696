// A check of RTF syntax for the protocol log's tests and fuzz target: braces
// balanced, control words and symbols well formed, nothing after the document.
#pragma once
#include <cctype>
#include <string>

namespace TestSupport {

// Empty when `rtf` is one well-formed RTF group; else what is wrong and where.
inline std::string RtfSyntaxError(const std::string& rtf) {
  int depth = 0;
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    const char c = rtf[i];
    if (c == '{') ++depth;
    if (c == '}' && --depth < 0) return "unbalanced '}' at " + std::to_string(i);
    if (c == '\\') {
      if (++i == rtf.size()) return "backslash at the end";
      const char n = rtf[i];
      if (std::isalpha(static_cast<unsigned char>(n))) {
        while (i + 1 < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[i + 1]))) ++i;
      } else if (std::string("\\{}\r\n~-_*'").find(n) == std::string::npos) {
        return "bad control symbol at " + std::to_string(i);
      }
    }
    if (depth == 0 && i + 1 < rtf.size()) return "text after the document at " + std::to_string(i);
  }
  return depth == 0 ? "" : "unclosed group";
}

}  // namespace TestSupport
