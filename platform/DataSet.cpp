#include "DataSet.h"

namespace System {
namespace Data {

TField::~TField() = default;
TDataSet::~TDataSet() = default;

bool TField::IsNull() const {
  const Variant v = GetValue();
  return v.IsNull() || v.IsEmpty();
}
UnicodeString TField::AsString() const { return GetValue().AsString(); }
std::int32_t TField::AsInteger() const { return IsNull() ? 0 : GetValue().AsInteger(); }
std::int64_t TField::AsLargeInt() const { return IsNull() ? 0 : GetValue().AsInt64(); }
double TField::AsFloat() const { return IsNull() ? 0.0 : GetValue().AsDouble(); }
TDateTime TField::AsDateTime() const { return IsNull() ? 0.0 : GetValue().AsDateTime(); }
bool TField::AsBoolean() const { return !IsNull() && GetValue().AsBoolean(); }

TField* TDataSet::FieldByName(const UnicodeString& name) {
  TField* f = FindField(name);
  if (!f) throw Exception(UnicodeString(u"Feld '") + name + u"' nicht gefunden");
  return f;
}

}  // namespace Data
}  // namespace System
