// The round trip of the export format: the host's inventory exported in
// each layout and read back by the import's converter and reader gives the
// customers, devices and location chains that were exported, apart from the
// known losses; two exports of the same data differ only in their date.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BTL_Paths.h"
#include "ExportTestSupport.h"
#include "HostRecordClasses.h"
#include "InProcessHost.h"
#include "Sandbox.h"
#include "TestHost.h"
#include "UiDriver.h"
#include "VARD2_XmlConvert.h"
#include "VARD_AddIn.h"
#include "VARD_CompleteXMLObject.h"
#include "VARD_DataExport.h"
#include "VARD_FileXML.h"
#include "VARD_i18n.h"

namespace {

using namespace exporttest;

std::string S(const AnsiString& a) { return UnicodeString(a).ToUtf8(); }

// Customers and devices as the reader sees them; a device with the txt
// chain of its locations.
std::vector<std::string> Summary(const VARD::CDatabaseObject& db) {
  std::vector<std::string> out;
  for (const VARD::CStr_DBBase* r : db.records) {
    if (r->GetTypeCode() == VARD::rtCustomer) {
      auto* c = static_cast<const VARD::CStr_CUSTOMER*>(r);
      out.push_back("C " + S(c->id) + " " + S(c->txt) + "|" + S(c->street) + "|" + S(c->zip) + "|" +
                    S(c->city) + "|" + S(c->firstname) + "|" + S(c->lastname) + "|" + S(c->phone) +
                    "|" + S(c->mail) + "|" + S(c->country) + "|" + S(c->notice));
    } else if (r->GetTypeCode() == VARD::rtTestedDevice) {
      auto* d = static_cast<const VARD::CStr_TESTEDDEVICE*>(r);
      std::string chain;
      for (const VARD::CStr_DBBase* p = d->GetParent(); p; p = p->GetParent())
        chain = std::to_string(p->GetTypeCode()) + ":" + S(p->txt) + "/" + chain;
      out.push_back("D " + S(d->id) + " " + S(d->txt) + "|" + S(d->type) + "|" +
                    S(d->manufacturer) + "|" + S(d->serialno) + "|" + S(d->info) + "|" +
                    S(d->costcentre) + "|" + S(d->department) + "|" + S(d->protection_class) +
                    "|" + S(d->retest_interval) + "|" + S(d->customerref) + " in " + chain);
    }
  }
  return out;
}

class ExportRoundTrip : public ExportHost {
 protected:
  ExportRoundTrip() { FillInventory(hostDb); }
  // Exports in the format (0 by file mode, else the stored format) and
  // returns the file's text.
  std::string Export(int format) {
    VARD::CIniFile settings;
    settings.SetFWVersionForExport(static_cast<std::int16_t>(format));
    settings.Save();
    VARD::CDataExport run;
    run.RunExport(format == 0 ? 1 : 2, settings);
    return ReadAll(VARD::ExportFilePath().ToUtf8());
  }
  // The export file read back as the import reads a tester file.
  std::vector<std::string> Import() {
    const UnicodeString converted = UnicodeString::FromUtf8(box.Path("converted.xml"));
    VARD2::CXml_Convert converter;
    EXPECT_TRUE(converter.Convert(VARD::ExportFilePath(), converted, [](int) {}));
    VARD::CCompleteXMLObject loaded;
    VARD::CFileXML reader;
    EXPECT_EQ(reader.Load(converted, loaded), 0);
    return Summary(loaded.database);
  }
};

TEST_F(ExportRoundTrip, OldLayout) {
  const std::string first = Export(0);
  EXPECT_EQ(MaskDate(Export(0)), MaskDate(first));
  // Customers come back with all their fields, the memo as one line; the
  // devices nest in their customers' location chains. The old layout has no
  // protection class, interval or customer reference.
  EXPECT_EQ(Import(),
            (std::vector<std::string>{
                "C K-100 ACME|Hauptstr. 5|70173|Stuttgart|Erika|Muster|0711|a@acme.example|DE|Tor 2Hof",
                "D INV-1 Bohrmaschine|BM 500|HERST|S-1|Kabel <neu>|KST 4711|Wartung||| in "
                "1:ACME/3:Werk Süd/2:Halle 3/4:EG/5:Büro 1/",
                "D INV-2 EKG-Gerät|EKG 7|HERST|S-2|||||| in 1:ACME/3:Werk Süd/2:Halle 3/4:EG/5:Büro 1/",
                "D INV-4 Bohrmaschine|BM 500|HERST|S-4|||||| in 1:ACME/2:-/4:OG/",
                "C K-200 BETA|Ring 1|10115|Berlin||||||",
                "D INV-3 Bohrmaschine|BM 500|HERST|S-3|||||| in 1:BETA/3:Werk Nord/2:Halle 3/5:Lager/",
                "D INV-5 Bohrmaschine|BM 500|HERST|S-5|||||| in ",
            }));
}

TEST_F(ExportRoundTrip, NewLayout) {
  const std::string first = Export(2);
  EXPECT_EQ(MaskDate(Export(2)), MaskDate(first));
  // Known losses of this layout: a customer's notice goes out as "info",
  // which the reader does not take (and names, phones, mail and country are
  // not written); floors come back as planes (kind 4). Devices carry their
  // protection class, interval and customer reference instead of a customer
  // parent. The merged customer's device keeps its own customer's number,
  // which names no customer of the file. BETA's building has ACME's name but
  // stays in BETA's own property.
  EXPECT_EQ(Import(),
            (std::vector<std::string>{
                "C K-100 ACME|Hauptstr. 5|70173|Stuttgart||||||",
                "C K-200 BETA|Ring 1|10115|Berlin||||||",
                "D INV-1 Bohrmaschine|BM 500|HERST|S-1|Kabel <neu>|KST 4711|Wartung|I|36|K-100 in "
                "3:Werk Süd/2:Halle 3/4:EG/5:Büro 1/",
                "D INV-2 EKG-Gerät|EKG 7|HERST|S-2||||II|1|K-100 in 3:Werk Süd/2:Halle 3/4:EG/5:Büro 1/",
                "D INV-3 Bohrmaschine|BM 500|HERST|S-3||||I|12|K-200 in 3:Werk Nord/2:Halle 3/5:Lager/",
                "D INV-4 Bohrmaschine|BM 500|HERST|S-4||||I|24|K-300 in 2:-/4:OG/",
                "D INV-5 Bohrmaschine|BM 500|HERST|S-5||||I|12| in ",
            }));
}

}  // namespace
