// The importer from tester file to import entries, against the test host's
// database: order, skipped devices, the fallback customer, the filter, the
// failures and the cancel; entries are taken where the staging table would
// take them over, or written by the host database writer.
#include <filesystem>
#include <fstream>

#include "DBImportFixture.h"
#include "StdCtrls.h"
#include "ExtCtrls.h"
#include "VARD_Importer.h"

namespace {

using namespace DBImportTest;
using Op = TH::HostDatabase::Op;
namespace fs = std::filesystem;

// Add-in text N as the fixture's text file has it ("T" and its key).
std::string T(int n) { return "T" + std::to_string(VARD::Ci18n_IDSFile::kIds[n]); }

// A tester file: customers (id, txt) with their devices, then the tree.
std::string TesterFile(const std::string& customers, const std::string& tree = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VARDOLIN><DATABASE><CUSTOMERLIST>" + customers +
         "</CUSTOMERLIST><TREE>" + tree + "</TREE></DATABASE></VARDOLIN>\n";
}
std::string DeviceXml(const std::string& id, const std::string& attrs = "",
                   const std::string& tests = "<MEASUREMENT passed=\"1\" time=\"2021-05-12T10:30:15.000\"/>") {
  return "<DEVICE id=\"" + id + "\" txt=\"" + (id.empty() ? "" : "Gerät " + id) + "\" " + attrs + ">" + tests +
         "</DEVICE>";
}

class Importer : public DBImport {
 protected:
  Importer() {
    VARD::StagingHandOver() = [this](VARD::CImportDevVec& entries, VARD::CDBImport&) {
      handedOver = true;
      for (const VARD::CImportDev& e : entries)
        taken.push_back({Text(UnicodeString(e.TestedDevice->id)),
                         e.Customer ? Text(UnicodeString(e.Customer->id)) + "/" +
                                          Text(UnicodeString(e.Customer->txt))
                                    : std::string("-")});
    };
  }
  ~Importer() override { VARD::StagingHandOver() = nullptr; }

  // Imports the file's text with the settings lines (section "SPECIFIC").
  bool Import(const std::string& xml, const std::string& settings = "use importtable=1\nfilter data by customer=0\n") {
    WriteSettings(settings);
    box.WriteFile("in/import.xml", xml);
    VARD::CIniFile ini;
    VARD::CImporter importer;
    return importer.Import(UnicodeString::FromUtf8(box.Path("in/import.xml")), VARD::ikFile, ini);
  }
  // The texts of the boxes shown so far.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const Platform::UiCall& c : ui.calls)
      if (c.kind == Platform::UiCall::MessageDlg || c.kind == Platform::UiCall::MessageBox)
        out.push_back(Text(c.text));
    return out;
  }
  int BoxesWith(const std::string& text) const {
    int n = 0;
    for (const std::string& b : Boxes()) n += b.find(text) != std::string::npos;
    return n;
  }
  std::int64_t HostCustomer(const char* number, const char* acronym) {
    Exec(std::string("INSERT INTO CUSTOMER (CUST_ID, CUST_NO, F_ACRONYM) VALUES (77, '") + number + "', '" +
         acronym + "')");
    return 77;
  }

  bool handedOver = false;
  // Device id and customer "id/txt" of each entry handed over.
  std::vector<std::pair<std::string, std::string>> taken;
};

TEST_F(Importer, EntriesFollowTheDeviceNumbersAsTextsAndSkipDevicesWithoutIdAndText) {
  std::string devices;
  for (int i = 1; i <= 12; ++i) devices += DeviceXml("D" + std::to_string(i), "customerref=\"1\"");
  devices += DeviceXml("", "customerref=\"1\"");
  ASSERT_TRUE(Import(TesterFile("<CUSTOMER id=\"1\" txt=\"Kunde\">" + devices + "</CUSTOMER>")));
  std::vector<std::string> order;
  for (const auto& [id, customer] : taken) order.push_back(id);
  EXPECT_EQ(order, (std::vector<std::string>{"D1", "D10", "D11", "D12", "D2", "D3", "D4", "D5", "D6", "D7",
                                             "D8", "D9"}));
  EXPECT_EQ(taken.front().second, "1/Kunde");
}

TEST_F(Importer, TheFallbackCustomerIsAskedOnceAndServesLaterDevicesOnly) {
  hostDb.customerSelections.push_back(HostCustomer("H-9", "HOST"));
  ui.Answer(Platform::IDYES);
  ASSERT_TRUE(Import(TesterFile("<CUSTOMER id=\"1\" txt=\"Kunde\">" + DeviceXml("A") + "</CUSTOMER>",
                                DeviceXml("B") + DeviceXml("C"))));
  EXPECT_EQ(BoxesWith(T(64)), 1);
  EXPECT_EQ(taken, (std::vector<std::pair<std::string, std::string>>{
                       {"A", "1/Kunde"}, {"B", "H-9/HOST"}, {"C", "H-9/HOST"}}));
}

TEST_F(Importer, DecliningTheCustomerQuestionEndsWithoutWriting) {
  ui.Answer(Platform::IDNO);
  EXPECT_FALSE(Import(TesterFile("", DeviceXml("B"))));
  EXPECT_EQ(BoxesWith(T(64)), 1);
  EXPECT_FALSE(handedOver);
}

TEST_F(Importer, TestsOnlyInsideGroupsGiveText103) {
  const std::string grouped =
      "<GROUP id=\"G\" txt=\"Gruppe\"><MEASUREMENT passed=\"1\" time=\"2021-05-12T10:30:15.000\"/></GROUP>";
  EXPECT_FALSE(Import(TesterFile("<CUSTOMER id=\"1\" txt=\"K\">" + DeviceXml("A", "", grouped) + "</CUSTOMER>")));
  EXPECT_EQ(BoxesWith(T(103)), 1);
  EXPECT_FALSE(handedOver);
}

TEST_F(Importer, TheFilterWithEveryCustomerChosenDropsDevicesWithoutCustomer) {
  ui.WhenShown(u"U_DLG_Filter", [](Forms::TForm& f) {
    dynamic_cast<Extctrls::TRadioGroup*>(f.FindComponent(u"fRG_Filteroptionen"))->SetItemIndex(0);
    dynamic_cast<Controls::TControl*>(f.FindComponent(u"fcxBtn_OK"))->Click();
  });
  ASSERT_TRUE(Import(TesterFile("<CUSTOMER id=\"2\" txt=\"Zwei\">" + DeviceXml("B") + "</CUSTOMER>"
                                "<CUSTOMER id=\"1\" txt=\"Eins\">" + DeviceXml("A") + "</CUSTOMER>",
                                "<PROPERTY id=\"P\" txt=\"Lager\">" + DeviceXml("X") + "</PROPERTY>"),
                     "use importtable=1\nfilter data by customer=1\n"));
  EXPECT_EQ(taken, (std::vector<std::pair<std::string, std::string>>{{"A", "1/Eins"}, {"B", "2/Zwei"}}));
}

TEST_F(Importer, CancellingTheFilterWritesNothing) {
  ui.CloseWith(u"U_DLG_Filter", Platform::IDCANCEL);
  EXPECT_FALSE(Import(TesterFile("<CUSTOMER id=\"1\" txt=\"Eins\">" + DeviceXml("A") + "</CUSTOMER>"),
                      "use importtable=1\nfilter data by customer=1\n"));
  EXPECT_FALSE(handedOver);
}

TEST_F(Importer, ACancelDuringTheBuildEndsWithText61AfterTheVersion) {
  // The customer without a short name is looked up in the host during the build.
  hostDb.customerSelections.push_back(HostCustomer("H-9", "HOST"));
  ui.Answer(Platform::IDYES);
  hostDb.onOperation = [&](Op op, std::int32_t classNo) {
    if (op == Op::Load && classNo == C::Customer) ui.Click(u"DLG_PROGBAR", u"fBtn_Cancel");
  };
  std::string devices;
  for (int i = 0; i < 150; ++i) devices += DeviceXml("D" + std::to_string(i));
  EXPECT_FALSE(Import(TesterFile("<CUSTOMER id=\"1\" txt=\"\">" + devices + "</CUSTOMER>")));
  hostDb.onOperation = nullptr;
  EXPECT_EQ(BoxesWith("AddIn-Version: 11.314.2205.18\n\n" + T(61)), 1);
  EXPECT_FALSE(handedOver);
}

TEST_F(Importer, AFileThatCannotBeCopiedIsNotReplacedByThePreviousRunsFile) {
  ASSERT_TRUE(Import(TesterFile("<CUSTOMER id=\"1\" txt=\"K\">" + DeviceXml("A") + "</CUSTOMER>")));
  handedOver = false;
  VARD::CIniFile ini;
  VARD::CImporter importer;
  EXPECT_FALSE(importer.Import(UnicodeString::FromUtf8(box.Path("in/missing.xml")), VARD::ikFile, ini));
  EXPECT_FALSE(handedOver);
  EXPECT_EQ(BoxesWith("missing.xml"), 1);
}

TEST_F(Importer, BadFilesEndWithAMessageAndNothingHandedOver) {
  const std::string xml = TesterFile("<CUSTOMER id=\"1\" txt=\"K\">" + DeviceXml("A") + "</CUSTOMER>");
  for (const std::string& bad :
       {std::string("not xml at all"), std::string(), xml.substr(0, xml.size() / 2),
        std::string("<?xml version=\"1.0\"?><OTHER/>"),
        std::string("<?xml version=\"1.0\"?><!DOCTYPE VARDOLIN [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                    "<VARDOLIN><DATABASE><CUSTOMERLIST><CUSTOMER id=\"1\" txt=\"&x;\"/></CUSTOMERLIST>"
                    "</DATABASE></VARDOLIN>")}) {
    const std::size_t before = Boxes().size();
    EXPECT_FALSE(Import(bad)) << bad;
    EXPECT_GT(Boxes().size(), before) << bad;
    EXPECT_FALSE(handedOver) << bad;
  }
}

TEST_F(Importer, WithoutTheStagingTableTheWriterWritesTheEntries) {
  ASSERT_TRUE(Import(TesterFile("<CUSTOMER id=\"1\" txt=\"Kunde\">" + DeviceXml("A") + DeviceXml("B") + "</CUSTOMER>"),
                     "use importtable=0\nfilter data by customer=0\nUse task kinds=0\n"));
  EXPECT_FALSE(handedOver);
  EXPECT_EQ(Column(C::Customer, "F_ACRONYM"), (std::vector<std::string>{"Kunde"}));
  EXPECT_EQ(hostDb.RowCount(C::Device), 2);
}

}  // namespace
