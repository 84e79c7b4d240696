#include "VARD_DeviceDatabase.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "LargePages.h"

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace VARD {

namespace {

// The memory of the records: blocks cut into records in the order they are
// made, without a heap node's header each. The blocks grow from 64 KB to 2
// MB each. Where large pages are had (Platform::kLargePagesHad), a 2-MB block
// is one large page, aligned to it, which the system is asked to back as one
// page: a file of 10,000 devices makes some 230,000 records, about 45 MB,
// brought in by some twenty page faults instead of 11,000. Elsewhere (the
// 32-bit build) it is a plain allocation, which costs no more address space
// than its size. A record freed in the block records are cut from now joins
// a list of its size and is taken by the next record of that size; one freed
// in an earlier block leaves its place empty. A block goes back as soon as
// no record in it is left, other than the one records are cut from now, and
// every block when the last record is freed: records freed in the order
// they were made give their memory back as they go. Records larger than
// kLargest are heap nodes of their own. The add-in runs on one thread,
// which makes and frees every record.
// The state is plain data without a destructor, so that a record freed while
// the program ends still finds it.
class CRecordBlocks {
 public:
  static constexpr std::size_t kGrain = alignof(std::max_align_t);
  static constexpr std::size_t kLargest = 1024;
  static constexpr std::size_t kFirstBlock = std::size_t{64} << 10;
  static constexpr std::size_t kLargestBlock = Platform::kLargePageSize;
  // The alignment of a block that large pages back (0: none is).
  static constexpr std::size_t kPageAligned = Platform::kLargePagesHad ? kLargestBlock : 0;

  void* Take(std::size_t size) {
    const std::size_t rounded = Round(size);
    if (rounded > kLargest) return ::operator new(size);
    void*& head = free_[rounded / kGrain];
    void* place;
    if (head) {
      place = head;
      ASAN_UNPOISON_MEMORY_REGION(place, sizeof(void*));
      head = *static_cast<void**>(place);
    } else {
      if (!block_ || Header(block_).size - used_ < rounded) NewBlock();
      place = block_ + used_;
      used_ += rounded;
    }
    ++Header(block_).live;
    ++live_;
    ASAN_UNPOISON_MEMORY_REGION(place, size);
    return place;
  }

  void Give(void* place, std::size_t size) noexcept {
    const std::size_t rounded = Round(size);
    if (rounded > kLargest) {
      ::operator delete(place);
      return;
    }
    if (--live_ == 0) {
      Release();
      return;
    }
    char* const block = BlockOf(static_cast<char*>(place));
    --Header(block).live;
    if (block != block_) {
      if (Header(block).live == 0) Drop(block);
      else ASAN_POISON_MEMORY_REGION(place, rounded);
      return;
    }
    void*& head = free_[rounded / kGrain];
    ASAN_UNPOISON_MEMORY_REGION(place, sizeof(void*));
    *static_cast<void**>(place) = head;
    head = place;
    ASAN_POISON_MEMORY_REGION(place, rounded);
  }

  // The bytes of every block.
  std::size_t Bytes() const noexcept {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < count_; ++i) bytes += Header(blocks_[i]).size;
    return bytes;
  }

 private:
  // A block starts with its size and the number of records in it.
  struct CHeader {
    std::size_t size;
    std::size_t live;
  };
  static_assert(sizeof(CHeader) <= kGrain);

  static std::size_t Round(std::size_t size) { return (size + kGrain - 1) / kGrain * kGrain; }
  static CHeader& Header(char* block) { return *reinterpret_cast<CHeader*>(block); }

  void NewBlock() {
    const std::size_t size = block_ ? std::min(Header(block_).size * 2, kLargestBlock) : kFirstBlock;
    // The places freed in the block records were cut from so far stay empty.
    for (void*& head : free_) head = nullptr;
    if (block_ && Header(block_).live == 0) Drop(block_);
    if (count_ == capacity_) {
      const std::size_t capacity = capacity_ ? capacity_ * 2 : 64;
      void* grown = std::realloc(static_cast<void*>(blocks_), capacity * sizeof(char*));
      if (!grown) throw std::bad_alloc();
      blocks_ = static_cast<char**>(grown);
      capacity_ = capacity;
    }
    char* block;
    if (size == kPageAligned) {
      block = static_cast<char*>(::operator new(size, std::align_val_t{kPageAligned}));
      Platform::AdviseLargePages(block, size);
    } else {
      block = static_cast<char*>(::operator new(size));
    }
    Header(block) = {size, 0};
    ASAN_POISON_MEMORY_REGION(block + kGrain, size - kGrain);
    char** at = std::upper_bound(blocks_, blocks_ + count_, block);
    std::move_backward(at, blocks_ + count_, blocks_ + count_ + 1);
    *at = block;
    ++count_;
    block_ = block;
    used_ = kGrain;
  }

  // The block that holds the place: the last one that starts at or before it.
  char* BlockOf(char* place) const noexcept { return *(std::upper_bound(blocks_, blocks_ + count_, place) - 1); }

  static void Free(char* block) noexcept {
    const std::size_t size = Header(block).size;
    ASAN_UNPOISON_MEMORY_REGION(block, size);
    if (size == kPageAligned) ::operator delete(block, std::align_val_t{kPageAligned});
    else ::operator delete(block);
  }

  // A block without records goes back.
  void Drop(char* block) noexcept {
    char** at = std::lower_bound(blocks_, blocks_ + count_, block);
    std::move(at + 1, blocks_ + count_, at);
    --count_;
    if (block == block_) block_ = nullptr;
    Free(block);
  }

  // No record is left: every block goes back, and the list of them.
  void Release() noexcept {
    for (void*& head : free_) head = nullptr;
    for (std::size_t i = 0; i < count_; ++i) Free(blocks_[i]);
    std::free(static_cast<void*>(blocks_));
    blocks_ = nullptr;
    count_ = capacity_ = 0;
    block_ = nullptr;
    used_ = 0;
  }

  char* block_ = nullptr;  // the block records are cut from now
  std::size_t used_ = 0;   // of that block
  std::size_t live_ = 0;
  void* free_[kLargest / kGrain + 1] = {};
  // Every block, in the order of their addresses.
  char** blocks_ = nullptr;
  std::size_t count_ = 0, capacity_ = 0;
};

constinit CRecordBlocks g_recordBlocks;

CRecordBlocks& RecordBlocks() { return g_recordBlocks; }

}  // namespace

void* CStr_DBBase::operator new(std::size_t size) { return RecordBlocks().Take(size); }
void CStr_DBBase::operator delete(void* record, std::size_t size) noexcept {
  if (record) RecordBlocks().Give(record, size);
}
std::size_t CStr_DBBase::BlockBytes() { return RecordBlocks().Bytes(); }

CStr_Base::~CStr_Base() = default;
CStr_DBBase::~CStr_DBBase() = default;
CStr_CUSTOMER::~CStr_CUSTOMER() = default;

UnicodeString CStr_DBBase::AsRead(const char16_t* attribute, const AnsiString& text) const {
  // A text changed since it was read (edited, or taken from the host) is
  // its own.
  if (textsAsRead)
    if (const auto it = textsAsRead->find(attribute);
        it != textsAsRead->end() && AnsiString(it->second) == text)
      return it->second;
  return UnicodeString(text);
}
CStr_PROPERTY::~CStr_PROPERTY() = default;
CStr_BUILDING::~CStr_BUILDING() = default;
CStr_PLANE::~CStr_PLANE() = default;
CStr_FLOOR::~CStr_FLOOR() = default;
CStr_ROOM::~CStr_ROOM() = default;
CStr_TESTEDDEVICE::~CStr_TESTEDDEVICE() = default;

CDatabaseObject::~CDatabaseObject() {
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    delete *it;
    *it = nullptr;
  }
}

bool MatchesTypeAndText(const CStr_DBBase* r, int typeCode, const AnsiString& txt) {
  return r && r->GetTypeCode() == typeCode && r->txt == txt;
}

bool MatchesTypeAndTexts(const CStr_DBBase* r, int typeCode, const AnsiString& path,
                         const AnsiString& txt) {
  return MatchesTypeAndText(r, typeCode, txt) && r->pathKey == path;
}

bool MatchesTypeAndId(const CStr_DBBase* r, int typeCode, const AnsiString& id) {
  return r && r->GetTypeCode() == typeCode && r->id == id;
}

}  // namespace VARD
