// The typed record classes' accessors against the test host's database:
// field numbers looked up once per accessor, null dates, numbered families,
// references and lists, and the accessors that a base shares between record
// types.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "HostDatabase.h"
#include "HostRecordClasses.h"
#include "InProcessHost.h"
#include "TestHost.h"
#include "UiDriver.h"
#include "ZQRO_Database.h"
#include "ZQRO_RecordClasses.h"
#include "_AW_LinkSupport.h"

namespace {

namespace C = TH::HostClass;

// Gives gtest a plain string that it can compare with literals and print on failure.
std::string Text(const UnicodeString& s) { return s.ToUtf8(); }

// The test host with its database, linked to the add-in's code in-process.
struct LinkedHost {
  LinkedHost() { TH::DefineRecordClasses(db); }
  // The records are released while the host, the database and the link still exist; members are
  // destroyed only after this body.
  ~LinkedHost() { db.ReleaseObjects(); }
  // The order of the three members matters: the database and the link are both built on the host,
  // so it must come first and go last.
  TH::TestHost host;
  // An in-memory SQLite database, so each test starts with empty tables and leaves no file.
  TH::HostDatabase db{host, ":memory:"};
  TestSupport::LinkedRecord linked{host};
};

class RecordAccess : public ::testing::Test {
 protected:
  // Field numbers are kept per accessor beyond the life of a record. Without this, the lookup
  // counts would depend on which tests ran before.
  RecordAccess() { ZQRO::detail::ForgetFieldNumbers(); }

  template <class T>
  T* Create(std::int32_t classNo) {
    AW::ARoObject* o = zdb.CreateRecord(classNo);
    // The cast checks that the class number yields the expected C++ type. A mismatch is reported
    // without ending the test, and the caller then receives null. The caller does not delete the
    // record; ReleaseObjects on the database lets go of it.
    T* typed = dynamic_cast<T*>(o);
    EXPECT_NE(typed, nullptr) << classNo;
    return typed;
  }

  // The stored value of one field of the only (or the last saved) record of
  // a class, as SQLite's text, "<null>" for NULL.
  std::string Stored(std::int32_t classNo, const char* field) {
    // Needed only for the failure message; the table name in the query comes from TableOf.
    const TH::ClassSpec* c = hostDb.FindClass(classNo);
    // With several rows the highest rowid wins, so a later change to an earlier record does not
    // show up here.
    std::string sql = "SELECT \"" + std::string(field) + "\" FROM " + hostDb.TableOf(classNo) +
                      " ORDER BY rowid DESC LIMIT 1";
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(hostDb.Handle(), sql.c_str(), -1, &st, nullptr), SQLITE_OK)
        << (c ? c->name : "?") << ": " << sql;
    // Stays in place when the table is empty or the query fails, which keeps those cases apart
    // from a stored NULL.
    std::string out = "<no row>";
    if (st && sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      // SQLite's text is valid only until the statement is finalized, so it is copied before that.
      out = t ? reinterpret_cast<const char*>(t) : "<null>";
    }
    sqlite3_finalize(st);
    return out;
  }

  // Counts the field number requests that reach the host, which makes the accessors' caching
  // visible.
  int Lookups() const { return hostDb.Calls("GetFieldNo"); }

  LinkedHost linked;
  // References into the member above, which therefore has to be declared first.
  TH::TestHost& host = linked.host;
  TH::HostDatabase& hostDb = linked.db;
  Platform::ScriptedUi ui;
  // Declared after the scripted UI it refers to, so it is destroyed before it.
  Platform::UiGuard guard{ui};
  ZQRO::AwCDatabase zdb;
};

TEST_F(RecordAccess, OneLookupPerAccessorForAnyNumberOfRecords) {
  hostDb.ResetCalls();
  for (int i = 0; i < 5; ++i) {
    auto* device = Create<ZQRO::AwCDevice>(C::Device);
    device->SetDevNo(UnicodeString(("D-" + std::to_string(i)).c_str()));
    ASSERT_TRUE(device->Save(true));
  }
  // Five records and five calls of one setter, but a single lookup: the number belongs to the
  // accessor and not to the record.
  EXPECT_EQ(Lookups(), 1);
  // The getter of the same field keeps its own number.
  hostDb.ReleaseObjects();
  AW::CRoFieldNos byNo;
  for (int i = 0; i < 5; ++i) {
    const UnicodeString no(("D-" + std::to_string(i)).c_str());
    auto* device = dynamic_cast<ZQRO::AwCDevice*>(
        zdb.LoadRecord(C::Device, AW::CRoKey(no), AW::CRoFieldNos().Add(8)));
    // The key field is passed as a number, so loading adds no lookup by name.
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(Text(device->GetDevNo()), Text(no));
  }
  // One lookup for the setter and one for the getter, although both use the same field.
  EXPECT_EQ(Lookups(), 2);
}

TEST_F(RecordAccess, UnknownFieldRaisesAndIsAskedForAgain) {
  // A task kind of the installation family whose record type lacks "F_DSGN".
  TH::ClassSpec eiKind;
  // Only K_ID is defined, so the accessor compiles for this record but finds no field at run time.
  eiKind.classNo = 273;
  eiKind.name = "EI_TASK_KIND";
  eiKind.fields = {{"K_ID", TH::FieldType::Int64, false}};
  // Both this and the primary key are positions in the field list, here the first entry.
  eiKind.idField = 0;
  eiKind.pk = {0};
  hostDb.DefineClass(eiKind);
  auto* foreign = Create<ZQRO::AwCEI_TaskKind>(273);
  hostDb.ResetCalls();
  // Run twice to show that a failed lookup is not remembered: each attempt asks the host again,
  // which makes two.
  for (int i = 0; i < 2; ++i) {
    try {
      foreign->GetDsgn();
      FAIL() << "read a field the record type lacks";
    } catch (const ZQRO::XFieldAccess& e) {
      EXPECT_NE(Text(e.Message).find("F_DSGN"), std::string::npos);
      // The accessor is named with the base class that implements it, not with the type of the
      // record.
      EXPECT_NE(Text(e.Message).find("ZQRO::AwATaskKind::GetDsgn"), std::string::npos);
    }
  }
  EXPECT_EQ(Lookups(), 2);
  // The same accessor still serves a record type that has the field.
  auto* kind = Create<ZQRO::AwCDeviceTaskKind>(C::DeviceTaskKind);
  EXPECT_EQ(Text(kind->GetDsgn()), "");
  // The third lookup is the first that succeeds; the failures before it did not spoil the accessor
  // for other record types.
  EXPECT_EQ(Lookups(), 3);
}

TEST_F(RecordAccess, NullDatesReadAsZeroAndZeroClears) {
  auto* due = Create<ZQRO::AwCDeviceDueDate>(C::DeviceDueDate);
  due->SetDate(46000.0);
  due->SetLastDate(0.0);
  ASSERT_TRUE(due->Save(true));
  EXPECT_EQ(Stored(C::DeviceDueDate, "F_DATE"), "46000.0");
  EXPECT_EQ(Stored(C::DeviceDueDate, "F_LAST_DATE"), "<null>");
  // The date was stored as 46000.0 before, so this shows that zero clears an existing value and
  // not just an untouched field.
  due->SetDate(0.0);
  ASSERT_TRUE(due->Save(true));
  EXPECT_EQ(Stored(C::DeviceDueDate, "F_DATE"), "<null>");

  auto* report = Create<ZQRO::AwCTestReport>(C::TestReport);
  hostDb.ResetCalls();
  EXPECT_EQ(report->GetTestDate(), 0.0);
  EXPECT_EQ(report->GetEdblTimestamp1(), 0.0);
  // A null field is recognised before its value is fetched, so the host is not asked for a date at
  // all.
  EXPECT_EQ(hostDb.Calls("GetDateTime"), 0);
  report->SetTestDate(46001.0);
  report->SetEdblTimestamp1(46001.25);
  EXPECT_EQ(report->GetTestDate(), 46001.0);
  EXPECT_EQ(report->GetEdblTimestamp1(), 46001.25);

  auto* device = Create<ZQRO::AwCDevice>(C::Device);
  device->SetNextSafetyTest(0.0);
  device->SetLastSafetyTest(45999.0);
  device->SetRaInsertTimestamp(0.0);
  ASSERT_TRUE(device->Save(true));
  EXPECT_EQ(Stored(C::Device, "NEXT_SAFETY_TEST"), "<null>");
  EXPECT_EQ(Stored(C::Device, "LAST_SAFETY_TEST"), "45999.0");
  EXPECT_EQ(Stored(C::Device, "RA_INSERT_TIMESTAMP"), "<null>");
}

TEST_F(RecordAccess, IndexedAccessorsAddressConsecutiveFieldsOfTheirFamily) {
  auto* type = Create<ZQRO::AwCDevType>(C::DevType);
  auto* report = Create<ZQRO::AwCTestReport>(C::TestReport);
  auto* location = Create<ZQRO::AwCLocation>(C::Location);
  // The index is the position in the family and not always the suffix: intervals count from _0,
  // the TE fields from _1, so index 7 means F_INTERVAL_7 but F_TE_SERIAL_NO_8. The user-defined
  // fields use two digits, 00 to 09.
  type->SetInterval(0, 12);
  type->SetInterval(7, 24);
  type->SetIntervalUnit(1, 3);
  report->SetTeSerialNo(0, u"first");
  report->SetTeSerialNo(7, u"eighth");
  report->SetTeNextCalibration(2, 46100.0);
  location->SetUserDef(0, u"zero");
  location->SetUserDef(9, u"nine");
  // The list needs one element type, hence the casts to the common base.
  for (AW::ARoObject* r : {static_cast<AW::ARoObject*>(type), static_cast<AW::ARoObject*>(report),
                       static_cast<AW::ARoObject*>(location)})
    ASSERT_TRUE(r->Save(true));
  EXPECT_EQ(Stored(C::DevType, "F_INTERVAL_0"), "12");
  EXPECT_EQ(Stored(C::DevType, "F_INTERVAL_7"), "24");
  // A neighbour that was not written stays NULL, so an index that is off by one would be noticed.
  EXPECT_EQ(Stored(C::DevType, "F_INTERVAL_1"), "<null>");
  EXPECT_EQ(Stored(C::DevType, "F_INTERVAL_UNIT_1"), "3");
  EXPECT_EQ(Stored(C::TestReport, "F_TE_SERIAL_NO_1"), "first");
  EXPECT_EQ(Stored(C::TestReport, "F_TE_SERIAL_NO_8"), "eighth");
  EXPECT_EQ(Stored(C::TestReport, "F_TE_NEXT_CALIBRATION_3"), "46100.0");
  EXPECT_EQ(Stored(C::Location, "F_USER_DEF_00"), "zero");
  EXPECT_EQ(Stored(C::Location, "F_USER_DEF_09"), "nine");
  EXPECT_EQ(Text(location->GetUserDef(9)), "nine");
  EXPECT_EQ(type->GetInterval(7), 24);

  // An index outside the family raises before anything reaches the host.
  hostDb.ResetCalls();
  // Valid indexes run from 0 to 7 here and from 0 to 9 for the user-defined fields. The cases are
  // the first index past the end and -1. The sum of host calls must stay zero, so the range check
  // comes before any read or write.
  EXPECT_THROW(type->SetInterval(8, 1), ZQRO::XFieldAccess);
  EXPECT_THROW(type->GetIntervalUnit(-1), ZQRO::XFieldAccess);
  EXPECT_THROW(report->SetTeType(8, u"x"), ZQRO::XFieldAccess);
  EXPECT_THROW(location->GetUserDef(10), ZQRO::XFieldAccess);
  EXPECT_EQ(hostDb.Calls("SetInteger") + hostDb.Calls("GetInteger") + hostDb.Calls("SetWString") +
                hostDb.Calls("GetWString"),
            0);
}

TEST_F(RecordAccess, ReferencesLeadToTypedRecordsAndAnUnsetOneIsNull) {
  auto* device = Create<ZQRO::AwCDevice>(C::Device);
  // A new device has no references yet, and the accessors answer null instead of raising.
  EXPECT_EQ(device->GetLatestTestReport(), nullptr);
  EXPECT_EQ(device->GetDevType(), nullptr);
  auto* report = Create<ZQRO::AwCTestReport>(C::TestReport);
  report->SetReportNo(u"R-1");
  // Saved before the device refers to it, so the reference points to a stored record.
  ASSERT_TRUE(report->Save(true));
  device->SetLatestTestReport(report);
  ASSERT_TRUE(device->Save(true));
  ZQRO::AwCTestReport* latest = device->GetLatestTestReport();
  ASSERT_NE(latest, nullptr);
  // Compares ids and not pointers, since the reference may come back as another object for the
  // same record.
  EXPECT_EQ(latest->GetReportId(), report->GetReportId());
}

TEST_F(RecordAccess, BaseAccessorsReadTheirFieldInEveryRecordType) {
  // The two function types and the two work-step types place their common
  // fields at different numbers.
  auto* visual = Create<ZQRO::AwCFuncVisualTest>(C::FuncVisualTest);
  auto* safety = Create<ZQRO::AwCFuncElecSafety>(C::FuncElecSafety);
  visual->SetFuncName(u"Sichtprüfung");
  visual->SetDscr(u"visual");
  safety->SetFuncName(u"PLR8 0100001");
  safety->SetDscr(u"RPE");
  safety->SetMeasure(7);
  // Both types go through the same base accessors, with their fields at different numbers. A
  // number remembered from the first type and used for the second would put values in the wrong
  // column.
  ASSERT_TRUE(visual->Save(true));
  ASSERT_TRUE(safety->Save(true));
  EXPECT_EQ(Text(visual->GetFuncName()), "Sichtprüfung");
  EXPECT_EQ(Text(safety->GetFuncName()), "PLR8 0100001");
  EXPECT_EQ(Text(safety->GetDscr()), "RPE");
  EXPECT_EQ(Stored(C::FuncElecSafety, "FUNC_NAME"), "PLR8 0100001");
  EXPECT_EQ(Stored(C::FuncVisualTest, "DSCR"), "visual");
  const std::int64_t visualId = visual->GetFuncId();
  const std::int64_t safetyId = safety->GetFuncId();
  // The id read through the accessor must match the column in the type's own table.
  EXPECT_EQ(std::to_string(visualId), Stored(C::FuncVisualTest, "FUNC_ID"));
  EXPECT_EQ(std::to_string(safetyId), Stored(C::FuncElecSafety, "FUNC_ID"));
  EXPECT_EQ(safety->GetMeasure(), 7);

  auto* visualStep = Create<ZQRO::AwCWsVisualTest>(C::WsVisualTest);
  auto* safetyStep = Create<ZQRO::AwCWsElecSafety>(C::WsElecSafety);
  // The steps refer to the functions by the ids read above, so the functions had to be saved
  // first.
  visualStep->SetFuncId(visualId);
  visualStep->SetWsDscr(u"step 1");
  safetyStep->SetFuncId(safetyId);
  safetyStep->SetWsDscr(u"step 2");
  ASSERT_TRUE(visualStep->Save(true));
  ASSERT_TRUE(safetyStep->Save(true));
  EXPECT_EQ(Stored(C::WsVisualTest, "FUNC_ID"), std::to_string(visualId));
  EXPECT_EQ(Stored(C::WsElecSafety, "FUNC_ID"), std::to_string(safetyId));
  EXPECT_EQ(Stored(C::WsElecSafety, "WS_DSCR"), "step 2");
  EXPECT_NE(visualStep->GetWsId(), 0);
}

TEST_F(RecordAccess, WriterChainsWalkTypesTasksDueDatesAndReports) {
  auto* kind = Create<ZQRO::AwCDeviceTaskKind>(C::DeviceTaskKind);
  ASSERT_TRUE(kind->Save(true));
  auto* task = Create<ZQRO::AwCDeviceTask>(C::DeviceTask);
  ASSERT_TRUE(task->Save(true));
  auto* type = Create<ZQRO::AwCDevType>(C::DevType);
  type->SetTypeName(u"Bohrmaschine");
  ASSERT_TRUE(type->Save(true));
  // The task list item of the type, linked by hand as the host's own forms do.
  sqlite3_exec(hostDb.Handle(),
               ("INSERT INTO \"DEVICE_TASK_LIST_ITEM\" (\"K_TYPE_ID\", \"K_TASK_ID\") VALUES (" +
                std::to_string(type->GetTypeId()) + ", " + std::to_string(task->GetId()) + ")")
                   .c_str(),
               nullptr, nullptr, nullptr);
  // There is no WHERE clause, which works because only one device task exists. The row is changed
  // behind the record object, so the check below reads it through the device's chain and not
  // through "task".
  sqlite3_exec(hostDb.Handle(),
               ("UPDATE \"DEVICE_TASK\" SET \"K_TASK_KIND_ID\" = " + std::to_string(kind->GetId()) +
                ", \"F_INTERVAL_3\" = 36")
                   .c_str(),
               nullptr, nullptr, nullptr);

  auto* device = Create<ZQRO::AwCDevice>(C::Device);
  device->SetTypeId(type->GetTypeId());
  ASSERT_TRUE(device->Save(true));
  // The walk starts at the device and goes from type to task list, item, task and kind, so one
  // broken link stops it at the nearest assertion.
  ZQRO::AwCDevType* typeOfDevice = device->GetDevType();
  ASSERT_NE(typeOfDevice, nullptr);
  ZQRO::AwCDeviceTaskList* tasks = typeOfDevice->GetTaskList();
  ASSERT_NE(tasks, nullptr);
  ASSERT_EQ(tasks->GetCount(), 1);
  ZQRO::AwCDeviceTask* listed = tasks->GetItem(0)->GetTask();
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->GetInterval(3), 36);
  EXPECT_EQ(listed->GetTaskKind()->GetId(), kind->GetId());

  auto* due = Create<ZQRO::AwCDeviceDueDate>(C::DeviceDueDate);
  // The due date is linked through the device object but to the task kind by id; both must lead
  // back from the device's list below.
  due->SetDevice(device);
  due->SetTaskKindId(kind->GetId());
  ASSERT_TRUE(due->Save(true));
  ZQRO::AwCDeviceDueDates* dues = device->GetDueDates();
  ASSERT_EQ(dues->GetCount(), 1);
  EXPECT_EQ(dues->GetItem(0)->GetTaskKindId(), kind->GetId());

  auto* report = Create<ZQRO::AwCTestReport>(C::TestReport);
  report->SetDevId(device->GetDevId());
  ASSERT_TRUE(report->Save(true));
  auto* item = Create<ZQRO::AwCTestReportItem>(C::TestReportItem);
  // Item and result are added to their parent's list before their own fields are set.
  report->GetItems()->AddItem(item);
  item->SetFuncName(u"RPE");
  auto* result = Create<ZQRO::AwCTestRslt>(C::TestRslt);
  item->GetResults()->AddItem(result);
  result->SetValueType(-1);
  result->SetRsltValue(0.25);
  // Each level is saved by its own call, parents first.
  ASSERT_TRUE(report->Save(true));
  ASSERT_TRUE(item->Save(true));
  ASSERT_TRUE(result->Save(true));
  EXPECT_EQ(Stored(C::TestRslt, "VALUE_TYPE"), "-1");
  EXPECT_EQ(Stored(C::TestRslt, "RSLT_VALUE"), "0.25");
  // Reads the report back from the device, linked only by the device id set above.
  ZQRO::AwCTestReportSet* reports = device->GetTestReports();
  ASSERT_EQ(reports->GetCount(), 1);
  ZQRO::AwCTestReportItemList* items = reports->GetItem(0)->GetItems();
  ASSERT_EQ(items->GetCount(), 1);
  // The list returns a more general type, so the cast also checks that the item has the expected
  // record class.
  auto* firstItem = dynamic_cast<ZQRO::AwCTestReportItem*>(items->GetItem(0));
  ASSERT_NE(firstItem, nullptr);
  EXPECT_EQ(firstItem->GetResults()->GetCount(), 1);
}

}  // namespace
