#include "VARD_FileData.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "BTL_Paths.h"
#include "VARD_ProgressDLG.h"

namespace VARD {

namespace {
UnicodeString ErrnoText() { return UnicodeString::FromUtf8(std::strerror(errno)); }
}  // namespace

CFileData::CFileData(const UnicodeString& path, bool create) : path_(path) {
  if (create) {
    // A file that may not be written stays as it is, as a direct create would.
    const std::string target = path.ToUtf8();
    if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0)
      throw Classes::EFCreateError(u"Datei " + path + u" kann nicht erstellt werden. " +
                                   ErrnoText());
    partPath_ = path + u".part";
    stream_ = std::make_unique<BTL::CFileStream>(partPath_, Classes::fmCreate);
  } else if (BTL::FileExists(path)) {
    stream_ = std::make_unique<BTL::CFileStream>(path, Classes::fmOpenRead |
                                                           Classes::fmShareDenyNone);
  }
}

CFileData::~CFileData() { Discard(); }

void CFileData::Discard() {
  if (partPath_.IsEmpty()) return;
  stream_.reset();
  std::remove(partPath_.ToUtf8().c_str());
  partPath_ = UnicodeString();
}

void CFileData::WriteText(const AnsiString& text, TDLG_PROGBAR& dialog) {
  if (!stream_)
    throw Classes::EFOpenError(u"Datei " + path_ + u" kann nicht geöffnet werden.");
  const int n = text.Length();
  dialog.SetPosition(0);
  dialog.SetMax(n);

  // The bar moves at most every 1000 characters: each step processes messages.
  int every = 0;
  if (n >= 100000 && n <= 999999) every = 1000;
  else if (n > 999999) every = 10000;

  Classes::TStream& out = *stream_->GetStream();
  std::string buffer;
  buffer.reserve(70000);
  const char* chars = text.c_str();
  for (int i = 1; i <= n; ++i) {
    const char c = chars[i - 1];
    if (c == '\n') buffer += "\r\n";
    else buffer += c;
    const bool step = every != 0 && i % every == 0;
    if (step || buffer.size() >= 65536) {
      out.WriteBuffer(buffer.data(), static_cast<std::int64_t>(buffer.size()));
      buffer.clear();
    }
    if (step) dialog.StepBy(every);
  }
  out.WriteBuffer(buffer.data(), static_cast<std::int64_t>(buffer.size()));
  dialog.SetPosition(n);

  if (!partPath_.IsEmpty()) {
    stream_.reset();
    if (std::rename(partPath_.ToUtf8().c_str(), path_.ToUtf8().c_str()) != 0) {
      const UnicodeString reason = ErrnoText();
      Discard();
      throw Classes::EWriteError(u"Datei " + path_ + u" kann nicht geschrieben werden. " + reason);
    }
    partPath_ = UnicodeString();
  }
  dialog.Finish();
}

}  // namespace VARD
