/*
 * A value of changing kind whose behaviour lives in shared objects without state, one for each
 * kind. A CVariant keeps raw payload bytes and a pointer, imp_, to the object of its kind, which
 * GetImp finds by type number. Copying and releasing go through that object, so texts and lists
 * are copied deeply and scalars as plain bytes. Setters pass through Become, which frees the old
 * payload before the kind changes. The last functions turn platform variants into integers; the
 * Try forms report failure by their result, while VarToInt64 throws.
 */
#include "UTL_CVariant.h"

#include <cinttypes>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>

#include "BTL_DateTimeUtilities.h"
#include "BTL_Stream.h"
#include "UTL_Assert.h"

namespace UTL {

using System::TDateTime;
using System::Variant;
using System::Sysutils::EVariantError;

namespace {

// Truncation toward zero; false for NaN and values outside the 64-bit range.
bool Truncate(double d, std::int64_t& out) {
  // The test is written as a negated range so that NaN, for which every comparison is false, is
  // refused as well. It must come before the cast, which is undefined for a value that does not
  // fit.
  if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0)) return false;
  out = static_cast<std::int64_t>(std::trunc(d));
  return true;
}

AnsiString IntText(std::int64_t v) {
  // The longest text, "-9223372036854775808", takes 20 characters and a terminator.
  char buf[24];
  std::snprintf(buf, sizeof buf, "%" PRId64, v);
  return AnsiString(buf);
}

// --- the implementation objects ---------------------------------------------

class CVariantImp_Null final : public AVariantImp {
 public:
  CVariantImp_Null() : AVariantImp(CVariant::vtNull) {}
  // The comma operator assigns first and then yields true; many of the one-line conversions below
  // use the same form.
  bool ToBool(const CVariant&, bool& out) const override { return out = false, true; }
  bool ToInt(const CVariant&, std::int32_t& out) const override { return out = 0, true; }
  bool ToInt64(const CVariant&, std::int64_t& out) const override { return out = 0, true; }
  bool ToDouble(const CVariant&, double& out) const override { return out = 0.0, true; }
  bool ToDateTime(const CVariant&, TDateTime& out) const override { return out = 0.0, true; }
  // Clearing leaves a null pointer in the string, which keeps a null value apart from an empty
  // text.
  bool ToCString(const CVariant&, CSimpleString& out) const override {
    out.Clear();
    return true;
  }
  bool ToAString(const CVariant&, AnsiString& out) const override {
    out = AnsiString();
    return true;
  }
  bool ToWString(const CVariant&, UnicodeString& out) const override {
    out = UnicodeString();
    return true;
  }
  void WriteTo(const CVariant&, BTL::COutStream& out) const override { out << "NULL"; }
};

// Scalar types share their conversions through a value of the widest kind.
class ANumberImp : public AVariantImp {
 public:
  using AVariantImp::AVariantImp;
  // Goes through the virtual ToAString, so a concrete number kind supplies only its narrow text.
  // The result of that call can be ignored because each number kind here returns true from it.
  bool ToCString(const CVariant& v, CSimpleString& out) const override {
    AnsiString a;
    ToAString(v, a);
    out.Assign(a.c_str());
    return true;
  }
  bool ToWString(const CVariant& v, UnicodeString& out) const override {
    AnsiString a;
    ToAString(v, a);
    out = UnicodeString(a);
    return true;
  }
};

class CVariantImp_Bool final : public ANumberImp {
 public:
  CVariantImp_Bool() : ANumberImp(CVariant::vtBool) {}
  // Reads the first payload byte through the variant's own address, which relies on the payload
  // being the first member.
  static bool B(const CVariant& v) { return *reinterpret_cast<const std::uint8_t*>(&v) != 0; }
  bool ToBool(const CVariant& v, bool& out) const override { return out = B(v), true; }
  bool ToInt(const CVariant& v, std::int32_t& out) const override { return out = B(v), true; }
  bool ToInt64(const CVariant& v, std::int64_t& out) const override { return out = B(v), true; }
  bool ToDouble(const CVariant& v, double& out) const override {
    return out = B(v) ? 1.0 : 0.0, true;
  }
  bool ToAString(const CVariant& v, AnsiString& out) const override {
    out = B(v) ? "1" : "0";
    return true;
  }
  void WriteTo(const CVariant& v, BTL::COutStream& out) const override { out << (B(v) ? "1" : "0"); }
};

class CVariantImp_Int final : public ANumberImp {
 public:
  CVariantImp_Int() : ANumberImp(CVariant::vtInt) {}
  // Copies the bytes out instead of casting the pointer, which keeps clear of the aliasing rules.
  // The other numeric readers do the same for their widths.
  static std::int32_t I(const CVariant& v) {
    std::int32_t i;
    std::memcpy(&i, &v, sizeof i);
    return i;
  }
  bool ToBool(const CVariant& v, bool& out) const override { return out = I(v) != 0, true; }
  bool ToInt(const CVariant& v, std::int32_t& out) const override { return out = I(v), true; }
  bool ToInt64(const CVariant& v, std::int64_t& out) const override { return out = I(v), true; }
  bool ToDouble(const CVariant& v, double& out) const override { return out = I(v), true; }
  // A TDateTime counts days, so the integer is taken as a whole number of days.
  bool ToDateTime(const CVariant& v, TDateTime& out) const override { return out = I(v), true; }
  bool ToAString(const CVariant& v, AnsiString& out) const override {
    out = IntText(I(v));
    return true;
  }
  void WriteTo(const CVariant& v, BTL::COutStream& out) const override { out << I(v); }
};

class CVariantImp_Int64 final : public ANumberImp {
 public:
  CVariantImp_Int64() : ANumberImp(CVariant::vtInt64) {}
  static std::int64_t L(const CVariant& v) {
    std::int64_t i;
    std::memcpy(&i, &v, sizeof i);
    return i;
  }
  bool ToBool(const CVariant& v, bool& out) const override { return out = L(v) != 0, true; }
  // Keeps the low 32 bits and reports success even when the value is wider: 4294967301 gives 5.
  bool ToInt(const CVariant& v, std::int32_t& out) const override {
    return out = static_cast<std::int32_t>(static_cast<std::uint32_t>(L(v))), true;
  }
  bool ToInt64(const CVariant& v, std::int64_t& out) const override { return out = L(v), true; }
  // Integers beyond 2^53 in magnitude may be rounded, since a double has 53 significant bits.
  bool ToDouble(const CVariant& v, double& out) const override {
    return out = static_cast<double>(L(v)), true;
  }
  bool ToDateTime(const CVariant& v, TDateTime& out) const override {
    return out = static_cast<double>(L(v)), true;
  }
  bool ToAString(const CVariant& v, AnsiString& out) const override {
    out = IntText(L(v));
    return true;
  }
  void WriteTo(const CVariant& v, BTL::COutStream& out) const override { out << L(v); }
};

// Double and DateTime: the same payload, different texts.
class ARealImp : public ANumberImp {
 public:
  using ANumberImp::ANumberImp;
  static double D(const CVariant& v) {
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
  }
  bool ToBool(const CVariant& v, bool& out) const override { return out = D(v) != 0.0, true; }
  // Truncates first and then keeps the low 32 bits: -2.7 gives -2, and 4294967297.5 gives 1. Only
  // NaN and values beyond the 64-bit range fail, and they leave out untouched.
  bool ToInt(const CVariant& v, std::int32_t& out) const override {
    std::int64_t t;
    if (!Truncate(D(v), t)) return false;
    out = static_cast<std::int32_t>(static_cast<std::uint32_t>(t));
    return true;
  }
  bool ToInt64(const CVariant& v, std::int64_t& out) const override {
    std::int64_t t;
    if (!Truncate(D(v), t)) return false;
    out = t;
    return true;
  }
  bool ToDouble(const CVariant& v, double& out) const override { return out = D(v), true; }
  bool ToDateTime(const CVariant& v, TDateTime& out) const override { return out = D(v), true; }
};

class CVariantImp_Double final : public ARealImp {
 public:
  CVariantImp_Double() : ARealImp(CVariant::vtDouble) {}
  bool ToAString(const CVariant& v, AnsiString& out) const override {
    out = AnsiString(System::Sysutils::FloatToStr(D(v)));
    return true;
  }
  void WriteTo(const CVariant& v, BTL::COutStream& out) const override { out << D(v); }
};

class CVariantImp_DateTime final : public ARealImp {
 public:
  CVariantImp_DateTime() : ARealImp(CVariant::vtDateTime) {}
  bool ToAString(const CVariant& v, AnsiString& out) const override {
    out = AnsiString(System::Sysutils::DateTimeToStr(D(v)));
    return true;
  }
  void WriteTo(const CVariant& v, BTL::COutStream& out) const override {
    out << System::Sysutils::DateTimeToStr(D(v));
  }
};

// Text types: the payload owns a copy of the text.
class ATextImp : public AVariantImp {
 public:
  using AVariantImp::AVariantImp;
  // A derived kind reads one of these two forms from its payload and converts it for the other. If
  // each were built from the other, the calls would never end.
  virtual UnicodeString Wide(const CVariant& v) const = 0;
  virtual AnsiString Narrow(const CVariant& v) const = 0;

  // Accepts exactly the two texts that the boolean kind produces. Anything else, such as "true" or
  // "01", fails and leaves out untouched.
  bool ToBool(const CVariant& v, bool& out) const override {
    const UnicodeString s = Wide(v);
    if (s == u"1") return out = true, true;
    if (s == u"0") return out = false, true;
    return false;
  }
  bool ToDouble(const CVariant& v, double& out) const override {
    return ParseFloat(Wide(v), out);
  }
  bool ToDateTime(const CVariant& v, TDateTime& out) const override {
    // The qualified name is needed because the member function of the same name hides the free
    // one.
    out = UTL::ToDateTime(Wide(v));
    return true;
  }
  bool ToCString(const CVariant& v, CSimpleString& out) const override {
    out.Assign(Narrow(v).c_str());
    return true;
  }
  bool ToAString(const CVariant& v, AnsiString& out) const override {
    out = Narrow(v);
    return true;
  }
  bool ToWString(const CVariant& v, UnicodeString& out) const override {
    out = Wide(v);
    return true;
  }
  void WriteTo(const CVariant& v, BTL::COutStream& out) const override {
    out << "\"";
    const AnsiString a = Narrow(v);
    out << a.c_str();
    out << "\"";
  }
};

}  // namespace

// Copying and releasing text payloads; lives in the class so it reaches the payload.
class CVariantImpAccess {
 public:
  // In the assignment operator dst already carries the text kind but has a null payload, so the
  // release inside StoreText finds nothing to free.
  static void CopyText(CVariant& dst, const CVariant& src, std::size_t charSize) {
    dst.StoreText(src.p_.str.text, src.TextLength(), charSize, src.GetType());
  }
  static void ReleaseText(CVariant& v) {
    // The stored pointer addresses the text, which begins kHeader bytes into the block; delete
    // needs the start of the block.
    if (v.p_.str.text) delete[] (static_cast<char*>(v.p_.str.text) - kHeader);
    std::memset(v.p_.bytes, 0, sizeof v.p_.bytes);
  }
  static void CopyList(CVariant& dst, const CVariant& src) {
    // A source without a list gives an empty list, so the copy has one of its own in either case.
    dst.p_.list = src.p_.list ? new CVariants(*src.p_.list) : new CVariants();
  }
  static void ReleaseList(CVariant& v) {
    delete v.p_.list;
    // With the pointer null, a second release deletes nothing.
    v.p_.list = nullptr;
  }
  // The allocation, the length lookup and the release all use this offset and must agree on it.
  static constexpr std::size_t kHeader = 8;  // the length, kept in front of the text
};

namespace {

class CVariantImp_AString final : public ATextImp {
 public:
  CVariantImp_AString() : ATextImp(CVariant::vtAString) {}
  void Copy(CVariant& dst, const CVariant& src) const override {
    CVariantImpAccess::CopyText(dst, src, 1);
  }
  void Release(CVariant& v) const override { CVariantImpAccess::ReleaseText(v); }
  // The narrow text is what this kind stores; the wide form is converted from it. The wide kind
  // below does the reverse.
  UnicodeString Wide(const CVariant& v) const override { return UnicodeString(Narrow(v)); }
  AnsiString Narrow(const CVariant& v) const override {
    return AnsiString(v.AText(), v.TextLength());
  }
  bool ToInt(const CVariant& v, std::int32_t& out) const override {
    return ParseIntA(v.AText(), out);
  }
  bool ToInt64(const CVariant& v, std::int64_t& out) const override {
    return ParseInt64A(v.AText(), out);
  }
};

class CVariantImp_WString final : public ATextImp {
 public:
  CVariantImp_WString() : ATextImp(CVariant::vtWString) {}
  void Copy(CVariant& dst, const CVariant& src) const override {
    CVariantImpAccess::CopyText(dst, src, 2);
  }
  void Release(CVariant& v) const override { CVariantImpAccess::ReleaseText(v); }
  UnicodeString Wide(const CVariant& v) const override {
    return UnicodeString(v.WText(), v.TextLength());
  }
  AnsiString Narrow(const CVariant& v) const override { return AnsiString(Wide(v)); }
  bool ToInt(const CVariant& v, std::int32_t& out) const override {
    return ParseInt(Wide(v), out);
  }
  bool ToInt64(const CVariant& v, std::int64_t& out) const override {
    return ParseInt64(Wide(v), out);
  }
};

class CVariantImp_Variants final : public AVariantImp {
 public:
  CVariantImp_Variants() : AVariantImp(CVariant::vtVariants) {}
  // Lets a list with exactly one item convert like that item: a list holding 5 reads as the
  // integer 5. An empty list or one with several items gives null here, and the conversion fails.
  // An item that is itself a list goes through the same test again.
  static const CVariant* Single(const CVariant& v) {
    const CVariants* l = v.List();
    return l && l->size() == 1 ? &(*l)[0] : nullptr;
  }
  void Copy(CVariant& dst, const CVariant& src) const override {
    CVariantImpAccess::CopyList(dst, src);
  }
  void Release(CVariant& v) const override { CVariantImpAccess::ReleaseList(v); }
  int GetCount(const CVariant& v) const override { return v.List() ? v.List()->Count() : 0; }
  CVariant& GetItem(CVariant& v, int index) const override {
    // As unsigned numbers, negative indexes become huge, so one comparison refuses them along with
    // those past the end.
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(GetCount(v))) {
      ::AssertionFailed("", "..\\BTL\\UTL_CVariant", 722);
      static CVariant scratch;  // the report was declined: hand out a harmless value
      // Reset on each use, so that a value written through an earlier reference does not show up
      // here. All such callers share this one object.
      scratch = CVariant();
      return scratch;
    }
    return (*v.List())[static_cast<std::size_t>(index)];
  }
  void SetItem(CVariant& v, int index, const CVariant& value) const override {
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(GetCount(v))) {
      ::AssertionFailed("", "..\\BTL\\UTL_CVariant", 729);
      // When the report was declined, the value is dropped and the list stays as it was.
      return;
    }
    (*v.List())[static_cast<std::size_t>(index)] = value;
  }
  bool ToBool(const CVariant& v, bool& out) const override {
    const CVariant* s = Single(v);
    // The null test must come first; without a single item the result is false and out is not
    // written.
    return s && s->ToBool(out);
  }
  bool ToInt(const CVariant& v, std::int32_t& out) const override {
    const CVariant* s = Single(v);
    return s && s->ToInt(out);
  }
  bool ToInt64(const CVariant& v, std::int64_t& out) const override {
    const CVariant* s = Single(v);
    return s && s->ToInt64(out);
  }
  bool ToDouble(const CVariant& v, double& out) const override {
    const CVariant* s = Single(v);
    return s && s->ToDouble(out);
  }
  bool ToCString(const CVariant& v, CSimpleString& out) const override {
    const CVariant* s = Single(v);
    return s && s->ToCString(out);
  }
  bool ToAString(const CVariant& v, AnsiString& out) const override {
    const CVariant* s = Single(v);
    return s && s->ToAString(out);
  }
  bool ToWString(const CVariant& v, UnicodeString& out) const override {
    const CVariant* s = Single(v);
    return s && s->ToWString(out);
  }
  // Items write themselves, so lists nest: the integer 1 followed by the text a comes out as
  // [[1,"a"]].
  void WriteTo(const CVariant& v, BTL::COutStream& out) const override {
    out << "[[";
    if (const CVariants* l = v.List())
      for (std::size_t i = 0; i < l->size(); ++i) {
        if (i) out << ",";
        (*l)[i].WriteTo(out);
      }
    out << "]]";
  }
};

}  // namespace

// --- AVariantImp: the base behaviour -----------------------------------------

void AVariantImp::Copy(CVariant& dst, const CVariant& src) const {
  // Right only for payloads that own no memory. A kind that holds a pointer must override both
  // this and Release, or two variants would free the same block.
  std::memcpy(dst.p_.bytes, src.p_.bytes, sizeof dst.p_.bytes);
}
void AVariantImp::Release(CVariant&) const {}
int AVariantImp::GetCount(const CVariant&) const { return 0; }
// Kinds other than the list report a count of 0 and throw on item access instead of handing out a
// substitute.
CVariant& AVariantImp::GetItem(CVariant&, int) const {
  throw EVariantError(u"Invalid AVariantImp::GetItem call");
}
void AVariantImp::SetItem(CVariant&, int, const CVariant&) const {
  throw EVariantError(u"Invalid AVariantImp::SetItem call");
}
// The conversions refuse by default and leave out unwritten, so a kind overrides only those that
// make sense for it.
bool AVariantImp::ToBool(const CVariant&, bool&) const { return false; }
bool AVariantImp::ToInt(const CVariant&, std::int32_t&) const { return false; }
bool AVariantImp::ToInt64(const CVariant&, std::int64_t&) const { return false; }
bool AVariantImp::ToDouble(const CVariant&, double&) const { return false; }
bool AVariantImp::ToDateTime(const CVariant&, TDateTime&) const { return false; }
bool AVariantImp::ToCString(const CVariant&, CSimpleString&) const { return false; }
bool AVariantImp::ToAString(const CVariant&, AnsiString&) const { return false; }
bool AVariantImp::ToWString(const CVariant&, UnicodeString&) const { return false; }
void AVariantImp::WriteTo(const CVariant&, BTL::COutStream&) const {}

const AVariantImp* CVariantImps::GetImp(std::int32_t type) {
  // Built in type order on the first request, destroyed at unload.
  static const CVariantImp_Null null;
  static const CVariantImp_Bool boolean;
  static const CVariantImp_Int integer;
  static const CVariantImp_Int64 int64;
  static const CVariantImp_Double dbl;
  static const CVariantImp_DateTime dateTime;
  static const CVariantImp_AString aString;
  static const CVariantImp_WString wString;
  static const CVariantImp_Variants variants;
  // Indexed by type number, so the entries must stand in the order of the vt constants. A new kind
  // needs its entry at the matching place, and the upper bound below must follow.
  static const AVariantImp* const table[] = {&null,     &boolean, &integer, &int64,   &dbl,
                                             &dateTime, &aString, &wString, &variants};
  // A number outside the table gets the null kind, so the result is never a null pointer.
  return type >= 0 && type <= CVariant::vtVariants ? table[type] : table[0];
}

// --- CVariant ------------------------------------------------------------------

CVariant::CVariant() {
  // The null kind's implementation, looked up once.
  static const AVariantImp* const null = CVariantImps::GetImp(vtNull);
  // Other constructors delegate here first, because assignment and Become call imp_->Release and
  // need a valid object.
  imp_ = null;
  std::memset(p_.bytes, 0, sizeof p_.bytes);
#if defined(__i386__)
  // The numeric readers take the payload from the address of the variant itself, so it has to lie
  // at offset 0.
  static_assert(offsetof(CVariant, p_) == 0);
  static_assert(offsetof(CVariant, imp_) == 8);
  static_assert(offsetof(Payload, str.len) == 4);
#endif
}

CVariant::CVariant(const CVariant* src) : CVariant() {
  // A null pointer gives a null variant.
  if (src) *this = *src;
}

CVariant::CVariant(const CVariant& src) : CVariant() { *this = src; }

CVariant::~CVariant() { imp_->Release(*this); }

CVariant& CVariant::operator=(const CVariant& src) {
  if (this == &src) return *this;
  // Copy first, so that assigning an item of this variant's own list works.
  CVariant tmp;
  tmp.imp_ = src.imp_;
  // If the copy throws, this variant still holds its old value, since nothing of it has been
  // released yet.
  src.imp_->Copy(tmp, src);
  imp_->Release(*this);
  std::memcpy(p_.bytes, tmp.p_.bytes, sizeof p_.bytes);
  imp_ = tmp.imp_;
  // The payload now belongs to this variant. Without clearing tmp, its destructor would free the
  // text or list just taken over.
  std::memset(tmp.p_.bytes, 0, sizeof tmp.p_.bytes);
  tmp.imp_ = CVariantImps::GetImp(vtNull);
  return *this;
}

// Zeroing the payload makes the new kind valid at once: a text or list then has a null pointer,
// which its release accepts. Since the old payload is gone afterwards, callers must have read
// whatever they need from it beforehand.
void CVariant::Become(std::int32_t type) {
  imp_->Release(*this);
  std::memset(p_.bytes, 0, sizeof p_.bytes);
  imp_ = CVariantImps::GetImp(type);
}

void CVariant::SetInt(std::int32_t v) {
  Become(vtInt);
  // Has to follow Become, which would wipe the value.
  p_.i = v;
}

void CVariant::SetInt64(std::int64_t v) {
  Become(vtInt64);
  p_.i64 = v;
}

// The length is read from the header in front of the text, not by searching for a terminator, so
// embedded zero characters count. A null payload has length 0.
std::int32_t CVariant::TextLength() const {
  if (!p_.str.text) return 0;
  std::int32_t len;
  std::memcpy(&len, static_cast<const char*>(p_.str.text) - CVariantImpAccess::kHeader, sizeof len);
  return len;
}

// The new block is filled before Become runs, because text may point into this variant's own
// payload, which Become frees. If the allocation throws, the old value remains.
void CVariant::StoreText(const void* text, std::int32_t len, std::size_t charSize,
                         std::int32_t type) {
  void* copy = nullptr;
  // An empty text, or a length that is not positive, allocates nothing: the kind is still text,
  // with a null pointer as payload.
  if (text && len > 0) {
    const std::size_t bytes = static_cast<std::size_t>(len) * charSize;
    // len counts characters, not bytes. Three UTF-16 characters need 8 bytes of header, 6 of text
    // and 2 of terminator, 16 in all.
    char* block = new char[CVariantImpAccess::kHeader + bytes + charSize];
    std::memcpy(block, &len, sizeof len);
    char* t = block + CVariantImpAccess::kHeader;
    std::memcpy(t, text, bytes);
    std::memset(t + bytes, 0, charSize);  // the terminator, set again
    copy = t;
  }
  Become(type);
  p_.str.text = copy;
#if defined(__i386__)
  // On this target the payload also has room for the length beside the pointer, and both are kept
  // in step.
  p_.str.len = copy ? len : 0;
#endif
}

void CVariant::SetAString(const AnsiString& s) { StoreText(s.c_str(), s.Length(), 1, vtAString); }
void CVariant::SetWString(const UnicodeString& s) {
  StoreText(s.c_str(), s.Length(), 2, vtWString);
}
void CVariant::SetAString(const char* text, std::int32_t len) {
  // A null pointer gives the null kind, while a non-null pointer with length 0 gives an empty
  // text.
  if (!text) return Become(vtNull);
  StoreText(text, len, 1, vtAString);
}
void CVariant::SetWString(const char16_t* text, std::int32_t len) {
  if (!text) return Become(vtNull);
  StoreText(text, len, 2, vtWString);
}

CVariant::CVariant(const Variant& v) : CVariant() {
  // Tested before the type switch, because arrays are turned into a list. An element that is
  // itself an array comes back through this constructor and becomes a nested list.
  if (v.IsArray()) {
    Become(vtVariants);
    p_.list = new CVariants();
    p_.list->AssignFrom(v);
    return;
  }
  switch (v.VType()) {
    case System::varEmpty:
    case System::varNull:
      return;
    case System::varSmallint:
    case System::varInteger:
      SetInt(v.AsInteger());
      return;
    case System::varSingle:
    case System::varDouble:
    case System::varCurrency: {
      // Read before the kind changes. Single and currency values are widened to double here too,
      // so their original type is not kept.
      const double d = v.AsDouble();
      Become(vtDouble);
      p_.d = d;
      return;
    }
    case System::varDate: {
      const double d = System::VarToDateTime(v);
      Become(vtDateTime);
      p_.d = d;
      return;
    }
    case System::varOleStr:
    case System::varString:
    case System::varUString:
      // Each of the platform's text types ends up as the wide kind.
      SetWString(v.AsString());
      return;
    case System::varBoolean: {
      const bool b = v.AsBoolean();
      Become(vtBool);
      p_.b = b;
      return;
    }
    case System::varDecimal:
    case System::varInt64:
      // A decimal loses its fraction here, so 12.75 is stored as 12. One too large for 64 bits
      // makes VarToInt64 throw.
      SetInt64(VarToInt64(v));
      return;
    default:
      // Type codes not listed above, varByte among them, end in this exception.
      throw EVariantError(u"Unsupported Variant Type.");
  }
}

// --- CVariants -------------------------------------------------------------------

void CVariants::AssignFrom(const Variant& v) {
  Clear();
  AddFrom(v);
}

// A plain value is appended as one item, an array element by element, behind the items already
// present.
void CVariants::AddFrom(const Variant& v) {
  if (!v.IsArray()) {
    push_back(CVariant(v));
    return;
  }
  const int lo = v.LowBound(), hi = v.HighBound();
  // Both bounds are inclusive: 1 to 3 makes three items. An empty array has its high bound below
  // the low one, and the test keeps that difference from becoming a huge unsigned size.
  if (hi >= lo) reserve(size() + static_cast<std::size_t>(hi - lo + 1));
  for (int i = lo; i <= hi; ++i) push_back(CVariant(v.GetElement(i)));
}

// --- platform variants to integers -------------------------------------------

namespace {
// A decimal's value truncated toward zero, with its scale and sign applied;
// false when it does not fit in 64 bits.
bool DecimalToInt64(const Variant& v, std::int64_t& out) {
  // The digits above the low 64 bits are not kept by the substitute, so the
  // low 64 bits are the whole magnitude.
  std::uint64_t m = v.DecimalDigits();
  // Each step drops one decimal place: digits 12345 with scale 2 become 123. Dividing the unsigned
  // magnitude and applying the sign afterwards makes the truncation go toward zero, so the
  // negative gives -123.
  for (int s = 0; s < v.DecimalScale(); ++s) m /= 10;
  // Checked before the cast, so that the signed value and its negation both fit.
  if (m > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
  out = v.DecimalNegative() ? -static_cast<std::int64_t>(m) : static_cast<std::int64_t>(m);
  return true;
}
}  // namespace

bool TryVarToInt64(const Variant& v, std::int64_t& out) {
  // The mask strips the array and by-reference flags and leaves the basic type code.
  switch (v.VType() & System::varTypeMask) {
    case System::varEmpty:
    case System::varNull:
      // Empty and null count as a successful 0, not as a failure.
      out = 0;
      return true;
    case System::varSmallint:
    case System::varInteger:
    case System::varSingle:
    case System::varDouble:
    case System::varCurrency:
    case System::varBoolean:
    case System::varByte:
    case System::varLongWord:
      try {
        // These types are read as 32-bit integers, so a larger double fails here even though it
        // would fit in 64 bits.
        out = v.AsInteger();
      } catch (const EVariantError&) {
        return false;  // outside the 32-bit range
      }
      return true;
    case System::varOleStr:
    case System::varString:
    case System::varUString:
      return ParseInt64(v.AsString(), out);
    case System::varDecimal:
      return DecimalToInt64(v, out);
    case System::varInt64:
    case System::varUInt64:
      out = v.AsInt64();
      return true;
    default:
      return false;
  }
}

bool TryVarToInt(const Variant& v, std::int32_t& out) {
  const std::uint16_t code = v.VType() & System::varTypeMask;
  // Texts are parsed directly as 32-bit numbers. Going through the 64-bit path would bring them to
  // the narrowing below.
  if (code == System::varOleStr || code == System::varString || code == System::varUString)
    return ParseInt(v.AsString(), out);
  std::int64_t wide = 0;
  if (!TryVarToInt64(v, wide)) return false;
  if (code == System::varDecimal &&
      (wide < std::numeric_limits<std::int32_t>::min() ||
       wide > std::numeric_limits<std::int32_t>::max()))
    return false;  // a decimal that does not fit is not convertible
  // Apart from the decimals checked above, wide values keep their low 32 bits: the 64-bit value
  // 4294967296 gives 0 and true.
  out = static_cast<std::int32_t>(static_cast<std::uint32_t>(wide));
  return true;
}

// The default stands in only for failed conversions; a null variant yields 0, not def.
std::int32_t VarToIntDef(const Variant& v, std::int32_t def) {
  std::int32_t r = def;
  return TryVarToInt(v, r) ? r : def;
}

std::int64_t VarToInt64Def(const Variant& v, std::int64_t def) {
  std::int64_t r = def;
  // Names def again instead of returning r, since a failed conversion may already have written to
  // r.
  return TryVarToInt64(v, r) ? r : def;
}

// The throwing form, for callers without a sensible default, such as the CVariant constructor
// above.
std::int64_t VarToInt64(const Variant& v) {
  std::int64_t r = 0;
  if (!TryVarToInt64(v, r))
    throw System::Sysutils::EConvertError(u"Variant-To-Int64-Convert-Error, invalid type.");
  return r;
}

}  // namespace UTL
