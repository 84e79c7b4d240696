// Shared pieces of the export tests: a hand-built record set and the export
// file with its "date" masked.
#pragma once
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "VARD_DeviceDatabase.h"

namespace exporttest {

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The file's text with the root's "date" value replaced by "*".
inline std::string MaskDate(const std::string& text) {
  return std::regex_replace(text, std::regex("date=\"[^\"]*\""), "date=\"*\"");
}

template <class R>
R* Add(VARD::CDatabaseObject& db, VARD::CStr_DBBase* parent, const char* id, const char* txt) {
  auto* r = new R(parent);
  r->id = id;
  r->txt = txt;
  db.records.push_back(r);
  return r;
}

// A customer with a property, building, floor (a plane in the old layout)
// and room holding a device; a medical device in the room; a device under
// the customer only; a device without parent.
inline void BuildSampleSet(VARD::CDatabaseObject& db, bool newLayout) {
  using namespace VARD;
  auto* c = Add<CStr_CUSTOMER>(db, nullptr, "K-1", "Muster & Sohn");
  c->street = "Hauptstr. 5";
  c->zip = "70173";
  c->city = "Stuttgart";
  c->firstname = "Erika";
  c->notice = "Tor <2>";
  auto* p = Add<CStr_PROPERTY>(db, c, "P-01", "Werk S\xfc" "d");
  p->notice = "Liegenschaft";
  auto* b = Add<CStr_BUILDING>(db, p, "B-01", "Halle 3");
  b->mains = "TN-S";
  CStr_DBBase* f = newLayout ? static_cast<CStr_DBBase*>(Add<CStr_FLOOR>(db, b, "F-01", "EG"))
                             : Add<CStr_PLANE>(db, b, "F-01", "EG");
  auto* r = Add<CStr_ROOM>(db, f, "R-01", "B\xfcro 1");
  r->length = "5";
  auto* d = Add<CStr_TESTEDDEVICE>(db, r, "INV-1", "Bohrmaschine");
  d->type = "BM 500";
  d->manufacturer = "Hersteller A";
  d->serialno = "S-1001";
  d->protection_class = "I";
  d->retest_interval = "12";
  d->customerref = "K-1";
  auto* m = Add<CStr_TESTEDDEVICE>(db, r, "INV-2", "EKG");
  m->isMedical = true;
  m->appliedPartClass = 2;
  auto* u = Add<CStr_TESTEDDEVICE>(db, c, "INV-3", "Leuchte");
  u->info = "\"quoted\"";
  Add<CStr_TESTEDDEVICE>(db, nullptr, "INV-4", "Kabel");
}

}  // namespace exporttest

#include <gtest/gtest.h>

#include <filesystem>

#include "AWU_AddIn.h"
#include "BTL_Paths.h"
#include "HostDatabase.h"
#include "HostRecordClasses.h"
#include "InProcessHost.h"
#include "Sandbox.h"
#include "TestHost.h"
#include "UiDriver.h"
#include "VARD_AddIn.h"
#include "VARD_DataExport.h"
#include "VARD_i18n.h"

namespace exporttest {

// The host's inventory for the export run: three customers (two with one
// acronym), locations with property tags in their user-defined texts, device
// types with interval fields and a medical type, a device without customer
// and one with hazard class 8.
inline void FillInventory(TH::HostDatabase& db) {
  db.Exec(
      "INSERT INTO CUSTOMER (CUST_ID, F_ACRONYM, CUST_NO, FIRST_NAME, LAST_NAME, ADDRESS_LINE1, "
      "ZIP, CITY, COUNTRY, PHONE_NO, F_MOBILE_PHONE, FAX_NO, E_MAIL, URL, MEMO) VALUES "
      "(1, 'ACME', 'K-100', 'Erika', 'Muster', 'Hauptstr. 5', '70173', 'Stuttgart', 'DE', '0711', "
      "'0170', '0712', 'a@acme.example', 'acme.example', '{\\rtf1 Tor 2\\par Hof}'),"
      "(2, 'BETA', 'K-200', '', '', 'Ring 1', '10115', 'Berlin', '', '', '', '', '', '', ''),"
      "(3, 'ACME', 'K-300', '', '', 'Weg 9', '80331', 'München', '', '', '', '', '', '', '')");
  db.Exec(
      "INSERT INTO LOCATION (LOCATION_ID, CUST_ID, LOCATION_NAME, F_BUILDING, F_FLOOR, F_ROOM, "
      "F_USER_DEF_00, F_USER_DEF_01) VALUES "
      "(1, 1, 'L1', 'Halle 3', 'EG', 'Büro 1', '[PROPERTY]Werk Süd', ''),"
      "(2, 2, 'L2', 'Halle 3', '', 'Lager', '', 'Bemerkung [PROPERTY]Werk Nord'),"
      "(3, 1, 'L3', '', 'OG', '', '', '')");
  db.Exec("INSERT INTO MANUFACTURER (MANUFACTURER_ID, F_ACRONYM) VALUES (1, 'HERST')");
  db.Exec("INSERT INTO DEV_KIND (DEV_KIND_ID, DSCR) VALUES (1, 'Bohrmaschine'), (2, 'EKG-Gerät')");
  db.Exec("INSERT INTO LU_CLASS_EQUIP (LU_NO, TEXT) VALUES (1, 'I'), (2, 'II')");
  db.Exec("INSERT INTO LU_INTERVAL (LU_NO, TEXT) VALUES (24, '24 Monate')");
  db.Exec(
      "INSERT INTO DEV_TYPE (TYPE_ID, DEV_KIND_ID, MANUFACTURER_ID, TYPE_NAME, F_IS_MEDICAL_DEVICE, "
      "CLASS_EQUIP, F_INSULATION_TYPE, TEST_INTERVAL, F_INTERVAL_0, F_INTERVAL_UNIT_0, "
      "F_INTERVAL_2, F_INTERVAL_UNIT_2) VALUES "
      "(1, 1, 1, 'BM 500', 0, 1, 0, 24, 1, 1, 3, 1),"
      "(2, 2, 1, 'EKG 7', 1, 2, 2, 0, 0, 0, 6, 3)");
  db.Exec("INSERT INTO COST_CENTRE (COST_CENTRE_ID, COST_CENTRE_NAME) VALUES (1, 'KST 4711')");
  db.Exec("INSERT INTO DEPARTMENT (K_ID, F_NAME) VALUES (1, 'Wartung')");
  db.Exec(
      "INSERT INTO DEVICE (DEV_ID, TYPE_ID, SERIAL_NO, LOCATION_ID, CUST_ID, F_HAZARD_CLASS, "
      "DEV_NO, COST_CENTRE_ID, K_DEPARTMENT_ID, MEMO) VALUES "
      "(1, 1, 'S-1', 1, 1, 2, 'INV-1', 1, 1, 'Kabel <neu>'),"
      "(2, 2, 'S-2', 1, 1, 2, 'INV-2', 0, 0, ''),"
      "(3, 1, 'S-3', 2, 2, 0, 'INV-3', 0, 0, ''),"
      "(4, 1, 'S-4', 3, 3, 8, 'INV-4', 0, 0, ''),"
      "(5, 1, 'S-5', 0, 0, 0, 'INV-5', 0, 0, '')");
}

}  // namespace exporttest

namespace exporttest {

// The add-in linked in-process to a test host whose database holds the host
// record classes (empty), in an installation of its own, with add-in text N
// reading "T" and N; no export file yet.
class ExportHost : public ::testing::Test {
 protected:
  ExportHost() {
    TH::DefineRecordClasses(hostDb);
    addIn.SetLink(1);
    host.addInFileName = u"VARDOLIN_R8.so";
    std::string texts = "[IDS]\r\n";
    for (int i = 0; i < VARD::Ci18n_IDSFile::kCount; ++i)
      texts += std::to_string(VARD::Ci18n_IDSFile::kIds[i]) + "=T" + std::to_string(i) + "\r\n";
    box.WriteFile("AddIn/Data/AddIn_VARDOLIN_R8_ger.ids", texts);
    VARD::SetIDSFolder(UnicodeString::FromUtf8(box.Path("AddIn") + "/"), false);
    BTL::ResetFolderCaches();
    std::filesystem::remove(VARD::ExportFilePath().ToUtf8());
  }
  ~ExportHost() override {
    hostDb.ReleaseObjects();
    addIn.SetLink(savedLink_);
    BTL::ResetFolderCaches();
  }

  TH::Sandbox box;
  TH::TestHost host;
  TH::HostDatabase hostDb{host, ":memory:"};
  TestSupport::LinkedRecord linked{host};
  Platform::ScriptedUi ui;
  Platform::UiGuard guard{ui};
  AWU::AAddIn& addIn = VARD::TheAddIn();

 private:
  AW::TLink savedLink_ = addIn.GetLink();
};

}  // namespace exporttest
