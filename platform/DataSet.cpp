/*
 * Typed reads of a data set field, each built on the virtual GetValue that a concrete field
 * supplies. The number, date and Boolean getters go through one helper and answer zero or false
 * for a Null or Empty value.
 */
#include "DataSet.h"

#include <optional>

namespace System {
namespace Data {

TField::~TField() = default;
TDataSet::~TDataSet() = default;

namespace {
// The field's value, read once; nothing for a Null or Empty field.
std::optional<Variant> Present(const TField& f) {
  Variant v = f.GetValue();
  if (v.IsNull() || v.IsEmpty()) return std::nullopt;
  return v;
}
}  // namespace

bool TField::IsNull() const { return !Present(*this); }
// Does not go through Present: the text of a Null or Empty value is whatever Variant's own
// conversion gives.
UnicodeString TField::AsString() const { return GetValue().AsString(); }
std::int32_t TField::AsInteger() const {
  const auto v = Present(*this);
  return v ? v->AsInteger() : 0;
}
std::int64_t TField::AsLargeInt() const {
  const auto v = Present(*this);
  return v ? v->AsInt64() : 0;
}
double TField::AsFloat() const {
  const auto v = Present(*this);
  return v ? v->AsDouble() : 0.0;
}
TDateTime TField::AsDateTime() const {
  const auto v = Present(*this);
  return v ? v->AsDateTime() : 0.0;
}
bool TField::AsBoolean() const {
  const auto v = Present(*this);
  return v && v->AsBoolean();
}

TField* TDataSet::FieldByName(const UnicodeString& name) {
  // Callers may use the result without a null test.
  TField* f = FindField(name);
  if (!f) throw Exception(UnicodeString(u"Feld '") + name + u"' nicht gefunden");
  return f;
}

}  // namespace Data
}  // namespace System
