// The record classes of the host database that the device add-in reads and
// writes: customers and their organisation, locations, manufacturers, device
// kinds, types and devices, test reports with their items and results,
// function and work-step records, tasks, task kinds, due dates, employees and
// two lookup tables. Their fields are those the add-in's record classes name;
// the add-in numbers them by name through the record-type metadata. The
// fields that the host database writer looks records up by keep the host's
// numbers: customer 0 CUST_ID, 1 F_ACRONYM, 2 CUST_NO; cost centre 0, 2
// COST_CENTRE_NAME; department 0 K_ID, 2 F_NAME; location 0 LOCATION_ID, 3
// LOCATION_NAME; manufacturer 1 F_ACRONYM; device kind 7 DSCR; device type 0
// TYPE_ID, 2 DEV_KIND_ID, 3 MANUFACTURER_ID, 4 TYPE_NAME; device 0 DEV_ID,
// 4 CUST_ID, 8 DEV_NO; test report 0 REPORT_ID, 1 DEV_ID; employee 0.
#pragma once
#include <cstdint>

#include "AW_HostClasses.h"
#include "HostDatabase.h"

namespace TH {

// Host class numbers of these record classes.
namespace HostClass = AW::HostClass;

// Declares all of them in the host database.
void DefineRecordClasses(HostDatabase& db);

// The host's selection lists by their table kind (the add-in asks for one
// with "SetTableDialog"): the record class each shows, and what a user calls
// it. The customer list is of kind 1.
struct HostListKind {
  std::int32_t kind, classNo;
  const char* name;
};
constexpr std::int32_t kCustomerList = 1;
// The list of that kind; null for a kind the host has no list of.
const HostListKind* FindListKind(std::int32_t kind);

}  // namespace TH
