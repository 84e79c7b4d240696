// Transfer items and the host-read input stream across the host boundary.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "AW_Streams.h"
#include "InProcessHost.h"

namespace {

// Plays the host's side of a stream with ten bytes in memory, and checks which calls arrive there
// when the library's streams seek and read. The stream callbacks share g_bytes and g_pos, and each
// logs itself in g_calls, so the checks by index depend on the order of the stream operations. The
// callbacks are offered to the test host before the first stream or transfer list is built.
std::string g_bytes = "0123456789";
std::int32_t g_pos = 0;
std::vector<std::string> g_calls;

std::int32_t AWCALL HostRead(AW::TLink link, void* buf, std::int32_t n) {
  g_calls.push_back("read " + std::to_string(link) + " " + std::to_string(n));
  // Cuts the request to the bytes left: at position 9 a read of 3 returns 1, at 10 it returns 0.
  const std::int32_t k = std::min<std::int32_t>(n, static_cast<std::int32_t>(g_bytes.size()) - g_pos);
  std::memcpy(buf, g_bytes.data() + g_pos, static_cast<std::size_t>(k));
  g_pos += k;
  return k;
}
std::int32_t AWCALL HostSeekPos(AW::TLink link, std::int32_t pos, std::int32_t mode) {
  g_calls.push_back("seekpos " + std::to_string(link) + " " + std::to_string(pos) + " " +
                    std::to_string(mode));
  return g_pos = pos;
}
std::int32_t AWCALL HostSeekOff(AW::TLink link, std::int32_t off, std::int32_t dir, std::int32_t mode) {
  g_calls.push_back("seekoff " + std::to_string(link) + " " + std::to_string(off) + " " +
                    std::to_string(dir) + " " + std::to_string(mode));
  // From the end, -2 gives 10 - 2 = 8, where the test then reads '8'.
  return g_pos = (dir == std::ios_base::end ? static_cast<std::int32_t>(g_bytes.size()) : g_pos) + off;
}

// A host list of 40 items; the second is missing, the third holds no stream.
Classes::TMemoryStream g_stream;
AW::CTransferItem g_item{1, 2, &g_stream};
AW::CTransferItem g_noStream{1, 2, nullptr};
std::int32_t AWCALL TransferCount(AW::TLink) { return 40; }
void* AWCALL TransferItem(AW::TLink, std::int32_t i) {
  return i == 1 ? nullptr : i == 2 ? &g_noStream : &g_item;
}

TEST(StreamBoundary, TransferStreamsAndHostReads) {
  TH::TestHost host;
  TestSupport::ConnectInProcess(host);
  host.Offer("AStdStreambuf", "read", &HostRead);
  host.Offer("AStdStreambuf", "seekpos", &HostSeekPos);
  host.Offer("AStdStreambuf", "seekoff", &HostSeekOff);
  host.Offer("CTransfers", "GetCount", &TransferCount);
  host.Offer("CTransfers", "GetItem", &TransferItem);

  // Writing leaves the position at 3, so the later check for 0 shows that the stream was rewound.
  g_stream.Write("abc", 3);
  AW::CTransfers transfers(0, 1);
  AW::CInStreams in(transfers);
  // At most 32 streams; each reads the item's stream from its start.
  ASSERT_EQ(in.GetCount(), 32);
  EXPECT_EQ(in.Get(0)->Stream(), &g_stream);
  EXPECT_EQ(in.Get(1), nullptr);
  EXPECT_EQ(in.Get(2), nullptr);
  EXPECT_EQ(in.Get(31)->Stream(), &g_stream);
  EXPECT_EQ(in.Get(32), nullptr);
  EXPECT_EQ(g_stream.GetPosition(), 0);

  AW::CStdTransferInStream s(0, 1);
  s.SetStreambufLink(66);
  s.seekg(4);
  char buf[4] = {};
  s.read(buf, 3);
  EXPECT_EQ(std::string(buf, 3), "456");
  s.seekg(-2, std::ios_base::end);
  EXPECT_EQ(s.get(), '8');
  ASSERT_GE(g_calls.size(), 4u);
  EXPECT_EQ(g_calls[0], "seekpos 66 4 " + std::to_string(static_cast<int>(std::ios_base::in)));
  EXPECT_EQ(g_calls[1], "read 66 3");
  // Compares only the start of the entry, leaving the mode at its end open.
  EXPECT_EQ(g_calls[2].rfind("seekoff 66 -2 " + std::to_string(static_cast<int>(std::ios_base::end)), 0), 0u);
  // A request for one byte: get() does not read ahead.
  EXPECT_EQ(g_calls[3], "read 66 1");
}

}  // namespace
