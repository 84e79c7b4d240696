// The typed host database as the host sees it: created through the factory
// the add-in registered, asked for record objects through "NewRoObject".
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "TestHost.h"

namespace {

TEST(HostRecords, TypedDatabaseMakesRecordObjectsOnlyForClassNumbersInItsTable) {
  TH::TestHost host;
  host.Load(VARD_ADDIN_PATH);
  host.CallPlova();
  AW::FactoryFn factory = nullptr;
  for (const auto& [name, f] : host.classes)
    if (name == "ZQRO::AwCDatabase") factory = f;
  ASSERT_NE(factory, nullptr);

  void* db = factory(0);
  ASSERT_NE(db, nullptr);
  const AW::TLink customer = host.Call<AW::TLink>("CRoDatabase", "NewRoObject", db, 1);
  ASSERT_NE(customer, 0);
  EXPECT_EQ(host.links.at(customer).cls, "_CRoRecord");
  const AW::TLink reports = host.Call<AW::TLink>("CRoDatabase", "NewRoObject", db, 26);
  ASSERT_NE(reports, 0);
  EXPECT_EQ(host.links.at(reports).cls, "_CRoContainer");
  for (std::int32_t n : {34, 553, 568, -1, INT_MIN, INT_MAX})
    EXPECT_EQ(host.Call<AW::TLink>("CRoDatabase", "NewRoObject", db, n), 0) << n;

  // The host releases what it was given.
  for (AW::TLink h : {customer, reports}) {
    host.Call<void>("ARoObject", "DelObject", host.links.at(h).object);
    host.links.at(h).live = false;
  }
  host.Call<void>("CRoDatabase", "DelObject", db);
  EXPECT_TRUE(host.linkErrors.empty());
}

}  // namespace
