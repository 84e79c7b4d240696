// Growable array of plain values whose capacity grows by a fixed step.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "UTL_Assert.h"

namespace UTL {

class ASimpleVector {
 public:
  ASimpleVector() = default;
  ASimpleVector(std::uint32_t capacity, std::int32_t step) : step_(step), capacity_(capacity) {}
  ASimpleVector(const ASimpleVector&) = default;
  ASimpleVector& operator=(const ASimpleVector&) = default;
  virtual ~ASimpleVector() = default;

  std::uint32_t Count() const { return count_; }
  std::uint32_t Capacity() const { return capacity_; }
  std::int32_t GrowStep() const { return step_; }
  // Reports an index outside 0..count-1 (compared unsigned) through the
  // assertion handler; returns whether the index is valid.
  bool CheckIndex(int index, const char* file, int line) const;

 protected:
  std::int32_t step_ = 16;
  std::uint32_t capacity_ = 0;
  std::uint32_t count_ = 0;
};

template <class T>
class GSimpleVector : public ASimpleVector {
  static_assert(std::is_trivially_copyable_v<T>, "GSimpleVector holds plain values only");

 public:
  GSimpleVector() = default;
  GSimpleVector(std::uint32_t capacity, std::int32_t step) : ASimpleVector(capacity, step) {
    if (capacity_) items_ = new T[capacity_];
  }
  GSimpleVector(const GSimpleVector& o) : ASimpleVector(o) { CopyItems(o); }
  GSimpleVector& operator=(const GSimpleVector& o) {
    if (this == &o) return *this;
    ASimpleVector::operator=(o);
    delete[] items_;
    items_ = nullptr;
    CopyItems(o);
    return *this;
  }
  ~GSimpleVector() override { delete[] items_; }

  // Unchecked access.
  T& operator[](std::uint32_t index) { return items_[index]; }
  const T& operator[](std::uint32_t index) const { return items_[index]; }

  // Checked access: an index out of range is reported; when the report is
  // declined, a scratch item outside the array is returned instead.
  T& At(int index, const char* file, int line) {
    if (CheckIndex(index, file, line)) return items_[index];
    static T scratch;
    scratch = T{};
    return scratch;
  }

  void Reserve(std::uint32_t n) {
    if (n == 0 || n <= capacity_) return;
    T* fresh = new T[n];
    if (count_) std::memcpy(static_cast<void*>(fresh), items_, count_ * sizeof(T));
    delete[] items_;
    items_ = fresh;
    capacity_ = n;
  }

  void Add(const T& item) {
    if (count_ == capacity_) Reserve(capacity_ + static_cast<std::uint32_t>(step_ > 0 ? step_ : 16));
    items_[count_++] = item;
  }

  void Clear() { count_ = 0; }

  T* Begin() { return items_; }
  T* End() { return items_ + count_; }
  const T* Begin() const { return items_; }
  const T* End() const { return items_ + count_; }
  T* begin() { return Begin(); }
  T* end() { return End(); }
  const T* begin() const { return Begin(); }
  const T* end() const { return End(); }

 private:
  void CopyItems(const GSimpleVector& o) {
    if (capacity_ == 0) return;
    items_ = new T[capacity_];
    if (count_) std::memcpy(static_cast<void*>(items_), o.items_, count_ * sizeof(T));
  }
  T* items_ = nullptr;
};

}  // namespace UTL
