// A table of entries by host handle. A handle names a slot of the table and
// the slot's generation: the slot's index in its low bits, above them how
// often the slot was used before. The table is a row of pages indexed by the
// slot, so an entry is found, added and removed at once however many there
// are, stays where it is while it is in the table (a reference to it holds),
// and a page whose entries are all gone leaves the table. It reads like a map
// from handle to entry, in slot order.
//
// A table that hands its handles out itself (`Add`) gives a released slot
// to the next entry, the most recently released first, so a hand-out writes
// memory that is still warm; the slot's generation grows with each use, so
// the released handle names nothing any more and is refused wherever it
// comes back. A slot whose generations are used up is never used again.
//
// A page's slots are raw storage: an entry is built in its slot when it is
// put in and destroyed when it is taken out, so a new page costs no more
// than its allocation, and a page left empty is kept for the next one
// instead of being freed and made again.
#pragma once
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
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
    reference operator*() const { return *table_->Slot(at_); }
    pointer operator->() const { return table_->Slot(at_); }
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
        if (page->used[at_ % kPageSize]) return;
        ++at_;
      }
      at_ = end;
    }
    Table* table_ = nullptr;
    std::size_t at_ = 0;
  };
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  // Bits of a handle that name its slot; the generation lies above them.
  static constexpr int kSlotBits = 26;
  static constexpr std::uint32_t kGenerations = 1u << (31 - kSlotBits);

  // `firstSlot`: the slot of the first handle that `Add` hands out.
  explicit HandleTable(key_type firstSlot = 0) : nextSlot_(static_cast<std::size_t>(firstSlot)) {}
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;
  ~HandleTable() { clear(); }

  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, pages_.size() * kPageSize); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, pages_.size() * kPageSize); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // The entry of the handle, or null (also for a handle whose slot holds
  // another generation's entry now).
  T* Find(key_type handle) {
    value_type* entry = handle < 0 ? nullptr : Slot(Index(handle));
    return entry && entry->first == handle ? &entry->second : nullptr;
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
  // Hands out the handle of a free slot, puts the entry in there and gives
  // the handle back.
  template <class... A>
  key_type Add(A&&... args) {
    handsOut_ = true;
    key_type handle = -1;
    while (handle < 0 && !free_.empty()) {
      const key_type freed = free_.back();
      free_.pop_back();
      if (!Slot(Index(freed))) handle = freed;  // else the slot was taken by its handle
    }
    if (handle < 0) {
      if (nextSlot_ > kSlotMask) throw std::length_error("no free slot for a handle");
      handle = static_cast<key_type>(nextSlot_++);
    }
    Emplace(handle, std::forward<A>(args)...);
    return handle;
  }
  // Puts the entry in (replacing one of the same handle) and gives it back.
  // A slot that holds another handle's entry is refused.
  template <class... A>
  T& Emplace(key_type handle, A&&... args) {
    if (handle < 0) throw std::out_of_range("negative handle " + std::to_string(handle));
    const std::size_t at = Index(handle);
    if (pages_.size() <= at / kPageSize) pages_.resize(at / kPageSize + 1);
    std::unique_ptr<Page>& page = pages_[at / kPageSize];
    if (!page) page = spare_ ? std::move(spare_) : std::make_unique<Page>();
    const std::size_t i = at % kPageSize;
    if (page->used[i] && page->Entry(i)->first != handle)
      throw std::logic_error("handle " + std::to_string(handle) + ": its slot holds handle " +
                             std::to_string(page->Entry(i)->first));
    if (page->used[i]) {  // replaced: the old entry goes first
      page->used[i] = false;
      --page->count;
      --size_;
      page->Entry(i)->~value_type();
    }
    value_type* entry = new (page->storage[i].bytes)
        value_type(std::piecewise_construct, std::forward_as_tuple(handle), std::forward_as_tuple(std::forward<A>(args)...));
    page->used[i] = true;
    ++page->count;
    ++size_;
    return entry->second;
  }
  // Takes the entry out; a page left empty leaves the table. In a table that
  // hands out handles, the slot's next generation is free for the next.
  void erase(key_type handle) {
    if (!Find(handle)) return;
    std::unique_ptr<Page>& page = pages_[Index(handle) / kPageSize];
    const std::size_t i = Index(handle) % kPageSize;
    page->used[i] = false;
    page->Entry(i)->~value_type();
    --size_;
    if (--page->count == 0) Retire(page);
    const std::uint32_t generation = static_cast<std::uint32_t>(handle) >> kSlotBits;
    if (handsOut_ && generation + 1 < kGenerations)
      free_.push_back(static_cast<key_type>(((generation + 1) << kSlotBits) | Index(handle)));
  }
  void clear() {
    for (std::unique_ptr<Page>& page : pages_)
      if (page) page->DestroyAll();
    pages_.clear();
    size_ = 0;
  }

 private:
  static constexpr std::size_t kPageSize = 1024;
  // Its entries live in `storage` where `used` says so, and nowhere else.
  struct Page {
    Page() {}  // NOLINT: the storage stays as it is, untouched
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;
    ~Page() { DestroyAll(); }
    value_type* Entry(std::size_t i) { return std::launder(reinterpret_cast<value_type*>(storage[i].bytes)); }
    void DestroyAll() {
      for (std::size_t i = 0; count > 0 && i < kPageSize; ++i)
        if (used[i]) {
          used[i] = false;
          --count;
          Entry(i)->~value_type();
        }
    }
    struct Storage {
      alignas(value_type) unsigned char bytes[sizeof(value_type)];
    };
    Storage storage[kPageSize];
    std::bitset<kPageSize> used{};
    std::size_t count = 0;
  };
  static constexpr std::size_t kSlotMask = (std::size_t{1} << kSlotBits) - 1;
  static std::size_t Index(key_type handle) { return static_cast<std::size_t>(handle) & kSlotMask; }
  // The entry at the place, or null.
  value_type* Slot(std::size_t at) {
    if (at / kPageSize >= pages_.size()) return nullptr;
    Page* page = pages_[at / kPageSize].get();
    return page && page->used[at % kPageSize] ? page->Entry(at % kPageSize) : nullptr;
  }
  const value_type* Slot(std::size_t at) const { return const_cast<HandleTable*>(this)->Slot(at); }
  // An empty page leaves its place; one is kept for the next page needed.
  void Retire(std::unique_ptr<Page>& page) {
    if (!spare_) spare_ = std::move(page);
    page.reset();
  }

  std::vector<std::unique_ptr<Page>> pages_;
  std::unique_ptr<Page> spare_;
  std::size_t size_ = 0;
  // Handing out: the handles of released slots, the latest last, and the
  // first slot never used yet.
  bool handsOut_ = false;
  std::vector<key_type> free_;
  std::size_t nextSlot_ = 0;
};

}  // namespace TH
