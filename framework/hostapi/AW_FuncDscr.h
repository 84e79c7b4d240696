// Descriptors of the functions a tester module offers, and their flat form
// handed to the host. The host reads these records in place during the call:
// their layouts are fixed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>

#include "UString.h"
#include "UTL_SimpleString.h"

namespace AW {

// One quantity a function delivers.
struct CFuncItem {
  CFuncItem(std::int32_t number, const UnicodeString& name, const UnicodeString& unit)
      : Number(number), Name(name), Unit(unit) {}
  std::int32_t Kind = 0;
  std::int32_t Number;
  UnicodeString Name;
  UnicodeString Unit;
};

// One setting a function takes; lower and upper limit 0 mean no range.
struct CParamDscrItem {
  CParamDscrItem(std::int32_t number, const UnicodeString& name, const UnicodeString& unit,
                 double defaultValue, double lower, double upper, std::int32_t number2)
      : Number(number), Name(name), Unit(unit), Default(defaultValue), Lower(lower),
        Upper(upper), Number2(number2) {}
  std::int32_t Kind = 2;
  std::int32_t Number;
  UnicodeString Name;
  UnicodeString Unit;
  double Default;
  double Lower;
  double Upper;
  std::int32_t Number2;
  UnicodeString Extra1;
  UnicodeString Extra2;
  std::int32_t Pad = 0;
};

// Owning list of item records: grow step, capacity, count and the pointer
// array, laid out as the host reads it (no virtual table).
template <class T>
class GItemList_ {
 public:
  GItemList_() = default;
  GItemList_(const GItemList_& o) { *this = o; }
  GItemList_& operator=(const GItemList_& o) {
    if (this == &o) return *this;
    Clear();
    Reserve(o.count_);
    for (std::uint32_t i = 0; i < o.count_; ++i)
      if (o.items_[i]) Add(*o.items_[i]);
    return *this;
  }
  ~GItemList_() {
    Clear();
    delete[] items_;
  }

  // Appends a copy; on failure the list keeps what it held.
  void Add(const T& item) {
    T* copy = new T(item);
    if (count_ == capacity_) {
      try {
        Reserve(capacity_ + static_cast<std::uint32_t>(step_));
      } catch (...) {
        delete copy;
        throw;
      }
    }
    items_[count_++] = copy;
  }
  // Deletes every item; the array stays until the destructor.
  void Clear() {
    for (std::uint32_t i = 0; i < count_; ++i) delete items_[i];
    count_ = 0;
  }
  void Reserve(std::uint32_t n) {
    if (n == 0 || n <= capacity_) return;
    T** fresh = new T*[n];
    for (std::uint32_t i = 0; i < count_; ++i) fresh[i] = items_[i];
    delete[] items_;
    items_ = fresh;
    capacity_ = n;
  }

  std::int32_t Count() const { return static_cast<std::int32_t>(count_); }
  std::uint32_t Capacity() const { return capacity_; }
  const T& operator[](std::uint32_t i) const { return *items_[i]; }
  // The pointer array (null until the first item), as the host reads it.
  T* const* Data() const { return items_; }

 private:
  std::int32_t step_ = 16;
  std::uint32_t capacity_ = 0;
  std::uint32_t count_ = 0;
  T** items_ = nullptr;
};

// A measuring function of a safety tester.
struct CFuncElecSafetyDscr {
  CFuncElecSafetyDscr(const UnicodeString& id, const UnicodeString& caption,
                      const UnicodeString& unit, std::int32_t number8, std::int32_t number9)
      : FunctionId(id), Caption(caption), Unit(unit), Number8(number8), Number9(number9) {}
  void AddFuncItem(const CFuncItem& item) { Items.Add(item); }
  void AddParamDscrItem(const CParamDscrItem& param) { Params.Add(param); }

  std::int32_t Kind = 2;
  UnicodeString FunctionId;
  UnicodeString Caption;
  UnicodeString Unit;
  std::int32_t MeasureCode = -2;
  std::int32_t FaultCond = -1;
  std::int32_t CurrentKind = -1;
  std::int32_t Phase = -1;
  std::int32_t LineOn = -1;
  std::int32_t Number6 = -1;
  std::int32_t Number7 = 32767;
  std::int32_t Number8;
  std::int32_t Number9;
  GItemList_<CFuncItem> Items;
  GItemList_<CParamDscrItem> Params;
};

// A function test of a function tester; identifier and caption are kept as
// 8-bit texts in the system code page.
struct CFunctionDscr {
  CFunctionDscr(const UnicodeString& id, const UnicodeString& caption)
      : FunctionId(id), Caption(caption) {}
  void AddFuncItem(const CFuncItem& item) { Items.Add(item); }

  UTL::CSimpleString FunctionId;
  UTL::CSimpleString Caption;
  GItemList_<CFuncItem> Items;
  GItemList_<CParamDscrItem> Params;
};

// The flat form of a descriptor for one host call: owns its two strings and
// borrows the descriptor's item arrays.
struct CFuncDscrTransferBuf {
  explicit CFuncDscrTransferBuf(const CFuncElecSafetyDscr& d)
      : FunctionId(d.FunctionId), Caption(d.Caption), ItemCount(d.Items.Count()),
        Items(d.Items.Data()), ParamCount(d.Params.Count()), Params(d.Params.Data()) {}
  explicit CFuncDscrTransferBuf(const CFunctionDscr& d)
      : FunctionId(d.FunctionId.ToUnicode()), Caption(d.Caption.ToUnicode()), ItemCount(d.Items.Count()),
        Items(d.Items.Data()), ParamCount(d.Params.Count()), Params(d.Params.Data()) {}
  CFuncDscrTransferBuf(const CFuncDscrTransferBuf&) = delete;
  CFuncDscrTransferBuf& operator=(const CFuncDscrTransferBuf&) = delete;

  std::int32_t Kind = 0;
  UnicodeString FunctionId;
  UnicodeString Caption;
  std::int32_t ItemCount;
  CFuncItem* const* Items;
  std::int32_t ParamCount;
  CParamDscrItem* const* Params;
};

#if defined(__i386__)
static_assert(sizeof(CFuncItem) == 16);
static_assert(offsetof(CFuncItem, Name) == 8 && offsetof(CFuncItem, Unit) == 12);
static_assert(sizeof(CParamDscrItem) == 56);
static_assert(offsetof(CParamDscrItem, Default) == 16 && offsetof(CParamDscrItem, Lower) == 24);
static_assert(offsetof(CParamDscrItem, Upper) == 32 && offsetof(CParamDscrItem, Number2) == 40);
static_assert(offsetof(CParamDscrItem, Extra1) == 44 && offsetof(CParamDscrItem, Extra2) == 48);
static_assert(sizeof(GItemList_<CFuncItem>) == 16);
static_assert(sizeof(CFuncElecSafetyDscr) == 84);
static_assert(offsetof(CFuncElecSafetyDscr, FunctionId) == 4);
static_assert(offsetof(CFuncElecSafetyDscr, MeasureCode) == 16);
static_assert(offsetof(CFuncElecSafetyDscr, LineOn) == 32);
static_assert(offsetof(CFuncElecSafetyDscr, Number8) == 44);
static_assert(offsetof(CFuncElecSafetyDscr, Number9) == 48);
static_assert(offsetof(CFuncElecSafetyDscr, Items) == 52);
static_assert(offsetof(CFuncElecSafetyDscr, Params) == 68);
static_assert(sizeof(CFunctionDscr) == 40);
static_assert(offsetof(CFunctionDscr, Items) == 8 && offsetof(CFunctionDscr, Params) == 24);
static_assert(sizeof(CFuncDscrTransferBuf) == 28);
static_assert(offsetof(CFuncDscrTransferBuf, ItemCount) == 12);
static_assert(offsetof(CFuncDscrTransferBuf, Items) == 16);
static_assert(offsetof(CFuncDscrTransferBuf, ParamCount) == 20);
static_assert(offsetof(CFuncDscrTransferBuf, Params) == 24);
#endif

}  // namespace AW
