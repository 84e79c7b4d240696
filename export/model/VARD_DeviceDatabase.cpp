#include "VARD_DeviceDatabase.h"

#include <algorithm>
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
// than its size. A freed record's place joins
// a list of its size and is taken by the next record of that size; when the
// last record is freed, every block goes back. Records larger than kLargest
// are heap nodes of their own. The add-in runs on one thread, which makes
// and frees every record. The state is plain data without a destructor, so
// that a record freed while the program ends still finds it.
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
      if (!block_ || BlockSize(block_) - used_ < rounded) NewBlock();
      place = block_ + used_;
      used_ += rounded;
    }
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
    void*& head = free_[rounded / kGrain];
    ASAN_UNPOISON_MEMORY_REGION(place, sizeof(void*));
    *static_cast<void**>(place) = head;
    head = place;
    ASAN_POISON_MEMORY_REGION(place, rounded);
  }

 private:
  // A block starts with the block made before it and its own size.
  struct CHeader {
    char* previous;
    std::size_t size;
  };
  static_assert(sizeof(CHeader) <= kGrain);

  static std::size_t Round(std::size_t size) { return (size + kGrain - 1) / kGrain * kGrain; }
  static std::size_t BlockSize(const char* block) { return reinterpret_cast<const CHeader*>(block)->size; }

  void NewBlock() {
    const std::size_t size = block_ ? std::min(BlockSize(block_) * 2, kLargestBlock) : kFirstBlock;
    char* block;
    if (size == kPageAligned) {
      block = static_cast<char*>(::operator new(size, std::align_val_t{kPageAligned}));
      Platform::AdviseLargePages(block, size);
    } else {
      block = static_cast<char*>(::operator new(size));
    }
    *reinterpret_cast<CHeader*>(block) = {block_, size};
    ASAN_POISON_MEMORY_REGION(block + kGrain, size - kGrain);
    block_ = block;
    used_ = kGrain;
  }

  // No record is left: every block goes back.
  void Release() noexcept {
    for (void*& head : free_) head = nullptr;
    while (block_) {
      char* const block = block_;
      const CHeader header = *reinterpret_cast<const CHeader*>(block);
      ASAN_UNPOISON_MEMORY_REGION(block, header.size);
      if (header.size == kPageAligned) ::operator delete(block, std::align_val_t{kPageAligned});
      else ::operator delete(block);
      block_ = header.previous;
    }
    used_ = 0;
  }

  char* block_ = nullptr;  // the block records are cut from now
  std::size_t used_ = 0;   // of that block
  std::size_t live_ = 0;
  void* free_[kLargest / kGrain + 1] = {};
};

constinit CRecordBlocks g_recordBlocks;

CRecordBlocks& RecordBlocks() { return g_recordBlocks; }

}  // namespace

void* CStr_DBBase::operator new(std::size_t size) { return RecordBlocks().Take(size); }
void CStr_DBBase::operator delete(void* record, std::size_t size) noexcept {
  if (record) RecordBlocks().Give(record, size);
}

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
