// What a running instance reports: its parameter dump, the values of a
// measuring function and the result of a measuring check.
#include <cmath>

#include "UTL_STR_Utilities.h"
#include "VARD_XML_Parser.h"

using xercesc::DOMElement;

namespace VARD {

namespace {

bool Contains(const UnicodeString& text, const char16_t* part) {
  return text.view().find(part) != std::u16string_view::npos;
}

// The comparison sign that a ranged value's representation shows.
char16_t SignOf(const UnicodeString& representation) {
  // Any text with "><value" also holds "<value", so the longer pattern has to be tested first; in
  // the other order each '>' would come out as '<'.
  if (Contains(representation, u"><value")) return u'>';
  if (Contains(representation, u"<value")) return u'<';
  return u' ';
}

// A ranged type may keep its sign as a string or as a single character; overload resolution picks
// the fitting setter, so ReadRanged needs no case for it.
void SetSign(UnicodeString& sign, char16_t c) { sign = UnicodeString(c, 1); }
void SetSign(char16_t& sign, char16_t c) { sign = c; }

// A ranged value: the sign from its representation, its value, prefix and unit.
template <class Ranged>
Ranged ReadRanged(const DOMElement& ranged) {
  Ranged out;
  // Representation and value are required, Prefix and Unit are not: without them their fields stay
  // as the type initialises them. The value is kept as sent, not multiplied by the power of ten,
  // unlike in the parameter dump.
  SetSign(out.sign, SignOf(RequiredAttr(&ranged, u"representation")));
  out.value = RequiredAttr(&ranged, u"value");
  if (const DOMElement* prefix = FindChildAnyPrefix(&ranged, u"Prefix")) {
    out.prefixSymbol = RequiredAttr(prefix, u"symbol");
    out.powerOfTen = System::Sysutils::StrToInt(RequiredAttr(prefix, u"factorAsPowerOfTen"));
  }
  if (const DOMElement* unit = FindChildAnyPrefix(&ranged, u"Unit"))
    out.unit = RequiredAttr(unit, u"name");
  return out;
}

// number × 10^power. Zero stays zero whatever the power; a result beyond the
// range of a double counts as a number that does not convert: 0.
double ScaledByPowerOfTen(double number, int power) {
  if (number == 0) return 0;
  // In two steps, so that neither factor overflows or vanishes on its own
  // while the product is in range (1e300 × 10^-400).
  const int half = power / 2;
  // The second factor takes power - half, which keeps the odd remainder: for -401 the factors are
  // 10^-200 and 10^-201. With 1e300 and -400 the steps give 1e100, then 1e-100, where 10^-400
  // alone would already be 0.
  const double scaled = number * std::pow(10.0, half) * std::pow(10.0, power - half);
  return std::isfinite(scaled) ? scaled : 0;
}

}  // namespace

// --- parameter dump ---------------------------------------------------------------------

CParameterDumpVec TDLG_XML_Parser::ParseParameterDump(const UnicodeString& reply) {
  CParameterDumpVec result;
  DOMElement* inner = OpenInner(reply);
  if (!inner) return result;
  // Assigns rather than appends: of several MeasuringParameters elements the last one's list is
  // returned.
  for (const DOMElement* child : ChildElements(inner))
    if (IsText(NodeName(child), u"MeasuringParameters")) result = ReadMeasuringParameters(*child);
  return result;
}

CParameterDumpVec TDLG_XML_Parser::ReadMeasuringParameters(const DOMElement& parameters) {
  CParameterDumpVec result;
  for (const DOMElement* child : ChildElements(&parameters)) {
    const UnicodeString name = NodeName(child);
    if (!IsText(name, u"MeasuringParameterEnum") && !IsText(name, u"MeasuringParameterDiskret") &&
        !IsText(name, u"MeasuringParameterRange"))
      continue;
    CParameterDump dump;
    dump.identifier = RequiredAttr(child, u"identifier");
    UnicodeString relevant;
    dump.isRelevant = OptionalAttr(child, u"isRelevant", relevant) && IsText(relevant, u"true");
    // A parameter without a Value still gets its entry, with the value field left untouched.
    if (const DOMElement* value = FindChild(child, u"Value")) {
      int power = 0;
      if (const DOMElement* prefix = FindChildAnyPrefix(value, u"Prefix"))
        power = System::Sysutils::StrToInt(RequiredAttr(prefix, u"factorAsPowerOfTen"));
      // For value 5 with power 3 the dump holds the text of 5000: the prefix is already worked in
      // and must not be applied again.
      dump.value = System::Sysutils::FloatToStr(
          ScaledByPowerOfTen(UTL::ToFloatDef(RequiredAttr(value, u"value"), 0.0), power));
    }
    result.push_back(dump);
  }
  return result;
}

// --- measured values ----------------------------------------------------------------------

CLowerRangedValue TDLG_XML_Parser::ReadLowerRangedValue(const DOMElement& ranged) {
  return ReadRanged<CLowerRangedValue>(ranged);
}
CPureRangedValue TDLG_XML_Parser::ReadPureRangedValue(const DOMElement& ranged) {
  return ReadRanged<CPureRangedValue>(ranged);
}
CUpperRangedValue TDLG_XML_Parser::ReadUpperRangedValue(const DOMElement& ranged) {
  return ReadRanged<CUpperRangedValue>(ranged);
}

CMeasureValueVec TDLG_XML_Parser::ParseMeasuringValues(const UnicodeString& reply) {
  CMeasureValueVec result;
  DOMElement* inner = OpenInner(reply);
  const DOMElement* values = inner ? FindChild(inner, u"MeasuringValues") : nullptr;
  if (!values) return result;
  for (const DOMElement* child : ChildElements(values)) {
    CMeasureValue mv;
    mv.identifier = RequiredAttr(child, u"identifier");
    mv.priority = RequiredAttr(child, u"priority");
    const DOMElement* value = FindChild(child, u"Value");
    // Stricter than the parameter dump: one measured value without a Value element raises, and the
    // values read before it are lost with the local list.
    if (!value)
      throw EXmlReplyError(UnicodeString(u"Der Messwert \"") + mv.identifier +
                           u"\" des Prüfgeräts hat keinen Wert (\"Value\").");
    mv.representation = RequiredAttr(value, u"representation");
    OptionalAttr(value, u"value", mv.value);
    for (const DOMElement* part : ChildElements(value)) {
      const UnicodeString name = NodeName(part);
      // A part of the name is enough, so a namespace prefix in front does not matter. Where the
      // same kind occurs twice, the later one overwrites the earlier.
      if (Contains(name, u"lowerRangedValue")) mv.lower = ReadLowerRangedValue(*part);
      else if (Contains(name, u"pureRangedValue")) mv.pure = ReadPureRangedValue(*part);
      else if (Contains(name, u"upperRangedValue")) mv.upper = ReadUpperRangedValue(*part);
    }
    result.push_back(mv);
  }
  return result;
}

// --- check result ---------------------------------------------------------------------------

CCheckResult TDLG_XML_Parser::ParseCheckResult(const UnicodeString& reply) {
  CCheckResult result;
  if (const DOMElement* inner = OpenInner(reply)) {
    // Both attributes are optional and sit on the inner element itself; a missing one, like a
    // reply that does not open, leaves its field as CCheckResult initialises it.
    OptionalAttr(inner, u"result", result.result);
    OptionalAttr(inner, u"index", result.index);
  }
  return result;
}

}  // namespace VARD
