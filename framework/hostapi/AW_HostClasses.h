// The host's numbers of the record classes that the device add-in reads and
// writes, as the host database knows them. The add-in's writer and the test
// host's database both name the classes by these numbers.
#pragma once
#include <cstdint>

namespace AW::HostClass {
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
}  // namespace AW::HostClass
