// The round trip of the export format: the host's inventory exported in
// each layout and read back by the import's converter and reader gives the
// customers, devices and location chains that were exported, apart from the
// known losses; two exports of the same data differ only in their date.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <optional>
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
#include "VARD_Importer.h"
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
  // The export file as the tester hands it back after testing every device
  // once more.
  static std::string TestedOnTheTester(std::string text) {
    const std::string test =
        "<MEASUREMENT tester=\"Meier\" passed=\"0\" time=\"2023-05-12T10:30:15.000\"><MEASUREMENT_STEP "
        "measurement_type=\"1\" equipment_no=\"E-1\" txt=\"RPE\" passed=\"0\"/></MEASUREMENT>";
    for (const char* tag : {"TESTDEVICE", "DEVICE", "MEDEVICE"})
      for (std::size_t at = 0; (at = text.find("<" + std::string(tag) + " ", at)) != std::string::npos;) {
        const std::size_t end = text.find("/>", at);
        text.replace(end, 2, ">" + test + "</" + tag + ">");
        at = end;
      }
    return text;
  }
  // Imports the text as a tester file into the current host database, as
  // menu command 204 does without the staging table and the customer filter.
  bool ImportText(const std::string& text) {
    VARD::CIniFile settings;
    settings.UseImportTable = false;
    settings.FilterDataByCustomer = false;
    settings.UseTaskKinds = false;
    settings.Save();
    box.WriteFile("back.xml", text);
    VARD::CImporter importer;
    return importer.Import(UnicodeString::FromUtf8(box.Path("back.xml")), VARD::ikFile, settings);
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
                "C K-200 BETA|Ring 1|10115|Berlin||||||",
                "D INV-3 Bohrmaschine|BM 500|HERST|S-3|||||| in 1:BETA/3:Werk Nord/2:Halle 3/5:Lager/",
                "C K-300 ACME|Weg 9|80331|München||||||",
                "D INV-4 Bohrmaschine|BM 500|HERST|S-4|||||| in 1:ACME/2:-/4:OG/",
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
  // parent. The second ACME is a customer of its own, which its device
  // names. BETA's building has ACME's name but stays in BETA's own property.
  EXPECT_EQ(Import(),
            (std::vector<std::string>{
                "C K-100 ACME|Hauptstr. 5|70173|Stuttgart||||||",
                "C K-200 BETA|Ring 1|10115|Berlin||||||",
                "C K-300 ACME|Weg 9|80331|München||||||",
                "D INV-1 Bohrmaschine|BM 500|HERST|S-1|Kabel <neu>|KST 4711|Wartung|I|36|K-100 in "
                "3:Werk Süd/2:Halle 3/4:EG/5:Büro 1/",
                "D INV-2 EKG-Gerät|EKG 7|HERST|S-2||||II|1|K-100 in 3:Werk Süd/2:Halle 3/4:EG/5:Büro 1/",
                "D INV-3 Bohrmaschine|BM 500|HERST|S-3||||I|12|K-200 in 3:Werk Nord/2:Halle 3/5:Lager/",
                "D INV-4 Bohrmaschine|BM 500|HERST|S-4||||I|24|K-300 in 2:-/4:OG/",
                "D INV-5 Bohrmaschine|BM 500|HERST|S-5||||I|12| in ",
            }));
}

// The rows of a query over a host database, one text each, sorted.
std::vector<std::string> SortedRows(TH::HostDatabase& db, const std::string& sql) {
  std::vector<std::string> out;
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db.Handle(), sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
  while (st && sqlite3_step(st) == SQLITE_ROW) out.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  std::sort(out.begin(), out.end());
  return out;
}

// The inventory in a host database of its own, without the device without
// customer (reading it back would ask the user for one).
void FillInventoryOfCustomers(TH::HostDatabase& db) {
  TH::DefineRecordClasses(db);
  FillInventory(db);
  db.Exec("DELETE FROM DEVICE WHERE CUST_ID = 0");
}

// Two host customers share the acronym ACME: K-100 and K-300, whose own INV-1
// stands in a location named like K-100's. Each layout takes the inventory to
// the tester, which tests every device once more, and back into the same host
// and into a new one: each customer comes back as itself with its address,
// every device once, under its own customer and in its own location, with
// the one new report.
TEST_F(ExportRoundTrip, CustomersSharingAnAcronymComeBackAsThemselves) {
  const std::vector<std::string> customers = {"K-100 ACME Hauptstr. 5 70173 Stuttgart",
                                              "K-200 BETA Ring 1 10115 Berlin", "K-300 ACME Weg 9 80331 München"};
  const std::vector<std::string> devices = {
      "INV-1 K-100 Werk Süd/Halle 3/EG/Büro 1: 1", "INV-1 K-300 Werk Süd/Halle 3/EG/Büro 1: 1",
      "INV-2 K-100 Werk Süd/Halle 3/EG/Büro 1: 1", "INV-3 K-200 Werk Nord/Halle 3/Lager: 1", "INV-4 K-300 OG: 1"};
  const std::string customerSql = "SELECT CUST_NO || ' ' || F_ACRONYM || ' ' || ADDRESS_LINE1 || ' ' || ZIP || ' ' || "
                                  "CITY FROM CUSTOMER";
  const std::string deviceSql =
      "SELECT d.DEV_NO || ' ' || IFNULL(c.CUST_NO, '-') || ' ' || IFNULL(l.LOCATION_NAME, '-') || ': ' || "
      "(SELECT COUNT(*) FROM TEST_REPORT r WHERE r.DEV_ID = d.DEV_ID) FROM DEVICE d "
      "LEFT JOIN CUSTOMER c ON c.CUST_ID = d.CUST_ID LEFT JOIN LOCATION l ON l.LOCATION_ID = d.LOCATION_ID";
  for (const int format : {0, 1, 2}) {
    SCOPED_TRACE("format " + std::to_string(format));
    TH::HostDatabase source{host, ":memory:"};
    FillInventoryOfCustomers(source);
    source.Exec(
        "INSERT INTO LOCATION (LOCATION_ID, CUST_ID, LOCATION_NAME, F_BUILDING, F_FLOOR, F_ROOM, F_USER_DEF_00) "
        "VALUES (4, 3, 'L4', 'Halle 3', 'EG', 'Büro 1', '[PROPERTY]Werk Süd')");
    source.Exec(
        "INSERT INTO DEVICE (DEV_ID, TYPE_ID, SERIAL_NO, LOCATION_ID, CUST_ID, F_HAZARD_CLASS, DEV_NO, "
        "COST_CENTRE_ID, K_DEPARTMENT_ID, MEMO) VALUES (6, 1, 'S-6', 4, 3, 0, 'INV-1', 0, 0, '')");
    const std::string file = TestedOnTheTester(Export(format));
    for (const bool newHost : {false, true}) {
      SCOPED_TRACE(newHost ? "into a new host" : "into the same host");
      std::optional<TH::HostDatabase> fresh;
      if (newHost) TH::DefineRecordClasses(fresh.emplace(host, ":memory:"));
      TH::HostDatabase& target = newHost ? *fresh : source;
      ASSERT_TRUE(ImportText(file));
      EXPECT_EQ(SortedRows(target, customerSql), customers);
      EXPECT_EQ(SortedRows(target, deviceSql), devices);
    }
  }
}

// Customers without a number, BETA and GAMMA, go out in every layout and
// come back without the reconciliation asking for numbers (empty numbers
// are no number two customers share). The older layout nests a device in its
// customer, so it comes home there; the newer layouts link a device to its
// customer by the customer's number alone, so a device of a customer
// without one comes back without customer (the import asks for one).
TEST_F(ExportRoundTrip, CustomersWithoutANumberComeBackWhereTheLayoutCarriesThem) {
  const std::string deviceSql =
      "SELECT d.DEV_NO || ' ' || IFNULL(c.F_ACRONYM, '-') || ': ' || "
      "(SELECT COUNT(*) FROM TEST_REPORT r WHERE r.DEV_ID = d.DEV_ID) FROM DEVICE d "
      "LEFT JOIN CUSTOMER c ON c.CUST_ID = d.CUST_ID";
  const std::vector<std::string> home = {"INV-1 ACME: 1", "INV-2 ACME: 1", "INV-3 BETA: 1", "INV-4 GAMMA: 1"};
  const std::vector<std::string> apart = {"INV-1 ACME: 1", "INV-2 ACME: 1", "INV-3 -: 1",   "INV-3 BETA: 0",
                                          "INV-4 -: 1",    "INV-4 GAMMA: 0"};
  for (const int format : {0, 1, 2}) {
    SCOPED_TRACE("format " + std::to_string(format));
    TH::HostDatabase source{host, ":memory:"};
    FillInventoryOfCustomers(source);
    source.Exec("UPDATE CUSTOMER SET CUST_NO = '', F_ACRONYM = 'GAMMA' WHERE CUST_ID = 3");
    source.Exec("UPDATE CUSTOMER SET CUST_NO = '' WHERE CUST_ID = 2");
    const std::string file = TestedOnTheTester(Export(format));
    ui.defaultAnswer = Platform::IDNO;  // a device without customer stays without one
    ASSERT_TRUE(ImportText(file));
    for (const Platform::UiCall& c : ui.calls) EXPECT_NE(c.subject, u"DLG_PCust");
    EXPECT_EQ(SortedRows(source, "SELECT IFNULL(CUST_NO, '') || ' ' || F_ACRONYM FROM CUSTOMER"),
              (std::vector<std::string>{" BETA", " GAMMA", "K-100 ACME"}));
    EXPECT_EQ(SortedRows(source, deviceSql), format == 0 ? home : apart);
  }
}

}  // namespace
