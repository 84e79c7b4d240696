// The converter of tester files on arbitrary bytes: a failed conversion
// leaves the target file as it was and no partial file beside it; the
// document it converts, handed over as it is written, reads as the file it
// wrote (record for record and translation key for key, with the same
// result and message); that file is
// read by the reader (which refuses only an invalid date, the one check the
// converter does not make), and the records read from it survive an export
// and a second reading.
#include <filesystem>
#include <vector>

#include "TesterFileFuzzing.h"
#include "TesterRecordDump.h"
#include "VARD2_XmlConvert.h"
#include "VARD_FileXML.h"
#include "VARD_i18n.h"

using namespace testerfuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QuietUi& ui = Session();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string source = fuzzsupport::Tree().Path("source.xml");
  const std::string target = fuzzsupport::Tree().Path("target.xml");
  WriteBytes(source, bytes);
  WriteBytes(target, "previous content");

  VARD::CFileXML handedReader;
  VARD::CFileXML::CHandOver handed(handedReader);
  const bool converted = VARD2::CXml_Convert().Convert(
      UnicodeString::FromUtf8(source), UnicodeString::FromUtf8(target), [](int) {}, &handed);
  FUZZ_CHECK(!std::filesystem::exists(target + ".converting"), "a partial file was left");
  if (!converted) {
    FUZZ_CHECK(ReadBytes(target) == "previous content", "a failure changed the target");
    return 0;
  }
  VARD::CCompleteXMLObject fromHand;
  const int boxesBefore = ui.count;
  const int handedResult = handed.Finish(fromHand);
  const UnicodeString handedBox = ui.count > boxesBefore ? ui.last : UnicodeString();
  VARD::CFileXML reader;
  VARD::CCompleteXMLObject loaded;
  const int result = reader.Load(UnicodeString::FromUtf8(target), loaded);
  // The converted file holds no text, only the blanks of its layout, which
  // a translation nesting elements reads as its text: the keys must match.
  auto keys = [](const VARD::CSTRMap& translations) {
    std::vector<AnsiString> out;
    for (const auto& [key, text] : translations) out.push_back(key);
    return out;
  };
  FUZZ_CHECK(handedResult == result && keys(handedReader.translations) == keys(reader.translations) &&
                 testsupport::DumpRecords(fromHand.database) == testsupport::DumpRecords(loaded.database),
             "the converted document handed over reads otherwise than its file\n" + ReadBytes(target));
  if (result != 0) {
    const UnicodeString dateText = VARD::GetIDSText(29);
    FUZZ_CHECK(handedBox == ui.last, "the hand-over told another failure: " + handedBox.ToUtf8());
    FUZZ_CHECK(ui.last.SubString(1, dateText.Length()) == dateText,
                      "the reader refused a converted file: " + ui.last.ToUtf8() + "\n" +
                          ReadBytes(target));
    return 0;
  }
  CheckExportReadsBack(loaded.database, bytes);
  return 0;
}
