// The converter of tester files on arbitrary bytes: a failed conversion
// leaves the target file as it was and no partial file beside it; a file it
// converts is read by the reader (which refuses only an invalid date, the one
// check the converter does not make), and the records read from it survive
// an export and a second reading.
#include <filesystem>

#include "TesterFileFuzzing.h"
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

  const bool converted = VARD2::CXml_Convert().Convert(
      UnicodeString::FromUtf8(source), UnicodeString::FromUtf8(target), [](int) {});
  FUZZ_CHECK(!std::filesystem::exists(target + ".converting"), "a partial file was left");
  if (!converted) {
    FUZZ_CHECK(ReadBytes(target) == "previous content", "a failure changed the target");
    return 0;
  }
  VARD::CFileXML reader;
  VARD::CCompleteXMLObject loaded;
  if (reader.Load(UnicodeString::FromUtf8(target), loaded) != 0) {
    const UnicodeString dateText = VARD::GetIDSText(29);
    FUZZ_CHECK(ui.last.SubString(1, dateText.Length()) == dateText,
                      "the reader refused a converted file: " + ui.last.ToUtf8() + "\n" +
                          ReadBytes(target));
    return 0;
  }
  CheckExportReadsBack(loaded.database, bytes);
  return 0;
}
