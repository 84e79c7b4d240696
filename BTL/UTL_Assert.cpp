/*
 * Builds the report for a broken condition, asks the user about it and throws only on Yes.
 * AssertionFailed is the entry point; the report's opening comes from the message table, and
 * XAssert builds the same report again as its exception message. Code after a failed check must
 * cope with the call returning.
 */
#include "UTL_Assert.h"

#include <cstdio>

#include "UTL_SimpleVector.h"
#include "UiDriver.h"

namespace UTL {

XMsg::XMsg() {
  Add(xsInternalError,
      "Ein interner Fehler ist aufgetreten.\nBitte wenden Sie sich an den Hersteller.\n");
  Add(xsIniReadOnly,
      "Die Ini-Datei \n'%s'\nist schreibgeschützt.\nEntfernen Sie bitte den Schreibschutz, "
      "damit die Daten gespeichert werden können.");
}

const char* GetXMsgText(EXStrings key) {
  // Built on the first call and then shared by later ones.
  static XMsg table;
  return table.Get(key);
}

UnicodeString BuildAssertionReport(const char* expression, const char* file, int line) {
  // Row texts are stored as UTF-8 source literals; the 8-bit arguments are
  // widened with the system code page.
  UnicodeString r = UnicodeString::FromUtf8(GetXMsgText(xsInternalError));
  r += UnicodeString(expression ? expression : "");
  r += u'\n';
  r += UnicodeString(file ? file : "");
  r += u"\nLine ";
  r += System::Sysutils::IntToStr(line);
  return r;
}

XAssert::XAssert(const char* expression, const char* file, int line)
    : Exception(BuildAssertionReport(expression, file, line)),
      Expression(expression ? expression : ""),
      SourceFile(file ? file : ""),
      Line(line) {}

XAssert::~XAssert() = default;

const char16_t* XAssert::GetText() const {
  static UnicodeString buffer;
  buffer = Message;
  return buffer.c_str();
}

bool ASimpleVector::CheckIndex(int index, const char* file, int line) const {
  // The unsigned comparison covers both ends: an index of -1 becomes 4294967295 and fails like one
  // that is too large.
  if (static_cast<std::uint32_t>(index) < count_) return true;
  char text[96];
  std::snprintf(text, sizeof text, "SimpleVector out of range. Index = %d, Size = %d", index,
                static_cast<int>(count_));
  ::AssertionFailed(text, file, line);
  // Reached only when the user declined the exception, so the caller must still heed the false.
  return false;
}

}  // namespace UTL

void AssertionFailed(const char* expression, const char* file, int line) {
  const UnicodeString report = UTL::BuildAssertionReport(expression, file, line);
  const int answer = Platform::MessageBox(report + u"\n\n Throw Assertion ?", u"Internal error",
                                          Platform::MB_YESNO);
  if (answer == Platform::IDYES) throw UTL::XAssert(expression, file, line);
}
