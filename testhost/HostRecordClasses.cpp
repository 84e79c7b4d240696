/*
 * Builds the host's record schema in memory and declares it in the database within one
 * transaction. A small fluent builder appends fields in call order, so a field's place in its
 * chain is its number, and turns the names used in keys and references into those numbers.
 * References to lists name a field of another class that may be listed later, so they stay open
 * until all the classes exist and are resolved in a second pass. A wrong name in the table
 * therefore throws before the database is touched. The lookup of selection lists stands apart: a
 * fixed table from list kind to class number and label.
 */
#include "HostRecordClasses.h"

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace TH {

namespace {

using T = FieldType;

// A record class under construction; references to lists name the item
// field, whose number is known once every class is built.
class Builder {
 public:
  Builder(std::int32_t classNo, const char* name) {
    def.classNo = classNo;
    def.name = name;
  }
  // The 64-bit id, assigned by the host, and the primary key.
  Builder& Id(const char* name) {
    // Add returns the position just filled, so the id is field 0 because the chains call Id first.
    // It is the one field added as not nullable.
    def.idField = Add(name, T::Int64, false);
    def.pk = {def.idField};
    return *this;
  }
  // The type defaults to wide text, so the chains name a type only where it differs. Fields added
  // here are nullable.
  Builder& F(const char* name, T type = T::WString) {
    Add(name, type, true);
    return *this;
  }
  // Fields name + first .. name + (first + count - 1), numbered in a row.
  Builder& Family(const char* name, int first, int count, int width, T type) {
    // The width pads with zeros: ("F_USER_DEF_", 0, 10, 2) gives F_USER_DEF_00 to F_USER_DEF_09,
    // and ("F_TE_TYPE_", 1, 8, 1) gives F_TE_TYPE_1 to F_TE_TYPE_8. The fields take consecutive
    // numbers, so code that knows the first can reach the others by adding.
    for (int i = 0; i < count; ++i) {
      // Room for seven characters and the terminator; snprintf would cut a longer number short.
      char digits[8];
      std::snprintf(digits, sizeof digits, "%0*d", width, first + i);
      Add(std::string(name) + digits, type, true);
    }
    return *this;
  }
  // The secondary key, in the order given. Names are resolved at once, so the fields must already
  // stand in the chain: Sk before its F calls would throw.
  Builder& Sk(std::initializer_list<const char*> names) {
    for (const char* n : names) def.sk.push_back(Find(n));
    return *this;
  }
  // Replaces the key instead of adding to it, so it also overrides the one Id set. The lookup
  // tables, which have no Id, get their key this way.
  Builder& Pk(std::initializer_list<const char*> names) {
    def.pk.clear();
    for (const char* n : names) def.pk.push_back(Find(n));
    return *this;
  }
  // A reference to one record through a field of this class. The index is the reference's own
  // number, not the field's: DEVICE reaches its location by reference 4, while LOCATION_ID is its
  // field 3. The target is named by number only, so its class may be built later.
  Builder& Ref(std::int32_t index, std::int32_t targetClass, const char* field) {
    RefSpec r;
    r.kind = RefSpec::Record;
    r.index = index;
    r.targetClass = targetClass;
    r.field = Find(field);
    def.refs.push_back(r);
    return *this;
  }
  // A reference to a list of records: the items are those of itemClass, tied to this record by
  // itemField, a field of the item class. That class may not be built yet, so only the name is
  // kept here.
  Builder& ListRef(std::int32_t index, std::int32_t listClass, std::int32_t itemClass,
                   const char* itemField) {
    RefSpec r;
    r.kind = RefSpec::List;
    r.index = index;
    r.targetClass = listClass;
    r.itemClass = itemClass;
    def.refs.push_back(r);
    // The reference just added is the last one. Its position is stored rather than a pointer,
    // because the vector may move its elements as it grows and the builder itself is moved into
    // the list of classes.
    itemFields.emplace_back(def.refs.size() - 1, itemField);
    return *this;
  }

  // The number of a field by its exact name, case included; the first match wins. An unknown name
  // throws, so a misspelt key or reference stops the whole definition instead of becoming a wrong
  // number.
  std::int32_t Find(const std::string& name) const {
    for (std::size_t i = 0; i < def.fields.size(); ++i)
      if (def.fields[i].name == name) return static_cast<std::int32_t>(i);
    throw std::logic_error("record class " + def.name + " has no field " + name);
  }

  // Open to the outside because List sets the kind and DefineRecordClasses fills in the item
  // fields.
  ClassSpec def;
  // Per list reference, its position in def.refs and the name of the item field still to be
  // resolved.
  std::vector<std::pair<std::size_t, std::string>> itemFields;

 private:
  // The number is the position at the moment of adding. A field put into the middle of a chain
  // shifts every later one, and code that addresses fields by number then reads the wrong column.
  std::int32_t Add(const std::string& name, T type, bool nullable) {
    def.fields.push_back(FieldSpec{name, type, nullable});
    return static_cast<std::int32_t>(def.fields.size() - 1);
  }
};

// A list class has a number, a name and kind 2, but no fields or keys of its own; what it holds is
// told by the ListRef that points to it.
Builder List(std::int32_t classNo, const char* name) {
  Builder b(classNo, name);
  b.def.kind = 2;
  return b;
}

// The whole schema as a table. A chain ends in a reference to its temporary builder, so std::move
// is what lets push_back take the contents over instead of copying them.
std::vector<Builder> Classes() {
  namespace C = HostClass;
  std::vector<Builder> all;

  // The customer numbers of an answers file are looked up in CUST_NO and give CUST_ID, both by
  // column name (QueuePicks in HostSession.cpp), so renaming either one breaks that lookup.
  all.push_back(std::move(Builder(C::Customer, "CUSTOMER")
                              .Id("CUST_ID")
                              .F("F_ACRONYM")
                              .F("CUST_NO")
                              .F("FIRST_NAME")
                              .F("LAST_NAME")
                              .F("ADDRESS_LINE1")
                              .F("ZIP")
                              .F("CITY")
                              .F("COUNTRY")
                              .F("PHONE_NO")
                              .F("F_MOBILE_PHONE")
                              .F("FAX_NO")
                              .F("E_MAIL")
                              .F("URL")
                              .F("MEMO", T::AMemo)
                              .Sk({"CUST_NO"})));
  all.push_back(std::move(Builder(C::CostCentre, "COST_CENTRE")
                              .Id("COST_CENTRE_ID")
                              .F("COST_CENTRE_NO")
                              .F("COST_CENTRE_NAME")
                              .Sk({"COST_CENTRE_NAME"})));
  all.push_back(std::move(Builder(C::Department, "DEPARTMENT")
                              .Id("K_ID")
                              .F("F_DEPARTMENT_NO")
                              .F("F_NAME")
                              .Sk({"F_NAME"})));
  // Fields 0 to 6 are the single ones, F_USER_DEF_00 to F_USER_DEF_09 are 7 to 16. The secondary
  // key pairs the customer with the name, as two customers may use the same location name.
  all.push_back(std::move(Builder(C::Location, "LOCATION")
                              .Id("LOCATION_ID")
                              .F("CUST_ID", T::Int64)
                              .F("LOCATION_NO")
                              .F("LOCATION_NAME")
                              .F("F_BUILDING")
                              .F("F_FLOOR")
                              .F("F_ROOM")
                              .Family("F_USER_DEF_", 0, 10, 2, T::WString)
                              .Sk({"CUST_ID", "LOCATION_NAME"})));
  all.push_back(std::move(
      Builder(C::Manufacturer, "MANUFACTURER").Id("MANUFACTURER_ID").F("F_ACRONYM").Sk({"F_ACRONYM"})));
  // DSCR comes last because it has to be field 7. A new field belongs after it.
  all.push_back(std::move(Builder(C::DevKind, "DEV_KIND")
                              .Id("DEV_KIND_ID")
                              .F("DEV_KIND_NO")
                              .F("F_CATEGORY")
                              .F("F_IS_ACTIVE", T::Boolean)
                              .F("F_MEMO", T::AMemo)
                              .F("RA_INSERT_TIMESTAMP", T::DateTime)
                              .F("RA_UPDATE_TIMESTAMP", T::DateTime)
                              .F("DSCR")
                              .Sk({"DSCR"})));
  // The two families lie side by side: F_INTERVAL_n is field 10 + n and F_INTERVAL_UNIT_n is field
  // 18 + n, so interval 3 is field 13 and its unit field 21.
  all.push_back(std::move(Builder(C::DevType, "DEV_TYPE")
                              .Id("TYPE_ID")
                              .F("TYPE_NO")
                              .F("DEV_KIND_ID", T::Int64)
                              .F("MANUFACTURER_ID", T::Int64)
                              .F("TYPE_NAME")
                              .F("F_IS_ELECTRIC_DEVICE", T::Boolean)
                              .F("F_IS_MEDICAL_DEVICE", T::Boolean)
                              .F("CLASS_EQUIP", T::Integer)
                              .F("F_INSULATION_TYPE", T::Integer)
                              .F("TEST_INTERVAL", T::Integer)
                              .Family("F_INTERVAL_", 0, 8, 1, T::Integer)
                              .Family("F_INTERVAL_UNIT_", 0, 8, 1, T::Integer)
                              .Sk({"MANUFACTURER_ID", "TYPE_NAME"})
                              .Ref(0, C::DevKind, "DEV_KIND_ID")
                              .Ref(1, C::Manufacturer, "MANUFACTURER_ID")
                              .ListRef(20, C::DeviceTaskList, C::DeviceTaskListItem, "K_TYPE_ID")));
  // Devices and test reports point at each other: three references here each lead to one report,
  // and list reference 16 gathers the reports whose DEV_ID is this device. TEST_REPORT is listed
  // only further down, which works because the item field is resolved afterwards. The secondary
  // key is CUST_ID with DEV_NO, fields 4 and 8.
  all.push_back(std::move(Builder(C::Device, "DEVICE")
                              .Id("DEV_ID")
                              .F("TYPE_ID", T::Int64)
                              .F("SERIAL_NO")
                              .F("LOCATION_ID", T::Int64)
                              .F("CUST_ID", T::Int64)
                              .F("F_HAZARD_CLASS", T::Integer)
                              .F("STATUS", T::Int64)
                              .F("F_INVENTORY_STATE", T::Integer)
                              .F("DEV_NO")
                              .F("NEXT_SAFETY_TEST", T::DateTime)
                              .F("LAST_SAFETY_TEST", T::DateTime)
                              .F("F_NEXT_STANDARD_TEST", T::DateTime)
                              .F("F_LAST_STANDARD_TEST", T::DateTime)
                              .F("F_STATUS_OF_STANDARD_TEST", T::Integer)
                              .F("COST_CENTRE_ID", T::Int64)
                              .F("K_DEPARTMENT_ID", T::Int64)
                              .F("CURR_REPORT_ID", T::Int64)
                              .F("LAST_REPORT_ID", T::Int64)
                              .F("FIRST_REPORT_ID", T::Int64)
                              .F("MEMO", T::AMemo)
                              .F("RA_INSERT_TIMESTAMP", T::DateTime)
                              .F("RA_UPDATE_TIMESTAMP", T::DateTime)
                              .Sk({"CUST_ID", "DEV_NO"})
                              .Ref(1, C::DevType, "TYPE_ID")
                              .Ref(4, C::Location, "LOCATION_ID")
                              .Ref(6, C::TestReport, "CURR_REPORT_ID")
                              .Ref(7, C::TestReport, "LAST_REPORT_ID")
                              .Ref(8, C::TestReport, "FIRST_REPORT_ID")
                              .Ref(9, C::CostCentre, "COST_CENTRE_ID")
                              .Ref(10, C::Department, "K_DEPARTMENT_ID")
                              .ListRef(15, C::DeviceDueDates, C::DeviceDueDate, "K_DEV_ID")
                              .ListRef(16, C::TestReportSet, C::TestReport, "DEV_ID")));
  // The five families start at field 11 and have eight fields each, so the values with the same
  // digit lie 8 apart: those ending in 3 are fields 13, 21, 29, 37 and 45, and MEMO follows as 51.
  // Changing the count of one family moves everything behind it.
  all.push_back(std::move(Builder(C::TestReport, "TEST_REPORT")
                              .Id("REPORT_ID")
                              .F("DEV_ID", T::Int64)
                              .F("K_DUE_DATE_ID", T::Int64)
                              .F("K_TASK_ID", T::Int64)
                              .F("REPORT_NO")
                              .F("TEST_SPEC_NAME")
                              .F("TESTER_NAME")
                              .F("F_TEST_KIND")
                              .F("TEST_DATE", T::DateTime)
                              .F("F_NEXT_TEST_DATE", T::DateTime)
                              .F("FINAL_RSLT", T::Int64)
                              .Family("F_TE_MANUFACTURER_", 1, 8, 1, T::WString)
                              .Family("F_TE_TYPE_", 1, 8, 1, T::WString)
                              .Family("F_TE_SERIAL_NO_", 1, 8, 1, T::WString)
                              .Family("F_TE_NEXT_CALIBRATION_", 1, 8, 1, T::DateTime)
                              .Family("F_TE_LAST_CALIBRATION_", 1, 8, 1, T::DateTime)
                              .F("MEMO", T::AMemo)
                              .F("F_PROTECTED", T::Boolean)
                              .F("F_ELECTRONIC_SIGNED", T::Boolean)
                              .F("F_SERVICE_PROVIDER_NO")
                              .F("F_SERVICE_PROVIDER_NAME")
                              .F("F_SERVICE_PROVIDER_STREET")
                              .F("F_SERVICE_PROVIDER_ZIP_CODE")
                              .F("F_SERVICE_PROVIDER_CITY")
                              .F("EDBL_TIMESTAMP_1", T::DateTime)
                              .Sk({"REPORT_NO"})
                              .ListRef(12, C::TestReportItemList, C::TestReportItem, "REPORT_ID")));
  all.push_back(List(C::TestReportSet, "TEST_REPORT_SET"));
  // The middle of a chain of lists: a report lists its items by REPORT_ID, and an item lists its
  // results by K_TEST_REPORT_ITEM_ID. Each child holds the id of its parent.
  all.push_back(std::move(Builder(C::TestReportItem, "TEST_REPORT_ITEM")
                              .Id("K_ID")
                              .F("REPORT_ID", T::Int64)
                              .F("ITEM_NO", T::Integer)
                              .F("FUNC_NAME")
                              .F("WS_DSCR")
                              .ListRef(3, C::TestRsltList, C::TestRslt, "K_TEST_REPORT_ITEM_ID")));
  all.push_back(List(C::TestReportItemList, "TEST_REPORT_ITEM_LIST"));
  // No secondary key: a result is tied to its item by field 1, which the item's list reference
  // resolves to.
  all.push_back(std::move(Builder(C::TestRslt, "TEST_RSLT")
                              .Id("K_ID")
                              .F("K_TEST_REPORT_ITEM_ID", T::Int64)
                              .F("DSCR")
                              .F("UNIT")
                              .F("LIMIT_MAX", T::Float)
                              .F("LIMIT_MIN", T::Float)
                              .F("VALUE_TYPE", T::Integer)
                              .F("RSLT_PREFIX")
                              .F("RSLT_DIGITS", T::Integer)
                              .F("RSLT_VALUE", T::Float)
                              .F("RSLT_STR_VALUE")
                              .F("TEST_RSLT", T::Integer)));
  all.push_back(List(C::TestRsltList, "TEST_RSLT_LIST"));
  // Function and work-step records of different kinds order their common
  // fields differently, as the host's record types do.
  all.push_back(std::move(Builder(C::FuncVisualTest, "FUNC_VISUAL_TEST")
                              .Id("FUNC_ID")
                              .F("FUNC_NAME")
                              .F("DSCR")
                              .F("QUESTION")
                              .F("ANSWER", T::Boolean)
                              .Sk({"FUNC_NAME"})));
  // The add-in finds a function by field 1 (FUNC_NAME) and a visual check by
  // field 2 (DSCR); a work step of a function by field 1 (FUNC_ID), one of a
  // visual check by field 2 (WS_DSCR).
  all.push_back(std::move(Builder(C::FuncElecSafety, "FUNC_ELEC_SAFETY")
                              .Id("FUNC_ID")
                              .F("FUNC_NAME")
                              .F("F_M_NO", T::Integer)
                              .F("UNIT")
                              .F("MEASURE", T::Int64)
                              .F("DSCR")
                              .F("FAULT_COND", T::Integer)
                              .F("CURRENT_KIND", T::Integer)
                              .F("PHASE", T::Integer)
                              .F("LINE_ON", T::Boolean)
                              .F("DO_SETUP", T::Boolean)
                              .F("APP_PART", T::Integer)
                              .Sk({"FUNC_NAME"})));
  all.push_back(std::move(
      Builder(C::WsVisualTest, "WS_VISUAL_TEST").Id("WS_ID").F("FUNC_ID", T::Int64).F("WS_DSCR")));
  // F_M_NO stands between the function id and the text, so WS_DSCR is field 3 here but field 2 in
  // WS_VISUAL_TEST.
  all.push_back(std::move(Builder(C::WsElecSafety, "WS_ELEC_SAFETY")
                              .Id("WS_ID")
                              .F("FUNC_ID", T::Int64)
                              .F("F_M_NO", T::Integer)
                              .F("WS_DSCR")));
  // No Id call: LU_NO, field 0, is the primary key and is not marked as the id field.
  all.push_back(std::move(
      Builder(C::LuClassEquip, "LU_CLASS_EQUIP").F("LU_NO", T::Integer).F("TEXT").Pk({"LU_NO"})));
  all.push_back(std::move(
      Builder(C::LuInterval, "LU_INTERVAL").F("LU_NO", T::Integer).F("TEXT").Pk({"LU_NO"})));
  // The same two families as in DEV_TYPE, but from other numbers: F_INTERVAL_n is field 3 + n and
  // F_INTERVAL_UNIT_n is field 11 + n.
  all.push_back(std::move(Builder(C::DeviceTask, "DEVICE_TASK")
                              .Id("K_ID")
                              .F("F_DSGN")
                              .F("K_TASK_KIND_ID", T::Int64)
                              .Family("F_INTERVAL_", 0, 8, 1, T::Integer)
                              .Family("F_INTERVAL_UNIT_", 0, 8, 1, T::Integer)
                              .F("F_AUTO_UPDATE", T::Integer)
                              .Ref(2, C::DeviceTaskKind, "K_TASK_KIND_ID")));
  // Ties a device type to a task: DEV_TYPE finds its items by K_TYPE_ID, and reference 1 leads on
  // from the item to the task.
  all.push_back(std::move(Builder(C::DeviceTaskListItem, "DEVICE_TASK_LIST_ITEM")
                              .Id("K_ID")
                              .F("K_TYPE_ID", T::Int64)
                              .F("K_TASK_ID", T::Int64)
                              .Ref(1, C::DeviceTask, "K_TASK_ID")));
  all.push_back(List(C::DeviceTaskList, "DEVICE_TASK_LIST"));
  // Reference 0 leads back to the device whose list reference 15 gathers these records by
  // K_DEV_ID.
  all.push_back(std::move(Builder(C::DeviceDueDate, "DEVICE_DUE_DATE")
                              .Id("K_ID")
                              .F("K_DEV_ID", T::Int64)
                              .F("K_TASK_KIND_ID", T::Int64)
                              .F("K_TASK_ID", T::Int64)
                              .F("F_DATE", T::DateTime)
                              .F("F_LAST_DATE", T::DateTime)
                              .F("F_STATUS", T::Integer)
                              .F("F_USER_STATUS")
                              .Ref(0, C::Device, "K_DEV_ID")));
  all.push_back(List(C::DeviceDueDates, "DEVICE_DUE_DATES"));
  all.push_back(std::move(Builder(C::Employee, "EMPLOYEE")
                              .Id("K_ID")
                              .F("F_EMPLOYEE_NO")
                              .F("F_FIRST_NAME")
                              .F("F_LAST_NAME")
                              .Sk({"F_EMPLOYEE_NO"})));
  all.push_back(
      std::move(Builder(C::DeviceTaskKind, "DEVICE_TASK_KIND").Id("K_ID").F("F_DSGN").Sk({"F_DSGN"})));
  return all;
}

}  // namespace

// Works in three steps: build the classes, resolve the item fields of list references, then
// declare everything. Errors in the table come up in the first two, while no transaction is open.
void DefineRecordClasses(HostDatabase& db) {
  std::vector<Builder> all = Classes();
  std::map<std::int32_t, const Builder*> byClass;
  // The pointers go into the vector and stay valid because nothing is added to it from here on. If
  // two classes had the same number, the later one would be found.
  for (const Builder& b : all) byClass[b.def.classNo] = &b;
  for (Builder& b : all)
    for (const auto& [ref, field] : b.itemFields) {
      // For DEV_TYPE the stored position is 2, the third reference, which carries index 20; its
      // item class has K_TYPE_ID as field 1, so itemField becomes 1. An item class that is not in
      // the table makes at() throw.
      RefSpec& r = b.def.refs[ref];
      r.itemField = byClass.at(r.itemClass)->Find(field);
    }
  // The whole schema in one transaction: a new database file is written once.
  db.Exec("BEGIN");
  try {
    for (const Builder& b : all) db.DefineClass(b.def);
    db.Exec("COMMIT");
  } catch (...) {
    // A rollback that fails as well is swallowed, so that the caller gets the error that caused it
    // and not the one that followed.
    try {
      db.Exec("ROLLBACK");
    } catch (...) {
    }
    // Rethrows the first error: the inner handler has ended, so the outer exception is the current
    // one again.
    throw;
  }
}

const HostListKind* FindListKind(std::int32_t kind) {
  // Static, so the pointer handed out stays valid for the rest of the run. The kinds have gaps: 4,
  // for example, gives null, which the caller must expect.
  static constexpr HostListKind kKinds[] = {
      {kCustomerList, HostClass::Customer, "customers"}, {3, HostClass::Device, "devices"},
      {5, HostClass::DevType, "device types"},          {6, HostClass::Location, "locations"},
      {7, HostClass::CostCentre, "cost centres"},       {9, HostClass::Employee, "employees"}};
  for (const HostListKind& k : kKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

}  // namespace TH
