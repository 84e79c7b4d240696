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

  // The current row's number, 1 for the first; -1 when the data set does
  // not count its rows.
  virtual std::int32_t RecNo() const { return -1; }
  // A mark of the current row (null when the data set keeps none), valid
  // until freed.
  using TBookmark = void*;
  virtual TBookmark GetBookmark() { return nullptr; }
  virtual bool BookmarkValid(TBookmark) const { return false; }
  virtual void GotoBookmark(TBookmark) {}
  virtual void FreeBookmark(TBookmark) {}
  // Controls showing the data set stop following it until as many
  // EnableControls as DisableControls were called.
  virtual void DisableControls() {}
  virtual void EnableControls() {}
};

}  // namespace Data
}  // namespace System
