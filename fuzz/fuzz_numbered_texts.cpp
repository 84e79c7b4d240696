// Numbered text files with hostile content: any file and any format text is
// read and formatted without acting on a conversion the arguments lack.
#include <fstream>

#include "BTL_IDS.h"
#include "FuzzSupport.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::string format = in.Piece();
  const std::string file = in.Rest();
  const std::string path = Tree().Path("fuzz.ids");
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << file;
  }
  static const std::int32_t ids[] = {100000001, 100000002, 100000003, -1};
  BTL::AIDSFile table(0, UnicodeString::FromUtf8(path), ids);
  for (int pos = 0; pos < 3; ++pos) {
    const UnicodeString t = table.GetText(pos);
    BTL::FormatTextV(table, pos, {u"text", 42, 2.5});
  }
  const UnicodeString out = BTL::SafeFormat(Ansi(format), {u"a", 7, 1.25});
  // Nothing but the format and its three arguments can show up: the result
  // stays within the format's length plus the arguments' and padding limits.
  FUZZ_CHECK(out.Length() <= static_cast<int>(format.size()) + 3 * 1100,
             "formatted text longer than its parts");
  return 0;
}
