// The text validators: any text is verified and completed without failing;
// a completed whole number is one the verifier accepts.
#include "BTL_TextVerifier.h"
#include "FuzzSupport.h"
#include "SysUtils.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint8_t mode = in.Byte();
  System::Sysutils::FormatSettingsGuard guard;
  System::Sysutils::FormatSettings().DecimalSeparator = (mode & 1) ? u',' : u'.';
  const double lo = static_cast<std::int8_t>(in.Byte());
  const double hi = lo + in.Byte();
  const UnicodeString text = Ansi(in.Rest());
  BTL::CNumberTextVerifier number(lo, hi);
  BTL::CFloatTextVerifier flt(lo, hi);
  BTL::CTimeTextVerifier time;
  BTL::CDateTextVerifier date;
  for (BTL::ATextVerifier* v : {static_cast<BTL::ATextVerifier*>(&number),
                                static_cast<BTL::ATextVerifier*>(&flt),
                                static_cast<BTL::ATextVerifier*>(&time),
                                static_cast<BTL::ATextVerifier*>(&date)}) {
    v->Verify(text);
    UnicodeString t = text;
    v->Correct(t);
    // A whole number is completed to one (the float verifier leaves what is
    // no number at all for the user to mend).
    if (v == &number && !t.IsEmpty())
      FUZZ_CHECK(v->Verify(t), "\"" + text.ToUtf8() + "\" completed to \"" + t.ToUtf8() + "\"");
  }
  return 0;
}
