// The host database writer against the test host's database: a host
// installation (for "zq.ini" and the add-in's settings file), the host with
// every record class the writer touches, the add-in's code linked in, and
// the device records that import entries point to.
#pragma once
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "AWU_AddIn.h"
#include "HostDatabase.h"
#include "HostRecordClasses.h"
#include "InProcessHost.h"
#include "Sandbox.h"
#include "TestHost.h"
#include "U_VARD_DLG_TaskKind.h"
#include "U_VARD_DLG_TesterInfo.h"
#include "UiDriver.h"
#include "VARD_AddIn.h"
#include "VARD_DBImport.h"
#include "VARD_ImportRecords.h"
#include "VARD_i18n.h"

namespace DBImportTest {

namespace C = TH::HostClass;

// The scripted user, who also answers the writer's two questions when told
// to: the tester question (a text into the field of its mode, then OK) and
// the task-kind question (the item of a host id, then OK). Unanswered, they
// go to the scripted user's actions and modal answers (Cancel by default).
class WriterUi : public Platform::ScriptedUi {
 public:
  struct TesterAnswer {
    bool ok = false;
    UnicodeString text;
  };
  std::deque<TesterAnswer> testerInfo;
  // The modes the tester question was asked in.
  std::deque<int> testerInfoModes;
  // OK with a task kind's host id, or Cancel.
  std::deque<std::pair<bool, std::int64_t>> taskKinds;

  int ShowModal(Forms::TForm& form) override {
    if (auto* dlg = dynamic_cast<VARD::TDLG_TesterInfo*>(&form)) {
      const bool name = dlg->E_Pruefer->Visible(), serial = dlg->E_SerialNo->Visible();
      const int mode = name && serial ? VARD::TDLG_TesterInfo::All
                                      : name ? VARD::TDLG_TesterInfo::TesterName : VARD::TDLG_TesterInfo::SerialNumber;
      testerInfoModes.push_back(mode);
      if (!testerInfo.empty()) {
        const TesterAnswer a = testerInfo.front();
        testerInfo.pop_front();
        if (a.ok) (mode == VARD::TDLG_TesterInfo::SerialNumber ? dlg->E_SerialNo : dlg->E_Pruefer)->SetText(a.text);
        return Answered(form, a.ok);
      }
    } else if (auto* dlg = dynamic_cast<VARD::TDLG_TaskKind*>(&form); dlg && !taskKinds.empty()) {
      const auto [ok, id] = taskKinds.front();
      taskKinds.pop_front();
      for (int i = 0; i < dlg->fCB_TaskKind->Items().Count(); ++i)
        if (dlg->ItemId(i) == id) dlg->fCB_TaskKind->SetItemIndex(i);
      return Answered(form, ok);
    }
    return ScriptedUi::ShowModal(form);
  }

 private:
  int Answered(Forms::TForm& form, bool ok) {
    const int result = ok ? Controls::mrOk : Controls::mrCancel;
    calls.push_back({Platform::UiCall::ShowModal, form.Name(), UnicodeString(form.ClassName()), result});
    return result;
  }
};

inline std::string Text(const UnicodeString& s) { return s.ToUtf8(); }

class DBImport : public ::testing::Test {
 protected:
  DBImport() {
    TH::DefineRecordClasses(hostDb);
    addIn.SetLink(1);  // linked: the host answers for the add-in's file name
    host.addInFileName = u"VARDOLIN_R8.so";
    ui.defaultAnswer = Platform::IDNO;  // devices without customer stay without one
    // Add-in text N reads "T" and its key.
    std::string texts = "[IDS]\r\n";
    for (int i = 0; i < VARD::Ci18n_IDSFile::kCount; ++i)
      texts += std::to_string(VARD::Ci18n_IDSFile::kIds[i]) + "=T" +
               std::to_string(VARD::Ci18n_IDSFile::kIds[i]) + "\r\n";
    box.WriteFile("AddIn/Data/AddIn_VARDOLIN_R8_ger.ids", texts);
    VARD::SetIDSFolder(UnicodeString::FromUtf8(box.Path("AddIn") + "/"), false);
  }
  ~DBImport() override {
    VARD::AddInLists() = savedLists_;  // a test may have put its own lists in
    writer_.reset();
    hostDb.ReleaseObjects();
    addIn.SetLink(savedLink_);
  }

  // The writer, built on first use (it loads the settings then).
  VARD::CDBImport& Writer() {
    if (!writer_) writer_ = std::make_unique<VARD::CDBImport>(1);
    return *writer_;
  }
  // The host's application information: whether it offers task kinds.
  void OfferTaskKinds(bool on) { host.appVersionInfo.Flags[12] = on ? 1 : 0; }
  // The add-in's settings file: section "SPECIFIC" with the given lines.
  void WriteSettings(const std::string& specificLines) {
    box.WriteFile("User/Ini/VARDOLIN_R8.ini", "[SPECIFIC]\n" + specificLines);
  }
  // The host's "zq.ini": section "OPTIONS" with the given lines.
  void WriteOptions(const std::string& lines) { box.WriteFile("User/Ini/zq.ini", "[OPTIONS]\n" + lines); }

  // A run over the entries with the settings of the file.
  bool Run(VARD::CImportDevVec& entries) {
    VARD::CIniFile settings;
    return Writer().ImportDevices(entries, settings);
  }

  // --- device records -----------------------------------------------------------------
  template <class T>
  T* New() {
    records_.push_back(std::make_unique<T>(nullptr));
    return static_cast<T*>(records_.back().get());
  }
  VARD::CStr_CUSTOMER* Customer(const char* id, const char* txt) {
    auto* c = New<VARD::CStr_CUSTOMER>();
    c->id = id;
    c->txt = txt;
    return c;
  }
  VARD::CStr_TESTEDDEVICE* Device(const char* id, const char* txt = "Bohrmaschine",
                                  const char* type = "BM 500", const char* manufacturer = "Hersteller") {
    auto* d = New<VARD::CStr_TESTEDDEVICE>();
    d->id = id;
    d->txt = txt;
    d->type = type;
    d->manufacturer = manufacturer;
    return d;
  }
  // A test of the device dated `time`, with classifications (name, value).
  VARD::CMeasurementObject* Test(double time,
                                 std::vector<std::pair<const char*, const char*>> classes = {}) {
    auto* m = New<VARD::CMeasurementObject>();
    m->time = time;
    for (const auto& [name, value] : classes) {
      VARD::CImpClassification c;
      c.name = name;
      c.value = value;
      m->classifications.push_back(c);
    }
    return m;
  }
  static VARD::CImportDev Entry(VARD::CStr_TESTEDDEVICE* device, VARD::CStr_CUSTOMER* customer = nullptr) {
    VARD::CImportDev e;
    e.TestedDevice = device;
    e.Customer = customer;
    return e;
  }

  // --- the host's side ---------------------------------------------------------------------
  // Every row of every table of the host database, and the number counters.
  std::string Snapshot() {
    std::string all;
    for (std::int32_t c : {C::Customer, C::CostCentre, C::Department, C::Location, C::Manufacturer,
                           C::DevKind, C::DevType, C::Device}) {
      all += "#" + std::to_string(c) + "\n";
      for (const auto& row : hostDb.Rows(c)) {
        for (const auto& v : row) all += v + "|";
        all += "\n";
      }
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(hostDb.Handle(), "SELECT name, value FROM \"_counters\" ORDER BY name", -1, &st,
                       nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
      all += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + "=" +
             std::to_string(sqlite3_column_int64(st, 1)) + "\n";
    sqlite3_finalize(st);
    return all;
  }
  // One column of the rows of a class in id order, "<null>" for NULL.
  std::vector<std::string> Column(std::int32_t classNo, const char* field) {
    std::vector<std::string> out;
    const std::string sql = "SELECT \"" + std::string(field) + "\" FROM " + hostDb.TableOf(classNo) +
                            " ORDER BY rowid";
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(hostDb.Handle(), sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      out.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
    }
    sqlite3_finalize(st);
    return out;
  }
  void Exec(const std::string& sql) { hostDb.Exec(sql); }
  // How often a form was shown modally.
  int ShownModally(const char16_t* formName) const {
    int n = 0;
    for (const Platform::UiCall& c : ui.calls)
      if (c.kind == Platform::UiCall::ShowModal && c.subject == formName) ++n;
    return n;
  }
  // The database calls of the host's log ("_CRoDatabase." left off), in order.
  std::vector<std::string> DatabaseCalls(bool withRecords = false) {
    std::vector<std::string> out;
    const std::string prefix = "_CRoDatabase.";
    for (const std::string& line : host.callLog)
      if (line.rfind(prefix, 0) == 0) {
        const std::string call = line.substr(prefix.size());
        const bool record = call.rfind("CreateRecord", 0) == 0 || call.rfind("LoadRecord", 0) == 0 ||
                            call.rfind("Gen", 0) == 0;
        if (call.rfind("NewLink", 0) != 0 && call.rfind("DelLink", 0) != 0 && (withRecords || !record))
          out.push_back(call);
      }
    return out;
  }

  TH::Sandbox box;
  TH::TestHost host;
  TH::HostDatabase hostDb{host, ":memory:"};
  TestSupport::LinkedRecord linked{host};
  WriterUi ui;
  Platform::UiGuard guard{ui};
  AWU::AAddIn& addIn = VARD::TheAddIn();

 private:
  AW::TLink savedLink_ = addIn.GetLink();
  VARD::CAddInLists savedLists_ = VARD::AddInLists();
  std::vector<std::unique_ptr<VARD::CStr_DBBase>> records_;
  std::unique_ptr<VARD::CDBImport> writer_;
};

}  // namespace DBImportTest
