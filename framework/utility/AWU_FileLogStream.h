// The protocol log of one tester connection: every byte exchanged with the
// tester, marked by direction, with control characters shown in hexadecimal,
// interleaved with port-state blocks and comments; as plain text or as an RTF
// document whose colours tell sent from received bytes. The text is gathered
// in a buffer and handed to the file stream in large pieces.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "BTL_FileStream.h"
#include "UString.h"
#include "WIN_Com.h"

namespace AWU {

class CFileLogStream : public BTL::CFileStream {
 public:
  enum EKind : std::int32_t { lkPlain = 0, lkRtf = 1 };

  struct CHexCharsRange {
    unsigned char first;
    unsigned char last;
  };

  // Creates the add-in's log file anew (DefaultFileName) and writes the
  // header. The file stream's creation error passes
  // to the caller.
  explicit CFileLogStream(std::int32_t kind);
  // The same at a given path.
  CFileLogStream(std::int32_t kind, const UnicodeString& path);
  // Writes the closing of the document and closes the file.
  ~CFileLogStream() override;
  CFileLogStream(const CFileLogStream&) = delete;
  CFileLogStream& operator=(const CFileLogStream&) = delete;

  virtual void WriteCharLine(char c, unsigned count);
  virtual void WriteHeader();
  virtual void WriteHeaderRule();
  virtual void WriteHeaderLines();

  void WriteTraffic(const char* bytes, std::uint32_t count, bool sent);
  void WriteTraffic(const AnsiString& text, bool sent) {
    WriteTraffic(text.c_str(), static_cast<std::uint32_t>(text.Length()), sent);
  }
  void WritePortState(const AnsiString& timeStamp, const AnsiString& portText, bool exists,
                      bool ready, const WIN::CComSettings& settings, bool ctsHigh);
  void WriteComment(const AnsiString& text);
  void WriteLineEnd();
  // Hands the buffered bytes to the file; the stream's write error passes to
  // the caller (the bytes are dropped).
  void Flush();

  std::int32_t Kind() const { return kind_; }
  const UnicodeString& FileName() const { return Get()->FileName(); }
  std::vector<CHexCharsRange>& HexRanges() { return hexRanges_; }

  // The utility add-in's log file name; without one, the log folder, this
  // module's name and ".log".
  static UnicodeString DefaultFileName();

 protected:
  // Writes a text: each CR LF pair loses its CR.
  void WriteText(std::string_view text);
  void WriteRaw(std::string_view bytes);
  bool IsHex(unsigned char c) const;

 private:
  std::int32_t kind_;
  char commentRuleChar_ = '=';
  std::uint8_t commentRuleCount_ = 64;
  char directionRuleChar_ = '-';
  std::uint8_t directionRuleCount_ = 34;
  std::vector<CHexCharsRange> hexRanges_;
  bool trafficOpen_ = false;
  bool currentSent_ = false;
  std::string currentStyle_;

  std::string buffer_;
};

}  // namespace AWU
