// Proxies of the host's records and lists of records, and the key value that
// the database and cursor operations take. Every field operation is one call
// of a host function by class and method name; the proxy holds only its link.
#pragma once
#include "AW_RoObjectDef.h"
#include "UTL_CVariant.h"

namespace AW {

// Calls a host function that fills a result object given first, and returns it.
template <class R, class F, class... A>
R HostResult(F& hostFunction, A... args) {
  R result;
  hostFunction(&result, args...);
  return result;
}

// Up to sixteen key values, handed to the host in place.
class CRoKey {
 public:
  static constexpr int kMaxValues = 16;

  CRoKey() = default;
  explicit CRoKey(std::int64_t value) { AddInt64(value); }
  explicit CRoKey(const UnicodeString& value) { AddWString(value); }

  // With sixteen values held, further values are ignored.
  CRoKey& AddInteger(std::int32_t v);
  CRoKey& AddInt64(std::int64_t v);
  CRoKey& AddAString(const AnsiString& v);
  CRoKey& AddWString(const UnicodeString& v);

  // "[" values "," ... "]" in the variants' text form; nothing for an empty key.
  void Write(BTL::COutStream& out) const;

  std::int32_t GetCount() const { return count_; }
  const UTL::CVariant& GetValue(int i) const { return values_[i]; }
  const UTL::CVariant* GetValues() const { return values_; }
  // Takes the count and all sixteen values of another key.
  void CopyFrom(const CRoKey& other);

 private:
  UTL::CVariant* Next() { return count_ < kMaxValues ? &values_[count_] : nullptr; }
  std::int32_t count_ = 0;
  UTL::CVariant values_[kMaxValues];
};

#if defined(__i386__)
static_assert(sizeof(CRoKey) == 8 + 16 * 16);
#endif

class CRoObjectDef;

// Base of the record and list proxies.
class ARoObject {
 public:
  static constexpr const char* kHostClass = "_ARoObject";

  explicit ARoObject(TLink link) : link_(link) {}
  ARoObject(const ARoObject&) = delete;
  ARoObject& operator=(const ARoObject&) = delete;
  virtual ~ARoObject();
  virtual void WriteKey(BTL::COutStream& out);
  virtual void WriteFields(BTL::COutStream& out);
  virtual UnicodeString GetDescription();

  TLink GetLink() const { return link_; }
  void SetLink(TLink link) { link_ = link; }

  bool Save(bool flag);
  bool Delete(bool flag);
  CRoObjectDef* GetObjectDef();
  std::int32_t GetFieldCount();
  UnicodeString GetFieldName(std::int32_t fieldNo);
  std::int32_t GetFieldNo(const UnicodeString& name);

  System::Variant GetVariant(std::int32_t fieldNo);
  AnsiString GetAMemo(std::int32_t fieldNo);
  UnicodeString GetString(std::int32_t fieldNo);
  UnicodeString GetWString(std::int32_t fieldNo);
  bool GetBoolean(std::int32_t fieldNo);
  std::int32_t GetInteger(std::int32_t fieldNo);
  std::int64_t GetInt64(std::int32_t fieldNo);
  // Time stamps (mode 2) and calendar dates (mode 0); 0.0 for a null field.
  System::TDateTime GetDateTime(std::int32_t fieldNo);
  System::TDateTime GetDate(std::int32_t fieldNo);

  void SetAMemo(std::int32_t fieldNo, const AnsiString& v);
  void SetWString(std::int32_t fieldNo, const UnicodeString& v);
  void SetBoolean(std::int32_t fieldNo, bool v);
  void SetInteger(std::int32_t fieldNo, std::int32_t v);
  void SetInt64(std::int32_t fieldNo, std::int64_t v);
  void SetFloat(std::int32_t fieldNo, double v);
  // Storing 0.0 clears the field.
  void SetDateTime(std::int32_t fieldNo, const System::TDateTime& v);
  void SetDateTimeOrClear(std::int32_t fieldNo, const System::TDateTime& v);
  bool IsNull(std::int32_t fieldNo);
  void Clear(std::int32_t fieldNo);

  // The primary key's values, as texts.
  void GetKey(CRoKey& key);

 protected:
  // One wide text per listed field, read with GetString.
  CRoKey MakeKey(const CRoFieldNos& fieldNos);
  TLink link_;
};

// The host handle of a record or list proxy; 0 for none.
inline TLink LinkOf(const ARoObject* o) { return o ? o->GetLink() : 0; }

class CRoContainer;

class CRoRecord : public ARoObject {
 public:
  static constexpr const char* kLinkClass = "_CRoRecord";
  CRoRecord(TLink handle, int mode);
  void WriteKey(BTL::COutStream& out) override;

  ARoObject* _GetObject(std::int32_t refIndex);
  void _SetObject(std::int32_t refIndex, ARoObject* object);
  CRoRecord* GetRecord(std::int32_t refIndex) { return static_cast<CRoRecord*>(_GetObject(refIndex)); }
  CRoContainer* GetContainer(std::int32_t refIndex);
  void SetRecord(std::int32_t refIndex, CRoRecord* record) { _SetObject(refIndex, record); }
  CRoKey GetPK();
  CRoKey GetSK();
};

class CRoContainer : public ARoObject {
 public:
  static constexpr const char* kLinkClass = "_CRoContainer";
  CRoContainer(TLink handle, int mode);
  void WriteFields(BTL::COutStream& out) override;

  std::int32_t GetCount();
  ARoObject* GetItem(std::int32_t index);
  void AddItem(ARoObject* item);
};

inline CRoContainer* CRoRecord::GetContainer(std::int32_t refIndex) {
  return static_cast<CRoContainer*>(_GetObject(refIndex));
}

}  // namespace AW
