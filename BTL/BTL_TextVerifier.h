// Typed input checks for edit controls. A verifier decides whether a text is
// acceptable for a value kind (whole number, floating-point number, amount
// with a unit, time, date) and how to complete it. A validator attaches a
// verifier to an edit: it keeps a snapshot of the text and selection before
// every key, puts the snapshot back when a change makes the text
// unacceptable, and completes the text when the edit loses the focus.
#pragma once
#include "StdCtrls.h"

namespace UTL {

// Inverts a flag for the lifetime of the guard.
class CToggle {
 public:
  explicit CToggle(bool* flag) : flag_(flag) { *flag_ = !*flag_; }
  CToggle(const CToggle&) = delete;
  CToggle& operator=(const CToggle&) = delete;
  ~CToggle() { *flag_ = !*flag_; }

 private:
  bool* flag_;
};

}  // namespace UTL

namespace BTL {

// --- verifiers (built for one check) ---------------------------------------

class ATextVerifier {
 public:
  virtual ~ATextVerifier() = default;
  virtual bool Verify(const UnicodeString& text) { return true; }
  // Rewrites the text into its completed form; true when it changed.
  virtual bool Correct(UnicodeString& text) { return false; }
};

// Base-10 32-bit whole numbers; the limits apply only while they differ.
class CNumberTextVerifier : public ATextVerifier {
 public:
  CNumberTextVerifier(double minimum, double maximum) : min_(minimum), max_(maximum) {}
  // A whole number, or a lone sign while typing.
  bool Verify(const UnicodeString& text) override;
  // A lone sign counts as 0; a value outside the limits becomes the nearer
  // limit; any other non-number becomes the minimum; an empty text stays.
  bool Correct(UnicodeString& text) override;

 protected:
  bool HasRange() const { return min_ != max_; }
  double min_;
  double max_;
};

class CFloatTextVerifier : public CNumberTextVerifier {
 public:
  // The separator is the locale's decimal separator unless given.
  CFloatTextVerifier(double minimum, double maximum);
  CFloatTextVerifier(double minimum, double maximum, char16_t separator)
      : CNumberTextVerifier(minimum, maximum), separator_(separator) {}
  // A number with "." or "," as the decimal point, or a lone sign.
  bool Verify(const UnicodeString& text) override;
  // Drops a trailing separator, turns a lone sign into 0 and limits the value.
  bool Correct(UnicodeString& text) override;

 protected:
  char16_t separator_;
};

// A number that may carry a unit text; no limits.
class CUnitTextVerifier : public CFloatTextVerifier {
 public:
  CUnitTextVerifier(const UnicodeString& unit, char16_t separator)
      : CFloatTextVerifier(0, 0, separator), unit_(unit) {}
  bool Verify(const UnicodeString& text) override;

 protected:
  UnicodeString unit_;
};

// An amount in the library's currency unit.
class CCurrencyTextVerifier : public CUnitTextVerifier {
 public:
  CCurrencyTextVerifier();
};

// The library's currency unit text.
UnicodeString GetCurrencyUnitText();

// Texts of parts joined by a separator.
class ATextVerifierWithSeperator : public ATextVerifier {
 public:
  explicit ATextVerifierWithSeperator(const UnicodeString& separator) : separator_(separator) {}
  // Whether the value is allowed for the part with that index.
  virtual bool InRange(int value, int part) { return true; }

 protected:
  UnicodeString separator_;
};

// Hours, minutes and milliseconds as typed: "12", "12:3", "23:59:999".
class CTimeTextVerifier : public ATextVerifierWithSeperator {
 public:
  // The locale's time separator unless given.
  CTimeTextVerifier();
  explicit CTimeTextVerifier(const UnicodeString& separator)
      : ATextVerifierWithSeperator(separator) {}
  bool Verify(const UnicodeString& text) override;
  // Parts 0..2 up to 23, 59 and 999; another part index is an internal error.
  bool InRange(int value, int part) override;
};

// Day, month and year in the order of the locale's short date format.
class CDateTextVerifier : public CTimeTextVerifier {
 public:
  CDateTextVerifier();
  // At most three parts, each empty or a number.
  bool Verify(const UnicodeString& text) override;
  // Completes the date: empty parts from today, then each part limited to
  // its range (the day to the days of that month of that year).
  bool Correct(UnicodeString& text) override;
};

// --- validators (shared by the edits) ----------------------------------------

class ATextValidator {
 public:
  ATextValidator() = default;
  ATextValidator(const ATextValidator&) = delete;
  ATextValidator& operator=(const ATextValidator&) = delete;
  virtual ~ATextValidator();

  // Completes the control's text as it loses the focus.
  virtual void Complete(Controls::TControl* control) {}
  virtual bool IsValid(const UnicodeString& text) { return true; }
  virtual bool TryCorrect(UnicodeString& text) { return false; }

  // Before a key: takes the snapshot of an edit's text and selection.
  void OnKeyDown(Controls::TControl* control, System::Word& key, Controls::TShiftState shift);
  // After a change: puts the snapshot back (or clears the text without one)
  // when the new text is not valid.
  void OnChange(Controls::TControl* control);
  // The control goes away: its snapshot with it.
  void Forget(const Controls::TControl* control);

 protected:
  // Makes the control the served one; another control drops the snapshot.
  void Serve(Controls::TControl* control);
  // Runs the verifier's completion on the control's text.
  void CompleteWith(Controls::TControl* control, ATextVerifier& verifier);

 private:
  Controls::TControl* control_ = nullptr;
  bool snapshotValid_ = false;
  int selStart_ = 0;
  int selLength_ = 0;
  UnicodeString text_;
  bool active_ = true;
};

class CNumberTextValidator : public ATextValidator {
 public:
  void Complete(Controls::TControl* control) override;
  bool IsValid(const UnicodeString& text) override;
  void SetLimits(bool required, double minimum, double maximum) {
    required_ = required;
    min_ = minimum;
    max_ = maximum;
  }

 protected:
  bool required_ = true;
  double min_ = 0;
  double max_ = 0;
};

class CFloatTextValidator : public CNumberTextValidator {
 public:
  void Complete(Controls::TControl* control) override;
  bool IsValid(const UnicodeString& text) override;
};

class CCurrencyTextValidator : public ATextValidator {
 public:
  bool IsValid(const UnicodeString& text) override;
};

class CTimeTextValidator : public ATextValidator {
 public:
  bool IsValid(const UnicodeString& text) override;
};

class CDateTextValidator : public ATextValidator {
 public:
  void Complete(Controls::TControl* control) override;
  bool IsValid(const UnicodeString& text) override;
};

}  // namespace BTL
