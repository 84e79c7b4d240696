/*
 * Streams a text to disk in blocks while a progress dialog follows. The constructor chooses
 * between a replacement, which collects the new content beside the target, and a stream on an
 * existing file. WriteText sends its blocks to whichever of the two is set, and only its final
 * commit puts the replacement in place. An exception on the way, from a write or from the dialog,
 * skips that commit.
 */
#include "VARD_FileData.h"

#include <unistd.h>

#include <cerrno>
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
    // Only a file that exists and refuses writing is turned down here; a missing one passes, since
    // it is yet to be created.
    if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0)
      throw Classes::EFCreateError(u"Datei " + path + u" kann nicht erstellt werden. " +
                                   ErrnoText());
    // A file that cannot be replaced is reported by WriteText.
    replacement_ = std::make_unique<Platform::FileReplacement>(target);
  } else if (BTL::FileExists(path)) {
    stream_ = std::make_unique<BTL::CFileStream>(path, Classes::fmOpenRead |
                                                           Classes::fmShareDenyNone);
  }
}

CFileData::~CFileData() = default;

void CFileData::WriteText(const AnsiString& text, TDLG_PROGBAR& dialog) {
  if (!stream_ && !replacement_)
    throw Classes::EFOpenError(u"Datei " + path_ + u" kann nicht geöffnet werden.");
  // The reason is fetched before the reset destroys the object that holds it. After a failure
  // neither target is left, so another WriteText raises the open error.
  auto failed = [this] {
    const UnicodeString reason = replacement_->Reason();
    replacement_.reset();
    return Classes::EWriteError(u"Datei " + path_ + u" kann nicht geschrieben werden. " + reason);
  };
  auto put = [&](const std::string& bytes) {
    if (!replacement_)
      stream_->GetStream()->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    else if (!replacement_->Write(bytes))
      throw failed();
  };
  const int n = text.Length();
  dialog.SetPosition(0);
  dialog.SetMax(n);

  // The bar moves at most every 1000 characters: each step processes messages.
  int every = 0;
  if (n >= 100000 && n <= 999999) every = 1000;
  else if (n > 999999) every = 10000;

  std::string buffer;
  buffer.reserve(70000);
  const char* chars = text.c_str();
  for (int i = 1; i <= n; ++i) {
    const char c = chars[i - 1];
    if (c == '\n') buffer += "\r\n";
    else buffer += c;
    // A text of 250000 characters is stepped every 1000, 250 times in all; below 100000 characters
    // no step happens and only the buffer size triggers a write.
    const bool step = every != 0 && i % every == 0;
    if (step || buffer.size() >= 65536) {
      put(buffer);
      buffer.clear();
    }
    if (step) dialog.StepBy(every);
  }
  put(buffer);
  dialog.SetPosition(n);

  if (replacement_) {
    if (!replacement_->Commit()) throw failed();
    replacement_.reset();
  }
  dialog.Finish();
}

}  // namespace VARD
