// Number and date conversions under both decimal separators: a float the
// run-time formats reads back as the same number; any text converts to a
// number, a date or a failure, and a date-time outside the calendar never
// reaches the formatter's integer arithmetic.
#include <cmath>

#include "BTL_DateTimeUtilities.h"
#include "FuzzSupport.h"
#include "SysUtils.h"
#include "UTL_STR_Utilities.h"

using namespace fuzzsupport;
using namespace System::Sysutils;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const char16_t sep = (in.Byte() & 1) ? u',' : u'.';
  FormatSettingsGuard guard;
  FormatSettings().DecimalSeparator = sep;
  FormatSettings().ThousandSeparator = sep == u',' ? u'.' : u',';
  const UnicodeString text = Ansi(in.Rest());

  double d = 0;
  if (TextToFloat(text, d) && std::isfinite(d)) {
    double back = 0;
    const UnicodeString shown = FloatToStr(d);
    // FloatToStr shows 15 significant digits, as the run-time does (17 where
    // 15 would round past the largest double).
    FUZZ_CHECK(TextToFloat(shown, back), "FloatToStr gave \"" + shown.ToUtf8() + "\"");
    FUZZ_CHECK(d == 0 ? back == 0 : std::fabs(back - d) <= std::fabs(d) * 1e-14,
               text.ToUtf8() + " -> " + shown.ToUtf8());
  }
  int i = 0;
  if (UTL::ParseIntStrict(text, i)) FUZZ_CHECK(IntToStr(i).ToInt() == i, "int");
  UTL::ToFloatDef(text, 0.0);
  const System::TDateTime dt = UTL::ToDateTime(text);
  FUZZ_CHECK(dt == 0 || IsDateTimeInRange(dt), "date-time outside the calendar: " + text.ToUtf8());
  FormatDateTime(u"dddd dd.mm.yyyy hh:nn:ss", dt);
  System::TDateTime parsed = 0;
  if (TryStrToDateTime(text, parsed)) FormatDateTime(u"ddd c", parsed);
  if (std::isfinite(d)) FormatDateTime(u"dddd c", d);
  return 0;
}
