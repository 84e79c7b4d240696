/*
 * Feeds a standard istream with bytes fetched from the host and opens input streams for the items
 * of a transfer list. A CStdTransferInStream holds two links: its own, taken in the constructor,
 * and the stream buffer's, which stays 0 until SetStreambufLink is called. That call must come
 * before the first read or seek, since both pass the buffer link to the host.
 */
#include "AW_Streams.h"

#include <algorithm>

namespace AW {

namespace {
using I32 = std::int32_t;
HostFunction<I32, TLink, I32, I32, I32> hfSeekOff(AStdStreambuf::kHostClass, "seekoff");
HostFunction<I32, TLink, I32, I32> hfSeekPos(AStdStreambuf::kHostClass, "seekpos");
HostFunction<I32, TLink, void*, I32> hfRead(AStdStreambuf::kHostClass, "read");
}  // namespace

CInStreams::CInStreams(CTransfers& transfers) : transfers_(transfers) {
  // A list of 40 items is cut to 32. An item without a stream leaves its slot null, so that stream
  // i still belongs to item i, and Get(i) can return null below GetCount().
  count_ = std::min(transfers_.GetCount(), kMaxStreams);
  if (count_ < 0) count_ = 0;
  for (int i = 0; i < count_; ++i)
    if (auto* item = static_cast<const CTransferItem*>(transfers_.GetItem(i)); item && item->Stream)
      streams_[i] = new CVclTransferInStream(item);
}

CInStreams::~CInStreams() {
  for (CVclTransferInStream* s : streams_) delete s;
}

AStdStreambuf::pos_type AStdStreambuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                               std::ios_base::openmode mode) {
  // Widening the host's 32-bit answer keeps its sign, so -1 becomes the standard's failure
  // position.
  return pos_type(off_type(hfSeekOff(bufLink_, static_cast<I32>(off), static_cast<I32>(dir),
                                     static_cast<I32>(mode))));
}

AStdStreambuf::pos_type AStdStreambuf::seekpos(pos_type pos, std::ios_base::openmode mode) {
  return pos_type(off_type(
      hfSeekPos(bufLink_, static_cast<I32>(off_type(pos)), static_cast<I32>(mode))));
}

CStdInStreambuf::int_type CStdInStreambuf::underflow() {
  if (gptr() && gptr() < egptr()) return traits_type::to_int_type(*gptr());
  // Fetching a single byte keeps the host at most one byte ahead of the reader. Without a byte the
  // get area is left empty, so the next call asks the host again.
  const I32 n = hfRead(bufLink_, buffer_, 1);
  setg(buffer_, buffer_, buffer_ + (n > 0 ? 1 : 0));
  if (n <= 0) return traits_type::eof();
  return traits_type::to_int_type(buffer_[0]);
}

std::streamsize CStdInStreambuf::xsgetn(char_type* s, std::streamsize n) {
  std::streamsize done = 0;
  if (n > 0 && gptr() && gptr() < egptr()) {
    *s++ = *gptr();
    gbump(1);
    ++done;
  }
  // The rest bypasses the buffer. For n = 10 with one byte buffered, 9 are requested; if 4 arrive,
  // the result is 5.
  if (n > done) {
    const I32 got = hfRead(bufLink_, s, static_cast<I32>(n - done));
    if (got > 0) done += got;
  }
  return done;
}

CStdTransferInStream::CStdTransferInStream(TLink handle, int mode)
    : link_(LinkToHost(this, mode, handle, kHostClass)) {}

CStdTransferInStream::~CStdTransferInStream() { ReleaseLink(link_, kHostClass); }

namespace {
void* AWCALL Ex_NewObject(TLink handle) { return ExportNewObject<CStdTransferInStream>(handle); }
void AWCALL Ex_DelObject(CStdTransferInStream* o) { ExportDelObject(o); }
TLink AWCALL Ex_SetStreambufLink(CStdTransferInStream* o, TLink link) {
  o->SetStreambufLink(link);
  return link;
}

using KW::Fn;
const KW::CExportRegistration g_exports("CStdTransferInStream",
                                        {{"NewObject", Fn<Ex_NewObject>()},
                                         {"DelObject", Fn<Ex_DelObject>()},
                                         {"SetStreambufLink", Fn<Ex_SetStreambufLink>()}});
const ClassRegistration g_class("AW::CStdTransferInStream", &ClassFactory<CStdTransferInStream>);
}  // namespace

}  // namespace AW
