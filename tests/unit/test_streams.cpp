// Output streams with fixed number texts, transfer input streams and the
// standard input stream that reads through the host.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AW_Streams.h"
#include "InProcessHost.h"

namespace {

using Classes::TMemoryStream;

TEST(OutStream, WritesNumbersWithAPointAndRestoresTheSeparator) {
  System::Sysutils::FormatSettingsGuard guard;
  // The comma is set before the stream exists, so a number text that followed the global setting
  // would come out as 0,5 and fail the comparison below.
  System::Sysutils::FormatSettings().DecimalSeparator = u',';
  TMemoryStream m;
  {
    // The inner block destroys the stream before the checks, so by then the separator must be the
    // comma again.
    BTL::COutStream out(&m, 0, false);
    // 10000000000 does not fit in 32 bits, so it shows that the 64-bit value is written whole. The
    // wide text must arrive as the single byte e4, not as the two bytes of UTF-8.
    out << 0.5 << " " << std::int32_t{-7} << " " << std::int64_t{10000000000} << " "
        << u"\u00e4" << UnicodeString(u"!");
  }
  EXPECT_EQ(m.Text(), "0.5 -7 10000000000 \xe4!");
  EXPECT_EQ(System::Sysutils::FormatSettings().DecimalSeparator, u',');
  EXPECT_EQ(System::Sysutils::FloatToStr(0.5), u"0,5");
}

// A stream that takes only part of a write, or refuses it.
class StubbornStream : public Classes::TStream {
 public:
  bool raise = false;
  std::int32_t Read(void*, std::int32_t) override { return 0; }
  // Half of the count is reported as written: 2 for the 4 bytes of "abcd". With raise set, the
  // exception comes before any count is returned.
  std::int32_t Write(const void*, std::int32_t count) override {
    if (raise) throw Classes::EStreamError(u"disk full");
    return count / 2;
  }
  std::int64_t Seek(std::int64_t, Classes::TSeekOrigin) override { return 0; }
};

TEST(OutStream, RecordsShortWritesAndExceptions) {
  StubbornStream s;
  BTL::COutStream out(&s, 0, false);
  out << "abcd";
  EXPECT_TRUE(out.HasState(BTL::AStream::stShortWrite));
  EXPECT_FALSE(out.HasState(BTL::AStream::stWriteException));
  s.raise = true;
  // The exception has to reach the caller and also leave its mark in the stream's state.
  EXPECT_THROW(out << "x", Classes::EStreamError);
  EXPECT_TRUE(out.HasState(BTL::AStream::stWriteException));
}

// --- host side of transfer lists and stream buffers --------------------------------
struct HostStreams {
  std::vector<std::unique_ptr<TMemoryStream>> streams;
  // Items hold raw pointers into streams, which owns the objects.
  std::vector<AW::CTransferItem> items;
  std::string bytes;
  std::size_t pos = 0;
  std::vector<int> reads;
};
// The host callbacks are plain functions without a context argument, so they reach the running
// test's data through this pointer; SetUp sets it before any of them is offered.
HostStreams* g_streams = nullptr;

std::int32_t AWCALL TransferCount(AW::TLink) { return static_cast<std::int32_t>(g_streams->items.size()); }
// Indexes 4, 9, 14 and so on answer null, standing for an item without a stream.
void* AWCALL TransferItem(AW::TLink, std::int32_t i) {
  return i % 5 == 4 ? nullptr : &g_streams->items[static_cast<std::size_t>(i)];
}
std::int32_t AWCALL HostRead(AW::TLink, void* buf, std::int32_t n) {
  g_streams->reads.push_back(n);
  const std::size_t left = g_streams->bytes.size() - g_streams->pos;
  // Near the end fewer bytes than asked are given, and 0 once all are read, which the reader takes
  // as end of input.
  const std::size_t k = std::min<std::size_t>(left, static_cast<std::size_t>(n));
  std::memcpy(buf, g_streams->bytes.data() + g_streams->pos, k);
  g_streams->pos += k;
  return static_cast<std::int32_t>(k);
}

class TransferStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    g_streams = &hs;
    TestSupport::ConnectInProcess(host);
    host.Offer("CTransfers", "GetCount", &TransferCount);
    host.Offer("CTransfers", "GetItem", &TransferItem);
    host.Offer("AStdStreambuf", "read", &HostRead);
  }
  HostStreams hs;
  TH::TestHost host;
};

TEST_F(TransferStreams, FortyItemsGiveThirtyTwoStreams) {
  for (int i = 0; i < 40; ++i) {
    hs.streams.push_back(std::make_unique<TMemoryStream>());
    hs.streams.back()->Write("xy", 2);  // left at its end; the input stream rewinds
    hs.items.push_back({0, 0, hs.streams.back().get()});
  }
  AW::CTransfers transfers(0, 1);
  AW::CInStreams in(transfers);
  EXPECT_EQ(in.GetCount(), 32);
  int made = 0;
  for (int i = 0; i < 32; ++i) made += in.Get(i) != nullptr;
  // Of the indexes 0 to 31, the six 4, 9, 14, 19, 24 and 29 are null, and 32 - 6 = 26.
  EXPECT_EQ(made, 26);  // every fifth item has no stream
  EXPECT_EQ(in.Get(4), nullptr);
  // The host does have an item 32, so null here comes from the limit of 32 streams.
  EXPECT_EQ(in.Get(32), nullptr);
  ASSERT_NE(in.Get(0), nullptr);
  EXPECT_EQ(in.Get(0)->Stream()->GetPosition(), 0);
}

TEST_F(TransferStreams, HostBytesReadAsUnsignedAndAPeekedByteComesFirst) {
  // The literal is split because a, b and c are hex digits and would otherwise be read as part of
  // the \xff escape.
  hs.bytes = std::string("\xff" "abc", 4);
  void* raw = host.Call<void*>("CStdTransferInStream", "NewObject", AW::TLink{31});
  auto* s = static_cast<AW::CStdTransferInStream*>(raw);
  EXPECT_EQ(host.Call<AW::TLink>("CStdTransferInStream", "SetStreambufLink", raw, AW::TLink{8}), 8);
  // Taken as a signed char, 0xff would be -1 and look like end of file.
  EXPECT_EQ(s->peek(), 255);
  char block[8] = {};
  s->read(block, 3);
  EXPECT_EQ(s->gcount(), 3);
  EXPECT_EQ(std::string(block, 3), "\xff" "ab");
  EXPECT_EQ(s->get(), 'c');
  EXPECT_EQ(s->get(), std::char_traits<char>::eof());
  host.Call<void>("CStdTransferInStream", "DelObject", raw);
  EXPECT_EQ(host.CountCalls("CStdTransferInStream.DelLink"), 0);
}

}  // namespace
