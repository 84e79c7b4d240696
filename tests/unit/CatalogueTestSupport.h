// Every record of the ten parameter catalogues as a flat list of fields, for
// tests that compare or scan the catalogues as a whole.
#pragma once
#include <string>
#include <vector>

#include "VARD_ParameterCatalogues.h"

namespace CatalogueTest {

struct Record {
  std::string map;  // "RPE" .. "EL1"
  std::string key;  // 8-bit (Windows-1252)
  std::vector<UnicodeString> fields;  // in record order; IB's method code as text
};

inline std::vector<Record> Records(const VARD::CParameterCatalogues& c) {
  std::vector<Record> out;
  auto add = [&](const char* map, const auto& key, std::vector<UnicodeString> fields) {
    out.push_back({map, AnsiString(key).c_str(), std::move(fields)});
  };
  for (auto& [k, r] : c.RPE) add("RPE", k, {r.TextId, r.TestCurrent, r.Frequency, r.ROffset, r.Polarity, r.ClampFactor});
  for (auto& [k, r] : c.RISO) add("RISO", k, {r.TextId, r.TestVoltage});
  for (auto& [k, r] : c.IPE)
    add("IPE", k, {r.TextId, r.Polarity, r.SupplyVoltage, r.Frequency, r.RefVoltage, r.ClampFactor, r.Condition});
  for (auto& [k, r] : c.IB)
    add("IB", k, {UnicodeString(std::to_string(r.MethodCode).c_str()), r.Polarity, r.SupplyVoltage, r.Frequency,
                  r.RefVoltage, r.Condition});
  for (auto& [k, r] : c.IG)
    add("IG", k, {r.TextId, r.Polarity, r.SupplyVoltage, r.Frequency, r.ClampFactor, r.RefVoltage});
  for (auto& [k, r] : c.IA)
    add("IA", k, {r.TextId, r.DiscreteSetting, r.Frequency, r.Polarity, r.SupplyVoltage, r.RefVoltage});
  for (auto& [k, r] : c.IP) add("IP", k, {r.TextId, r.SupplyVoltage, r.Polarity, r.Frequency, r.RefVoltage});
  for (auto& [k, r] : c.U) add("U", k, {r.TextId, r.Polarity});
  for (auto& [k, r] : c.P) add("P", k, {r.Polarity});
  for (auto& [k, r] : c.EL1) add("EL1", k, {r.TextId});
  return out;
}

}  // namespace CatalogueTest
