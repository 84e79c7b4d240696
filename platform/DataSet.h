// The run-time's data set, as far as the add-in walks one: a cursor over rows
// whose fields are read by name.
#pragma once
#include "Variant.h"

namespace System {
namespace Data {

class RTL_API TField {
 public:
  virtual ~TField();
  virtual Variant GetValue() const = 0;
  bool IsNull() const;
  UnicodeString AsString() const;
  std::int32_t AsInteger() const;
  std::int64_t AsLargeInt() const;
  double AsFloat() const;
  TDateTime AsDateTime() const;
  bool AsBoolean() const;
};

class RTL_API TDataSet {
 public:
  virtual ~TDataSet();
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool Eof() const = 0;
  virtual std::int32_t RecordCount() const = 0;
  // The field of the current row; null when the data set has no such field.
  virtual TField* FindField(const UnicodeString& name) = 0;
  // As FindField, but a missing field raises an exception naming it.
  TField* FieldByName(const UnicodeString& name);
};

}  // namespace Data
}  // namespace System
