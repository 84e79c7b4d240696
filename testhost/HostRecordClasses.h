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

#include "HostDatabase.h"

namespace TH {

// Host class numbers of these record classes.
namespace HostClass {
constexpr std::int32_t Customer = 1;
constexpr std::int32_t CostCentre = 3;
constexpr std::int32_t Department = 4;
constexpr std::int32_t Location = 5;
constexpr std::int32_t Manufacturer = 6;
constexpr std::int32_t DevKind = 8;
constexpr std::int32_t DevType = 9;
constexpr std::int32_t Device = 10;
constexpr std::int32_t TestReport = 25;
constexpr std::int32_t TestReportSet = 26;
constexpr std::int32_t TestReportItem = 27;
constexpr std::int32_t TestReportItemList = 28;
constexpr std::int32_t TestRslt = 29;
constexpr std::int32_t TestRsltList = 30;
constexpr std::int32_t FuncVisualTest = 47;
constexpr std::int32_t WsVisualTest = 48;
constexpr std::int32_t FuncElecSafety = 68;
constexpr std::int32_t WsElecSafety = 69;
constexpr std::int32_t LuClassEquip = 74;
constexpr std::int32_t LuInterval = 102;
constexpr std::int32_t DeviceTask = 120;
constexpr std::int32_t DeviceTaskListItem = 121;
constexpr std::int32_t DeviceTaskList = 122;
constexpr std::int32_t DeviceDueDate = 123;
constexpr std::int32_t DeviceDueDates = 124;
constexpr std::int32_t Employee = 126;
constexpr std::int32_t DeviceTaskKind = 268;
}  // namespace HostClass

// Declares all of them in the host database.
void DefineRecordClasses(HostDatabase& db);

}  // namespace TH
