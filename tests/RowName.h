// Stable names for the rows of a parameterised test table: the row's number
// and the letters and digits of its text, so that a failing row can be named
// and run again (its parameter's bytes hold pointers that change every run).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace testnames {

inline std::string RowName(std::size_t index, std::u16string_view text) {
  std::string name = (index < 10 ? "0" : "") + std::to_string(index) + "_";
  for (char16_t c : text) {
    if (name.size() >= 28) break;
    if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
      name += static_cast<char>(c);
  }
  return name;
}

// The name generator of a table whose rows hold their input in a field "text".
struct ByText {
  template <class ParamInfo>
  std::string operator()(const ParamInfo& info) const {
    return RowName(info.index, info.param.text);
  }
};

}  // namespace testnames
