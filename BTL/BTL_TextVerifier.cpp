/*
 * Checks text typed into edit controls and completes it. Verifiers hold the rules for a value
 * kind: Verify is lenient enough for half-typed text, while Correct produces the finished form.
 * Validators build a verifier for each check and keep the state of the edit they serve. OnKeyDown
 * takes a snapshot, OnChange tests the new text and falls back on that snapshot, and Complete runs
 * Correct. One validator can serve several edits, so its snapshot counts only for the current
 * control.
 */
#include "BTL_TextVerifier.h"

#include <algorithm>
#include <cmath>

#include "BTL_DateTimeUtilities.h"
#include "BTL_DrawText.h"
#include "BTL_IDS.h"
#include "UTL_Assert.h"
#include "UTL_STR_Utilities.h"

namespace BTL {

using System::Sysutils::FormatSettings;

namespace {

bool IsLoneSign(const UnicodeString& text) { return text == u"+" || text == u"-"; }

// Such a text counts as unfinished: the time check accepts it as it is, and date completion only
// trims it.
bool HasPlaceholder(const UnicodeString& text) {
  return text.Pos(u'%') != 0 || text.Pos(u'_') != 0;
}

// The whole text as a base-10 32-bit number.
bool ParseWhole(const UnicodeString& text, int& value) { return UTL::ParseIntStrict(text, value); }

// The limit as a whole number (cut towards zero).
UnicodeString WholeText(double limit) {
  return System::Sysutils::IntToStr(static_cast<std::int64_t>(std::trunc(limit)));
}

}  // namespace

// --- whole numbers ---------------------------------------------------------------

bool CNumberTextVerifier::Verify(const UnicodeString& text) {
  int value = 0;
  return ParseWhole(text, value) || IsLoneSign(text);
}

// A lone sign becomes "0" and still passes through the limits, since value stays 0: with limits 1
// to 10, "-" ends as "1". The result tells whether the text differs from the one passed in, not
// whether a rule applied.
bool CNumberTextVerifier::Correct(UnicodeString& text) {
  if (text.IsEmpty()) return false;
  const UnicodeString before = text;
  int value = 0;
  if (IsLoneSign(text)) {
    text = u"0";
  } else if (!ParseWhole(text, value)) {
    text = WholeText(min_);
    return text != before;
  }
  if (HasRange()) {
    if (value < min_) text = WholeText(min_);
    else if (value > max_) text = WholeText(max_);
  }
  return text != before;
}

// --- floating point --------------------------------------------------------------

CFloatTextVerifier::CFloatTextVerifier(double minimum, double maximum)
    : CFloatTextVerifier(minimum, maximum, FormatSettings().DecimalSeparator) {}

bool CFloatTextVerifier::Verify(const UnicodeString& text) {
  return UTL::IsFloat(text) || IsLoneSign(text);
}

bool CFloatTextVerifier::Correct(UnicodeString& text) {
  bool changed = false;
  // Done before parsing, so that "12," reads as 12 and "-," becomes a lone sign and then 0. Text
  // that still does not read is left alone, unlike in the whole-number verifier, which puts in the
  // minimum.
  if (!text.IsEmpty() && text[text.Length()] == separator_) {
    text.SetLength(text.Length() - 1);
    changed = true;
  }
  double value = 0;
  if (!UTL::ParseFloat(text, value)) {
    if (!IsLoneSign(text)) return changed;
    text = System::Sysutils::FloatToStr(0.0);
    return true;
  }
  if (HasRange()) {
    if (value < min_) {
      text = System::Sysutils::FloatToStr(min_);
      changed = true;
    } else if (value > max_) {
      text = System::Sysutils::FloatToStr(max_);
      changed = true;
    }
  }
  return changed;
}

bool CUnitTextVerifier::Verify(const UnicodeString& text) {
  UnicodeString number = text;
  if (!unit_.IsEmpty()) {
    // Takes out the first occurrence, wherever it stands, from a copy; a second unit stays and
    // goes to the number check.
    if (const int p = number.Pos(unit_)) number.Delete(p, unit_.Length());
  }
  return CFloatTextVerifier::Verify(number);
}

UnicodeString GetCurrencyUnitText() { return GetLibraryTextDef(kLibTextVerifier, u"€"); }

CCurrencyTextVerifier::CCurrencyTextVerifier()
    : CUnitTextVerifier(GetCurrencyUnitText(), FormatSettings().DecimalSeparator) {}

// --- times -----------------------------------------------------------------------

CTimeTextVerifier::CTimeTextVerifier()
    : ATextVerifierWithSeperator(UnicodeString(&FormatSettings().TimeSeparator, 1)) {}

bool CTimeTextVerifier::Verify(const UnicodeString& text) {
  if (HasPlaceholder(text)) return true;
  UnicodeString rest = text;
  int part = 0, value = 0;
  // Cuts off up to two leading parts, each with its separator, and leaves the last part in rest.
  // "23:59:999" checks 23 as part 0, 59 as part 1 and 999 as part 2. Since p must exceed 1, ":30"
  // is not split and fails as a number, while "12:" leaves an empty rest and passes.
  for (int p = rest.Pos(separator_); part < 2 && p > 1; p = rest.Pos(separator_), ++part) {
    if (!ParseWhole(rest.SubString(1, p - 1), value) || !InRange(value, part)) return false;
    rest.Delete(1, p - 1 + separator_.Length());
  }
  return rest.IsEmpty() || (ParseWhole(rest, value) && InRange(value, part));
}

bool CTimeTextVerifier::InRange(int value, int part) {
  static const int kLimits[3] = {23, 59, 999};
  if (part < 0 || part > 2) {
    AssertionFailed("", "..\\BTL\\BTL_TextVerifier", 338);
    return false;
  }
  return value >= 0 && value <= kLimits[part];
}

// --- dates -----------------------------------------------------------------------

CDateTextVerifier::CDateTextVerifier()
    : CTimeTextVerifier(UnicodeString(&FormatSettings().DateSeparator, 1)) {}

bool CDateTextVerifier::Verify(const UnicodeString& text) {
  const UnicodeString trimmed = UTL::TrimDateSeparators(text);
  if (CountChar(trimmed, FormatSettings().DateSeparator) > 2) return false;
  UnicodeString parts[3];
  UTL::SplitDate(trimmed, parts[0], parts[1], parts[2]);
  for (const UnicodeString& raw : parts) {
    // Checks form only: once the placeholder characters are gone, an empty part passes and so does
    // a month of 99, which Correct limits later. The default of -1 marks a part that does not
    // read, so a typed -1 is refused too.
    const UnicodeString part = UTL::RemoveChar(UTL::RemoveChar(raw, u'%'), u'_');
    if (!part.IsEmpty() && System::Sysutils::StrToIntDef(part, -1) == -1) return false;
  }
  return true;
}

bool CDateTextVerifier::Correct(UnicodeString& text) {
  // Unfinished dates are not filled from today, which would overwrite what the user is still
  // entering.
  if (HasPlaceholder(text)) {
    const UnicodeString trimmed = UTL::TrimDateSeparators(text);
    const bool changed = trimmed.Length() != text.Length();
    text = trimmed;
    return changed;
  }
  UnicodeString ys, ms, ds;
  UTL::SplitDate(text, ys, ms, ds);
  System::Word ty = 0, tm = 0, td = 0;
  System::Sysutils::DecodeDate(System::Sysutils::Date(), ty, tm, td);
  // Empty parts come from today before the day is limited, so that 29.2.
  // stays the 29th in a leap year. A part that does not read counts as 1.
  auto read = [](const UnicodeString& part, int today) {
    return part.Trim().IsEmpty() ? today : System::Sysutils::StrToIntDef(part, 1);
  };
  // Year and month must be settled first because the day's upper limit depends on both: day 31,
  // month 2, year 2023 gives day 28. The limits also keep EncodeDate from raising an error on an
  // impossible date.
  const int y = std::clamp(read(ys, ty), 1, 9999);
  const int m = std::clamp(read(ms, tm), 1, 12);
  const int d = std::clamp(read(ds, td), 1,
                           DaysInMonth(static_cast<System::Word>(y), static_cast<System::Word>(m)));
  const UnicodeString completed =
      System::Sysutils::DateToStr(System::Sysutils::EncodeDate(y, m, d));
  // DateToStr writes the locale's format, so a valid date typed in another form also counts as
  // changed.
  const bool changed = completed != text;
  text = completed;
  return changed;
}

// --- validators ------------------------------------------------------------------

ATextValidator::~ATextValidator() = default;

void ATextValidator::Serve(Controls::TControl* control) {
  // A snapshot taken from one edit must not be put back into another.
  if (control != control_) snapshotValid_ = false;
  control_ = control;
}

// Clears the pointer as well, so that a later control created at the same address is not mistaken
// for this one.
void ATextValidator::Forget(const Controls::TControl* control) {
  if (control != control_) return;
  control_ = nullptr;
  snapshotValid_ = false;
  text_ = UnicodeString();
}

void ATextValidator::OnKeyDown(Controls::TControl* control, System::Word&, Controls::TShiftState) {
  Serve(control);
  if (auto* edit = dynamic_cast<Stdctrls::TEdit*>(control)) {
    selStart_ = edit->SelStart();
    selLength_ = edit->SelLength();
    text_ = edit->Text();
    // Only a text that is valid itself may serve as a fallback; otherwise OnChange would put back
    // an invalid one.
    snapshotValid_ = IsValid(text_);
  }
}

void ATextValidator::OnChange(Controls::TControl* control) {
  if (!active_) return;
  // Turns active_ off until the method ends, also on an exception, so a change notice raised by
  // SetText below returns at once. It has to follow the test above, as it inverts the flag rather
  // than setting it.
  UTL::CToggle busy(&active_);
  Serve(control);
  auto* edit = dynamic_cast<Stdctrls::TEdit*>(control);
  UnicodeString text = edit ? edit->Text() : control->Caption();
  if (!IsValid(text) && !TryCorrect(text) && edit) {
    if (snapshotValid_) {
      edit->SetText(text_);
      // The selection follows the text because setting the text resets it, and the length follows
      // the start because setting the start collapses the selection.
      edit->SetSelStart(selStart_);
      edit->SetSelLength(selLength_);
    } else {
      edit->SetText(UnicodeString());
    }
  }
  // One snapshot serves one change. An invalid change with no key press before it, such as a paste
  // by mouse, therefore clears the edit.
  snapshotValid_ = false;
}

void ATextValidator::CompleteWith(Controls::TControl* control, ATextVerifier& verifier) {
  Serve(control);
  auto* edit = dynamic_cast<Stdctrls::TEdit*>(control);
  if (!edit) return;
  UnicodeString text = edit->Text();
  // Writes only on a real change, so an edit that is already complete is not touched.
  if (verifier.Correct(text)) edit->SetText(text);
}

void CNumberTextValidator::Complete(Controls::TControl* control) {
  CNumberTextVerifier verifier(min_, max_);
  CompleteWith(control, verifier);
}

// The limits are not tested here, because typing 15 with a minimum of 10 passes through "1";
// Complete applies them. An empty text is accepted outright only when no value is required.
bool CNumberTextValidator::IsValid(const UnicodeString& text) {
  return (!required_ && text.IsEmpty()) || CNumberTextVerifier(min_, max_).Verify(text);
}

void CFloatTextValidator::Complete(Controls::TControl* control) {
  // Built anew on each call, so changed limits and a changed locale separator take effect at once.
  CFloatTextVerifier verifier(min_, max_);
  CompleteWith(control, verifier);
}

bool CFloatTextValidator::IsValid(const UnicodeString& text) {
  return (!required_ && text.IsEmpty()) || CFloatTextVerifier(min_, max_).Verify(text);
}

bool CCurrencyTextValidator::IsValid(const UnicodeString& text) {
  return CCurrencyTextVerifier().Verify(text);
}

// Complete is not overridden for times, so a text such as "12:" stays as typed when the focus
// leaves.
bool CTimeTextValidator::IsValid(const UnicodeString& text) {
  return CTimeTextVerifier().Verify(text);
}

void CDateTextValidator::Complete(Controls::TControl* control) {
  CDateTextVerifier verifier;
  CompleteWith(control, verifier);
}

// Day 31 of month 2 passes while typing; Complete then reduces it to the month's last day.
bool CDateTextValidator::IsValid(const UnicodeString& text) {
  return CDateTextVerifier().Verify(text);
}

}  // namespace BTL
