// A table of entries by host handle. The host hands its handles out in a
// row, one after the other, so the table is a row of pages indexed by the
// handle: an entry is found, added and removed at once however many there
// are, stays where it is while it is in the table (a reference to it holds),
// and a page whose entries are all gone is freed. It reads like a map from
// handle to entry, in handle order.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace TH {

template <class T>
class HandleTable {
 public:
  using key_type = std::int32_t;
  using value_type = std::pair<const key_type, T>;

  template <bool Const>
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = HandleTable::value_type;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<Const, const value_type&, value_type&>;
    using pointer = std::conditional_t<Const, const value_type*, value_type*>;
    using Table = std::conditional_t<Const, const HandleTable, HandleTable>;

    Iterator() = default;
    Iterator(Table* table, std::size_t at) : table_(table), at_(at) { Settle(); }
    template <bool C = Const, class = std::enable_if_t<C>>
    Iterator(const Iterator<false>& other) : table_(other.table_), at_(other.at_) {}  // NOLINT: as a map's
    reference operator*() const { return **table_->Slot(at_); }
    pointer operator->() const { return &**table_->Slot(at_); }
    Iterator& operator++() {
      ++at_;
      Settle();
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }
    friend bool operator!=(const Iterator& a, const Iterator& b) { return a.at_ != b.at_; }

   private:
    friend class HandleTable;
    template <bool>
    friend class Iterator;
    // On to the next entry there is, or to the end.
    void Settle() {
      const std::size_t end = table_->pages_.size() * kPageSize;
      while (at_ < end) {
        const auto& page = table_->pages_[at_ / kPageSize];
        if (!page) {
          at_ = (at_ / kPageSize + 1) * kPageSize;
          continue;
        }
        if (page->slots[at_ % kPageSize]) return;
        ++at_;
      }
      at_ = end;
    }
    Table* table_ = nullptr;
    std::size_t at_ = 0;
  };
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  HandleTable() = default;
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, pages_.size() * kPageSize); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, pages_.size() * kPageSize); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // The entry of the handle, or null.
  T* Find(key_type handle) {
    std::optional<value_type>* slot = Slot(handle);
    return slot && *slot ? &(*slot)->second : nullptr;
  }
  const T* Find(key_type handle) const { return const_cast<HandleTable*>(this)->Find(handle); }
  iterator find(key_type handle) { return Find(handle) ? iterator(this, Index(handle)) : end(); }
  const_iterator find(key_type handle) const {
    return Find(handle) ? const_iterator(this, Index(handle)) : end();
  }
  std::size_t count(key_type handle) const { return Find(handle) ? 1 : 0; }
  T& at(key_type handle) {
    T* entry = Find(handle);
    if (!entry) throw std::out_of_range("no entry for handle " + std::to_string(handle));
    return *entry;
  }
  const T& at(key_type handle) const { return const_cast<HandleTable*>(this)->at(handle); }
  // The entry of the handle, made empty when there is none.
  T& operator[](key_type handle) {
    T* entry = Find(handle);
    return entry ? *entry : Emplace(handle);
  }
  // Puts the entry in (replacing one of the same handle) and gives it back.
  template <class... A>
  T& Emplace(key_type handle, A&&... args) {
    if (handle < 0) throw std::out_of_range("negative handle " + std::to_string(handle));
    const std::size_t at = Index(handle);
    if (pages_.size() <= at / kPageSize) pages_.resize(at / kPageSize + 1);
    std::unique_ptr<Page>& page = pages_[at / kPageSize];
    if (!page) page = std::make_unique<Page>();
    std::optional<value_type>& slot = page->slots[at % kPageSize];
    if (!slot) {
      ++page->count;
      ++size_;
    }
    slot.emplace(std::piecewise_construct, std::forward_as_tuple(handle),
                 std::forward_as_tuple(std::forward<A>(args)...));
    return slot->second;
  }
  // Takes the entry out; a page left empty is freed.
  void erase(key_type handle) {
    std::optional<value_type>* slot = Slot(handle);
    if (!slot || !*slot) return;
    slot->reset();
    --size_;
    std::unique_ptr<Page>& page = pages_[Index(handle) / kPageSize];
    if (--page->count == 0) page.reset();
  }
  void clear() {
    pages_.clear();
    size_ = 0;
  }

 private:
  static constexpr std::size_t kPageSize = 1024;
  struct Page {
    std::array<std::optional<value_type>, kPageSize> slots;
    std::size_t count = 0;
  };
  static std::size_t Index(key_type handle) { return static_cast<std::size_t>(handle); }
  std::optional<value_type>* Slot(key_type handle) {
    if (handle < 0) return nullptr;
    return Slot(Index(handle));
  }
  std::optional<value_type>* Slot(std::size_t at) {
    if (at / kPageSize >= pages_.size() || !pages_[at / kPageSize]) return nullptr;
    return &pages_[at / kPageSize]->slots[at % kPageSize];
  }
  const std::optional<value_type>* Slot(std::size_t at) const {
    return const_cast<HandleTable*>(this)->Slot(at);
  }

  std::vector<std::unique_ptr<Page>> pages_;
  std::size_t size_ = 0;
};

}  // namespace TH
