/*
 * Keeps an error code and an optional reason text for each thread, and turns errno values into
 * such codes. Both setters write code and reason together, so a reason never outlives the error it
 * came with. SetLastErrorFromErrno goes through ErrorFromErrno and stores the C library's text as
 * the reason; LastErrorReason returns that or, when it is empty, the German text SystemErrorText
 * finds for the code.
 */
#include "LastError.h"

#include <cerrno>
#include <cstring>

namespace Platform {

namespace {
thread_local std::uint32_t t_lastError = 0;
thread_local UnicodeString t_reason;

struct ErrorText {
  std::uint32_t code;
  const char* text;  // UTF-8
};
// The system's German message texts.
const ErrorText kTexts[] = {
    {ERROR_SUCCESS, "Der Vorgang wurde erfolgreich beendet."},
    {ERROR_INVALID_FUNCTION, "Unzulässige Funktion."},
    {ERROR_FILE_NOT_FOUND, "Das System kann die angegebene Datei nicht finden."},
    {ERROR_PATH_NOT_FOUND, "Das System kann den angegebenen Pfad nicht finden."},
    {ERROR_TOO_MANY_OPEN_FILES, "Das System kann die Datei nicht öffnen."},
    {ERROR_ACCESS_DENIED, "Zugriff verweigert"},
    {ERROR_INVALID_HANDLE, "Das Handle ist ungültig."},
    {ERROR_NOT_ENOUGH_MEMORY,
     "Nicht genügend Speicher verfügbar, um diesen Befehl zu verarbeiten."},
    {ERROR_WRITE_PROTECT, "Das Medium ist schreibgeschützt."},
    {ERROR_WRITE_FAULT, "Das System kann nicht auf das angegebene Gerät schreiben."},
    {ERROR_READ_FAULT, "Das System kann nicht von dem angegebenen Gerät lesen."},
    {ERROR_GEN_FAILURE, "Ein an das System angeschlossenes Gerät funktioniert nicht."},
    {ERROR_SHARING_VIOLATION,
     "Der Prozess kann nicht auf die Datei zugreifen, da sie von einem anderen Prozess "
     "verwendet wird."},
    {ERROR_HANDLE_EOF, "Das Dateiende wurde erreicht."},
    {ERROR_FILE_EXISTS, "Die Datei ist vorhanden."},
    {ERROR_INVALID_PARAMETER, "Falscher Parameter."},
    {ERROR_DISK_FULL, "Auf dem Datenträger ist nicht genügend Speicherplatz vorhanden."},
    {ERROR_SEM_TIMEOUT, "Das Zeitlimit für die Semaphore wurde erreicht."},
    {ERROR_INVALID_NAME,
     "Die Syntax für den Dateinamen, Verzeichnisnamen oder die Datenträgerbezeichnung ist "
     "falsch."},
    {ERROR_DIR_NOT_EMPTY, "Das Verzeichnis ist nicht leer."},
    {ERROR_ALREADY_EXISTS,
     "Eine Datei kann nicht erstellt werden, wenn sie bereits vorhanden ist."},
    {ERROR_FILENAME_EXCED_RANGE, "Der Dateiname oder die Erweiterung ist zu lang."},
};
}  // namespace

std::uint32_t GetLastError() { return t_lastError; }
void SetLastError(std::uint32_t code) {
  t_lastError = code;
  // Without this, LastErrorReason would go on giving the previous error's reason for the new code.
  t_reason = UnicodeString();
}

void SetLastError(std::uint32_t code, const UnicodeString& reason) {
  t_lastError = code;
  t_reason = reason;
}

std::uint32_t ErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EBUSY:
    case ETXTBSY:
      return ERROR_SHARING_VIOLATION;
    // An errno without a case above, EIO among them, becomes a write fault, whatever kind of call
    // failed.
    default:
      return ERROR_WRITE_FAULT;
  }
}

std::uint32_t SetLastErrorFromErrno() {
  // errno is read once, before the other calls, since those may change it; code and reason then
  // describe the same failure.
  const int err = errno;
  const std::uint32_t code = ErrorFromErrno(err);
  SetLastError(code, UnicodeString::FromUtf8(std::strerror(err)));
  return code;
}

UnicodeString LastErrorReason() {
  if (!t_reason.IsEmpty()) return t_reason;
  UnicodeString text;
  // A code that is not in the table, set without a reason, gives an empty string.
  if (!SystemErrorText(t_lastError, text)) return UnicodeString();
  // Cuts the line break that SystemErrorText appends; positions count from 1. "Zugriff verweigert"
  // arrives as 20 characters and leaves as 18.
  return text.SubString(1, text.Length() - 2);
}

// On false, text is left as it was, so the caller must look at the result before using it.
bool SystemErrorText(std::uint32_t code, UnicodeString& text) {
  for (const ErrorText& e : kTexts)
    if (e.code == code) {
      text = UnicodeString::FromUtf8(e.text) + u"\r\n";
      return true;
    }
  return false;
}

}  // namespace Platform
