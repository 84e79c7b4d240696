// The add-in's own tagged value: 16 bytes (an 8-byte payload and a pointer to
// the shared implementation object of its type), deep copies, conversions to
// every scalar type that makes sense, and a text form for descriptions.
// Arrays of it are read in place by the host as key values, so the layout is
// fixed (see the layout checks below).
#pragma once
#include <cstdint>
#include <vector>

#include "UTL_STR_Utilities.h"
#include "Variant.h"

namespace BTL {
class COutStream;
}

namespace UTL {

class CVariant;
class CVariants;

// Behaviour of one variant type; one shared object per type.
class AVariantImp {
 public:
  explicit AVariantImp(std::int32_t type) : type_(type) {}
  AVariantImp(const AVariantImp&) = delete;
  AVariantImp& operator=(const AVariantImp&) = delete;

  virtual void Copy(CVariant& dst, const CVariant& src) const;
  virtual void Release(CVariant& v) const;
  virtual int GetCount(const CVariant& v) const;
  virtual CVariant& GetItem(CVariant& v, int index) const;
  virtual void SetItem(CVariant& v, int index, const CVariant& value) const;
  virtual bool ToBool(const CVariant& v, bool& out) const;
  virtual bool ToInt(const CVariant& v, std::int32_t& out) const;
  virtual bool ToInt64(const CVariant& v, std::int64_t& out) const;
  virtual bool ToDouble(const CVariant& v, double& out) const;
  virtual bool ToDateTime(const CVariant& v, System::TDateTime& out) const;
  virtual bool ToCString(const CVariant& v, CSimpleString& out) const;
  virtual bool ToAString(const CVariant& v, AnsiString& out) const;
  virtual bool ToWString(const CVariant& v, UnicodeString& out) const;
  virtual void WriteTo(const CVariant& v, BTL::COutStream& out) const;

  std::int32_t GetType() const { return type_; }

 protected:
  ~AVariantImp() = default;

 private:
  std::int32_t type_;
};

// The table of the nine shared implementation objects, built on first use.
class CVariantImps {
 public:
  static const AVariantImp* GetImp(std::int32_t type);
};

class alignas(8) CVariant {
 public:
  enum EType : std::int32_t {
    vtNull = 0,
    vtBool = 1,
    vtInt = 2,
    vtInt64 = 3,
    vtDouble = 4,
    vtDateTime = 5,
    vtAString = 6,
    vtWString = 7,
    vtVariants = 8,
  };

  CVariant();
  // A copy of *src; Null for a null pointer.
  explicit CVariant(const CVariant* src);
  CVariant(const CVariant& src);
  // EVariantError "Unsupported Variant Type." for a type without counterpart.
  explicit CVariant(const System::Variant& v);
  ~CVariant();
  CVariant& operator=(const CVariant& src);

  void SetInt(std::int32_t v);
  void SetInt64(std::int64_t v);
  // An empty text gives a string of length 0, not Null.
  void SetAString(const AnsiString& s);
  void SetWString(const UnicodeString& s);
  // Raw setters: the text holds len characters and a terminator; null gives Null.
  void SetAString(const char* text, std::int32_t len);
  void SetWString(const char16_t* text, std::int32_t len);

  std::int32_t GetType() const { return imp_->GetType(); }
  bool ToBool(bool& out) const { return imp_->ToBool(*this, out); }
  bool ToInt(std::int32_t& out) const { return imp_->ToInt(*this, out); }
  bool ToInt64(std::int64_t& out) const { return imp_->ToInt64(*this, out); }
  bool ToDouble(double& out) const { return imp_->ToDouble(*this, out); }
  bool ToDateTime(System::TDateTime& out) const { return imp_->ToDateTime(*this, out); }
  bool ToCString(CSimpleString& out) const { return imp_->ToCString(*this, out); }
  bool ToAString(AnsiString& out) const { return imp_->ToAString(*this, out); }
  bool ToWString(UnicodeString& out) const { return imp_->ToWString(*this, out); }
  void WriteTo(BTL::COutStream& out) const { imp_->WriteTo(*this, out); }
  int GetCount() const { return imp_->GetCount(*this); }
  CVariant& GetItem(int index) { return imp_->GetItem(*this, index); }
  void SetItem(int index, const CVariant& value) { imp_->SetItem(*this, index, value); }

  // Payload of the string types: the text (null for length 0) and its length.
  const char* AText() const { return static_cast<const char*>(p_.str.text); }
  const char16_t* WText() const { return static_cast<const char16_t*>(p_.str.text); }
  std::int32_t TextLength() const;
  CVariants* List() const { return p_.list; }

 private:
  friend class AVariantImp;
  friend class CVariantImpAccess;
  void Become(std::int32_t type);
  void StoreText(const void* text, std::int32_t len, std::size_t charSize, std::int32_t type);

  union Payload {
    std::uint8_t bytes[8];
    bool b;
    std::int32_t i;
    std::int64_t i64;
    double d;
    struct {
      void* text;
#if defined(__i386__)
      std::int32_t len;
#endif
    } str;
    CVariants* list;
  } p_;
  const AVariantImp* imp_;
};

static_assert(sizeof(CVariant) == 16, "a variant is 16 bytes");
static_assert(alignof(CVariant) == 8, "a variant is aligned to 8");

class CVariants : public std::vector<CVariant> {
 public:
  CVariants() = default;
  explicit CVariants(std::size_t n) { reserve(n); }
  CVariants(const CVariants&) = default;
  CVariants& operator=(const CVariants&) = default;

  void Add(const CVariant& v) { push_back(v); }
  void Clear() { clear(); }
  void AssignFrom(const System::Variant& v);
  void AddFrom(const System::Variant& v);
  int Count() const { return static_cast<int>(size()); }
  void GetItem(int index, CVariant& out) const { out = (*this)[static_cast<std::size_t>(index)]; }
};

// Platform variants to plain integers.
bool TryVarToInt(const System::Variant& v, std::int32_t& out);
bool TryVarToInt64(const System::Variant& v, std::int64_t& out);
std::int32_t VarToIntDef(const System::Variant& v, std::int32_t def);
std::int64_t VarToInt64Def(const System::Variant& v, std::int64_t def);
// EConvertError "Variant-To-Int64-Convert-Error, invalid type." when not convertible.
std::int64_t VarToInt64(const System::Variant& v);

}  // namespace UTL
