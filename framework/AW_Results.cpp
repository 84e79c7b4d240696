/*
 * Turns displayed text into result records and forwards the operations on value and result lists
 * to the host. A list proxy holds just a link: each operation passes it to a host function named
 * by class and method, so the elements stay on the host's side. The constructors obtain the link
 * and the destructor releases it. Static objects at the end register both list classes and their
 * exported functions during static initialisation.
 */
#include "AW_Results.h"

#include "AW_AddIn.h"

namespace AW {

// --- result record from a displayed text ---------------------------------------

namespace {
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The first "." (else the first ",") becomes the locale's decimal separator.
UnicodeString NormalizeSeparator(const UnicodeString& text) {
  UnicodeString s = text;
  // Positions count from 1, so 0 means that no separator was found.
  int at = s.Pos(u'.');
  if (!at) at = s.Pos(u',');
  if (at) s[at] = System::Sysutils::FormatSettings().DecimalSeparator;
  return s;
}

// The number text without leading and trailing zeros that carry nothing.
UnicodeString TrimNumberZeros(const UnicodeString& text) {
  const char16_t sep = System::Sysutils::FormatSettings().DecimalSeparator;
  UnicodeString s = System::Sysutils::Trim(NormalizeSeparator(text));
  // Without a separator every zero counts and "100" stays as it is. With "." as separator "007.50"
  // becomes "7.5", and "1.00" stops at "1.0" because one zero beside the separator is kept.
  if (s.Pos(sep)) {
    while (s.Length() >= 2 && s[1] == u'0' && s[2] != sep) s.Delete(1, 1);
    while (s.Length() >= 2 && s[s.Length()] == u'0' && s[s.Length() - 1] != sep)
      s.Delete(s.Length(), 1);
  }
  // This follows the trimming, so ".50" first becomes ".5" and then "0.5".
  if (s.Length() && s[1] == sep) s = UnicodeString(u"0") + s;
  if (s.Length() && s[s.Length()] == sep) s += u'0';
  return s;
}

void GetNumberTextDigits(const UnicodeString& text, std::int32_t& digits,
                         std::int32_t& decimals) {
  const char16_t sep = System::Sysutils::FormatSettings().DecimalSeparator;
  const UnicodeString s = TrimNumberZeros(text);
  const int at = s.Pos(sep);
  // The separator is not a digit: "7.5" gives 2 digits and 1 decimal.
  digits = s.Length() - (at && s.Length() > 1 ? 1 : 0);
  decimals = at ? s.Length() - at : 0;
}
}  // namespace

CResultValue::CResultValue(const UnicodeString& text) {
  UnicodeString t = System::Sysutils::Trim(text);
  if (t.IsEmpty()) {
    Prefix = kNoValue;
    Digits = Decimals = 0;
    return;
  }
  const char16_t sep = System::Sysutils::FormatSettings().DecimalSeparator;
  const char16_t first = t[1];
  const bool startsNumber = IsDigit(first) || first == sep;
  // A minus directly before the number is its sign, not a prefix: the value
  // keeps it.
  const bool sign = first == u'-' && t.Length() > 1 && (IsDigit(t[2]) || t[2] == sep);
  UnicodeString number = t;
  // Any other first character becomes the prefix: "<0.50" gives "<", 2 digits, 1 decimal and the
  // value 0.5.
  if (!startsNumber && !sign) {
    Prefix = first;
    number.Delete(1, 1);
  }
  UnicodeString unsignedNumber = System::Sysutils::Trim(number);
  // Digits come from the text length, so a minus would count as one. Value is still read from the
  // signed text: "-1.5" gives 2 digits, 1 decimal and -1.5.
  if (unsignedNumber.Length() && unsignedNumber[1] == u'-') unsignedNumber.Delete(1, 1);
  GetNumberTextDigits(unsignedNumber, Digits, Decimals);
  double v = 0.0;
  Value = System::Sysutils::TextToFloat(System::Sysutils::Trim(NormalizeSeparator(number)), v)
              ? v
              : 0.0;
}

// --- list links --------------------------------------------------------------------

template <class D>
GHostListLink<D>::GHostListLink(TLink handle, int mode)
    : link_(LinkToHost(this, mode, handle, D::kHostClass)) {}

template <class D>
GHostListLink<D>::GHostListLink(const GHostListLink& other)
    : link_(LinkToHost(this, 1, 0, D::kHostClass)) {
  // link_ already holds a new list here. Each instantiation has its own static, bound to the
  // "Copy" of its own host class.
  static HostFunction<void, TLink, TLink> fn(D::kHostClass, "Copy");
  fn(link_, other.link_);
}

template <class D>
GHostListLink<D>::~GHostListLink() {
  ReleaseLink(link_, D::kHostClass);
}

// The member templates are defined here and not in the header, so other source files rely on these
// two instantiations to link.
template class GHostListLink<CValues>;
template class GHostListLink<CResults>;

// --- value list ------------------------------------------------------------------

double& CValues::operator[](int index) {
  static HostFunction<double*, TLink, std::int32_t> fn("CValues", "ArrayIdxOp");
  // The host returns the element's address, so assigning through the reference changes the host's
  // list. The index is passed on unchecked and must be one the host accepts.
  return *fn(link_, index);
}

double CValues::operator[](int index) const {
  static HostFunction<double, TLink, std::int32_t> fn("CValues", "ConstArrayIdxOp");
  return fn(link_, index);
}

int CValues::GetCount() const {
  static HostFunction<std::int32_t, TLink> fn("CValues", "GetCount");
  return fn(link_);
}

void CValues::Add(double value) {
  static HostFunction<void, TLink, double> fn("CValues", "Add");
  fn(link_, value);
}

void CValues::AddLastOf(const CValues& other, int n) {
  static HostFunction<void, TLink, TLink, std::int32_t> fn("CValues", "AddLastOf");
  fn(link_, other.link_, n);
}

void CValues::Clear() {
  static HostFunction<void, TLink> fn("CValues", "Clear");
  fn(link_);
}

// --- result list -----------------------------------------------------------------

CResultValue& CResults::operator[](int index) {
  static HostFunction<CResultValue*, TLink, std::int32_t> fn("CResults", "ArrayIdxOp");
  return *fn(link_, index);
}

int CResults::GetCount() const {
  static HostFunction<std::int32_t, TLink> fn("CResults", "GetCount");
  return fn(link_);
}

void CResults::Add(const CResultValue& value) {
  static HostFunction<void, TLink, const CResultValue*> fn("CResults", "Add");
  fn(link_, &value);
}

void CResults::Clear() {
  static HostFunction<void, TLink> fn("CResults", "Clear");
  fn(link_);
}

// --- exports -----------------------------------------------------------------------

namespace {
std::int32_t AWCALL Ex_GetVersion(THostValue) { return 1; }
TLink AWCALL Ex_GetTransferBuffer(THostValue, const CResults* results) {
  // A null list yields link 0.
  return results ? results->GetLink() : 0;
}

using KW::Fn;
const ClassRegistration g_valuesClass(CValues::kTypeName, &ClassFactory<CValues>);
const ClassRegistration g_resultsClass(CResults::kTypeName, &ClassFactory<CResults>);
const KW::CExportRegistration g_valuesExports(
    "CValues", {{"NewObject", Fn(&ExportNewObject<CValues>)},
                {"DelObject", Fn(&ExportDelObject<CValues>)}});
const KW::CExportRegistration g_resultsExports(
    "CResults", {{"NewObject", Fn(&ExportNewObject<CResults>)},
                 {"DelObject", Fn(&ExportDelObject<CResults>)},
                 {"GetVersion", Fn(&Ex_GetVersion)},
                 {"GetTransferBuffer", Fn(&Ex_GetTransferBuffer)}});
}  // namespace

}  // namespace AW
