// The record-object layer's calls across the host boundary with every kind of
// argument and result: key values read in place, 64-bit arguments, doubles,
// result objects, the record-type description and the field definition
// filled by the host.
#include <gtest/gtest.h>

#include "AW_RoCursor.h"
#include "HostDatabase.h"
#include "InProcessHost.h"

namespace {

using AW::CRoFieldNos;
using AW::CRoKey;
using AW::CRoRecord;
// Each enumerator is the position of its column in the field list given to the host in SetUp, so
// both must keep the same order; F_PASSED, for instance, is 6, the column named OK.
enum { F_ID, F_NO, F_SERIAL, F_WHEN, F_COUNT, F_RATE, F_PASSED };
constexpr std::int32_t kItem = 5;

class RecordBoundary : public ::testing::Test {
 protected:
  void SetUp() override {
    TestSupport::ConnectInProcess(host);
    hostDb = std::make_unique<TH::HostDatabase>(host, ":memory:");
    using T = TH::FieldType;
    TH::ClassSpec c;
    c.classNo = kItem;
    c.name = "Item";
    c.fields = {{"ITEM_ID", T::Int64, false}, {"ITEM_NO", T::WString}, {"SERIAL", T::Int64},
                {"WHEN_DONE", T::DateTime},   {"COUNTER", T::Integer}, {"RATE", T::Float},
                {"OK", T::Boolean}};
    c.idField = F_ID;
    c.pk = {F_ID};
    // A lookup by this key needs its parts in this order: the text first, then the 64-bit number.
    c.sk = {F_NO, F_SERIAL};
    hostDb->DefineClass(c);
  }
  void TearDown() override { hostDb.reset(); }
  // Declared before hostDb, which is built on it, so that it is destroyed after it.
  TH::TestHost host;
  std::unique_ptr<TH::HostDatabase> hostDb;
};

TEST_F(RecordBoundary, ValuesKeysAndDescriptionsCrossTheBoundary) {
  AW::CRoDatabase db(0, 1);
  for (int i = 1; i <= 3; ++i) {
    auto* r = static_cast<CRoRecord*>(db.CreateRecord(kItem));
    ASSERT_NE(r, nullptr);
    r->SetWString(F_NO, UnicodeString(u"N") + System::Sysutils::IntToStr(i));
    // 2^40 + i does not fit in 32 bits, so a value cut short on its way across the boundary would
    // show.
    r->SetInt64(F_SERIAL, (std::int64_t{1} << 40) + i);
    // The fractions here and in RATE (quarters) are exact in binary, which lets the checks below
    // compare doubles for equality.
    r->SetDateTime(F_WHEN, 45000.75 + i);
    r->SetInteger(F_COUNT, -i);
    r->SetFloat(F_RATE, i / 4.0);
    r->SetBoolean(F_PASSED, i % 2 == 1);
    // F_ID is never set here; the check below expects the second record saved to have the id 2.
    ASSERT_TRUE(r->Save(true));
  }
  // The key's parts pair up with the field numbers passed to LoadRecord: N2 with F_NO, 2^40 + 2
  // with F_SERIAL.
  CRoKey key(u"N2");
  key.AddInt64((std::int64_t{1} << 40) + 2);
  auto* r = static_cast<CRoRecord*>(db.LoadRecord(kItem, key, CRoFieldNos(F_NO).Add(F_SERIAL)));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetInt64(F_ID), 2);
  EXPECT_EQ(r->GetInt64(F_SERIAL), (std::int64_t{1} << 40) + 2);
  // For i = 2 the stored value is 45000.75 + 2; GetDate must drop the .75, the time of day.
  EXPECT_EQ(r->GetDateTime(F_WHEN), 45002.75);
  EXPECT_EQ(r->GetDate(F_WHEN), 45002.0);
  EXPECT_EQ(r->GetInteger(F_COUNT), -2);
  EXPECT_FALSE(r->GetBoolean(F_PASSED));
  EXPECT_EQ(r->GetVariant(F_RATE).AsDouble(), 0.5);
  EXPECT_EQ(r->GetVariant(F_SERIAL).VType(), System::varInt64);
  EXPECT_EQ(r->GetFieldName(F_RATE), u"RATE");
  EXPECT_EQ(r->GetFieldNo(u"OK"), F_PASSED);
  const CRoKey sk = r->GetSK();
  ASSERT_EQ(sk.GetCount(), 2);
  UnicodeString serial;
  sk.GetValue(1).ToWString(serial);
  // 2^40 is 1099511627776, plus 2 for this record.
  EXPECT_EQ(serial, u"1099511627778");

  AW::CRoObjectDef* def = r->GetObjectDef();
  EXPECT_EQ(def->GetTypeName(), u"Item");
  EXPECT_EQ(def->GetText(7), u"Item");
  EXPECT_EQ(def->GetFieldCount(), 7);
  EXPECT_EQ(def->GetSKFieldNos().Get(1), F_SERIAL);
  const AW::CRoFieldDef& fd = def->GetFieldDef(F_WHEN);
  EXPECT_EQ(std::u16string(fd.Name), u"WHEN_DONE");
  EXPECT_EQ(fd.Type, static_cast<std::int32_t>(TH::FieldType::DateTime));
  EXPECT_EQ(fd.Value44, -1);
  EXPECT_TRUE(fd.Default.IsEmpty());

  // 2^33, again too large for 32 bits, must appear in full in the returned text.
  EXPECT_EQ(db.GenInventoryNo(std::int64_t{1} << 33), u"8589934592-0001");

  AW::CRoCursor cursor(db, kItem);
  // Only the third record has the serial 2^40 + 3, so a single Next must reach the end.
  ASSERT_TRUE(cursor.Open4(CRoKey(std::int64_t{(std::int64_t{1} << 40) + 3}), CRoFieldNos(F_SERIAL),
                           CRoFieldNos(F_ID)));
  ASSERT_FALSE(cursor.isEof());
  EXPECT_EQ(static_cast<CRoRecord*>(cursor.getCurRecord())->GetWString(F_NO), u"N3");
  cursor.Next();
  EXPECT_TRUE(cursor.isEof());
  cursor.Close();
}

}  // namespace
