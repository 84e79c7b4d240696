// Reference-counted objects and the pointer that counts its references.
#pragma once
#include <cstdint>
#include <utility>

namespace UTL {

// Base of reference-counted objects. The count is not atomic: one thread.
class AAutoObj {
 public:
  AAutoObj() = default;
  AAutoObj(const AAutoObj&) = delete;
  AAutoObj& operator=(const AAutoObj&) = delete;
  // Reports a count that is not 0 ("Unexpected AutoObj delete").
  virtual ~AAutoObj() noexcept(false);
  void AddRef() { ++refs_; }
  // Reports a negative count ("Unexpected AutoObj release"), then counts
  // down and destroys the object when the count was 1.
  void Release();
  std::int32_t RefCount() const { return refs_; }

 private:
  std::int32_t refs_ = 0;
};

template <class T>
class GAutoPtr {
 public:
  GAutoPtr() = default;
  explicit GAutoPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  GAutoPtr(const GAutoPtr& o) : GAutoPtr(o.p_) {}
  GAutoPtr(GAutoPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  GAutoPtr& operator=(GAutoPtr o) {
    std::swap(p_, o.p_);
    return *this;
  }
  ~GAutoPtr() {
    if (p_) p_->Release();
  }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

}  // namespace UTL
