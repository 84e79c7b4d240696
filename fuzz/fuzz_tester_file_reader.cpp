// The tester-file reader on arbitrary bytes: a load either succeeds or fails
// with one message and leaves the target and the translations untouched; a
// successful load keeps the model's order (every parent stands earlier in
// the list), numbers each kind of record 1, 2, 3, ... in list order, and
// gives records that the export writes and the reader reads back the same.
#include <map>

#include "TesterFileFuzzing.h"
#include "VARD_FileXML.h"

using namespace testerfuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QuietUi& ui = Session();
  const std::string path = fuzzsupport::Tree().Path("reader.xml");
  WriteBytes(path, std::string(reinterpret_cast<const char*>(data), size));

  VARD::CFileXML reader;
  reader.translations["kept"] = "as it was";
  VARD::CCompleteXMLObject target;
  auto* earlier = new VARD::CStr_CUSTOMER(nullptr);
  target.database.records.push_back(earlier);
  const int boxesBefore = ui.count;
  const int result = reader.Load(UnicodeString::FromUtf8(path), target);
  const auto& records = target.database.records;

  FUZZ_CHECK(result == 0 || result == -1, std::to_string(result));
  FUZZ_CHECK(records.front() == earlier, "the earlier record moved");
  FUZZ_CHECK(reader.translations["kept"] == "as it was", "translations lost");
  if (result == -1) {
    FUZZ_CHECK(records.size() == 1, "a failed load imported records");
    FUZZ_CHECK(ui.count == boxesBefore + 1, "a failure without exactly one message");
    return 0;
  }
  FUZZ_CHECK(ui.count == boxesBefore, "a message on success");
  FUZZ_CHECK(target.configuration.IsEmpty() && target.tester.IsEmpty(),
                    "the configuration was filled");
  std::map<int, int> numbers;
  for (std::size_t i = 1; i < records.size(); ++i) {
    const VARD::CStr_DBBase* r = records[i];
    FUZZ_CHECK(r->GetTypeCode() >= 1 && r->GetTypeCode() <= 11, "unexpected record kind");
    const VARD::CStr_DBBase* parent = r->GetParent();
    bool before = parent == nullptr;
    for (std::size_t j = 1; j < i && !before; ++j) before = records[j] == parent;
    FUZZ_CHECK(before, "a parent that does not stand earlier");
    // The three device kinds share one counter; every other kind has its own.
    const int n = ++numbers[r->GetTypeCode()];
    FUZZ_CHECK(r->recordKey == AnsiString(std::to_string(n)), "numbering out of order");
  }
  CheckExportReadsBack(target.database, std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
