// Record-type metadata: the description of one host record type (names, kind,
// fields, key field lists, references) and the lists of field numbers that the
// database and cursor operations take.
#pragma once
#include "AW_RoBoundary.h"
#include "UTL_SimpleVector.h"
#include "_AW_LinkSupport.h"

namespace BTL {
class COutStream;
}

namespace AW {

class CIntVector : public UTL::GSimpleVector<std::int32_t> {
 public:
  CIntVector() : GSimpleVector(0, 16) {}
  CIntVector(std::uint32_t capacity, std::int32_t step) : GSimpleVector(capacity, step) {}
};

// A list of 32-bit field numbers.
class CRoFieldNos {
 public:
  CRoFieldNos() : items_(16, 16) {}
  explicit CRoFieldNos(std::int32_t fieldNo) : items_(1, 16) { items_.Add(fieldNo); }
  CRoFieldNos(const std::int32_t* items, std::int32_t count) { Assign(items, count); }

  CRoFieldNos& Add(std::int32_t fieldNo) {
    items_.Add(fieldNo);
    return *this;
  }
  // Empties the list, then appends count numbers from items (none for null).
  void Assign(const std::int32_t* items, std::int32_t count);
  // The number at a position; -1 outside the list.
  std::int32_t Get(std::int32_t pos) const;
  std::int32_t GetCount() const { return static_cast<std::int32_t>(items_.Count()); }
  const std::int32_t* GetItems() const { return items_.Begin(); }

 private:
  CIntVector items_;
};

// Caches of a description that this add-in never fills; they exist so that
// the description can release them.
// Cache entries of the host's record description. The add-in never creates
// or reads one; it only releases what the host left in a description, so
// each keeps the host's size: the field list or name first, then the host's
// own words.
class CRoIndexDef {
 public:
  CRoFieldNos FieldNos;
  std::int32_t HostWords[8] = {};
};
class CRoReferenceDef {
 public:
  UnicodeString Name;
  std::int32_t HostWords[14] = {};
};
#if defined(__i386__)
static_assert(sizeof(CRoFieldNos) == 20);
static_assert(sizeof(CRoIndexDef) == 52);
static_assert(sizeof(CRoReferenceDef) == 60);
#endif
class CRoFieldDefs {
 public:
  CRoFieldNos FieldNos;
};
class CRoReferenceDefs : public UTL::GSimpleVector<CRoReferenceDef*> {};

class CRoObjectDef {
 public:
  static constexpr const char* kHostClass = "_CRoObjectDef";
  static constexpr int kMaxKeyFields = 16;
  static constexpr int kMaxRefs = 128;
  static constexpr int kMaxTable2 = 128;
  static constexpr int kMaxTable3 = 32;

  // Links to the host, then fills itself through the host's "Init".
  CRoObjectDef(TLink handle, int mode);
  ~CRoObjectDef();
  CRoObjectDef(const CRoObjectDef&) = delete;
  CRoObjectDef& operator=(const CRoObjectDef&) = delete;

  TLink GetLink() const { return link_; }
  void SetLink(TLink link) { link_ = link; }

  // The host's number of the named field (passed on unchanged).
  std::int32_t GetFieldNo(const UnicodeString& name);
  // The definition at a position, fetched from the host while its name is
  // unknown. A position outside the field count raises an exception.
  CRoFieldDef& GetFieldDef(std::int32_t pos);
  // The type name, with ".S" or ".L" behind it for the two list kinds.
  void WriteTypeName(BTL::COutStream& out) const;

  const UnicodeString& GetTypeName() const { return typeName_; }
  std::int32_t GetKind() const { return kind_; }
  std::int32_t GetFieldCount() const { return fieldCount_; }
  const CRoFieldDef* GetFieldDefs() const { return fieldDefs_; }
  const CRoFieldNos& GetPKFieldNos() const { return pk_; }
  const CRoFieldNos& GetSKFieldNos() const { return sk_; }
  std::int32_t GetRefCount() const { return refCount_; }
  std::int32_t GetRef1(int i) const { return refs1_[i]; }
  std::int32_t GetRef2(int i) const { return refs2_[i]; }
  std::int32_t GetTable2Count() const { return table2Count_; }
  std::int32_t GetTable2(int i) const { return table2_[i]; }
  std::int32_t GetTable3Count() const { return table3Count_; }
  std::int32_t GetTable3(int i) const { return table3_[i]; }
  const UnicodeString& GetText(int n) const;  // texts 1 and 3 to 7

 private:
  void Fill();

  TLink link_;
  std::int32_t value4_ = 0;
  std::uint8_t hasTable2_ = 0;
  std::int32_t value12_ = 0;
  std::int32_t value16_ = 0;
  std::int32_t kind_ = 0;
  std::uint8_t flag24_ = 0;
  std::uint8_t flag1360_ = 0;
  UnicodeString text1_, typeName_, text3_, text4_, text5_, text6_, text7_;
  std::int32_t fieldCount_ = 0;
  CRoFieldDef* fieldDefs_ = nullptr;
  std::int32_t count52_ = 0;
  CRoFieldNos pk_;
  CRoFieldNos sk_;
  std::int32_t refCount_ = 0;
  std::int32_t refs1_[kMaxRefs];
  std::int32_t refs2_[kMaxRefs];
  std::int32_t table2Count_ = 0;
  std::int32_t table2_[kMaxTable2];
  std::int32_t table3Count_ = 0;
  std::int32_t table3_[kMaxTable3] = {};
  // Caches (never filled here).
  CRoIndexDef* indexDefs_ = nullptr;
  CRoReferenceDefs* referenceDefs_ = nullptr;
  CRoFieldDefs* fieldDefList1_ = nullptr;
  CRoFieldDefs* fieldDefList2_ = nullptr;
  CRoReferenceDef* refDefs_[kMaxRefs] = {};
  CRoFieldNos* refFieldNos_[kMaxRefs] = {};
  CRoFieldDefs* refFieldDefs_[kMaxRefs] = {};
  CRoFieldNos* table2FieldNos_[kMaxTable2][3] = {};
  CRoFieldDefs* table2FieldDefs_[kMaxTable2][3] = {};
};

}  // namespace AW
