// The add-in's typed host database: makes the record object of the matching
// record class for every host class number the host hands out.
#pragma once
#include <cstdint>

#include "AW_RoDatabase.h"
#include "ZQRO_ClassTable.h"

namespace ZQRO {

class AwCDatabase : public AW::CRoDatabase {
 public:
  static constexpr const char kTypeName[] = "ZQRO::AwCDatabase";
  // Handle 0 asks the host for a new database counterpart; any other handle,
  // given by the host, becomes the link.
  explicit AwCDatabase(AW::TLink handle = 0);
  virtual ~AwCDatabase();
  AwCDatabase(const AwCDatabase&) = delete;
  AwCDatabase& operator=(const AwCDatabase&) = delete;

  // A new object of the record or list class of `classNo`; null for a number
  // without a class and for any number outside the table.
  AW::ARoObject* NewRoObject(std::int32_t classNo) override;
};

namespace detail {
using RecordFactory = AW::ARoObject* (*)();
void FillFactoryTable(RecordFactory (&table)[ClassNumberCount]);
// How often the factory table was filled (once for the life of the library).
int FactoryTableFills();
}  // namespace detail

}  // namespace ZQRO
