/*
 * Turns a displayed measurement text into a result record and forwards list work to lists that
 * live in the host. CValues and CResults store no elements, only a link, which their list methods
 * pass to a host function named by class and method. Those function objects are local statics, so
 * each is set up on first use and shared by later calls. The objects at the end register both
 * classes and their exports while the module loads.
 */
#include "AW_Results.h"

#include "AW_AddIn.h"
#include "UTL_STR_Utilities.h"

namespace AW {

// --- result record from a displayed text ---------------------------------------

namespace {
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
}  // namespace

CResultValue::CResultValue(const UnicodeString& text) {
  const UnicodeString t = System::Sysutils::Trim(text);
  if (t.IsEmpty()) {
    Prefix = kNoValue;
    Digits = Decimals = 0;
    return;
  }
  UnicodeString number = t;
  const char16_t lead = UTL::GetLeadingNonDigit(t);
  const char16_t sep = System::Sysutils::FormatSettings().DecimalSeparator;
  // A minus directly before the number is its sign, not a prefix: the value
  // keeps it.
  const bool sign = lead == u'-' && t.Length() > 1 && (IsDigit(t[2]) || t[2] == sep);
  // With a decimal point as separator, "-0.5" keeps its minus and gives -0.5. In ">-5" the ">"
  // moves to Prefix and "-5" is left for Value. In "- 5" a blank follows the minus, so the minus
  // becomes the prefix and does not make Value negative.
  if (lead && !sign) {
    Prefix = lead;
    number.Delete(1, 1);
  }
  UnicodeString unsignedNumber = System::Sysutils::Trim(number);
  // Only this copy loses the minus, so that the digit counts see "0.5" while number still carries
  // the sign into Value. UnicodeString counts characters from 1.
  if (unsignedNumber.Length() && unsignedNumber[1] == u'-') unsignedNumber.Delete(1, 1);
  int digits = 0, decimals = 0;
  UTL::GetNumberTextDigits(unsignedNumber, digits, decimals);
  Digits = digits;
  Decimals = decimals;
  Value = UTL::ToFloatDef(number, 0.0);
}

// --- list links --------------------------------------------------------------------

template <class D>
GHostListLink<D>::GHostListLink(TLink handle, int mode)
    : link_(LinkToHost(this, mode, handle, D::kHostClass)) {}

template <class D>
GHostListLink<D>::GHostListLink(const GHostListLink& other)
    : link_(LinkToHost(this, 1, 0, D::kHostClass)) {
  // The new list's link goes first, the source second. Sharing other.link_ instead would leave two
  // proxies that both release the same list.
  static HostFunction<void, TLink, TLink> fn(D::kHostClass, "Copy");
  fn(link_, other.link_);
}

template <class D>
GHostListLink<D>::~GHostListLink() {
  ReleaseLink(link_, D::kHostClass);
}

// The template bodies are in this source file, so other sources can link only to the types
// instantiated here; a further list class needs its own line.
template class GHostListLink<CValues>;
template class GHostListLink<CResults>;

// --- value list ------------------------------------------------------------------

double& CValues::operator[](int index) {
  // The host answers with an address, so assigning through the reference changes the host's list
  // directly; the const version yields a plain value.
  static HostFunction<double*, TLink, std::int32_t> fn("CValues", "ArrayIdxOp");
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
  return results ? results->GetLink() : 0;
}

using KW::Fn;
const ClassRegistration g_valuesClass(CValues::kTypeName, &ClassFactory<CValues>);
const ClassRegistration g_resultsClass(CResults::kTypeName, &ClassFactory<CResults>);
const KW::CExportRegistration g_valuesExports(
    "CValues", {{"NewObject", Fn<&ExportNewObject<CValues>>()},
                {"DelObject", Fn<&ExportDelObject<CValues>>()}});
const KW::CExportRegistration g_resultsExports(
    "CResults", {{"NewObject", Fn<&ExportNewObject<CResults>>()},
                 {"DelObject", Fn<&ExportDelObject<CResults>>()},
                 {"GetVersion", Fn<&Ex_GetVersion>()},
                 {"GetTransferBuffer", Fn<&Ex_GetTransferBuffer>()}});
}  // namespace

}  // namespace AW
