// Record-type descriptions, field-number lists, the record copier and the
// host's list proxies.
#include <cstring>

#include "AW_HostLists.h"
#include "RecordFixture.h"
#include "UiDriver.h"

namespace RecordTest {
namespace {

using AW::CRoFieldNos;
using AW::CRoObjectDef;

// An index outside 0 to count minus 1 answers -1 instead of raising, on an empty list too, so -1
// can stand for "no field". Assign replaces what Add put in: two entries followed by three
// assigned give a count of 3, not 5.
TEST(FieldNos, GetAnswersMinusOneOutsideTheList) {
  const CRoFieldNos empty;
  EXPECT_EQ(empty.Get(0), -1);
  CRoFieldNos list;
  list.Add(4).Add(7);
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.Get(-1), -1);
  EXPECT_EQ(list.Get(1), 7);
  EXPECT_EQ(list.Get(2), -1);
  const std::int32_t items[] = {1, 2, 3};
  list.Assign(items, 3);
  EXPECT_EQ(list.GetCount(), 3);
  // A null array empties the list whatever count comes with it: the three entries go and the count
  // of 3 is not believed.
  list.Assign(nullptr, 3);
  EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(RecordLayer, TypeNameCarriesTheListKindSuffix) {
  struct Case {
    std::int32_t kind;
    const char* text;
  } cases[] = {{1, "Kind"}, {2, "Kind.S"}, {3, "Kind.L"}, {4, "Kind"}};
  std::int32_t classNo = 100;
  for (const Case& c : cases) {
    TH::ClassSpec cls;
    // Each case gets a class number of its own, 101 to 104, so no case can be answered with a
    // description made for the one before.
    cls.classNo = ++classNo;
    cls.name = "Kind";
    cls.kind = c.kind;
    hostDb->DefineClass(cls);
    auto* def = static_cast<CRoObjectDef*>(hostDb->ObjectDef(classNo));
    EXPECT_EQ(Written([&](BTL::COutStream& o) { def->WriteTypeName(o); }), c.text) << c.kind;
  }
}

TEST_F(RecordLayer, FieldDefinitionsAreFetchedOnceAndPositionsAreChecked) {
  auto* def = static_cast<CRoObjectDef*>(hostDb->ObjectDef(kCustomer));
  EXPECT_EQ(def->GetTypeName(), u"Customer");
  EXPECT_EQ(def->GetFieldCount(), 9);
  EXPECT_EQ(def->GetPKFieldNos().GetCount(), 1);
  EXPECT_EQ(def->GetSKFieldNos().Get(0), C_NO);
  EXPECT_EQ(def->GetRefCount(), 1);
  EXPECT_EQ(def->GetRef1(0), kDeviceSet);
  // Customer has a single reference, so index 1 is already past the end. It answers -1, while
  // GetFieldDef raises for a bad position.
  EXPECT_EQ(def->GetRef1(1), -1);
  // Zeroes the call counter so that only the fetches below count. The photo field is then asked
  // for three times and the host is called once: the first answer is kept.
  hostDb->ResetCalls();
  EXPECT_EQ(def->GetFieldDef(C_PHOTO).Type, 14);
  EXPECT_TRUE(def->GetFieldDef(C_PHOTO).IsUnprintable());
  EXPECT_EQ(std::u16string(def->GetFieldDef(C_PHOTO).Name), u"PHOTO");
  EXPECT_EQ(hostDb->Calls("GetFieldDef"), 1);
  // With nine fields the valid positions are 0 to 8, so 9 is the first one past the end.
  EXPECT_THROW(def->GetFieldDef(9), System::Exception);
  EXPECT_THROW(def->GetFieldDef(-1), System::Exception);
  // Still 1: both bad positions were refused before the host was asked.
  EXPECT_EQ(hostDb->Calls("GetFieldDef"), 1);
  EXPECT_EQ(def->GetFieldNo(u"NOTE"), C_NOTE);
  EXPECT_EQ(def->GetFieldNo(u"NO_SUCH"), -1);
}

// A host that reports more entries than the description's arrays hold.
void AWCALL OversizedInit(AW::TLink, KW::CRoObjectDefInit* init) {
  // Static, so the text is still there when the description is read after this function has
  // returned.
  static const char16_t name[] = u"Big";
  init->TypeName = name;
  init->FieldCount = 2;
  init->PKCount = 40;
  init->SKCount = -3;
  init->RefCount = 500;
  init->HasTable2 = 0;
  init->Table2Count = 7;
  init->Table3Count = 99;
  // Fills the 16 slots with their own index, so that the last key kept after the cut must read 15.
  for (int i = 0; i < 16; ++i) init->PK[i] = i;
}

// Four counts are brought into range and each costs one message box: 40 keys become 16, -3 becomes
// 0, 500 references become 128 and 99 becomes 32. The second table's 7 drops to 0 without a box,
// because its flag is off.
TEST(ObjectDef, CountsBeyondTheArraysAreClampedAndReported) {
  TH::TestHost host;
  TestSupport::ConnectInProcess(host);
  Platform::ScriptedUi ui;
  ui.defaultAnswer = Platform::IDNO;
  Platform::UiGuard guard(ui);
  // Has to be in place before NewObject, which calls the host's Init to fill the description.
  host.Offer("_CRoObjectDef", "Init", &OversizedInit);
  // Drops boxes shown so far, so that the count at the end covers NewObject alone.
  ui.boxes.clear();
  auto* def = host.Call<CRoObjectDef*>("CRoObjectDef", "NewObject", AW::TLink{77});
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->GetPKFieldNos().GetCount(), 16);
  EXPECT_EQ(def->GetPKFieldNos().Get(15), 15);
  EXPECT_EQ(def->GetSKFieldNos().GetCount(), 0);
  EXPECT_EQ(def->GetRefCount(), 128);
  EXPECT_EQ(def->GetTable2Count(), 0);  // no second table without its flag
  EXPECT_EQ(def->GetTable3Count(), 32);
  EXPECT_EQ(ui.boxes.size(), 4u);
  host.Call<void>("CRoObjectDef", "DelObject", def);
  // Link 77 was handed in by the host, so the host keeps it: deleting the object must not send a
  // DelLink back.
  EXPECT_EQ(host.CountCalls("_CRoObjectDef.DelLink"), 0);
}

std::vector<std::string> g_copierCalls;
std::int32_t AWCALL HostAfterCopy(AW::TLink copier, AW::TLink source, AW::TLink target) {
  g_copierCalls.push_back(std::to_string(copier) + " " + std::to_string(source) + " " +
                          std::to_string(target));
  // An arbitrary value that the test expects back from the add-in's hook, which shows that the
  // host's result is passed through.
  return 5;
}

TEST_F(RecordLayer, CopierHooksHandTheWorkBackToTheHost) {
  host.Offer("_CRoDbToDbDataCopier", "DoAfterCopyRecord", &HostAfterCopy);
  AW::CRoDatabase db(0, 1);
  auto* source = db.CreateRecord(kCustomer);
  void* copier = host.Call<void*>("CRoDbToDbDataCopier", "NewObject", AW::TLink{4242});
  EXPECT_EQ(host.Call<std::int32_t>("CRoDbToDbDataCopier", "DoAfterCopyRecord", copier,
                                    static_cast<void*>(source), static_cast<void*>(nullptr)),
            5);
  ASSERT_EQ(g_copierCalls.size(), 1u);
  // The host sees links, not object pointers: the copier's own 4242, the source record's link, and
  // 0 for the null target.
  EXPECT_EQ(g_copierCalls[0], "4242 " + std::to_string(source->GetLink()) + " 0");
  host.Call<void>("CRoDbToDbDataCopier", "DelObject", copier);
  EXPECT_EQ(host.CountCalls("_CRoDbToDbDataCopier.DelLink"), 0);
}

// A list's data set gives each field as the table holds it, a null as null,
// whichever fields the add-in asks for and in whatever order.
TEST_F(RecordLayer, AListsDataSetGivesEachFieldOfItsRowsAsTheTableHoldsIt) {
  AW::CRoDatabase db(0, 1);
  AW::CRoRecord* full = NewCustomer(db, u"1", u"Meier");
  // Days since 30.12.1899: 46000 is 09.12.2025 and the fraction .25 is six in the morning, the
  // text expected below.
  full->SetDateTime(C_CREATED, System::TDateTime(46000.25));
  full->SetInteger(C_VISITS, -7);
  full->SetBoolean(C_ACTIVE, true);
  full->SetFloat(C_RATE, 2.5);
  full->SetAMemo(C_NOTE, "Notiz");
  ASSERT_TRUE(full->Save(true));
  // Only the name has content here. The empty customer number must still come back as a string,
  // while the fields never set come back as null.
  ASSERT_TRUE(NewCustomer(db, u"", u"Huber")->Save(true));
  AW::CLST table(kCustomer);
  System::Data::TDataSet* ds = table.GetDataSet();
  ASSERT_NE(ds, nullptr);
  const struct {
    const char16_t* field;
    std::uint16_t type[2];  // in the first row and in the second
  } cases[] = {
      {u"NOTE", {System::varUString, System::varNull}},    {u"RATE", {System::varDouble, System::varNull}},
      {u"ACTIVE", {System::varInt64, System::varNull}},    {u"VISITS", {System::varInteger, System::varNull}},
      {u"CREATED", {System::varDate, System::varNull}},    {u"CUST_NO", {System::varUString, System::varUString}},
      {u"CUST_ID", {System::varInt64, System::varInt64}},
  };
  std::vector<std::string> first, second;
  ds->First();
  for (std::vector<std::string>* row : {&first, &second}) {
    for (const auto& c : cases) {
      const System::Variant v = ds->FieldByName(c.field)->GetValue();
      // The boolean ACTIVE is expected as a 64-bit integer, with "1" as its text.
      EXPECT_EQ(System::VarType(v), c.type[row == &first ? 0 : 1]) << UnicodeString(c.field).ToUtf8();
      // Null and an empty string both give empty text, so only the type check above tells them
      // apart.
      row->push_back(ds->FieldByName(c.field)->AsString().ToUtf8());
    }
    ds->Next();
  }
  EXPECT_TRUE(ds->Eof());
  // The texts follow the order of the cases, not that of the table. The rate is written with a
  // decimal comma.
  EXPECT_EQ(first, (std::vector<std::string>{"Notiz", "2,5", "1", "-7", "09.12.2025 06:00:00", "1", "1"}));
  EXPECT_EQ(second, (std::vector<std::string>{"", "", "", "", "", "", "2"}));
  EXPECT_TRUE(ds->FieldByName(u"CUST_ID")->IsNull());  // past the last row
}

// A list's data set keeps the rows the table held when it was opened and
// reads a column when a field of it is first asked for its value: each row
// gets its own record's values, a row whose record is gone by then reads as
// null, and a record made since is no row of it.
TEST_F(RecordLayer, AListsDataSetReadsAColumnWhenAskedIntoTheRowsItOpenedWith) {
  AW::CRoDatabase db(0, 1);
  std::vector<AW::CRoRecord*> made;
  for (const char16_t* name : {u"A", u"B", u"C", u"D"}) {
    made.push_back(NewCustomer(db, u"", name));
    ASSERT_TRUE(made.back()->Save(true));
  }
  // Leaves a gap in the keys, so a row's position no longer gives its key: the second row holds
  // key 3. Values matched by position would land in the wrong row.
  ASSERT_TRUE(made[1]->Delete(true));  // the keys: 1, 3 and 4
  AW::CLST table(kCustomer);
  System::Data::TDataSet* ds = table.GetDataSet();
  ASSERT_NE(ds, nullptr);
  // Finding the field does not read its column yet. The save and the delete below therefore fall
  // between opening the rows and reading the names.
  System::Data::TField* name = ds->FindField(u"NAME");
  ASSERT_TRUE(NewCustomer(db, u"", u"E")->Save(true));
  ASSERT_TRUE(made[2]->Delete(true));
  // C is deleted but keeps its row, and E gets none.
  EXPECT_EQ(ds->RecordCount(), 3);
  std::vector<std::string> names, keys;
  for (ds->First(); !ds->Eof(); ds->Next()) names.push_back(name->AsString().ToUtf8());
  // A field found once another column was read.
  System::Data::TField* key = ds->FindField(u"CUST_ID");
  for (ds->First(); !ds->Eof(); ds->Next()) keys.push_back(key->AsString().ToUtf8());
  EXPECT_EQ(names, (std::vector<std::string>{"A", "", "D"}));
  // Even the key of the deleted record reads as null, because this column too is read only after
  // the delete.
  EXPECT_EQ(keys, (std::vector<std::string>{"1", "", "4"}));
}

TEST_F(RecordLayer, HostListsSelectAndWalkTheirDataSet) {
  AW::CRoDatabase db(0, 1);
  ASSERT_TRUE(NewCustomer(db, u"1", u"Meier")->Save(true));
  ASSERT_TRUE(NewCustomer(db, u"2", u"Huber")->Save(true));
  // One scripted answer: the first selection takes the 2, and the next finds nothing left and
  // counts as cancelled.
  hostDb->selections = {2};
  {
    // The block ends the list's life, so that the link counts further down see its release.
    AW::CLST table(kCustomer);
    EXPECT_EQ(table.ExecuteSelectLST(), 2);
    EXPECT_EQ(table.ExecuteSelectLST(), 0);  // cancelled
    EXPECT_EQ(table.RecordCount(), 2);
    System::Data::TDataSet* ds = table.GetDataSet();
    std::vector<std::u16string> names;
    for (ds->First(); !ds->Eof(); ds->Next())
      names.push_back(std::u16string(ds->FieldByName(u"NAME")->AsString().view()));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Meier", u"Huber"}));
    EXPECT_THROW(ds->FieldByName(u"MISSING"), System::Exception);
  }
  {
    AW::CLST_Inventory inventory(0, 1);
    EXPECT_EQ(inventory.RecordCount(), 0);
  }
  EXPECT_EQ(host.CountCalls("CLST_Inventory.NewLink"), 1);
  EXPECT_EQ(host.CountCalls("ALST_Base.NewLink"), 0);
  EXPECT_EQ(host.CountCalls("CLST.NewLink"), 1);
  // Both lists release their link through CLST, although the inventory list got its own from
  // CLST_Inventory. The counts are taken before the next list is made, which would change them.
  EXPECT_EQ(host.CountCalls("CLST.DelLink"), 2);
  EXPECT_EQ(host.LiveLinks("CLST"), 0u);
  EXPECT_EQ(host.LiveLinks("CLST_Inventory"), 0u);
  {
    // A list is asked for by its table kind: kind 3 shows the devices.
    ASSERT_TRUE(static_cast<AW::CRoRecord*>(db.CreateRecord(kDevice))->Save(true));
    AW::CLST devices(3);
    EXPECT_EQ(devices.RecordCount(), 1);
  }
  AW::CLST_Customer customers(0, 1);
  // The scripted selections are used up, so this answers 0 although the table has customers.
  EXPECT_EQ(customers.ExecuteSelectLST(), 0);
  void* eval = host.Call<void*>("CEvalItems", "NewObject", AW::TLink{9});
  EXPECT_EQ(host.Call<std::int32_t>("CEvalItems", "GetVersion", eval), 0);
  host.Call<void>("CEvalItems", "DelObject", eval);
}

}  // namespace
}  // namespace RecordTest
