// Writes one 8-bit text into a file with Windows line ends, showing the
// progress of large writes in the progress dialog.
//
// A file opened with the create flag is replaced whole (FileReplacement.h)
// once the whole text was written: a failed or cancelled write raises and
// leaves the file that stood there before as it was.
#pragma once
#include <memory>

#include "BTL_FileStream.h"
#include "FileReplacement.h"

namespace VARD {

class TDLG_PROGBAR;

class CFileData {
 public:
  // With create, the file is written anew (in its place once WriteText has
  // written it all); without, an existing file is opened for reading, shared,
  // and a missing one leaves the object without a file.
  CFileData(const UnicodeString& path, bool create);
  ~CFileData();
  CFileData(const CFileData&) = delete;
  CFileData& operator=(const CFileData&) = delete;

  // Writes the text, every line feed as CR LF, moving the dialog's bar every
  // 1000 characters (every 10000 from a million on) for texts of 100000
  // characters or more, and closes the dialog. Raises the run-time's file
  // errors (nothing written in place) and EProgressException on a cancel.
  void WriteText(const AnsiString& text, TDLG_PROGBAR& dialog);

 private:
  UnicodeString path_;
  std::unique_ptr<Platform::FileReplacement> replacement_;  // with create
  std::unique_ptr<BTL::CFileStream> stream_;                 // without
};

}  // namespace VARD
