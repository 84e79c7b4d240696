// A test host with its database in memory, the add-in linked in, and a small
// schema: customers (class 1) with a list of their devices (class 10).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AW_RoCursor.h"
#include "BTL_Stream.h"
#include "HostDatabase.h"
#include "InProcessHost.h"

namespace RecordTest {

// The enumerators are positions in the fields list of CustomerClass, so both must keep the same
// order: C_NAME is 2, the third entry, NAME.
enum CustomerField { C_ID, C_NO, C_NAME, C_CREATED, C_VISITS, C_ACTIVE, C_PHOTO, C_RATE, C_NOTE };
enum DeviceField { D_ID, D_CUST, D_INV, D_NEXT };
constexpr std::int32_t kCustomer = 1, kDevice = 10, kDeviceSet = 11;
// Both are 0 because each class counts its own references, and each has just one.
constexpr std::int32_t kDevicesRef = 0, kOwnerRef = 0;

inline TH::ClassSpec CustomerClass() {
  using T = TH::FieldType;
  TH::ClassSpec c;
  c.classNo = kCustomer;
  c.name = "Customer";
  c.fields = {{"CUST_ID", T::Int64, false}, {"CUST_NO", T::WString},   {"NAME", T::WString, false},
              {"CREATED", T::DateTime},     {"VISITS", T::Integer},    {"ACTIVE", T::Boolean},
              {"PHOTO", T::Blob},           {"RATE", T::Float},        {"NOTE", T::AMemo}};
  c.idField = C_ID;
  c.pk = {C_ID};
  c.sk = {C_NO};
  // The list goes through class 11 and holds items of class 10, tied to their customer by the
  // device field D_CUST.
  TH::RefSpec devices;
  devices.kind = TH::RefSpec::List;
  devices.index = kDevicesRef;
  devices.targetClass = kDeviceSet;
  devices.itemClass = kDevice;
  devices.itemField = D_CUST;
  c.refs = {devices};
  return c;
}

inline TH::ClassSpec DeviceClass() {
  using T = TH::FieldType;
  TH::ClassSpec c;
  c.classNo = kDevice;
  c.name = "Device";
  c.fields = {{"DEV_ID", T::Int64, false}, {"CUST_ID", T::Int64}, {"INV_NO", T::WString},
              {"NEXT_TEST", T::DateTime}};
  c.idField = D_ID;
  c.pk = {D_ID};
  // The way back from a device to its customer uses the same field, D_CUST, that the customer's
  // list names.
  TH::RefSpec owner;
  owner.index = kOwnerRef;
  owner.targetClass = kCustomer;
  owner.field = D_CUST;
  c.refs = {owner};
  return c;
}

inline TH::ClassSpec DeviceSetClass() {
  TH::ClassSpec c;
  c.classNo = kDeviceSet;
  c.name = "DeviceSet";
  c.kind = 3;
  return c;
}

// The text an output stream wrote.
inline std::string Written(const std::function<void(BTL::COutStream&)>& write) {
  Classes::TMemoryStream m;
  {
    // The inner block destroys the stream before the memory is read, so the text includes anything
    // written on closing.
    BTL::COutStream out(&m, 0, false);
    write(out);
  }
  return m.Text();
}

class RecordLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The host is connected before the database is built on it and the classes are defined.
    TestSupport::ConnectInProcess(host);
    hostDb = std::make_unique<TH::HostDatabase>(host, ":memory:");
    hostDb->DefineClass(CustomerClass());
    hostDb->DefineClass(DeviceClass());
    hostDb->DefineClass(DeviceSetClass());
  }
  void TearDown() override { hostDb.reset(); }

  // Sets just the number and name; CUST_ID is left as CreateRecord made it, and saving is up to
  // the caller.
  AW::CRoRecord* NewCustomer(AW::CRoDatabase& db, const char16_t* no, const char16_t* name) {
    auto* r = static_cast<AW::CRoRecord*>(db.CreateRecord(kCustomer));
    r->SetWString(C_NO, no);
    r->SetWString(C_NAME, name);
    return r;
  }

  // Declared before hostDb, so it is destroyed after the database that was built with it.
  TH::TestHost host;
  std::unique_ptr<TH::HostDatabase> hostDb;
};

}  // namespace RecordTest
