/*
 * Holds one tagged value and converts it on request. The type code decides how the eight value
 * bytes are read, so constructors and factories set both, and Release, CopyFrom and the casts
 * branch on the code. Strings sit in place in the pointer slot and arrays on the heap; the variant
 * owns either, so a copy duplicates the array's elements and a move leaves its source Empty. Casts
 * without a rule of their own for a type fall back on AsDouble, and a value that does not convert
 * raises EVariantError.
 */
#include "Variant.h"

#include <cmath>
#include <limits>
#include <new>

namespace System {

namespace Sysutils {
EVariantError::~EVariantError() = default;
}

namespace {
using Sysutils::EVariantError;

[[noreturn]] void CastError() { throw EVariantError(u"Invalid variant type conversion"); }
[[noreturn]] void ArrayError() { throw EVariantError(u"Variant or safe array index out of bounds"); }

// Strips the flag bits above the low twelve: 0x4009 (varByRef with varDispatch) gives 0x0009.
std::uint16_t Base(std::uint16_t vt) { return vt & varTypeMask; }

// 4 decimals, as the run-time's currency type stores them.
double CurrencyValue(std::int64_t scaled) { return static_cast<double>(scaled) / 10000.0; }

// Rounds in the default mode, so 2.5 gives 2 and 3.5 gives 4. NaN and infinities raise first, and
// the bounds are tested before the cast, because converting an out-of-range double to an integer
// is undefined.
std::int64_t CheckedRound(double d, double lo, double hi) {
  if (!std::isfinite(d)) CastError();
  const double r = std::nearbyint(d);  // half to even
  if (r < lo || r > hi) CastError();
  return static_cast<std::int64_t>(r);
}

double DecimalValue(std::uint64_t digits, std::uint32_t hi, std::uint8_t scale, bool negative) {
  // The high part counts in units of 2^64. With hi 0, digits 12345 and scale 2 the result is
  // 123.45; digits beyond a double's 53-bit precision are rounded away.
  double v = static_cast<double>(hi) * 18446744073709551616.0 + static_cast<double>(digits);
  v /= std::pow(10.0, scale);
  return negative ? -v : v;
}
}  // namespace

Variant::Variant(const Variant& o) { CopyFrom(o); }
Variant::Variant(Variant&& o) noexcept {
  // The type code is already varEmpty here through its member initializer, so the Release inside
  // the move assignment finds nothing to free.
  value_.i64 = 0;
  *this = std::move(o);
}
Variant& Variant::operator=(const Variant& o) {
  if (this != &o) {
    // The copy is made before the old value is touched: if an allocation throws, the target keeps
    // what it had.
    Variant copy(o);
    *this = std::move(copy);
  }
  return *this;
}
Variant& Variant::operator=(Variant&& o) noexcept {
  if (this != &o) {
    Release();
    vt_ = o.vt_;
    dec_[0] = o.dec_[0];
    dec_[1] = o.dec_[1];
    hi_ = o.hi_;
    value_ = o.value_;
    // The value bits were taken over as they are, string or array pointer included. Emptying the
    // source keeps its destructor from freeing them a second time.
    o.vt_ = varEmpty;
    o.value_.i64 = 0;
  }
  return *this;
}
Variant::~Variant() { Release(); }

void Variant::Release() noexcept {
  if (vt_ & varArray) {
    auto* a = static_cast<VariantArray*>(value_.ptr);
    if (a) delete a->items;
    delete a;
  } else if (vt_ == varUString || vt_ == varOleStr) {
    // The string object was built in the pointer slot by placement new, so its destructor has to
    // be called by hand; the union would not do it.
    reinterpret_cast<UnicodeString*>(&value_.ptr)->~UnicodeString();
  } else if (vt_ == varString) {
    reinterpret_cast<AnsiString*>(&value_.ptr)->~AnsiString();
  }
  vt_ = varEmpty;
  value_.i64 = 0;
}

void Variant::CopyFrom(const Variant& o) {
  vt_ = o.vt_;
  dec_[0] = o.dec_[0];
  dec_[1] = o.dec_[1];
  hi_ = o.hi_;
  value_.i64 = 0;
  if (o.vt_ & varArray) {
    const auto* src = static_cast<const VariantArray*>(o.value_.ptr);
    // Copying the vector copies each element through Variant's copy constructor, so nested arrays
    // are duplicated too and the two variants share no element store.
    auto* a = new VariantArray{src->lowBound, new std::vector<Variant>(*src->items)};
    value_.ptr = a;
  } else if (o.vt_ == varUString || o.vt_ == varOleStr) {
    new (&value_.ptr) UnicodeString(*reinterpret_cast<const UnicodeString*>(&o.value_.ptr));
  } else if (o.vt_ == varString) {
    new (&value_.ptr) AnsiString(*reinterpret_cast<const AnsiString*>(&o.value_.ptr));
  } else {
    value_ = o.value_;
  }
}

Variant::Variant(bool v) : vt_(varBoolean) { value_.i64 = v ? -1 : 0; }  // VARIANT_TRUE is -1
Variant::Variant(std::int16_t v) : vt_(varSmallint) { value_.i64 = v; }
Variant::Variant(std::int32_t v) : vt_(varInteger) { value_.i64 = v; }
Variant::Variant(std::int64_t v) : vt_(varInt64) { value_.i64 = v; }
Variant::Variant(std::uint64_t v) : vt_(varUInt64) { value_.u64 = v; }
Variant::Variant(float v) : vt_(varSingle) {
  // A float fills only four of the eight value bytes; clearing them all first leaves the rest
  // zero.
  value_.i64 = 0;
  value_.flt = v;
}
Variant::Variant(double v) : vt_(varDouble) { value_.dbl = v; }
Variant::Variant(const UnicodeString& v) : vt_(varUString) {
  value_.i64 = 0;
  new (&value_.ptr) UnicodeString(v);
}
Variant::Variant(const char16_t* v) : Variant(UnicodeString(v)) {}
Variant::Variant(const AnsiString& v) : vt_(varString) {
  value_.i64 = 0;
  new (&value_.ptr) AnsiString(v);
}

Variant Variant::Null() {
  Variant v;
  v.vt_ = varNull;
  return v;
}
Variant Variant::FromDate(TDateTime d) {
  Variant v(d);
  v.vt_ = varDate;
  return v;
}
Variant Variant::FromCurrency(double d) {
  Variant v;
  v.vt_ = varCurrency;
  // Stored as whole ten-thousandths: 1.23456 becomes 12345.6, rounds to 12346 and reads back as
  // 1.2346.
  v.value_.i64 = CheckedRound(d * 10000.0, -9.2e18, 9.2e18);
  return v;
}
// The value arrives widened to 64 bits, zero-extended from unsigned types and sign-extended from
// signed ones (byte 200 stays 200, short int -1 stays -1). That lets the casts read i64 whatever
// the width.
Variant Variant::OfWhole(std::uint16_t vt, std::int64_t value) {
  Variant v;
  v.vt_ = vt;
  v.value_.i64 = value;
  return v;
}
Variant Variant::FromByte(std::uint8_t b) { return OfWhole(varByte, b); }
Variant Variant::FromShortInt(std::int8_t b) { return OfWhole(varShortInt, b); }
Variant Variant::FromWord(std::uint16_t w) { return OfWhole(varWord, w); }
Variant Variant::FromLongWord(std::uint32_t w) { return OfWhole(varLongWord, w); }
Variant Variant::FromOleStr(const UnicodeString& s) {
  Variant v(s);
  // Only the code differs from varUString; the storage is the same, and Release and CopyFrom must
  // go on treating both codes alike.
  v.vt_ = varOleStr;
  return v;
}
Variant Variant::FromDecimal(std::uint64_t digits, std::uint8_t scale, bool negative) {
  Variant v;
  v.vt_ = varDecimal;
  v.value_.u64 = digits;
  // 28 is the largest scale an OLE decimal has; a larger one is cut to it with the digits left as
  // they are. The high 32 bits stay 0.
  v.dec_[0] = scale > 28 ? 28 : scale;
  v.dec_[1] = negative ? 0x80 : 0;
  return v;
}
Variant Variant::CreateArray(int lowBound, int highBound) {
  // A high bound one below the low bound is allowed and gives an array without elements; bounds 1
  // to 3 give three elements.
  if (highBound < lowBound - 1) ArrayError();
  Variant v;
  v.vt_ = varArray | varVariant;
  v.value_.ptr = new VariantArray{
      lowBound, new std::vector<Variant>(static_cast<std::size_t>(highBound - lowBound + 1))};
  return v;
}

int Variant::LowBound() const {
  if (!IsArray()) CastError();
  return static_cast<const VariantArray*>(value_.ptr)->lowBound;
}
int Variant::HighBound() const {
  if (!IsArray()) CastError();
  const auto* a = static_cast<const VariantArray*>(value_.ptr);
  return a->lowBound + static_cast<int>(a->items->size()) - 1;
}
Variant Variant::GetElement(int index) const {
  // LowBound runs first and raises the conversion error for a variant that is no array, so the
  // cast of the pointer below is reached only for arrays.
  if (index < LowBound() || index > HighBound()) ArrayError();
  const auto* a = static_cast<const VariantArray*>(value_.ptr);
  return (*a->items)[static_cast<std::size_t>(index - a->lowBound)];
}
void Variant::PutElement(int index, const Variant& v) {
  if (index < LowBound() || index > HighBound()) ArrayError();
  auto* a = static_cast<VariantArray*>(value_.ptr);
  (*a->items)[static_cast<std::size_t>(index - a->lowBound)] = v;
}

// Empty counts as 0 and True as -1, while Null, arrays and the codes not listed raise. AsInt64,
// AsBoolean and AsDateTime rely on this for the types they do not treat themselves.
double Variant::AsDouble() const {
  switch (vt_) {
    case varEmpty: return 0.0;
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64:
      return static_cast<double>(value_.i64);
    case varUInt64: return static_cast<double>(value_.u64);
    case varSingle: return value_.flt;
    case varDouble: case varDate: return value_.dbl;
    case varCurrency: return CurrencyValue(value_.i64);
    case varBoolean: return value_.i64 ? -1.0 : 0.0;
    case varDecimal: return DecimalValue(value_.u64, hi_, dec_[0], dec_[1] != 0);
    case varUString: case varOleStr: case varString: {
      double d = 0;
      if (!Sysutils::TryStrToFloat(AsString(), d)) CastError();
      return d;
    }
    default: CastError();
  }
}

std::int64_t Variant::AsInt64() const {
  switch (vt_) {
    case varEmpty: return 0;
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64: case varUInt64:
      return value_.i64;
    case varBoolean: return value_.i64 ? -1 : 0;
    case varUString: case varOleStr: case varString: {
      std::int64_t v = 0;
      // Whole numbers are parsed directly, since a double could not hold every 64-bit value
      // exactly; other numeric text goes through AsDouble and is rounded.
      if (Sysutils::TryStrToInt64(AsString(), v)) return v;
      return CheckedRound(AsDouble(), -9.2e18, 9.2e18);
    }
    default:
      return CheckedRound(AsDouble(), -9.2e18, 9.2e18);
  }
}

std::int32_t Variant::AsInteger() const {
  const std::int64_t v = AsInt64();
  // The range check spares the 64-bit types: a double of 3e9 raises, but an Int64 of 4294967301
  // (2^32 + 5) returns 5.
  if (vt_ != varUInt64 && vt_ != varInt64 &&
      (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()))
    CastError();
  return static_cast<std::int32_t>(v);  // 64-bit sources keep their low half
}

bool Variant::AsBoolean() const {
  switch (vt_) {
    case varEmpty: return false;
    case varUString: case varOleStr: case varString: {
      const UnicodeString s = AsString();
      if (Sysutils::SameText(s, u"True")) return true;
      if (Sysutils::SameText(s, u"False")) return false;
      // Text that is neither word must be a number, nonzero meaning true; anything else raises.
      return AsDouble() != 0.0;
    }
    default: return AsDouble() != 0.0;
  }
}

TDateTime Variant::AsDateTime() const {
  switch (vt_) {
    case varUString: case varOleStr: case varString: {
      TDateTime d = 0;
      if (!Sysutils::TryStrToDateTime(AsString(), d)) CastError();
      return d;
    }
    default: return AsDouble();
  }
}

UnicodeString Variant::AsString() const {
  switch (vt_) {
    case varEmpty: case varNull: return UnicodeString();
    case varUString: case varOleStr: return *reinterpret_cast<const UnicodeString*>(&value_.ptr);
    case varString: return UnicodeString(*reinterpret_cast<const AnsiString*>(&value_.ptr));
    case varBoolean: return value_.i64 ? u"True" : u"False";
    case varSingle: case varDouble: case varCurrency: case varDecimal:
      return Sysutils::FloatToStr(AsDouble());
    case varDate: return Sysutils::DateTimeToStr(value_.dbl);
    case varUInt64: return UnicodeString(std::to_string(value_.u64).c_str());
    default:
      // What passes this test is printed from i64 as a whole number, so codes whose slot holds a
      // pointer or an error code must be stopped here.
      if (IsArray() || Base(vt_) == varDispatch || Base(vt_) == varUnknown || Base(vt_) == varError)
        CastError();
      return Sysutils::IntToStr(value_.i64);
  }
}

TDateTime VarToDateTime(const Variant& v) { return v.AsDateTime(); }

}  // namespace System
