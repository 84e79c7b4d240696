// The typed host database's class-number table and the record classes' base
// chains and type names, in-process against the test host.
#include <gtest/gtest.h>
#include <cxxabi.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>

#include "TestHost.h"
#include "UiDriver.h"
#include "ZQRO_Database.h"
#include "ZQRO_RecordClasses.h"
#include "_AW_LinkSupport.h"

namespace {

// typeid on a reference to a polymorphic object gives the type the object was made as, so a base
// pointer still yields the derived name.
std::string TypeName(const AW::ARoObject& object) {
  int status = 0;
  // The demangler hands back a malloc buffer, hence std::free as the deleter. On failure it gives
  // null, which the unique_ptr leaves alone, and the mangled name is returned instead.
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(typeid(object).name(), nullptr, nullptr, &status), &std::free);
  return status == 0 ? name.get() : typeid(object).name();
}

// Makes a test host's record the add-in's link record for the fixture's life.
struct LinkedHost {
  // The old record is read before the new one is set, so the destructor can put it back. The
  // destructor body runs before the members are destroyed, so the link record stops pointing at
  // this host while the host still exists.
  LinkedHost() : previous(AW::GetLinkRecord()) { AW::SetLinkRecord(&host.Record()); }
  ~LinkedHost() { AW::SetLinkRecord(previous); }
  TH::TestHost host;
  AW::HostLinkRecord* previous;
};

class RecordClasses : public ::testing::Test {
 protected:
  // What the typed database makes for a class number, owned by the test.
  std::unique_ptr<AW::ARoObject> Make(std::int32_t classNo) {
    return std::unique_ptr<AW::ARoObject>(db.NewRoObject(classNo));
  }

  // The order of these members matters. The host must be linked before db is constructed, and db,
  // declared last, is destroyed first, while the host can still take its link back.
  LinkedHost linked;
  TH::TestHost& host = linked.host;
  Platform::ScriptedUi ui;
  Platform::UiGuard guard{ui};
  ZQRO::AwCDatabase db;
};

TEST_F(RecordClasses, KnownNumbersGiveTheirClassAndKind) {
  struct Case {
    std::int32_t classNo;
    const char* type;
    bool list;
  };
  // A mix of records and lists that includes the table's two ends, 0 and 567.
  const Case cases[] = {
      {0, "ZQRO::AwCLuClass", false},          {1, "ZQRO::AwCCustomer", false},
      {10, "ZQRO::AwCDevice", false},          {26, "ZQRO::AwCTestReportSet", true},
      {123, "ZQRO::AwCDeviceDueDate", false},  {128, "ZQRO::AwADocLinks", true},
      {223, "ZQRO::AwAEI_Circuits", true},     {268, "ZQRO::AwCDeviceTaskKind", false},
      {429, "ZQRO::AwCSafetyGuidelineList", true}, {567, "ZQRO::AwCRplConflictLog", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.classNo);
    auto object = Make(c.classNo);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(TypeName(*object), c.type);
    // The two kinds exclude each other: a list must fail the record cast and a record must fail
    // the container cast.
    EXPECT_EQ(dynamic_cast<AW::CRoContainer*>(object.get()) != nullptr, c.list);
    EXPECT_EQ(dynamic_cast<AW::CRoRecord*>(object.get()) != nullptr, !c.list);
    // Every object has a host counterpart of its own.
    EXPECT_NE(object->GetLink(), 0);
  }
  // The temporary lives to the end of the full expression, so the cast pointer is compared before
  // its object is destroyed.
  EXPECT_NE(dynamic_cast<ZQRO::AwADueDate*>(Make(123).get()), nullptr);
}

TEST_F(RecordClasses, EmptyNumbersAndNumbersOutsideTheTableGiveNull) {
  const std::set<std::int32_t> empty = {34,  35,  36,  127, 158, 164, 212, 213, 222,
                                        255, 433, 436, 437, 438, 441, 444, 447, 450,
                                        451, 452, 453, 454, 455, 479, 492, 493, 494,
                                        495, 510, 539, 541, 542, 543, 544, 549, 553};
  // A null object fails both casts and is counted nowhere. With 36 empty numbers, the expected
  // total of 532 means 568 numbers in the table, of which 147 are lists and 385 records.
  int records = 0, lists = 0;
  for (std::int32_t n = 0; n < ZQRO::ClassNumberCount; ++n) {
    auto object = Make(n);
    EXPECT_EQ(object == nullptr, empty.count(n) == 1) << n;
    if (dynamic_cast<AW::CRoContainer*>(object.get())) ++lists;
    if (dynamic_cast<AW::CRoRecord*>(object.get())) ++records;
  }
  EXPECT_EQ(records + lists, 532);
  EXPECT_EQ(lists, 147);
  // A released link stays in this map, marked as not live, so the size would grow even for an
  // object made and destroyed at once.
  const std::size_t linksBefore = host.links.size();
  for (std::int32_t n : {568, 569, 1000, -1, INT_MIN, INT_MAX}) EXPECT_EQ(Make(n), nullptr) << n;
  EXPECT_EQ(host.links.size(), linksBefore);  // no object was begun
}

TEST_F(RecordClasses, TableIsFilledOnceForEveryDatabase) {
  // Making one object first ensures that the table is filled by now, even when this test runs
  // alone.
  Make(1);
  const int fills = ZQRO::detail::FactoryTableFills();
  EXPECT_EQ(fills, 1);
  ZQRO::AwCDatabase second;
  auto customer = std::unique_ptr<AW::ARoObject>(second.NewRoObject(1));
  EXPECT_NE(dynamic_cast<ZQRO::AwCCustomer*>(customer.get()), nullptr);
  EXPECT_EQ(ZQRO::detail::FactoryTableFills(), 1);
  // Two databases made with handle 0 hold two host links.
  EXPECT_NE(second.GetLink(), db.GetLink());
  EXPECT_EQ(host.links.at(second.GetLink()).cls, "_CRoDatabase");
}

TEST_F(RecordClasses, ObjectsGiveTheirLinkBackWhenDestroyed) {
  // Kept outside the inner block because the device is gone when its host entry is looked up.
  AW::TLink link = 0;
  {
    auto device = Make(10);
    link = device->GetLink();
    EXPECT_EQ(host.links.at(link).cls, "_CRoRecord");
  }
  EXPECT_FALSE(host.links.at(link).live);
  // The entry was made for a record but is released through the base class, so the two class names
  // differ.
  EXPECT_EQ(host.links.at(link).releasedAs, "_ARoObject");
  EXPECT_TRUE(host.linkErrors.empty());
}

TEST_F(RecordClasses, InstallationClassesCastAlongTheirBaseChains) {
  auto circuit = Make(224);
  EXPECT_EQ(TypeName(*circuit), "ZQRO::AwCEI_Circuit");
  EXPECT_NE(dynamic_cast<ZQRO::AwCEI_Circuit*>(circuit.get()), nullptr);
  EXPECT_NE(dynamic_cast<ZQRO::AwAEI_Circuit*>(circuit.get()), nullptr);
  EXPECT_NE(dynamic_cast<ZQRO::AwAEI_Object*>(circuit.get()), nullptr);
  EXPECT_NE(dynamic_cast<ZQRO::AwAEI_FacilityTreePart*>(circuit.get()), nullptr);
  EXPECT_NE(dynamic_cast<AW::CRoRecord*>(circuit.get()), nullptr);
  EXPECT_EQ(dynamic_cast<ZQRO::AwAEI_Type*>(circuit.get()), nullptr);

  // Class 226 shares the abstract circuit base with 224 without deriving from its concrete class.
  auto emergency = Make(226);
  EXPECT_NE(dynamic_cast<ZQRO::AwAEI_Circuit*>(emergency.get()), nullptr);
  EXPECT_EQ(dynamic_cast<ZQRO::AwCEI_Circuit*>(emergency.get()), nullptr);

  auto circuits = Make(223);
  EXPECT_NE(dynamic_cast<AW::CRoContainer*>(circuits.get()), nullptr);
  EXPECT_EQ(dynamic_cast<AW::CRoRecord*>(circuits.get()), nullptr);

  auto workStep = Make(511);
  EXPECT_EQ(TypeName(*workStep), "ZQRO::AwCEI_QWorkStep");
  EXPECT_NE(dynamic_cast<ZQRO::AwAEI_WorkStep*>(workStep.get()), nullptr);
  EXPECT_NE(dynamic_cast<ZQRO::AwACB_WorkStep*>(workStep.get()), nullptr);

  auto facilityType = Make(241);
  EXPECT_NE(dynamic_cast<ZQRO::AwAEI_ObjectType*>(facilityType.get()), nullptr);
  EXPECT_NE(dynamic_cast<ZQRO::AwAEI_Type*>(facilityType.get()), nullptr);

  // A trigger passes through the multi-language branch of the script classes, so the cast to the
  // SQL script class must fail.
  auto trigger = Make(552);
  EXPECT_NE(dynamic_cast<ZQRO::AwATabScriptBase*>(trigger.get()), nullptr);
  EXPECT_NE(dynamic_cast<ZQRO::AwAMultiLanguageScript*>(trigger.get()), nullptr);
  EXPECT_NE(dynamic_cast<ZQRO::AwAScript*>(trigger.get()), nullptr);
  EXPECT_EQ(dynamic_cast<ZQRO::AwASqlScript*>(trigger.get()), nullptr);
}

}  // namespace
