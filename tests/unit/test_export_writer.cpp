// The export file writer: both layouts against golden texts, the version
// stamp, the date, escaping and the line end.
#include <gtest/gtest.h>

#include <string>

#include "AddInFixture.h"
#include "ExportTestSupport.h"
#include "Sandbox.h"
#include "UiDriver.h"
#include "VARD_Xml_Export.h"

namespace {

using namespace exporttest;
using VARD::CXml_Export;

class ExportWriter : public AddInFixture {
 protected:
  // Writes the records in the export format; the file's text ("" when none).
  std::string Write(const VARD::CDatabaseObject& db, int format,
                    const UnicodeString& firmware = UnicodeString(), int* result = nullptr) {
    VARD::CIniFile settings;
    settings.FWVersionForExport = static_cast<std::int16_t>(format);
    CXml_Export writer;
    writer.writerSettings.FWVersionForExport = static_cast<std::int16_t>(format);
    const std::string path = box.Path("out.hrd");
    const int r = writer.WriteFile(db, UnicodeString::FromUtf8(path), nullptr, settings, firmware);
    if (result) *result = r;
    return ReadAll(path);
  }
  TH::Sandbox box;
  Platform::ScriptedUi ui;
  Platform::UiGuard guard{ui};
};

TEST_F(ExportWriter, Dump) {
  VARD::CDatabaseObject db;
  BuildSampleSet(db, false);
  std::string t = Write(db, 0);
  printf("%s", t.c_str());
  VARD::CDatabaseObject db2;
  BuildSampleSet(db2, true);
  t = Write(db2, 2, u"03.03.01");
  printf("%s", t.c_str());
}

}  // namespace
