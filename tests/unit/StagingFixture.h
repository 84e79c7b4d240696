// The record editor over a staging table in a host installation: the host
// database writer's fixture (host records, device records, scripted UI), the
// staging template installed as the build installs it, and the editor with
// a log of every statement it sends to the staging table.
#pragma once
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BTL_Paths.h"
#include "DBImportFixture.h"
#include "U_VARD_EditRecord.h"

namespace StagingTest {

// 5 March 2021, 14:07:09.
inline double March5() {
  return System::Sysutils::EncodeDate(2021, 3, 5) + System::Sysutils::EncodeTime(14, 7, 9, 0);
}

// One test of a device: its tester, result and time; with `measured` it has
// a measuring step on test equipment E-1, so that it becomes a host report.
struct TestSpec {
  const char* tester = "Meier";
  int passed = 0;
  double time = March5();
  bool measured = false;
};

class Staging : public DBImportTest::DBImport {
 protected:
  Staging() {
    BTL::ResetFolderCaches();
    host.addInPath = U16(box.Path("AddIn/"));
    std::ifstream db(VARD_ADDIN_FOLDER "/Data/VARD.db", std::ios::binary);
    box.WriteFile("AddIn/Data/VARD.db", std::string(std::istreambuf_iterator<char>(db), {}));
  }
  ~Staging() override {
    editor_.reset();
    BTL::ResetFolderCaches();
  }
  static std::u16string U16(const std::string& s) { return std::u16string(UnicodeString::FromUtf8(s).view()); }

  // The editor, made on first use; its statements go to `statements`.
  TDLG_EditRecord& Editor() {
    if (!editor_) {
      editor_ = std::make_unique<TDLG_EditRecord>(nullptr);
      editor_->Database().OnStatement = [this](const VARD::CSqlStatement& s) { statements.push_back(s); };
    }
    return *editor_;
  }
  // Fills the table from the entries (as the editor does before it shows).
  TDLG_EditRecord& Fill(const VARD::CImportDevVec& entries) {
    Editor().Prepare(entries, Writer());
    statements.clear();
    return *editor_;
  }

  VARD::CStr_TESTEDDEVICE* DeviceWithTests(const char* id, std::vector<TestSpec> tests) {
    VARD::CStr_TESTEDDEVICE* d = Device(id);
    for (const TestSpec& t : tests) {
      VARD::CMeasurementObject* m = Test(t.time);
      m->tester = t.tester;
      m->passed = t.passed;
      if (t.measured) {
        auto* step = New<VARD::CImpMeasurementStep>();
        step->measurement_type = 1;
        step->equipment_no = "E-1";
        m->steps.push_back(step);
      }
      d->measurements.push_back(m);
    }
    return d;
  }
  VARD::CStr_TESTEDDEVICE* DeviceWithTests(const char* id) { return DeviceWithTests(id, {TestSpec{}}); }
  // Ten devices D0..D9 with one test each, without customer.
  VARD::CImportDevVec TenRows() {
    VARD::CImportDevVec entries;
    for (int i = 0; i < 10; ++i) entries.push_back(Entry(DeviceWithTests(("D" + std::to_string(i)).c_str())));
    return entries;
  }

  std::string ReadBoxFile(const std::string& relative) {
    std::ifstream in(box.Path(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // One column of the staging table in POS order.
  std::vector<std::string> Staged(const char* column) {
    std::vector<std::string> out;
    const VARD::CRecordRows rows =
        Editor().Database().Query({UnicodeString::FromUtf8(std::string("SELECT ") + column +
                                                           " FROM RecordTable ORDER BY POS")});
    for (const auto& row : rows.Rows) out.push_back(row[0].ToUtf8());
    return out;
  }
  // The grid's values of a field, in the shown order.
  std::vector<std::string> Shown(const char* field) {
    std::vector<std::string> out;
    const VARD::TDBRecordGrid& g = *Editor().DBGrid;
    for (int i = 0; i < g.RecordCount(); ++i)
      out.push_back(g.Rows().Value(static_cast<std::size_t>(i), UnicodeString::FromUtf8(field)).ToUtf8());
    return out;
  }
  // A statement's text and values, "SQL | v1 | v2".
  static std::string Render(const VARD::CSqlStatement& s) {
    std::string out = s.Sql.ToUtf8();
    for (const auto& v : s.Params) out += " | " + (v.IsInteger ? std::to_string(v.Integer) : v.Text.ToUtf8());
    return out;
  }
  // The statements that are no refresh of the grid.
  std::vector<std::string> Changes() {
    std::vector<std::string> out;
    for (const auto& s : statements)
      if (!s.IsSelect()) out.push_back(Render(s));
    return out;
  }
  // Message dialogs shown, by their text.
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const auto& c : ui.calls)
      if (c.kind == Platform::UiCall::MessageDlg || c.kind == Platform::UiCall::MessageBox)
        out.push_back(c.text.ToUtf8());
    return out;
  }
  void AddFilter(int column, int op, const char* value) {
    VARD::CFilter f;
    f.Name = "Filter";
    f.ColumnIndex = column;
    f.OperatorIndex = op;
    f.Value = value;
    Editor().Filters().push_back(f);
  }

  std::vector<VARD::CSqlStatement> statements;

 private:
  std::unique_ptr<TDLG_EditRecord> editor_;
};

}  // namespace StagingTest
