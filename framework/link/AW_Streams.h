// Streams over the host's byte streams: output and input over a run-time
// stream, the input streams of a transfer list, and a standard input stream
// whose bytes are pulled from the host on demand.
#pragma once
#include <istream>
#include <streambuf>

#include "AW_HostLists.h"
#include "AW_TransferItem.h"
#include "BTL_Stream.h"

namespace AW {

class CVclOutStream : public BTL::COutStream {
 public:
  // Writes from the stream's current position on.
  explicit CVclOutStream(Classes::TStream* stream) : COutStream(stream, 0, false) {}
};

class CVclInStream : public BTL::CInStream {
 public:
  // Reads from position 0 of the stream.
  explicit CVclInStream(Classes::TStream* stream) : CInStream(stream, 2, false) {}
};

class CVclTransferInStream : public CVclInStream {
 public:
  explicit CVclTransferInStream(const CTransferItem* item) : CVclInStream(item->Stream) {}
};

// One input stream per item of a transfer list, at most 32.
class CInStreams {
 public:
  static constexpr int kMaxStreams = 32;
  explicit CInStreams(CTransfers& transfers);
  ~CInStreams();
  CInStreams(const CInStreams&) = delete;
  CInStreams& operator=(const CInStreams&) = delete;
  CTransfers& GetTransfers() const { return transfers_; }
  int GetCount() const { return count_; }
  CVclTransferInStream* Get(int i) const { return i >= 0 && i < count_ ? streams_[i] : nullptr; }

 private:
  CTransfers& transfers_;
  int count_ = 0;
  CVclTransferInStream* streams_[kMaxStreams] = {};
};

class AStdStreambuf : public std::streambuf {
 public:
  static constexpr const char* kHostClass = "AStdStreambuf";
  TLink GetStreambufLink() const { return bufLink_; }
  void SetStreambufLink(TLink link) { bufLink_ = link; }

 protected:
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode mode) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode mode) override;
  TLink bufLink_ = 0;
};

class CStdInStreambuf : public AStdStreambuf {
 protected:
  int_type underflow() override;
  std::streamsize xsgetn(char_type* s, std::streamsize n) override;

 private:
  char buffer_[1] = {0};
};

class CStdInStream : public CStdInStreambuf, public std::istream {
 public:
  CStdInStream() : std::istream(static_cast<CStdInStreambuf*>(this)) {}
};

class CStdTransferInStream : public CStdInStream {
 public:
  static constexpr const char* kHostClass = "CStdTransferInStream";
  CStdTransferInStream(TLink handle, int mode);
  ~CStdTransferInStream() override;
  TLink GetLink() const { return link_; }
  void SetLink(TLink link) { link_ = link; }

 private:
  TLink link_;
};

}  // namespace AW
