// Records, lists, keys and the database proxy against the test host's
// database in SQLite.
#include <unistd.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "HostRecordClasses.h"
#include "RecordFixture.h"
#include "UiDriver.h"

namespace RecordTest {
namespace {

using AW::CRoDatabase;
using AW::CRoFieldNos;
using AW::CRoKey;
using AW::CRoRecord;

// A database that makes its own proxies, as the typed database does.
class ProxyDatabase : public CRoDatabase {
 public:
  ProxyDatabase() : CRoDatabase(0, 1) {}
  // The new object is handed out as a raw pointer. A proxy made for the host's own object is later
  // released by the host through DelObject, so the tests don't delete it.
  AW::ARoObject* NewRoObject(std::int32_t classNo) override {
    ++made;
    if (classNo == kDeviceSet) return new AW::CRoContainer(0, 1);
    return new CRoRecord(0, 1);
  }
  int made = 0;
};

TEST_F(RecordLayer, RecordIsCreatedSavedLoadedByKeyAndDescribed) {
  System::Sysutils::FormatSettingsGuard guard;
  ProxyDatabase db;
  CRoRecord* c = NewCustomer(db, u"000001", u"Meier");
  // A date is a day count with the time as its fraction: 45000 is 15.03.2023 and .5 is noon.
  // GetDate below therefore gives 45000.0, and the texts show 12:00:00.
  c->SetDateTime(C_CREATED, 45000.5);
  c->SetInteger(C_VISITS, 3);
  c->SetBoolean(C_ACTIVE, true);
  c->SetFloat(C_RATE, 0.5);
  c->SetAMemo(C_NOTE, AnsiString("x\"y"));
  ASSERT_TRUE(c->Save(true));
  // Save fills in the id, which starts at 1 in the empty table.
  EXPECT_EQ(c->GetInt64(C_ID), 1);
  EXPECT_EQ(db.made, 1);  // the proxy came from the add-in's NewRoObject

  auto* loaded = static_cast<CRoRecord*>(
      db.LoadRecord(kCustomer, CRoKey(u"000001"), CRoFieldNos(C_NO)));
  ASSERT_NE(loaded, nullptr);
  // Loading makes a second object for the same row instead of returning the one already in use.
  EXPECT_NE(loaded, c);
  EXPECT_EQ(loaded->GetWString(C_NAME), u"Meier");
  EXPECT_EQ(loaded->GetDateTime(C_CREATED), 45000.5);
  EXPECT_EQ(loaded->GetDate(C_CREATED), 45000.0);
  EXPECT_TRUE(loaded->GetBoolean(C_ACTIVE));
  EXPECT_EQ(loaded->GetAMemo(C_NOTE), AnsiString("x\"y"));

  EXPECT_EQ(Written([&](BTL::COutStream& o) { loaded->WriteKey(o); }),
            "Customer : {PK : [\"1\"], SK : [\"000001\"]}");
  // PHOTO was not set. It writes no name or value but keeps its separator, which gives the two
  // commas after ACTIVE.
  EXPECT_EQ(Written([&](BTL::COutStream& o) { loaded->WriteFields(o); }),
            "Customer : {CUST_ID:1,CUST_NO:\"000001\",NAME:\"Meier\",CREATED:15.03.2023 12:00:00,"
            "VISITS:3,ACTIVE:1,,RATE:0.5,NOTE:\"x\"y\"}\r\n");
  // Unlike WriteFields, the description names a null field and writes 0.5 with a decimal comma.
  EXPECT_EQ(loaded->GetDescription(),
            u"TypeCustomer, CUST_ID=1, CUST_NO=000001, NAME=Meier, CREATED=15.03.2023 12:00:00, "
            u"VISITS=3, ACTIVE=1, PHOTO= NULL, RATE=0,5, NOTE=x\"y");
  EXPECT_EQ(loaded->GetFieldNo(u"VISITS"), C_VISITS);
}

TEST_F(RecordLayer, NullDateReadsZeroWithoutAskingAndZeroClears) {
  CRoDatabase db(0, 1);
  auto* c = NewCustomer(db, u"1", u"A");
  // The counters start over here so that only the date calls below are counted, not those made
  // while the customer was built.
  hostDb->ResetCalls();
  EXPECT_EQ(c->GetDateTime(C_CREATED), 0.0);
  EXPECT_EQ(c->GetDate(C_CREATED), 0.0);
  // Each of the two reads asks IsNull first and stops there, so the host's GetDateTime is not
  // reached for a null field.
  EXPECT_EQ(hostDb->Calls("GetDateTime"), 0);
  EXPECT_EQ(hostDb->Calls("IsNull"), 2);

  c->SetDateTime(C_CREATED, 45000.25);
  EXPECT_FALSE(c->IsNull(C_CREATED));
  EXPECT_EQ(c->GetDateTime(C_CREATED), 45000.25);
  c->SetDateTime(C_CREATED, 0.0);
  EXPECT_TRUE(c->IsNull(C_CREATED));
  c->SetDateTimeOrClear(C_CREATED, 45001.0);
  EXPECT_EQ(c->GetDate(C_CREATED), 45001.0);
  c->SetDateTimeOrClear(C_CREATED, 0.0);
  EXPECT_TRUE(c->IsNull(C_CREATED));
  // Four dates were set: 45000.25 and 45001.0 reach the host as values, while the two zeros are
  // turned into Clear.
  EXPECT_EQ(hostDb->Calls("SetDateTime"), 2);
  EXPECT_EQ(hostDb->Calls("Clear"), 2);
  // A cleared date is stored as null.
  ASSERT_TRUE(c->Save(true));
  // In a row given by Rows, field n stands at index n + 1, and a null appears as the text <null>.
  EXPECT_EQ(hostDb->Rows(kCustomer)[0][1 + C_CREATED], "<null>");
}

TEST_F(RecordLayer, KeyAndFieldListOfDifferentLengthsGiveNullWithoutAHostCall) {
  CRoDatabase db(0, 1);
  ASSERT_TRUE(NewCustomer(db, u"7", u"A")->Save(true));
  hostDb->ResetCalls();
  // One key value against no field, and below two values against one field: both are refused
  // before the host is asked.
  EXPECT_EQ(db.LoadRecord(kCustomer, CRoKey(u"7"), CRoFieldNos()), nullptr);
  CRoKey two(u"7");
  two.AddWString(u"A");
  EXPECT_EQ(db.LoadRecord(kCustomer, two, CRoFieldNos(C_NO)), nullptr);
  EXPECT_EQ(hostDb->Calls("LoadRecord"), 0);

  // Opening a cursor follows the same length rule but reports it with false. Close is still
  // called, as after any other open.
  AW::CRoCursor cursor(db, kCustomer);
  EXPECT_FALSE(cursor.Open4(CRoKey(u"7"), CRoFieldNos(), CRoFieldNos(C_ID)));
  cursor.Close();
  EXPECT_EQ(hostDb->Calls("Open4"), 0);

  // Equal lengths reach the host; key texts match typed fields.
  EXPECT_NE(db.LoadRecord(kCustomer, two, CRoFieldNos(C_NO).Add(C_NAME)), nullptr);
  // The id is an integer field, yet the text 1 finds it just as the integer key on the next line
  // does.
  EXPECT_NE(db.LoadRecord(kCustomer, CRoKey(u"1"), CRoFieldNos(C_ID)), nullptr);
  EXPECT_NE(db.LoadRecord(kCustomer, CRoKey(std::int64_t{1}), CRoFieldNos(C_ID)), nullptr);
  EXPECT_EQ(db.LoadRecord(kCustomer, CRoKey(u"8"), CRoFieldNos(C_NO)), nullptr);
  // The four lookups with equal lengths are counted, including the last one, which finds no row.
  EXPECT_EQ(hostDb->Calls("LoadRecord"), 4);
}

// The host gets a wide text up to its first NUL; texts of every length
// and alphabet come back as they were set, also set again over each other.
TEST_F(RecordLayer, AWideTextReachesTheHostUpToItsFirstNul) {
  CRoDatabase db(0, 1);
  CRoRecord* c = NewCustomer(db, u"1", u"A");
  // The explicit lengths keep the NUL inside the text being set; a plain literal would end there.
  // Of the five characters A, b, NUL, c, d the host stores Ab. The short text after the one of 300
  // characters shows that nothing of a longer value is left behind.
  const struct {
    UnicodeString set;
    std::u16string stored;
  } cases[] = {
      {UnicodeString(std::u16string_view(u"Ab\0cd", 5)), u"Ab"},
      {UnicodeString(std::u16string_view(u"\0x", 2)), u""},
      {u"Gehäuse unbeschädigt, Prüfung Ω", u"Gehäuse unbeschädigt, Prüfung Ω"},
      {UnicodeString(std::u16string(300, u'z')), std::u16string(300, u'z')},
      {u"kurz", u"kurz"},
  };
  for (const auto& t : cases) {
    c->SetWString(C_NAME, t.set);
    EXPECT_EQ(std::u16string(c->GetWString(C_NAME).view()), t.stored);
    ASSERT_TRUE(c->Save(true));
    // The value is checked twice, through the record and in the saved row, where it is held as
    // UTF-8.
    EXPECT_EQ(hostDb->Rows(kCustomer)[0][1 + C_NAME], UnicodeString(t.stored.c_str()).ToUtf8());
  }
}

TEST_F(RecordLayer, KeyTextIsBoundAsAValue) {
  CRoDatabase db(0, 1);
  ASSERT_TRUE(NewCustomer(db, u"1", u"A")->Save(true));
  // Each text would change the meaning of a statement it was pasted into. Bound as a value it is
  // only compared, so no customer number matches.
  const char16_t* hostile[] = {u"' OR 1=1 --", u"1; DROP TABLE Customer", u"\" OR \"\"=\""};
  for (const char16_t* text : hostile)
    EXPECT_EQ(db.LoadRecord(kCustomer, CRoKey(text), CRoFieldNos(C_NO)), nullptr) << AnsiString(text).c_str();
  // The same kind of text must also survive as data: it is stored as a name and then found by that
  // name.
  auto* c = NewCustomer(db, u"2", hostile[1]);
  ASSERT_TRUE(c->Save(true));
  auto* back = static_cast<CRoRecord*>(db.LoadRecord(kCustomer, CRoKey(hostile[1]), CRoFieldNos(C_NAME)));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetWString(C_NO), u"2");
  // Both rows are still there, so the stored text was not executed.
  EXPECT_EQ(hostDb->RowCount(kCustomer), 2);
}

TEST_F(RecordLayer, RollbackLeavesTheDatabaseExactlyAsBefore) {
  CRoDatabase db(0, 1);
  ASSERT_TRUE(NewCustomer(db, u"1", u"A")->Save(true));
  ASSERT_TRUE(NewCustomer(db, u"2", u"B")->Save(true));
  // Drawn before the transaction, this number stays used. The next one, 000002, is drawn inside it
  // and comes again after the rollback, because the counter is rolled back with the rows.
  const UnicodeString firstNo = db.GenCustNo();
  const auto customers = hostDb->Rows(kCustomer);
  const auto devices = hostDb->Rows(kDevice);

  db.StartTransaction();
  EXPECT_TRUE(hostDb->InTransaction());
  // The transaction mixes an update, a delete, an insert and a list item, so the rollback has to
  // undo each kind of write.
  auto* a = static_cast<CRoRecord*>(db.LoadRecord(kCustomer, CRoKey(u"1"), CRoFieldNos(C_NO)));
  a->SetWString(C_NAME, u"changed");
  ASSERT_TRUE(a->Save(true));
  auto* b = static_cast<CRoRecord*>(db.LoadRecord(kCustomer, CRoKey(u"2"), CRoFieldNos(C_NO)));
  ASSERT_TRUE(b->Delete(true));
  CRoRecord* n = NewCustomer(db, u"3", u"C");
  auto* d = static_cast<CRoRecord*>(db.CreateRecord(kDevice));
  d->SetWString(D_INV, u"INV-1");
  // The device is not saved by itself; saving the new customer writes it as an item of the list.
  n->GetContainer(kDevicesRef)->AddItem(d);
  ASSERT_TRUE(n->Save(true));
  // Saved once more in the transaction, it is new again all the same.
  n->SetWString(C_NAME, u"C2");
  ASSERT_TRUE(n->Save(true));
  EXPECT_EQ(db.GenCustNo(), u"000002");
  EXPECT_EQ(hostDb->RowCount(kDevice), 1);
  db.Rollback();

  EXPECT_FALSE(hostDb->InTransaction());
  // Whole rows are compared with the copies taken before, so a leftover in any column would show.
  EXPECT_EQ(hostDb->Rows(kCustomer), customers);
  EXPECT_EQ(hostDb->Rows(kDevice), devices);
  EXPECT_EQ(firstNo, u"000001");
  EXPECT_EQ(db.GenCustNo(), u"000002");
  // Records written in the rolled-back transaction count as new again, and a
  // deleted one as present: saving them overwrites nobody else's row.
  n->SetWString(C_NAME, u"again");
  ASSERT_TRUE(n->Save(true));
  // Rows 1 and 2 are back, so the record is inserted again with id 3, as in the transaction.
  EXPECT_EQ(n->GetInt64(C_ID), 3);
  b->SetWString(C_NAME, u"B2");
  ASSERT_TRUE(b->Save(true));
  const auto after = hostDb->Rows(kCustomer);
  // Three rows mean that b updated its restored row and n was inserted once. Index 3 in these rows
  // is the NAME field.
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0], customers[0]);
  EXPECT_EQ(after[1][3], "B2");
  EXPECT_EQ(after[2][3], "again");
  const std::vector<std::string> order = {"_CRoDatabase.StartTransaction", "_CRoDatabase.Rollback"};
  // The search for the rollback begins where the start was found, which proves the order of the
  // two calls. If the start is missing, the search begins at the end and the check fails.
  auto first = std::find(host.callLog.begin(), host.callLog.end(), order[0]);
  EXPECT_NE(std::find(first, host.callLog.end(), order[1]), host.callLog.end());
}

TEST_F(RecordLayer, CommitKeepsWorkAndRefreshesAreLoggedInOrder) {
  CRoDatabase db(0, 1);
  db.StartTransaction();
  ASSERT_TRUE(NewCustomer(db, u"1", u"A")->Save(true));
  db.Commit();
  db.RefreshLookupDS(kCustomer);
  db.RefreshKWTable(kDevice);
  db.ClearCaches();
  // Inventory numbers count up behind the given number: 42 gives 42-0001, then 42-0002.
  EXPECT_EQ(db.GenInventoryNo(42), u"42-0001");
  EXPECT_EQ(db.GenInventoryNo(42), u"42-0002");
  EXPECT_EQ(db.GenTestReportNo(7), u"P000001");
  EXPECT_EQ(hostDb->RowCount(kCustomer), 1);
  // Only the transaction, refresh and cache calls are kept. Calls that generate numbers, handle
  // records or make links are dropped, so the exact comparison doesn't depend on them. A logged
  // argument, such as the class number 10, is part of the text.
  std::vector<std::string> tail;
  for (const std::string& l : host.callLog)
    if (l.rfind("_CRoDatabase.", 0) == 0 && l.find("Gen") == std::string::npos &&
        l.find("Record") == std::string::npos && l.find("Link") == std::string::npos)
      tail.push_back(l);
  EXPECT_EQ(tail, (std::vector<std::string>{"_CRoDatabase.StartTransaction", "_CRoDatabase.Commit",
                                            "_CRoDatabase.RefreshLookupDS 1",
                                            "_CRoDatabase.RefreshKWTable 10",
                                            "_CRoDatabase.ClearCaches"}));
}

TEST_F(RecordLayer, ClearCachesIsSkippedWhenTheHostLacksIt) {
  // The function is withdrawn before the first call because the outcome of the lookup is
  // remembered: two calls lead to one resolution and no host call.
  host.Withdraw("_CRoDatabase", "ClearCaches");
  CRoDatabase db(0, 1);
  db.ClearCaches();
  db.ClearCaches();
  EXPECT_EQ(host.CountCalls("_CRoDatabase.ClearCaches"), 0);
  EXPECT_EQ(host.Resolutions("_CRoDatabase", "ClearCaches"), 1);
}

TEST_F(RecordLayer, ListItemsAreWrittenWithTheirOwnerAndFollowTheirReference) {
  ProxyDatabase db;
  CRoRecord* c = NewCustomer(db, u"1", u"A");
  AW::CRoContainer* list = c->GetContainer(kDevicesRef);
  for (const char16_t* inv : {u"I-1", u"I-2"}) {
    auto* d = static_cast<CRoRecord*>(db.CreateRecord(kDevice));
    d->SetWString(D_INV, inv);
    list->AddItem(d);
  }
  // The list counts its items at once, though no device row exists until the owner is saved.
  EXPECT_EQ(list->GetCount(), 2);
  EXPECT_EQ(hostDb->RowCount(kDevice), 0);
  ASSERT_TRUE(c->Save(true));
  EXPECT_EQ(hostDb->RowCount(kDevice), 2);

  auto* d = static_cast<CRoRecord*>(db.LoadRecord(kDevice, CRoKey(u"I-2"), CRoFieldNos(D_INV)));
  ASSERT_NE(d, nullptr);
  // The device was loaded anew, so its owner can only come from the reference stored when the list
  // was saved.
  CRoRecord* owner = d->GetRecord(kOwnerRef);
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(owner->GetWString(C_NAME), u"A");
  // Setting null detaches the record from its owner in memory; it is not saved here.
  d->SetRecord(kOwnerRef, nullptr);
  EXPECT_EQ(d->GetRecord(kOwnerRef), nullptr);
  EXPECT_EQ(Written([&](BTL::COutStream& o) { list->WriteFields(o); }),
            "DeviceSet.L : {Key : ,Items : [[\"1\"],[\"2\"]]}\r\n");
}

TEST_F(RecordLayer, ListWritesNullForAnItemTheHostDoesNotGive) {
  // The replacement function has to be a lambda without captures, so it reaches the database
  // through a static. The pointer is assigned separately because a static initializer would run
  // only once per process.
  static TH::HostDatabase* db_ = nullptr;
  db_ = hostDb.get();
  // This takes the place of the host's own GetItem. It withholds the item at index 1 and passes
  // the others on, so the middle one of three is written as NULL and the list carries on with the
  // third.
  host.Offer("_CRoContainer", "GetItem", AW::HostFnOf([](AW::TLink l, std::int32_t i) -> void* {
               return i == 1 ? nullptr : db_->ListItem(db_->ObjOf(l), i);
             }));
  CRoDatabase db(0, 1);
  CRoRecord* c = NewCustomer(db, u"1", u"A");
  for (int i = 0; i < 3; ++i) c->GetContainer(kDevicesRef)->AddItem(db.CreateRecord(kDevice));
  ASSERT_TRUE(c->Save(true));
  EXPECT_EQ(Written([&](BTL::COutStream& o) { c->GetContainer(kDevicesRef)->WriteFields(o); }),
            "DeviceSet.L : {Key : ,Items : [[\"1\"],NULL,[\"3\"]]}\r\n");
}

TEST_F(RecordLayer, CursorWalksInKeyOrderAndAFailedOpenIsStillClosed) {
  CRoDatabase db(0, 1);
  CRoRecord* c = NewCustomer(db, u"1", u"A");
  // The names are out of alphabetical order, so that sorting by id and sorting by name give
  // different results.
  for (const char16_t* inv : {u"b", u"a", u"c"}) {
    auto* d = static_cast<CRoRecord*>(db.CreateRecord(kDevice));
    d->SetWString(D_INV, inv);
    c->GetContainer(kDevicesRef)->AddItem(d);
  }
  ASSERT_TRUE(c->Save(true));
  ASSERT_TRUE(NewCustomer(db, u"2", u"B")->Save(true));

  // Collects the inventory numbers of one customer's devices. Whether the open succeeded goes out
  // through the reference, since an empty result alone can't tell a failed open from a customer
  // without devices.
  auto walk = [&](std::int64_t customer, std::int32_t orderField, bool& opened) {
    std::vector<std::string> seen;
    AW::CRoCursor cursor(db, kDevice);
    opened = cursor.Open4(CRoKey(customer), CRoFieldNos(D_CUST), CRoFieldNos(orderField));
    if (opened)
      for (; !cursor.isEof(); cursor.Next())
        seen.push_back(static_cast<CRoRecord*>(cursor.getCurRecord())->GetWString(D_INV).ToUtf8());
    // Close runs whether or not the open succeeded, which the call count below relies on.
    cursor.Close();
    return seen;
  };
  bool opened = false;
  EXPECT_EQ(walk(1, D_ID, opened), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(walk(1, D_INV, opened), (std::vector<std::string>{"a", "b", "c"}));
  // Customer 2 has no devices: the cursor opens and is at its end at once.
  EXPECT_TRUE(walk(2, D_ID, opened).empty());
  EXPECT_TRUE(opened);

  // The count starts at the moment of arming, so 1 means the next open of a device cursor, not the
  // first of the test.
  hostDb->FailNth(TH::HostDatabase::Op::Open, kDevice, 1);
  hostDb->ResetCalls();
  EXPECT_TRUE(walk(1, D_ID, opened).empty());
  EXPECT_FALSE(opened);
  EXPECT_EQ(hostDb->Calls("Close"), 1);
  // A failed open must not lead to a read of a current record.
  EXPECT_EQ(hostDb->Calls("getCurRecord"), 0);
  EXPECT_EQ(host.LiveLinks("_CRoCursor"), 0u);
  // The host forgot the cursors given back, with their rows.
  EXPECT_TRUE(hostDb->cursors.empty());

  AW::CRoCursor all(db, kCustomer);
  // Without a key the cursor walks the whole table, here the two customers.
  all.Open1(0, false);
  int n = 0;
  for (; !all.isEof(); all.Next()) ++n;
  all.Close();
  EXPECT_EQ(n, 2);
}

TEST_F(RecordLayer, InjectedFaultsReachTheCaller) {
  CRoDatabase db(0, 1);
  hostDb->FailNth(TH::HostDatabase::Op::Save, kCustomer, 2);
  // Two faults are armed for the same create. They take effect on successive calls: the one armed
  // last gives null first, then this one, armed with the extra true, throws. The third create
  // succeeds.
  hostDb->FailNth(TH::HostDatabase::Op::Create, kDevice, 1, true);
  hostDb->FailNth(TH::HostDatabase::Op::Create, kDevice, 1);
  hostDb->FailNth(TH::HostDatabase::Op::Load, kCustomer, 1);
  EXPECT_TRUE(NewCustomer(db, u"1", u"A")->Save(true));
  CRoRecord* second = NewCustomer(db, u"2", u"B");
  EXPECT_FALSE(second->Save(true));
  EXPECT_FALSE(host.lastErrorMessage.empty());
  EXPECT_TRUE(second->Save(true));  // only the second save failed
  // The failed attempt used up no id, so the repeated save gets 2.
  EXPECT_EQ(second->GetInt64(C_ID), 2);
  EXPECT_EQ(db.CreateRecord(kDevice), nullptr);
  EXPECT_THROW(db.CreateRecord(kDevice), System::Exception);
  EXPECT_NE(db.CreateRecord(kDevice), nullptr);
  // A failed load reaches the caller as an exception even without the extra argument, while a
  // failed save gives false and a failed create gives null.
  EXPECT_THROW(db.LoadRecord(kCustomer, CRoKey(u"1"), CRoFieldNos(C_NO)), System::Exception);
  EXPECT_EQ(hostDb->RowCount(kCustomer), 2);
}

TEST_F(RecordLayer, FailedSaveWritesNothing) {
  CRoDatabase db(0, 1);
  CRoRecord* c = NewCustomer(db, u"1", u"A");
  auto* d = static_cast<CRoRecord*>(db.CreateRecord(kDevice));
  c->GetContainer(kDevicesRef)->AddItem(d);
  // The fault hits the item, not the customer. The save covers both, so the customer's row must
  // not remain either, and its id has to be null again.
  hostDb->FailNth(TH::HostDatabase::Op::Save, kDevice, 1);
  EXPECT_FALSE(c->Save(true));
  EXPECT_EQ(hostDb->RowCount(kCustomer), 0);
  EXPECT_EQ(hostDb->RowCount(kDevice), 0);
  EXPECT_TRUE(c->IsNull(C_ID));
  // A field the host requires is reported, not stored.
  c->Clear(C_NAME);
  EXPECT_FALSE(c->Save(true));
  EXPECT_NE(host.lastErrorMessage.find(u"NAME"), std::u16string::npos);
  c->SetWString(C_NAME, u"A");
  // After two failed attempts the same objects can still be saved, and the device goes along as a
  // list item.
  EXPECT_TRUE(c->Save(true));
  EXPECT_EQ(hostDb->RowCount(kDevice), 1);
}

TEST_F(RecordLayer, AFailedSaveOfManyRowsInATransactionLeavesEachRowAsItWas) {
  CRoDatabase db(0, 1);
  auto* old = static_cast<CRoRecord*>(db.CreateRecord(kDevice));
  // This device is saved without an owner, so that joining the list later means updating a row
  // that exists.
  old->SetWString(D_INV, u"I-0");
  ASSERT_TRUE(old->Save(true));
  const auto devicesBefore = hostDb->Rows(kDevice);
  db.StartTransaction();
  // The customer's save writes its row, then moves the existing device to
  // it, then writes a new one, which fails.
  CRoRecord* c = NewCustomer(db, u"1", u"A");
  AW::CRoContainer* list = c->GetContainer(kDevicesRef);
  list->AddItem(old);
  auto* added = static_cast<CRoRecord*>(db.CreateRecord(kDevice));
  added->SetWString(D_INV, u"I-1");
  list->AddItem(added);
  // Device writes are counted together: the first is the update of the old device, the second the
  // insert of the new one. The failure therefore comes after two rows have already been changed.
  hostDb->FailNth(TH::HostDatabase::Op::Save, kDevice, 2);
  EXPECT_FALSE(c->Save(true));
  // The failed save is undone on its own while the surrounding transaction stays open.
  EXPECT_EQ(hostDb->RowCount(kCustomer), 0);
  EXPECT_EQ(hostDb->Rows(kDevice), devicesBefore);
  // The transaction goes on, and the save made again writes all three.
  ASSERT_TRUE(c->Save(true));
  db.Commit();
  const auto devices = hostDb->Rows(kDevice);
  ASSERT_EQ(devices.size(), 2u);
  const std::string customer = hostDb->Rows(kCustomer).at(0).at(1 + C_ID);
  // Both devices must hold the id of the customer written by the second attempt, the existing one
  // as well as the new one.
  EXPECT_EQ(devices[0][1 + D_CUST], customer);
  EXPECT_EQ(devices[1][1 + D_INV], "I-1");
  EXPECT_EQ(devices[1][1 + D_CUST], customer);
}

// A log (class 40) whose entries (41) have notes (42): two levels of lists.
TH::ClassSpec LevelClass(std::int32_t classNo, const char* name, std::int32_t itemClass) {
  using T = TH::FieldType;
  TH::ClassSpec c;
  c.classNo = classNo;
  c.name = name;
  c.fields = {{"ID", T::Int64, false}, {"OWNER", T::Int64}, {"TEXT", T::WString}};
  c.idField = 0;
  c.pk = {0};
  // Item class 0 means that the class has no list; the notes at the lowest level use this.
  if (itemClass != 0) {
    TH::RefSpec items;
    items.kind = TH::RefSpec::List;
    items.index = 0;
    // The list's own class number is derived: 40 gets list class 50 and 41 gets 51. The test
    // defines these two by the same rule, so the offset must match there.
    items.targetClass = classNo + 10;
    items.itemClass = itemClass;
    // Field 1 is OWNER: saving a list puts the owner's id into this field of its items.
    items.itemField = 1;
    c.refs = {items};
  }
  return c;
}

// A record's new items and their new items are written a level at a time,
// many rows in one statement: each table gets the rows, in the order and
// with the ids, of writing them one by one, item by item, each followed by
// its own items; a save that fails within a level leaves no row of it.
TEST_F(RecordLayer, NewItemsOfTwoLevelsGetTheRowsOfWritingThemOneByOne) {
  constexpr std::int32_t kLog = 40, kEntry = 41, kNote = 42;
  hostDb->DefineClass(LevelClass(kLog, "Log", kEntry));
  hostDb->DefineClass(LevelClass(kEntry, "Entry", kNote));
  hostDb->DefineClass(LevelClass(kNote, "Note", 0));
  for (std::int32_t list : {kLog + 10, kEntry + 10}) {
    TH::ClassSpec c;
    c.classNo = list;
    c.name = "List" + std::to_string(list);
    c.kind = 3;
    hostDb->DefineClass(c);
  }
  CRoDatabase db(0, 1);
  auto record = [&](std::int32_t classNo, const std::string& text) {
    auto* r = static_cast<CRoRecord*>(db.CreateRecord(classNo));
    r->SetWString(2, UnicodeString::FromUtf8(text));
    return r;
  };
  // A note written before, added again: its level goes one by one.
  CRoRecord* written = record(kNote, "written before");
  ASSERT_TRUE(written->Save(true));
  struct Case {
    const char* what;
    int entries;
    bool withWritten;
    int failingNote;  // 0: none
  } cases[] = {{"more entries than one statement takes", 37, false, 0},
               {"a note of the second level fails", 20, false, 11},
               {"a level with a record written before", 5, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The position in the array makes a prefix such as 0: for the case. It keeps texts apart
    // between cases and is also the log's own text, which the owner lookup below depends on.
    const std::string at = std::to_string(&c - cases) + ":";
    db.StartTransaction();
    // The copies are taken inside the transaction but before any write of this case, so they serve
    // both the failure check and the check of the rows added.
    const auto entriesBefore = hostDb->Rows(kEntry), notesBefore = hostDb->Rows(kNote);
    CRoRecord* log = record(kLog, at);
    // Written one by one: each entry, then its notes.
    std::vector<std::pair<std::string, std::string>> oneByOne;  // (table, text)
    for (int e = 0; e < c.entries; ++e) {
      const std::string entryText = at + "e" + std::to_string(e);
      CRoRecord* entry = record(kEntry, entryText);
      log->GetContainer(0)->AddItem(entry);
      oneByOne.emplace_back("Entry", entryText);
      // The entries get 0, 1, 2, 0, 1, 2 notes and so on. For 37 entries that makes 36 notes, for
      // 20 entries 19, so the failing note 11 lies in the middle of its level.
      for (int n = 0; n < e % 3; ++n) {
        const std::string noteText = entryText + "." + std::to_string(n);
        entry->GetContainer(0)->AddItem(record(kNote, noteText));
        oneByOne.emplace_back("Note", noteText);
      }
      if (c.withWritten && e == 2) entry->GetContainer(0)->AddItem(written);
    }
    // The fault is armed only for this case and is used up by the failed save, which lets the
    // shared save below succeed with the same objects.
    if (c.failingNote) {
      hostDb->FailNth(TH::HostDatabase::Op::Save, kNote, c.failingNote);
      EXPECT_FALSE(log->Save(true));
      EXPECT_EQ(hostDb->Rows(kEntry), entriesBefore);
      EXPECT_EQ(hostDb->Rows(kNote), notesBefore);
    }
    ASSERT_TRUE(log->Save(true));
    db.Commit();
    // The new rows follow the rows before, with the next ids, in the order of
    // writing them one by one; an entry holds the log's id, a note its entry's.
    std::map<std::string, std::string> idOf{{at, hostDb->Rows(kLog).back()[1]}};
    // Finds the owner from the text alone: a note 0:e4.1 belongs to 0:e4, and an entry 0:e4,
    // having no dot, belongs to the log 0:.
    auto ownerOf = [](const std::string& text) {
      const std::size_t dot = text.rfind('.');
      return dot != std::string::npos ? text.substr(0, dot) : text.substr(0, text.find(':') + 1);
    };
    // Entries must come before notes: the pass over the entries records the ids that the notes'
    // owners are looked up by.
    for (const auto& [table, classNo, before] : {std::tuple("Entry", kEntry, entriesBefore),
                                                  std::tuple("Note", kNote, notesBefore)}) {
      const auto rows = hostDb->Rows(classNo);
      std::vector<std::string> texts;
      for (const auto& [t, text] : oneByOne)
        if (t == table) texts.push_back(text);
      ASSERT_EQ(rows.size(), before.size() + texts.size()) << table;
      // Earlier rows must be unchanged, except for the note written beforehand, whose owner
      // changes when it joins an entry in the last case.
      for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i][3] != "written before") EXPECT_EQ(rows[i], before[i]) << table;
      for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto& row = rows[before.size() + i];
        EXPECT_EQ(row[3], texts[i]) << table;
        // Ids continue without a gap from the last earlier row, or from 0 in an empty table. After
        // the failed case this also shows that the undone save used up no ids.
        EXPECT_EQ(std::stoll(row[1]), std::stoll(before.empty() ? "0" : before.back()[1]) + 1 + static_cast<long long>(i));
        idOf[texts[i]] = row[1];
        EXPECT_EQ(row[2], idOf[ownerOf(texts[i])]) << texts[i];
      }
    }
    // The note saved before the loop is the first row of its table; it was moved to entry 2, not
    // copied.
    if (c.withWritten) EXPECT_EQ(hostDb->Rows(kNote).front()[2], idOf[at + "e2"]);
  }
}

TEST_F(RecordLayer, HostReleasesItsProxiesThroughDelObject) {
  {
    ProxyDatabase db;
    NewCustomer(db, u"1", u"A")->Save(true);
    db.LoadRecord(kCustomer, CRoKey(u"1"), CRoFieldNos(C_NO));
    // One proxy belongs to the customer that was created and one to the object loaded from the
    // same row.
    EXPECT_EQ(host.LiveLinks("_CRoRecord"), 2u);
    hostDb->ReleaseObjects();
  }
  EXPECT_EQ(host.LiveLinks(), 0u);
  EXPECT_TRUE(host.linkErrors.empty());
  // The host started these releases, so the proxies' destructors must not give the links back a
  // second time. Only the database, which the test made itself, calls DelLink.
  EXPECT_EQ(host.CountCalls("_ARoObject.DelLink"), 0);
  EXPECT_EQ(host.CountCalls("_CRoDatabase.DelLink"), 1);
  // A proxy the add-in makes itself gives its counterpart back once.
  { AW::CRoContainer own(0, 1); }
  EXPECT_EQ(host.CountCalls("_CRoContainer.NewLink"), 1);
  EXPECT_EQ(host.CountCalls("_ARoObject.DelLink"), 1);
  EXPECT_EQ(host.LiveLinks(), 0u);
}

TEST_F(RecordLayer, ClearCachesReleasesEveryRecordObjectWithItsProxy) {
  ProxyDatabase db;
  NewCustomer(db, u"1", u"A")->Save(true);
  NewCustomer(db, u"2", u"B")->Save(true);
  ASSERT_NE(db.LoadRecord(kCustomer, CRoKey(u"1"), CRoFieldNos(C_NO)), nullptr);
  // Two created records and one loaded record, which is an object of its own although its row is
  // shared.
  EXPECT_EQ(hostDb->LiveObjects(), 3u);
  // Record pointers obtained before this call must not be used after it, since their proxies are
  // deleted. The rows themselves stay.
  db.ClearCaches();
  EXPECT_EQ(hostDb->LiveObjects(), 0u);
  EXPECT_EQ(host.LiveLinks("_CRoRecord"), 0u);
  EXPECT_TRUE(host.linkErrors.empty());
  // Loading goes on with new objects.
  auto* again = static_cast<CRoRecord*>(db.LoadRecord(kCustomer, CRoKey(u"2"), CRoFieldNos(C_NO)));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetWString(C_NAME), u"B");
}

TEST_F(RecordLayer, AProxyTheAddInDeletesTakesTheHostsObjectWithIt) {
  ProxyDatabase db;
  NewCustomer(db, u"1", u"A")->Save(true);
  AW::ARoObject* loaded = db.LoadRecord(kCustomer, CRoKey(u"1"), CRoFieldNos(C_NO));
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(hostDb->LiveObjects(), 2u);
  // Here the add-in ends the proxy's life, and the host's object goes too, leaving the created
  // customer. The host's later release must not touch the deleted proxy again.
  delete loaded;
  EXPECT_EQ(hostDb->LiveObjects(), 1u);
  EXPECT_TRUE(host.linkErrors.empty());
  hostDb->ReleaseObjects();
  EXPECT_EQ(host.LiveLinks("_CRoRecord"), 0u);
  EXPECT_TRUE(host.linkErrors.empty());
}

TEST_F(RecordLayer, ARecordSavedLongAgoReadsAndWritesItsRow) {
  CRoDatabase db(0, 1);
  CRoRecord* first = NewCustomer(db, u"1", u"A");
  first->SetInteger(C_VISITS, 7);
  ASSERT_TRUE(first->Save(true));
  // More records than the host keeps the values of in memory.
  for (int i = 2; i < 2200; ++i)
    ASSERT_TRUE(NewCustomer(db, System::Sysutils::IntToStr(i).c_str(), u"N")->Save(true));
  EXPECT_EQ(first->GetWString(C_NAME), u"A");
  first->SetWString(C_NAME, u"B");
  ASSERT_TRUE(first->Save(true));
  auto* again = static_cast<CRoRecord*>(db.LoadRecord(kCustomer, CRoKey(u"1"), CRoFieldNos(C_NO)));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetWString(C_NAME), u"B");
  // Only the name was changed, so the visits must come through the save untouched.
  EXPECT_EQ(again->GetInteger(C_VISITS), 7);
}

TEST_F(RecordLayer, AChangeRolledBackIsWrittenByTheNextSave) {
  CRoDatabase db(0, 1);
  CRoRecord* c = NewCustomer(db, u"1", u"A");
  ASSERT_TRUE(c->Save(true));
  db.StartTransaction();
  c->SetWString(C_NAME, u"B");
  ASSERT_TRUE(c->Save(true));
  db.Rollback();
  // No field is set between the rollback and this save. If the record took its change as stored
  // since the earlier save, nothing would be written and the row would keep A.
  ASSERT_TRUE(c->Save(true));
  EXPECT_EQ(hostDb->Rows(kCustomer)[0][1 + C_NAME], "B");
}

TEST_F(RecordLayer, ALoadedRecordLongUnusedKeepsItsUnsavedChangeAndReadsItsRow) {
  CRoDatabase db(0, 1);
  ASSERT_TRUE(NewCustomer(db, u"1", u"A")->Save(true));
  ASSERT_TRUE(NewCustomer(db, u"2", u"B")->Save(true));
  auto load = [&](const char16_t* no) {
    return static_cast<CRoRecord*>(db.LoadRecord(kCustomer, CRoKey(no), CRoFieldNos(C_NO)));
  };
  CRoRecord* changed = load(u"1");
  CRoRecord* unchanged = load(u"2");
  ASSERT_TRUE(changed && unchanged);
  // This value exists only in the object. The record must keep it through the loads below, whereas
  // the unchanged one can get its values from its row again.
  changed->SetInteger(C_VISITS, 9);
  // More records read than the host keeps the values of in memory.
  for (int i = 0; i < 2200; ++i) ASSERT_NE(load(u"2"), nullptr);
  EXPECT_EQ(unchanged->GetWString(C_NAME), u"B");
  ASSERT_TRUE(changed->Save(true));
  EXPECT_EQ(hostDb->Rows(kCustomer)[0][1 + C_VISITS], "9");
  // The name was not set on this object, so saving the visits must leave it as it was.
  EXPECT_EQ(hostDb->Rows(kCustomer)[0][1 + C_NAME], "A");
}

TEST_F(RecordLayer, RecordsWrittenInATransactionKeepTheirValuesThroughItsRollbackHoweverLongUnused) {
  CRoDatabase db(0, 1);
  ASSERT_TRUE(NewCustomer(db, u"1", u"A")->Save(true));
  auto load = [&](const char16_t* no) {
    return static_cast<CRoRecord*>(db.LoadRecord(kCustomer, CRoKey(no), CRoFieldNos(C_NO)));
  };
  CRoRecord* updated = load(u"1");
  ASSERT_NE(updated, nullptr);
  db.StartTransaction();
  // After the rollback this record has no row to read its values from, and the other record's row
  // holds the old name. Both must therefore be kept in memory, however many records are read in
  // between.
  CRoRecord* created = NewCustomer(db, u"2", u"B");
  created->SetInteger(C_VISITS, 7);
  ASSERT_TRUE(created->Save(true));
  updated->SetWString(C_NAME, u"A2");
  ASSERT_TRUE(updated->Save(true));
  // More records read than the host keeps the values of in memory.
  for (int i = 0; i < 2200; ++i) ASSERT_NE(load(u"1"), nullptr);
  db.Rollback();
  EXPECT_EQ(created->GetWString(C_NAME), u"B");
  EXPECT_EQ(created->GetInteger(C_VISITS), 7);
  EXPECT_EQ(updated->GetWString(C_NAME), u"A2");
  // Saved again, they write what they hold.
  ASSERT_TRUE(created->Save(true));
  // The created record is inserted and the updated one changes its existing row, which gives two
  // rows in all.
  ASSERT_TRUE(updated->Save(true));
  const auto rows = hostDb->Rows(kCustomer);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][1 + C_NAME], "A2");
  EXPECT_EQ(rows[1][1 + C_NO], "2");
  EXPECT_EQ(rows[1][1 + C_NAME], "B");
  EXPECT_EQ(rows[1][1 + C_VISITS], "7");
}

TEST_F(RecordLayer, ARollbackAfterAnEarlierCommitGivesItsRecordsBack) {
  CRoDatabase db(0, 1);
  CRoRecord* c = NewCustomer(db, u"1", u"A");
  db.StartTransaction();
  ASSERT_TRUE(c->Save(true));
  // The commit settles that the record has a row. The rollback of the second transaction may only
  // undo the change of name and must not make the record count as new, or the last save would
  // insert instead of update.
  db.Commit();
  db.StartTransaction();
  c->SetWString(C_NAME, u"B");
  ASSERT_TRUE(c->Save(true));
  db.Rollback();
  EXPECT_EQ(hostDb->Rows(kCustomer)[0][1 + C_NAME], "A");
  // The record is still the committed row, and its change is written again.
  ASSERT_TRUE(c->Save(true));
  ASSERT_EQ(hostDb->RowCount(kCustomer), 1);
  EXPECT_EQ(hostDb->Rows(kCustomer)[0][1 + C_NAME], "B");
}

// The column lists of the table's own indexes.
std::set<std::vector<std::string>> IndexedColumns(sqlite3* db, const std::string& table) {
  // A set of column lists, each in index order. Two indexes over the same columns in the same
  // order appear once.
  std::set<std::vector<std::string>> out;
  sqlite3_stmt* names = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?", -1, &names, nullptr);
  // The table name is bound as a value, and SQLITE_TRANSIENT makes SQLite take its own copy.
  sqlite3_bind_text(names, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  while (sqlite3_step(names) == SQLITE_ROW) {
    const std::string index = reinterpret_cast<const char*>(sqlite3_column_text(names, 0));
    sqlite3_stmt* info = nullptr;
    sqlite3_prepare_v2(db, ("PRAGMA index_info(\"" + index + "\")").c_str(), -1, &info, nullptr);
    std::vector<std::string> columns;
    while (sqlite3_step(info) == SQLITE_ROW)
      columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(info, 2)));
    sqlite3_finalize(info);
    out.insert(columns);
  }
  sqlite3_finalize(names);
  return out;
}

TEST(HostDatabaseIndexes, KeyListsReferencesAndListOwnersOfTheHostClassesAreIndexed) {
  TH::TestHost host;
  // This database lives in memory and belongs to this test alone; the classes are the host's full
  // set, not the small ones of the fixture.
  TH::HostDatabase hostDb(host, ":memory:");
  TH::DefineRecordClasses(hostDb);
  namespace HC = TH::HostClass;
  struct Case {
    std::int32_t classNo;
    std::vector<std::string> columns;
  } cases[] = {
      {HC::Customer, {"CUST_NO"}},                   // key list
      {HC::Device, {"CUST_ID", "DEV_NO"}},           // key list
      {HC::Device, {"TYPE_ID"}},                     // reference
      {HC::Device, {"LAST_REPORT_ID"}},              // reference
      {HC::DevType, {"MANUFACTURER_ID", "TYPE_NAME"}},
      {HC::TestReport, {"DEV_ID"}},                  // owner of the device's report list
      {HC::TestReportItem, {"REPORT_ID"}},           // owner of the report's items
      {HC::TestRslt, {"K_TEST_REPORT_ITEM_ID"}},     // owner of the item's results
      {HC::DeviceDueDate, {"K_DEV_ID"}},
      {HC::LuClassEquip, {"LU_NO"}},                 // primary key without an id
  };
  for (const Case& c : cases) {
    const std::string table = hostDb.ClassOf(c.classNo).name;
    // The whole column list must match, so an index that merely begins with these columns doesn't
    // count.
    EXPECT_EQ(IndexedColumns(hostDb.Handle(), table).count(c.columns), 1u) << table << " " << c.columns[0];
  }
}

TEST_F(RecordLayer, AFieldListRecordsAreFoundByGetsItsIndexOnFirstUse) {
  CRoDatabase db(0, 1);
  NewCustomer(db, u"1", u"A")->Save(true);
  const std::vector<std::string> byName{"NAME"};
  // Checked first, to show that the index comes from the lookup below and not from the class
  // definition.
  EXPECT_EQ(IndexedColumns(hostDb->Handle(), "Customer").count(byName), 0u);
  auto* found = static_cast<CRoRecord*>(db.LoadRecord(kCustomer, CRoKey(u"A"), CRoFieldNos(C_NAME)));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetWString(C_NO), u"1");
  EXPECT_EQ(IndexedColumns(hostDb->Handle(), "Customer").count(byName), 1u);
}

TEST_F(RecordLayer, ALookupByIndexedColumnsInAnotherOrderUsesTheirIndex) {
  CRoDatabase db(0, 1);
  ASSERT_TRUE(NewCustomer(db, u"1", u"A")->Save(true));
  // The same two fields in both orders. The key values in the two lookups follow the order of
  // their field list, since values and fields are paired by position.
  const std::int32_t nameNo[] = {C_NAME, C_NO}, noName[] = {C_NO, C_NAME};
  ASSERT_NE(db.LoadRecord(kCustomer, CRoKey(u"A").AddWString(u"1"), CRoFieldNos(nameNo, 2)), nullptr);
  ASSERT_NE(db.LoadRecord(kCustomer, CRoKey(u"1").AddWString(u"A"), CRoFieldNos(noName, 2)), nullptr);
  const auto indexes = IndexedColumns(hostDb->Handle(), "Customer");
  // The sum accepts either order but only one of the two: the second lookup must make do with the
  // index of the first.
  EXPECT_EQ(indexes.count({"NAME", "CUST_NO"}) + indexes.count({"CUST_NO", "NAME"}), 1u);
}

// Statements of the connection whose text contains the part.
int LiveStatements(sqlite3* db, const char* part) {
  // SQLite lists the statements of a connection that are prepared and not yet finalized, so a
  // statement prepared afresh for a call and kept would raise the count.
  int n = 0;
  for (sqlite3_stmt* st = sqlite3_next_stmt(db, nullptr); st; st = sqlite3_next_stmt(db, st))
    if (std::strstr(sqlite3_sql(st), part)) ++n;
  return n;
}

TEST_F(RecordLayer, EachStatementIsPreparedOnceAndServesEveryLaterCall) {
  CRoDatabase db(0, 1);
  for (int i = 0; i < 20; ++i) {
    const UnicodeString no = System::Sysutils::IntToStr(i);
    ASSERT_TRUE(NewCustomer(db, no.c_str(), u"N")->Save(true));
    ASSERT_NE(db.LoadRecord(kCustomer, CRoKey(no), CRoFieldNos(C_NO)), nullptr);
  }
  // Twenty inserts and twenty lookups with different values share one statement each, because the
  // values are bound and not part of the text.
  EXPECT_EQ(LiveStatements(hostDb->Handle(), "INSERT INTO \"Customer\""), 1);
  EXPECT_EQ(LiveStatements(hostDb->Handle(), "LIMIT 1"), 1);
  db.ClearCaches();
}

TEST_F(RecordLayer, DatabaseExportsAnswerWithoutAHostCall) {
  CRoDatabase plain(0, 1);
  ProxyDatabase typed;
  // The exports receive an untyped pointer, so the derived database is first cast to CRoDatabase;
  // the address must be that of the base part.
  for (void* db : {static_cast<void*>(&plain), static_cast<void*>(static_cast<CRoDatabase*>(&typed))}) {
    EXPECT_EQ(host.Call<std::int32_t>("CRoDatabase", "GetVersion", db), 110);
    EXPECT_EQ(host.Call<std::int32_t>("CRoDatabase", "GetAddInDBDefNo", db), 11000);
  }
  // The plain database makes no proxies of its own and answers with link 0.
  EXPECT_EQ(host.Call<AW::TLink>("CRoDatabase", "NewRoObject", static_cast<void*>(&plain), 1), 0);
  const AW::TLink h = host.Call<AW::TLink>("CRoDatabase", "NewRoObject",
                                           static_cast<void*>(static_cast<CRoDatabase*>(&typed)), 1);
  ASSERT_NE(h, 0);
  EXPECT_EQ(host.links[h].cls, "_CRoRecord");
  // The test plays the host's part: it releases the proxy through DelObject, then marks the link
  // as dead itself, since a release from the host's side makes no DelLink call.
  host.Call<void>("ARoObject", "DelObject", host.links[h].object);
  host.links[h].live = false;
}

TEST_F(RecordLayer, KeysHoldSixteenValuesAndWriteTheirTexts) {
  CRoKey key;
  // A key without values writes nothing at all, not even the brackets.
  EXPECT_EQ(Written([&](BTL::COutStream& o) { key.Write(o); }), "");
  // Seventeen values are added; the last one is dropped without an error and the count stays at
  // 16.
  for (int i = 0; i < 17; ++i) key.AddInteger(i);
  EXPECT_EQ(key.GetCount(), 16);
  CRoKey two(u"a");
  two.AddWString(u"b");
  EXPECT_EQ(Written([&](BTL::COutStream& o) { two.Write(o); }), "[\"a\",\"b\"]");
  CRoKey mixed(std::int64_t{5});
  // Adding returns the key, so calls can be chained. Texts are written in quotes and numbers
  // without them, in the order they were added.
  mixed.AddAString(AnsiString("x")).AddInteger(-1);
  EXPECT_EQ(Written([&](BTL::COutStream& o) { mixed.Write(o); }), "[5,\"x\",-1]");
}

TEST_F(RecordLayer, RecordWithoutSecondaryKeyWritesNoSecondaryPart) {
  CRoDatabase db(0, 1);
  auto* d = static_cast<CRoRecord*>(db.CreateRecord(kDevice));
  ASSERT_TRUE(d->Save(true));
  // The SK part is left out altogether instead of being written as an empty list.
  EXPECT_EQ(Written([&](BTL::COutStream& o) { d->WriteKey(o); }), "Device : {PK : [\"1\"]}");
  EXPECT_EQ(d->GetSK().GetCount(), 0);
}

}  // namespace
}  // namespace RecordTest

namespace RecordTest {
namespace {

TEST(HostDatabaseFile, RecordsOutliveTheHostDatabase) {
  // This has to be a writable array, because mkstemp replaces the X characters with the name it
  // chose.
  char path[] = "/tmp/vard-hostdb-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Only the name is needed: the database opens the file by its path.
  close(fd);
  TH::TestHost host;
  TestSupport::ConnectInProcess(host);
  // The host database and the add-in's database end with each run, so the second run can get the
  // record only from the file.
  for (int run = 0; run < 2; ++run) {
    TH::HostDatabase hostDb(host, path);
    // The class is defined again in the second run, and this must leave the existing table and its
    // rows in place.
    hostDb.DefineClass(CustomerClass());
    AW::CRoDatabase db(0, 1);
    if (run == 0) {
      auto* c = static_cast<AW::CRoRecord*>(db.CreateRecord(kCustomer));
      c->SetWString(C_NO, u"42");
      c->SetWString(C_NAME, u"Kept");
      ASSERT_TRUE(c->Save(true));
    } else {
      auto* c = static_cast<AW::CRoRecord*>(
          db.LoadRecord(kCustomer, AW::CRoKey(u"42"), AW::CRoFieldNos(C_NO)));
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(c->GetWString(C_NAME), u"Kept");
    }
  }
  std::remove(path);
}

}  // namespace
}  // namespace RecordTest
