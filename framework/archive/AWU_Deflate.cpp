#include "AWU_Deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace AWU {
namespace {

// --- matcher parameters ----------------------------------------------------
constexpr unsigned kWSize = 0x8000;          // sliding window
constexpr unsigned kWMask = kWSize - 1;
constexpr unsigned kWindowSize = 2 * kWSize;  // the window buffer holds two halves
constexpr unsigned kHashBits = 15;
constexpr unsigned kHashSize = 1u << kHashBits;
constexpr unsigned kHashMask = kHashSize - 1;
constexpr unsigned kHashShift = (kHashBits + 3 - 1) / 3;
constexpr unsigned kMinMatch = 3;
constexpr unsigned kMaxMatch = 258;
constexpr unsigned kMinLookahead = kMaxMatch + kMinMatch + 1;
constexpr unsigned kMaxDist = kWSize - kMinLookahead;
constexpr unsigned kTooFar = 4096;  // a 3-byte match further back than this is not worth it
constexpr unsigned kNil = 0;
// Matcher slack behind the window: the match comparison may read up to a
// full match length (plus one word) past the last valid byte.
constexpr unsigned kWindowAlloc = kWindowSize + kMaxMatch + 16;

constexpr unsigned kGoodMatch = 32;   // search a quarter as deep after a match this long
constexpr unsigned kMaxLazy = 128;    // no lazy search after a match this long
constexpr unsigned kNiceMatch = 258;  // stop searching at a match this long
constexpr unsigned kMaxChain = 1024;

// --- block and code parameters ---------------------------------------------
constexpr unsigned kLitBufSize = 0x8000;
constexpr int kMaxBits = 15;
constexpr int kMaxBlBits = 7;
constexpr int kLengthCodes = 29;
constexpr int kLiterals = 256;
constexpr int kEndBlock = 256;
constexpr int kLCodes = kLiterals + 1 + kLengthCodes;
constexpr int kDCodes = 30;
constexpr int kBlCodes = 19;
constexpr int kHeapSize = 2 * kLCodes + 1;
constexpr int kRep3_6 = 16;
constexpr int kRepZ3_10 = 17;
constexpr int kRepZ11_138 = 18;
constexpr unsigned kStoredBlock = 0, kStaticTrees = 1, kDynTrees = 2;

constexpr std::array<std::uint8_t, kLengthCodes> kExtraLBits = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint8_t, kDCodes> kExtraDBits = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::array<std::uint8_t, kBlCodes> kExtraBlBits = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
// Order in which the code-length code lengths are sent.
constexpr std::array<std::uint8_t, kBlCodes> kBlOrder = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct TCode {
  std::uint16_t code = 0;
  std::uint16_t len = 0;
};

constexpr unsigned ReverseBits(unsigned code, int len) {
  unsigned res = 0;
  for (int i = 0; i < len; ++i) {
    res = (res << 1) | (code & 1);
    code >>= 1;
  }
  return res;
}

// Canonical codes from the code lengths, bit-reversed for LSB-first output.
template <class Tree>
constexpr void AssignCodes(Tree& tree, int maxCode, const std::uint16_t* blCount) {
  std::uint16_t nextCode[kMaxBits + 1] = {};
  unsigned code = 0;
  for (int bits = 1; bits <= kMaxBits; ++bits) {
    code = (code + blCount[bits - 1]) << 1;
    nextCode[bits] = static_cast<std::uint16_t>(code);
  }
  for (int n = 0; n <= maxCode; ++n) {
    const int len = tree[n].len;
    if (len == 0) continue;
    tree[n].code = static_cast<std::uint16_t>(ReverseBits(nextCode[len]++, len));
  }
}

struct TTables {
  std::array<TCode, kLCodes + 2> staticL{};
  std::array<TCode, kDCodes> staticD{};
  std::array<std::uint8_t, 256> lengthCode{};  // match length - 3 -> length code
  std::array<std::uint8_t, 512> distCode{};    // distance - 1 -> distance code (see DistCode)
  std::array<int, kLengthCodes> baseLength{};
  std::array<int, kDCodes> baseDist{};
};

constexpr TTables BuildTables() {
  TTables t;
  int length = 0;
  int code = 0;
  for (code = 0; code < kLengthCodes - 1; ++code) {
    t.baseLength[code] = length;
    for (int n = 0; n < (1 << kExtraLBits[code]); ++n) t.lengthCode[length++] = code;
  }
  // Length 258 has its own code; it replaces the last entry of code 27.
  t.lengthCode[length - 1] = code;
  t.baseLength[code] = length - 1;
  int dist = 0;
  for (code = 0; code < 16; ++code) {
    t.baseDist[code] = dist;
    for (int n = 0; n < (1 << kExtraDBits[code]); ++n) t.distCode[dist++] = code;
  }
  dist >>= 7;
  for (; code < kDCodes; ++code) {
    t.baseDist[code] = dist << 7;
    for (int n = 0; n < (1 << (kExtraDBits[code] - 7)); ++n) t.distCode[256 + dist++] = code;
  }
  std::uint16_t blCount[kMaxBits + 1] = {};
  int n = 0;
  while (n <= 143) t.staticL[n++].len = 8, blCount[8]++;
  while (n <= 255) t.staticL[n++].len = 9, blCount[9]++;
  while (n <= 279) t.staticL[n++].len = 7, blCount[7]++;
  while (n <= 287) t.staticL[n++].len = 8, blCount[8]++;
  AssignCodes(t.staticL, kLCodes + 1, blCount);
  for (n = 0; n < kDCodes; ++n) {
    t.staticD[n].len = 5;
    t.staticD[n].code = static_cast<std::uint16_t>(ReverseBits(n, 5));
  }
  return t;
}

constexpr TTables kTables = BuildTables();

inline unsigned DistCode(unsigned dist) {
  return dist < 256 ? kTables.distCode[dist] : kTables.distCode[256 + (dist >> 7)];
}

struct TNode {
  std::uint16_t freq = 0;
  std::uint16_t code = 0;
  std::uint16_t dad = 0;
  std::uint16_t len = 0;
};

struct TTreeDesc {
  TNode* dynTree;
  const TCode* staticTree;  // null for the code-length tree
  const std::uint8_t* extraBits;
  int extraBase;
  int elems;
  int maxLength;
  int maxCode = 0;
};

}  // namespace

struct TDeflater::TState {
  // --- matcher ---
  std::uint8_t window[kWindowAlloc] = {};
  std::uint16_t prev[kWSize] = {};
  std::uint16_t head[kHashSize] = {};
  unsigned insH = 0;
  unsigned strstart = 0;
  unsigned lookahead = 0;
  unsigned matchStart = 0;
  unsigned prevLength = 0;
  unsigned niceMatch = kNiceMatch;
  long blockStart = 0;  // negative once the block's start has slid out of the window
  bool eofile = false;

  // --- symbols of the current block ---
  std::uint8_t litBuf[kLitBufSize] = {};     // literal byte, or match length - 3
  std::uint16_t distBuf[kLitBufSize] = {};   // 0 for a literal, else the match distance
  unsigned lastLit = 0;
  unsigned lastDist = 0;

  // --- trees ---
  TNode dynLtree[kHeapSize];
  TNode dynDtree[2 * kDCodes + 1];
  TNode blTree[2 * kBlCodes + 1];
  TTreeDesc lDesc{dynLtree, kTables.staticL.data(), kExtraLBits.data(), kLiterals + 1, kLCodes,
                  kMaxBits};
  TTreeDesc dDesc{dynDtree, kTables.staticD.data(), kExtraDBits.data(), 0, kDCodes, kMaxBits};
  TTreeDesc blDesc{blTree, nullptr, kExtraBlBits.data(), 0, kBlCodes, kMaxBlBits};
  int heap[kHeapSize] = {};
  int heapLen = 0;
  int heapMax = 0;
  std::uint8_t depth[kHeapSize] = {};
  std::uint16_t blCount[kMaxBits + 1] = {};
  std::uint64_t optLen = 0;     // bits of the block with its own codes (tree description included)
  std::uint64_t staticLen = 0;  // bits of the block with the fixed codes

  // --- output ---
  const TReader* reader = nullptr;
  const TWriter* writer = nullptr;
  std::uint8_t* out = nullptr;
  unsigned outSize = 0;
  unsigned outPos = 0;
  std::uint64_t bitBuf = 0;
  unsigned bitCount = 0;
  std::uint64_t flushed = 0;  // bytes handed to the writer (or dropped after a failure)
  std::uint64_t written = 0;  // bytes the writer accepted
  EResult status = EResult::Ok;

  EResult Run();

  // matcher
  void UpdateHash(std::uint8_t c) { insH = ((insH << kHashShift) ^ c) & kHashMask; }
  unsigned InsertString(unsigned pos) {
    UpdateHash(window[pos + kMinMatch - 1]);
    const unsigned match = head[insH];
    prev[pos & kWMask] = static_cast<std::uint16_t>(match);
    head[insH] = static_cast<std::uint16_t>(pos);
    return match;
  }
  void FillWindow();
  unsigned LongestMatch(unsigned curMatch);

  // symbols and blocks
  bool TallyLiteral(unsigned c);
  bool TallyMatch(unsigned dist, unsigned lenMinus3);
  bool BlockFull();
  void InitBlock();
  void FlushBlock(bool last);

  // trees
  bool Smaller(const TNode* tree, int n, int m) const {
    return tree[n].freq < tree[m].freq || (tree[n].freq == tree[m].freq && depth[n] <= depth[m]);
  }
  void DownHeap(const TNode* tree, int k);
  void BuildTree(TTreeDesc& desc);
  void GenBitLengths(TTreeDesc& desc);
  // Counts the code-length symbols that SendTree will send.
  void ScanTree(const TNode* tree, int maxCode);
  void SendTree(const TNode* tree, int maxCode);
  int BuildBlTree();
  void SendAllTrees(int lcodes, int dcodes, int blcodes);
  template <class LTree, class DTree>
  void CompressBlock(const LTree* ltree, const DTree* dtree);

  // bits and bytes
  std::uint64_t BitsOut() const { return (flushed + outPos) * 8 + bitCount; }
  void PutByte(std::uint8_t b) {
    out[outPos++] = b;
    if (outPos == outSize) FlushOut();
  }
  void SendBits(unsigned value, unsigned length) {
    bitBuf |= static_cast<std::uint64_t>(value) << bitCount;
    bitCount += length;
    if (bitCount >= 32) {
      for (int i = 0; i < 4; ++i) {
        PutByte(static_cast<std::uint8_t>(bitBuf));
        bitBuf >>= 8;
      }
      bitCount -= 32;
    }
  }
  template <class Code>
  void SendCode(int c, const Code* tree) {
    SendBits(tree[c].code, tree[c].len);
  }
  void Windup() {
    while (bitCount > 0) {
      PutByte(static_cast<std::uint8_t>(bitBuf));
      bitBuf >>= 8;
      bitCount = bitCount > 8 ? bitCount - 8 : 0;
    }
    bitBuf = 0;
  }
  void FlushOut() {
    if (outPos == 0) return;
    if (status == EResult::Ok) {
      if ((*writer)(out, outPos))
        written += outPos;
      else
        status = EResult::WriteFailed;
    }
    flushed += outPos;
    outPos = 0;
  }
};

void TDeflater::TState::FillWindow() {
  unsigned more = kWindowSize - lookahead - strstart;
  // Keep the window ahead of the current position: once the upper half is
  // needed, slide it down and lower every link into it.
  if (strstart >= kWSize + kMaxDist) {
    std::memcpy(window, window + kWSize, kWSize);
    matchStart -= kWSize;
    strstart -= kWSize;
    blockStart -= static_cast<long>(kWSize);
    for (auto& h : head) h = static_cast<std::uint16_t>(h >= kWSize ? h - kWSize : kNil);
    for (auto& p : prev) p = static_cast<std::uint16_t>(p >= kWSize ? p - kWSize : kNil);
    more += kWSize;
  }
  if (eofile) return;
  const long n = (*reader)(window + strstart + lookahead, more);
  if (n <= 0) {
    eofile = true;
    if (n < 0) status = EResult::ReadFailed;
  } else {
    lookahead += static_cast<unsigned>(std::min<long>(n, more));
  }
}

unsigned TDeflater::TState::LongestMatch(unsigned curMatch) {
  unsigned chainLength = kMaxChain;
  const std::uint8_t* const scan = window + strstart;
  unsigned bestLen = prevLength;
  const unsigned limit = strstart > kMaxDist ? strstart - kMaxDist : kNil;
  std::uint8_t scanEnd1 = scan[bestLen - 1];
  std::uint8_t scanEnd = scan[bestLen];

  if (prevLength >= kGoodMatch) chainLength >>= 2;
  do {
    const std::uint8_t* match = window + curMatch;
    // Quick rejection: the bytes at the current best length and the first two.
    if (match[bestLen] != scanEnd || match[bestLen - 1] != scanEnd1 || match[0] != scan[0] ||
        match[1] != scan[1])
      continue;
    unsigned len = 2;
    if constexpr (std::endian::native == std::endian::little) {
      while (len < kMaxMatch) {
        std::uint64_t a, b;
        std::memcpy(&a, scan + len, 8);
        std::memcpy(&b, match + len, 8);
        if (const std::uint64_t diff = a ^ b) {
          len += static_cast<unsigned>(std::countr_zero(diff)) / 8;
          break;
        }
        len += 8;
      }
      len = std::min(len, kMaxMatch);
    } else {
      while (len < kMaxMatch && scan[len] == match[len]) ++len;
    }
    if (len > bestLen) {
      matchStart = curMatch;
      bestLen = len;
      if (len >= niceMatch) break;
      scanEnd1 = scan[bestLen - 1];
      scanEnd = scan[bestLen];
    }
  } while ((curMatch = prev[curMatch & kWMask]) > limit && --chainLength != 0);
  return bestLen;
}

void TDeflater::TState::InitBlock() {
  for (auto& n : dynLtree) n.freq = 0;
  for (auto& n : dynDtree) n.freq = 0;
  for (auto& n : blTree) n.freq = 0;
  dynLtree[kEndBlock].freq = 1;
  optLen = staticLen = 0;
  lastLit = lastDist = 0;
}

bool TDeflater::TState::TallyLiteral(unsigned c) {
  litBuf[lastLit] = static_cast<std::uint8_t>(c);
  distBuf[lastLit++] = 0;
  dynLtree[c].freq++;
  return BlockFull();
}

bool TDeflater::TState::TallyMatch(unsigned dist, unsigned lenMinus3) {
  litBuf[lastLit] = static_cast<std::uint8_t>(lenMinus3);
  distBuf[lastLit++] = static_cast<std::uint16_t>(dist);
  lastDist++;
  dynLtree[kTables.lengthCode[lenMinus3] + kLiterals + 1].freq++;
  dynDtree[DistCode(dist - 1)].freq++;
  return BlockFull();
}

// A block ends when the symbol buffer is full, or early when it looks like
// mostly literals that already compress well (a new set of codes may suit
// the data that follows better).
bool TDeflater::TState::BlockFull() {
  if ((lastLit & 0xFFF) == 0) {
    std::uint64_t outLength = static_cast<std::uint64_t>(lastLit) * 8;
    const std::uint64_t inLength = static_cast<std::uint64_t>(strstart - blockStart);
    for (int d = 0; d < kDCodes; ++d)
      outLength += static_cast<std::uint64_t>(dynDtree[d].freq) * (5 + kExtraDBits[d]);
    outLength >>= 3;
    if (lastDist < lastLit / 2 && outLength < inLength / 2) return true;
  }
  return lastLit == kLitBufSize;
}

void TDeflater::TState::DownHeap(const TNode* tree, int k) {
  const int v = heap[k];
  int j = k << 1;
  while (j <= heapLen) {
    if (j < heapLen && Smaller(tree, heap[j + 1], heap[j])) j++;
    if (Smaller(tree, v, heap[j])) break;
    heap[k] = heap[j];
    k = j;
    j <<= 1;
  }
  heap[k] = v;
}

// Code lengths from the finished tree, limited to desc.maxLength: overlong
// leaves are moved up and the counts rebalanced. Adds the block's bit
// counts with these lengths (and with the fixed codes) to optLen/staticLen.
void TDeflater::TState::GenBitLengths(TTreeDesc& desc) {
  TNode* tree = desc.dynTree;
  const int maxCode = desc.maxCode;
  int overflow = 0;
  std::fill(std::begin(blCount), std::end(blCount), 0);

  tree[heap[heapMax]].len = 0;  // the root
  int h;
  for (h = heapMax + 1; h < kHeapSize; ++h) {
    const int n = heap[h];
    int bits = tree[tree[n].dad].len + 1;
    if (bits > desc.maxLength) bits = desc.maxLength, overflow++;
    tree[n].len = static_cast<std::uint16_t>(bits);
    if (n > maxCode) continue;  // not a leaf
    blCount[bits]++;
    const int xbits = n >= desc.extraBase ? desc.extraBits[n - desc.extraBase] : 0;
    const std::uint64_t f = tree[n].freq;
    optLen += f * static_cast<unsigned>(bits + xbits);
    if (desc.staticTree) staticLen += f * static_cast<unsigned>(desc.staticTree[n].len + xbits);
  }
  if (overflow == 0) return;

  do {
    int bits = desc.maxLength - 1;
    while (blCount[bits] == 0) bits--;
    blCount[bits]--;          // one leaf moves down the tree
    blCount[bits + 1] += 2;   // as a sibling of an overflown leaf
    blCount[desc.maxLength]--;
    overflow -= 2;
  } while (overflow > 0);

  // Hand the lengths out again, longest to the leaves of least frequency
  // (the heap is ordered by frequency).
  h = kHeapSize;
  for (int bits = desc.maxLength; bits != 0; bits--) {
    int n = blCount[bits];
    while (n != 0) {
      const int m = heap[--h];
      if (m > maxCode) continue;
      if (tree[m].len != bits) {
        optLen += (static_cast<std::int64_t>(bits) - tree[m].len) * tree[m].freq;
        tree[m].len = static_cast<std::uint16_t>(bits);
      }
      n--;
    }
  }
}

void TDeflater::TState::BuildTree(TTreeDesc& desc) {
  TNode* tree = desc.dynTree;
  const int elems = desc.elems;
  int maxCode = -1;
  heapLen = 0;
  heapMax = kHeapSize;
  for (int n = 0; n < elems; ++n) {
    if (tree[n].freq != 0) {
      heap[++heapLen] = maxCode = n;
      depth[n] = 0;
    } else {
      tree[n].len = 0;
    }
  }
  // A valid code needs two symbols at least: add dummies of frequency 1
  // without counting their bits.
  while (heapLen < 2) {
    const int node = heap[++heapLen] = maxCode < 2 ? ++maxCode : 0;
    tree[node].freq = 1;
    depth[node] = 0;
    optLen--;
    if (desc.staticTree) staticLen -= desc.staticTree[node].len;
  }
  desc.maxCode = maxCode;

  for (int n = heapLen / 2; n >= 1; --n) DownHeap(tree, n);

  int node = elems;
  do {
    const int n = heap[1];
    heap[1] = heap[heapLen--];
    DownHeap(tree, 1);
    const int m = heap[1];
    heap[--heapMax] = n;
    heap[--heapMax] = m;
    tree[node].freq = static_cast<std::uint16_t>(tree[n].freq + tree[m].freq);
    depth[node] = static_cast<std::uint8_t>(std::max(depth[n], depth[m]) + 1);
    tree[n].dad = tree[m].dad = static_cast<std::uint16_t>(node);
    heap[1] = node++;
    DownHeap(tree, 1);
  } while (heapLen >= 2);
  heap[--heapMax] = heap[1];

  GenBitLengths(desc);
  AssignCodes(tree, maxCode, blCount);
}

// Describes the code lengths tree[0..maxCode] in the code-length alphabet:
// calls emit(symbol, extraBits, extraValue) for every symbol, with runs of
// a repeated length as code 16 and runs of zeros as codes 17 and 18.
namespace {
template <class Emit>
void WalkCodeLengths(const TNode* tree, int maxCode, Emit&& emit) {
  int prevLen = -1;
  int nextLen = tree[0].len;
  int count = 0;
  int maxCount = 7, minCount = 4;
  if (nextLen == 0) maxCount = 138, minCount = 3;
  for (int n = 0; n <= maxCode; ++n) {
    const int curLen = nextLen;
    nextLen = n + 1 <= maxCode ? tree[n + 1].len : -1;
    if (++count < maxCount && curLen == nextLen) continue;
    if (count < minCount) {
      do emit(curLen, 0, 0);
      while (--count != 0);
    } else if (curLen != 0) {
      if (curLen != prevLen) {
        emit(curLen, 0, 0);
        count--;
      }
      emit(kRep3_6, 2, count - 3);
    } else if (count <= 10) {
      emit(kRepZ3_10, 3, count - 3);
    } else {
      emit(kRepZ11_138, 7, count - 11);
    }
    count = 0;
    prevLen = curLen;
    if (nextLen == 0)
      maxCount = 138, minCount = 3;
    else if (curLen == nextLen)
      maxCount = 6, minCount = 3;
    else
      maxCount = 7, minCount = 4;
  }
}
}  // namespace

void TDeflater::TState::ScanTree(const TNode* tree, int maxCode) {
  WalkCodeLengths(tree, maxCode, [this](int symbol, int, int) { blTree[symbol].freq++; });
}

void TDeflater::TState::SendTree(const TNode* tree, int maxCode) {
  WalkCodeLengths(tree, maxCode, [this](int symbol, int extraBits, int extraValue) {
    SendCode(symbol, blTree);
    if (extraBits != 0) SendBits(static_cast<unsigned>(extraValue), static_cast<unsigned>(extraBits));
  });
}

// Builds the code-length tree; returns the index in kBlOrder of the last
// code length to send.
int TDeflater::TState::BuildBlTree() {
  ScanTree(dynLtree, lDesc.maxCode);
  ScanTree(dynDtree, dDesc.maxCode);
  BuildTree(blDesc);
  int maxIndex;
  for (maxIndex = kBlCodes - 1; maxIndex >= 3; --maxIndex)
    if (blTree[kBlOrder[maxIndex]].len != 0) break;
  optLen += 3 * (static_cast<unsigned>(maxIndex) + 1) + 5 + 5 + 4;
  return maxIndex;
}

void TDeflater::TState::SendAllTrees(int lcodes, int dcodes, int blcodes) {
  SendBits(lcodes - 257, 5);
  SendBits(dcodes - 1, 5);
  SendBits(blcodes - 4, 4);
  for (int rank = 0; rank < blcodes; ++rank) SendBits(blTree[kBlOrder[rank]].len, 3);
  SendTree(dynLtree, lcodes - 1);
  SendTree(dynDtree, dcodes - 1);
}

template <class LTree, class DTree>
void TDeflater::TState::CompressBlock(const LTree* ltree, const DTree* dtree) {
  for (unsigned i = 0; i < lastLit; ++i) {
    const unsigned lc = litBuf[i];
    unsigned dist = distBuf[i];
    if (dist == 0) {
      SendCode(lc, ltree);
      continue;
    }
    unsigned code = kTables.lengthCode[lc];
    SendCode(code + kLiterals + 1, ltree);
    if (const unsigned extra = kExtraLBits[code])
      SendBits(lc - kTables.baseLength[code], extra);
    dist--;
    code = DistCode(dist);
    SendCode(code, dtree);
    if (const unsigned extra = kExtraDBits[code]) SendBits(dist - kTables.baseDist[code], extra);
  }
  SendCode(kEndBlock, ltree);
}

void TDeflater::TState::FlushBlock(bool last) {
  const std::uint8_t* buf = blockStart >= 0 ? window + blockStart : nullptr;
  const std::uint64_t storedLen = static_cast<std::uint64_t>(static_cast<long>(strstart) - blockStart);

  BuildTree(lDesc);
  BuildTree(dDesc);
  const int maxBlIndex = BuildBlTree();

  std::uint64_t optLenB = (optLen + 3 + 7) >> 3;
  const std::uint64_t staticLenB = (staticLen + 3 + 7) >> 3;
  if (staticLenB <= optLenB) optLenB = staticLenB;

  const std::uint64_t startBits = BitsOut();
  std::uint64_t expectedBits = 0;
  // A stored block's length field has 16 bits.
  if (storedLen + 4 <= optLenB && buf != nullptr && storedLen <= 0xFFFF) {
    SendBits((kStoredBlock << 1) + last, 3);
    Windup();
    const unsigned len = static_cast<unsigned>(storedLen);
    PutByte(static_cast<std::uint8_t>(len));
    PutByte(static_cast<std::uint8_t>(len >> 8));
    PutByte(static_cast<std::uint8_t>(~len));
    PutByte(static_cast<std::uint8_t>(~len >> 8));
    for (unsigned i = 0; i < len; ++i) PutByte(buf[i]);
  } else if (staticLenB == optLenB) {
    SendBits((kStaticTrees << 1) + last, 3);
    CompressBlock(kTables.staticL.data(), kTables.staticD.data());
    expectedBits = staticLen + 3;
  } else {
    SendBits((kDynTrees << 1) + last, 3);
    SendAllTrees(lDesc.maxCode + 1, dDesc.maxCode + 1, maxBlIndex + 1);
    CompressBlock(dynLtree, dynDtree);
    expectedBits = optLen + 3;
  }
  // The coded block must be exactly as long as computed for the choice.
  if (expectedBits != 0 && BitsOut() - startBits != expectedBits && status == EResult::Ok)
    status = EResult::Inconsistent;
  InitBlock();
  if (last) Windup();
  blockStart = strstart;
}

TDeflater::EResult TDeflater::TState::Run() {
  std::fill(std::begin(head), std::end(head), 0);
  strstart = 0;
  blockStart = 0;
  lookahead = 0;
  matchStart = 0;
  niceMatch = kNiceMatch;
  eofile = false;
  outPos = 0;
  bitBuf = 0;
  bitCount = 0;
  flushed = written = 0;
  status = EResult::Ok;
  InitBlock();

  while (lookahead < kMinLookahead && !eofile) FillWindow();
  if (status != EResult::Ok) return status;
  insH = 0;
  UpdateHash(window[0]);
  UpdateHash(window[1]);

  unsigned matchLength = kMinMatch - 1;
  bool matchAvailable = false;
  while (lookahead != 0) {
    const unsigned hashHead = InsertString(strstart);
    prevLength = matchLength;
    const unsigned prevMatch = matchStart;
    matchLength = kMinMatch - 1;

    // Position 0 is never matched (it would match the string with itself at
    // the start of the input).
    if (hashHead != kNil && prevLength < kMaxLazy && strstart - hashHead <= kMaxDist) {
      if (niceMatch > lookahead) niceMatch = lookahead;
      matchLength = LongestMatch(hashHead);
      if (matchLength > lookahead) matchLength = lookahead;
      if (matchLength == kMinMatch && strstart - matchStart > kTooFar) matchLength = kMinMatch - 1;
    }

    if (prevLength >= kMinMatch && matchLength <= prevLength) {
      // The match at the previous position wins.
      const bool flush = TallyMatch(strstart - 1 - prevMatch, prevLength - kMinMatch);
      lookahead -= prevLength - 1;
      for (unsigned n = prevLength - 2; n != 0; --n) {
        strstart++;
        InsertString(strstart);
      }
      matchAvailable = false;
      matchLength = kMinMatch - 1;
      strstart++;
      if (flush) FlushBlock(false);
    } else if (matchAvailable) {
      // The previous byte goes out as a literal; this position's match waits.
      if (TallyLiteral(window[strstart - 1])) FlushBlock(false);
      strstart++;
      lookahead--;
    } else {
      matchAvailable = true;
      strstart++;
      lookahead--;
    }
    if (status != EResult::Ok) return status;
    while (lookahead < kMinLookahead && !eofile) FillWindow();
    if (status != EResult::Ok) return status;
  }
  if (matchAvailable) TallyLiteral(window[strstart - 1]);
  FlushBlock(true);
  FlushOut();
  return status;
}

TDeflater::TDeflater() : state_(std::make_unique<TState>()) {}
TDeflater::~TDeflater() = default;

TDeflater::EResult TDeflater::Deflate(const TReader& read, const TWriter& write,
                                      std::uint8_t* outBuf, unsigned outSize,
                                      std::uint64_t& written) {
  TState& s = *state_;
  s.reader = &read;
  s.writer = &write;
  s.out = outBuf;
  s.outSize = outSize;
  const EResult result = s.Run();
  written = s.written;
  s.reader = nullptr;
  s.writer = nullptr;
  s.out = nullptr;
  return result;
}

}  // namespace AWU
