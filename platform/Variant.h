// The run-time's own variant: an OLE-compatible tagged value of 16 bytes
// (type code, then the value), with one-dimensional arrays of variants.
// Host and add-in exchange it by address (field values, field defaults).
#pragma once
#include <cstdint>
#include <vector>

#include "SysUtils.h"

namespace System {

// Type codes (the low 12 bits) and flag bits of a variant.
enum : std::uint16_t {
  varEmpty = 0x0000,
  varNull = 0x0001,
  varSmallint = 0x0002,
  varInteger = 0x0003,
  varSingle = 0x0004,
  varDouble = 0x0005,
  varCurrency = 0x0006,
  varDate = 0x0007,
  varOleStr = 0x0008,
  varDispatch = 0x0009,
  varError = 0x000A,
  varBoolean = 0x000B,
  varVariant = 0x000C,
  varUnknown = 0x000D,
  varDecimal = 0x000E,
  varShortInt = 0x0010,
  varByte = 0x0011,
  varWord = 0x0012,
  varLongWord = 0x0013,
  varInt64 = 0x0014,
  varUInt64 = 0x0015,
  varString = 0x0100,
  varUString = 0x0102,
  varTypeMask = 0x0FFF,
  varArray = 0x2000,
  varByRef = 0x4000,
};

namespace Sysutils {
class RTL_API EVariantError : public Exception {
 public:
  using Exception::Exception;
  ~EVariantError() override;
};
}  // namespace Sysutils

class Variant;

// The element store of an array variant: one dimension, low to high bound.
struct RTL_API VariantArray {
  int lowBound = 0;
  std::vector<Variant>* items = nullptr;
};

class RTL_API Variant {
 public:
  Variant() noexcept { value_.i64 = 0; }
  Variant(const Variant& o);
  Variant(Variant&& o) noexcept;
  Variant& operator=(const Variant& o);
  Variant& operator=(Variant&& o) noexcept;
  ~Variant();

  Variant(bool v);
  Variant(std::int16_t v);
  Variant(std::int32_t v);
  Variant(std::int64_t v);
  Variant(std::uint64_t v);
  Variant(float v);
  Variant(double v);
  Variant(const UnicodeString& v);  // Unicode string (258)
  Variant(const char16_t* v);
  Variant(const AnsiString& v);     // 8-bit string (256)

  static Variant Null();
  static Variant FromDate(TDateTime v);
  static Variant FromCurrency(double v);  // kept to four decimals, as the run-time does
  static Variant FromByte(std::uint8_t v);
  static Variant FromShortInt(std::int8_t v);
  static Variant FromWord(std::uint16_t v);
  static Variant FromLongWord(std::uint32_t v);
  static Variant FromOleStr(const UnicodeString& v);
  // A decimal: digits * 10^-scale, negative when `negative`.
  static Variant FromDecimal(std::uint64_t digits, std::uint8_t scale, bool negative);
  // A one-dimensional array of variants with the given bounds, all Empty.
  static Variant CreateArray(int lowBound, int highBound);

  std::uint16_t VType() const noexcept { return vt_; }
  bool IsEmpty() const noexcept { return vt_ == varEmpty; }
  bool IsNull() const noexcept { return vt_ == varNull; }
  bool IsArray() const noexcept { return (vt_ & varArray) != 0; }

  // Array access by index between the bounds.
  int LowBound() const;
  int HighBound() const;
  Variant GetElement(int index) const;
  void PutElement(int index, const Variant& v);

  // The run-time's casts; EVariantError for a value that does not convert.
  std::int32_t AsInteger() const;   // floats are rounded half to even
  std::int64_t AsInt64() const;
  double AsDouble() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;
  UnicodeString AsString() const;   // Null and Empty give an empty text

  // Raw view of a decimal: the 64-bit digits field, the scale and the sign.
  std::uint64_t DecimalDigits() const noexcept { return value_.u64; }
  std::uint8_t DecimalScale() const noexcept { return dec_[0]; }
  bool DecimalNegative() const noexcept { return dec_[1] != 0; }

 private:
  static Variant OfWhole(std::uint16_t vt, std::int64_t value);
  void Release() noexcept;
  void CopyFrom(const Variant& o);

  std::uint16_t vt_ = varEmpty;
  std::uint8_t dec_[2] = {0, 0};    // decimal: scale, sign (0x80 negative)
  std::uint32_t hi_ = 0;            // decimal: high 32 bits of the 96-bit digits
  union {
    std::int32_t i32;
    std::int64_t i64;
    std::uint64_t u64;
    double dbl;
    float flt;
    void* ptr;  // strings: the run-time string's buffer; arrays: VariantArray*
  } value_;
};
static_assert(sizeof(Variant) == 16, "a variant is 16 bytes");

// The run-time's free functions on variants.
inline bool VarIsArray(const Variant& v) { return v.IsArray(); }
inline std::uint16_t VarType(const Variant& v) { return v.VType(); }
RTL_API TDateTime VarToDateTime(const Variant& v);

}  // namespace System
