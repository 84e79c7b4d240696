// The definition reply of a measurement: which parameters it accepts, with
// their kinds, defaults, possible values, bounds and units.
#include <algorithm>
#include <cstring>

#include "UTL_STR_Utilities.h"
#include "VARD_DeviceHelpers.h"
#include "VARD_XML_Parser.h"

using xercesc::DOMElement;

namespace VARD {

namespace {

// The element name is part of each look-up: a caption listed for one kind is not found when the
// reply carries it under another kind.
const char16_t* const kEnum = u"MeasuringParameterDefinitionEnum";
const char16_t* const kDiskret = u"MeasuringParameterDefinitionDiskret";
const char16_t* const kRange = u"MeasuringParameterDefinitionRange";

bool IsOneOf(const AnsiString& caption, std::initializer_list<const char*> keys) {
  return std::any_of(keys.begin(), keys.end(),
                     [&](const char* key) { return caption == key; });
}

// Text that fails the first test leaves value untouched, so a caller sees a number only when the
// result is true.
bool ReadInteger(const UnicodeString& text, int& value) {
  return UTL::IsInteger(text) && UTL::ParseInt(text, value);
}

// ReadDouble and ReadUnitRange ignore the result and preset value with their fallback, which
// survives text that is no number.
bool ReadFloat(const UnicodeString& text, double& value) {
  return UTL::IsFloat(text) && UTL::ParseFloat(text, value);
}

AnsiString IntText(int value) { return AnsiString(std::to_string(value)); }

// Measurement kinds the parse sets.
struct CKind {
  const char16_t* identifier;
  E_Measure measure;
};
// ContinuityTest and ShortCircuitCheck have no row, so for them the record keeps the measure it
// was constructed with.
constexpr CKind kKinds[] = {{u"RPE", emRPE}, {u"RISO", emRISO}, {u"IPE", emIPE},
                            {u"IB", emIB},   {u"IG", emIG},     {u"IP", emIP},
                            {u"IA", emIA},   {u"U", emU},       {u"P", emP}};

}  // namespace

// --- locating the definitions ------------------------------------------------------

AnsiString TDLG_XML_Parser::GetDefinitionIdentifier(const UnicodeString& reply) {
  // The envelope's error code is not looked at here. A reply without data gives an empty
  // identifier, which matches no known measurement.
  DOMElement* data = FindChild(XMLDocument1->Load(reply), u"data");
  if (!data) return AnsiString();
  UnicodeString identifier;
  OptionalAttr(XMLDocument1->Load(TextOf(data)), u"identifier", identifier);
  return XmlToAnsi(identifier);
}

// Loads the reply afresh, because reading the identifier has already replaced the envelope with
// the inner document. The returned node lives until the next Load, so the Read methods that
// receive it must not load anything themselves.
DOMElement* TDLG_XML_Parser::FindDefinitionsNode(const UnicodeString& reply) {
  DOMElement* data = FindChild(XMLDocument1->Load(reply), u"data");
  if (!data) return nullptr;
  return FindChild(XMLDocument1->Load(TextOf(data)), u"MeasuringParameterDefinitions");
}

void TDLG_XML_Parser::WalkDefinitions(const DOMElement* defs, const char16_t* element,
                                      std::initializer_list<const char*> keys,
                                      const char16_t* child, bool record,
                                      const std::function<void(const DOMElement&)>& take,
                                      bool firstChildOnly) {
  // Null definitions make the walk a no-op, so the calling Read method returns its fallback or an
  // empty container.
  if (!defs) return;
  const auto definitions = ChildElements(defs);
  for (std::size_t i = 0; i < definitions.size(); ++i) {
    const DOMElement* definition = ChildAt(definitions, i);
    if (!IsText(NodeName(definition), element)) continue;
    // Both attributes are demanded before the caption is compared, so a definition of this kind
    // that lacks one raises even if its caption is not wanted.
    const AnsiString identifier = XmlToAnsi(RequiredAttr(definition, u"identifier"));
    const AnsiString caption = XmlToAnsi(RequiredAttr(definition, u"caption"));
    // Entered before the caption filter: one recording walk registers all definitions of that
    // element kind, not just those in keys. That is why only one of the readers for a group needs
    // to pass record as true.
    if (record) parameterIds[caption] = identifier;
    if (!IsOneOf(caption, keys)) continue;
    for (const DOMElement* value : ChildElements(definition)) {
      if (!IsText(NodeName(value), child)) continue;
      take(*value);
      // Leaves the child loop only. A second definition with a wanted caption is still visited and
      // hands over its own first child.
      if (firstChildOnly) break;
    }
  }
}

// --- shapes of the fill routines ----------------------------------------------------

CEnumValueMap TDLG_XML_Parser::ReadEnumMap(const DOMElement* defs, const char16_t* element,
                                           std::initializer_list<const char*> keys,
                                           bool record) {
  CEnumValueMap result;
  WalkDefinitions(defs, element, keys, u"Possibility", record, [&](const DOMElement& p) {
    const UnicodeString value = RequiredAttr(&p, u"value");
    const AnsiString representation = XmlToAnsi(RequiredAttr(&p, u"representation"));
    int number = 0;
    // The map runs from the representation to its number. A possibility whose value is no integer
    // is dropped, and a repeated representation keeps the last number.
    if (ReadInteger(value, number)) result[representation] = number;
  });
  return result;
}

std::vector<int> TDLG_XML_Parser::ReadIntList(const DOMElement* defs, const char16_t* element,
                                              std::initializer_list<const char*> keys,
                                              bool record) {
  std::vector<int> result;
  WalkDefinitions(defs, element, keys, u"Possibility", record, [&](const DOMElement& p) {
    int number = 0;
    // Keeps the order of the reply and any duplicates; values that are no integers are left out.
    if (ReadInteger(RequiredAttr(&p, u"value"), number)) result.push_back(number);
  });
  return result;
}

double TDLG_XML_Parser::ReadDouble(const DOMElement* defs, const char16_t* element,
                                   std::initializer_list<const char*> keys,
                                   const char16_t* child, bool record, double none) {
  // Holds the fallback until a child supplies a number. With none = -1.0 and values "5" and then
  // "10" the result is 10, because a later match overwrites an earlier one.
  double result = none;
  WalkDefinitions(defs, element, keys, child, record, [&](const DOMElement& c) {
    ReadFloat(RequiredAttr(&c, u"value"), result);
  });
  return result;
}

int TDLG_XML_Parser::ReadInt(const DOMElement* defs, const char16_t* element,
                             std::initializer_list<const char*> keys, const char16_t* child,
                             bool record, int none, bool integerPart) {
  int result = none;
  WalkDefinitions(defs, element, keys, child, record, [&](const DOMElement& c) {
    const UnicodeString value = RequiredAttr(&c, u"value");
    // The integer part of a number: "40.5" gives 40.
    const bool accepted = integerPart ? UTL::IsFloat(value) : UTL::IsInteger(value);
    // Without integerPart "40.5" is not accepted and result keeps what it had, which is none if
    // nothing was read before.
    if (accepted) UTL::ParseInt(value, result);
  });
  return result;
}

AnsiString TDLG_XML_Parser::UnitText(const DOMElement& value, const AnsiString& current) const {
  AnsiString prefix;
  // The prefix and unit elements may be absent, but one that is present must carry its attribute,
  // or RequiredAttr raises.
  if (const DOMElement* p = FindChildAnyPrefix(&value, u"Prefix"))
    prefix = XmlToAnsi(RequiredAttr(p, u"caption"));
  AnsiString unit;
  if (const DOMElement* u = FindChildAnyPrefix(&value, u"Unit"))
    unit = XmlToAnsi(RequiredAttr(u, u"name"));
  // Needs translations to be filled beforehand. If the unit's key maps to "A" and the prefix
  // caption is "m", the text is "mA"; if the key is unknown, the prefix is dropped too and the
  // caller gets current back.
  const auto translated = translations.find(unit);
  return translated == translations.end() ? current : prefix + translated->second;
}

void TDLG_XML_Parser::ReadUnitRange(const DOMElement* defs, const char16_t* child, bool record,
                                    double& value, AnsiString& text) {
  // Both outputs are reset first, so a definition without this child leaves -1.0 and an empty text
  // instead of values from an earlier parse.
  value = -1.0;
  text = AnsiString();
  WalkDefinitions(defs, kRange, {"TS1177"}, child, record, [&](const DOMElement& c) {
    ReadFloat(RequiredAttr(&c, u"value"), value);
    // Passing the text read so far as current keeps it when a later child has a unit without a
    // translation.
    text = UnitText(c, text);
  });
}

// --- the fill routines ----------------------------------------------------------------

AnsiString TDLG_XML_Parser::ReadMainEnumDefault(const DOMElement* defs) {
  // The default stays text, unlike the integer default of the second enum. Nothing is recorded
  // here, since ReadMainEnumValues walks the same kind with record set.
  AnsiString result;
  WalkDefinitions(
      defs, kEnum, {"TS1073", "TS1160"}, u"Default", false,
      [&](const DOMElement& d) { result = XmlToAnsi(RequiredAttr(&d, u"value")); }, true);
  return result;
}
CEnumValueMap TDLG_XML_Parser::ReadMainEnumValues(const DOMElement* defs) {
  return ReadEnumMap(defs, kEnum, {"TS1073", "TS1160"}, true);
}
int TDLG_XML_Parser::ReadSecondEnumDefault(const DOMElement* defs) {
  return ReadInt(defs, kEnum, {"TS1176"}, u"Default", true, -1, false);
}
CEnumValueMap TDLG_XML_Parser::ReadSecondEnumValues(const DOMElement* defs) {
  return ReadEnumMap(defs, kEnum, {"TS1176"}, false);
}
int TDLG_XML_Parser::ReadFrequencyDefault(const DOMElement* defs) {
  // Discrete definitions take precedence, and -1 serves as the mark for nothing found. The range
  // walk, and with it the recording of range definitions, happens only when the first walk yields
  // -1.
  const int discrete = ReadInt(defs, kDiskret, {"TS1096", "TS1090"}, u"Default", true, -1, false);
  if (discrete != -1) return discrete;
  return ReadInt(defs, kRange, {"TS1096", "TS1090"}, u"Default", true, -1, false);
}
std::vector<int> TDLG_XML_Parser::ReadFrequencyValues(const DOMElement* defs) {
  return ReadIntList(defs, kDiskret, {"TS1096", "TS1090"}, false);
}
int TDLG_XML_Parser::ReadFrequencyMin(const DOMElement* defs) {
  // The bounds are cut to their integer part, so a Min of "15.6" gives 15, while the default above
  // is taken only if it is an integer.
  return ReadInt(defs, kRange, {"TS1096", "TS1090"}, u"Min", false, -1, true);
}
int TDLG_XML_Parser::ReadFrequencyMax(const DOMElement* defs) {
  return ReadInt(defs, kRange, {"TS1096", "TS1090"}, u"Max", false, -1, true);
}
void TDLG_XML_Parser::ReadUnitRangeDefault(const DOMElement* defs, CMeasureParameter& p) {
  // The default walk records the range definitions, so the walks for Min and Max over the same
  // kind do not repeat it.
  ReadUnitRange(defs, u"Default", true, p.unitRangeDefault, p.unitRangeDefaultText);
}
void TDLG_XML_Parser::ReadUnitRangeMin(const DOMElement* defs, CMeasureParameter& p) {
  ReadUnitRange(defs, u"Min", false, p.unitRangeMin, p.unitRangeMinText);
}
void TDLG_XML_Parser::ReadUnitRangeMax(const DOMElement* defs, CMeasureParameter& p) {
  ReadUnitRange(defs, u"Max", false, p.unitRangeMax, p.unitRangeMaxText);
}
CEnumValueMap TDLG_XML_Parser::ReadThirdEnumValues(const DOMElement* defs) {
  // Only the possibilities are read for this group; no default is taken from the reply.
  return ReadEnumMap(defs, kEnum, {"TS1101"}, true);
}
double TDLG_XML_Parser::ReadStepRangeDefault(const DOMElement* defs) {
  return ReadDouble(defs, kRange, {"TS1161"}, u"Default", true, -1.0);
}
double TDLG_XML_Parser::ReadStepRangeMin(const DOMElement* defs) {
  return ReadDouble(defs, kRange, {"TS1161"}, u"Min", false, -1.0);
}
double TDLG_XML_Parser::ReadStepRangeMax(const DOMElement* defs) {
  return ReadDouble(defs, kRange, {"TS1161"}, u"Max", false, -1.0);
}
double TDLG_XML_Parser::ReadStepRangeStep(const DOMElement* defs) {
  return ReadDouble(defs, kRange, {"TS1161"}, u"Step", false, -1.0);
}
double TDLG_XML_Parser::ReadFirstDiskretDefault(const DOMElement* defs) {
  // The default may have a fractional part, while the values of the same definition are read as
  // integers only.
  return ReadDouble(defs, kDiskret, {"TS1102"}, u"Default", true, -1.0);
}
std::vector<int> TDLG_XML_Parser::ReadFirstDiskretValues(const DOMElement* defs) {
  return ReadIntList(defs, kDiskret, {"TS1102"}, false);
}
double TDLG_XML_Parser::ReadPlainRangeDefault(const DOMElement* defs) {
  return ReadDouble(defs, kRange, {"TS1091"}, u"Default", true, -1.0);
}
double TDLG_XML_Parser::ReadPlainRangeMin(const DOMElement* defs) {
  return ReadDouble(defs, kRange, {"TS1091"}, u"Min", false, -1.0);
}
double TDLG_XML_Parser::ReadPlainRangeMax(const DOMElement* defs) {
  return ReadDouble(defs, kRange, {"TS1091"}, u"Max", false, -1.0);
}
std::vector<int> TDLG_XML_Parser::ReadSecondDiskretValues(const DOMElement* defs) {
  return ReadIntList(defs, kDiskret, {"TS1089"}, true);
}
CEnumValueMap TDLG_XML_Parser::ReadFourthEnumValues(const DOMElement* defs) {
  return ReadEnumMap(defs, kEnum, {"TS1341"}, true);
}
double TDLG_XML_Parser::ReadRealEnumDefault(const DOMElement* defs) {
  // Falls back to 0.01, not to the -1.0 of the other floating-point readers.
  return ReadDouble(defs, kEnum, {"TS1262"}, u"Default", true, 0.01);
}
std::vector<double> TDLG_XML_Parser::ReadRealEnumValues(const DOMElement* defs) {
  std::vector<double> result;
  WalkDefinitions(defs, kEnum, {"TS1262"}, u"Possibility", false, [&](const DOMElement& p) {
    // Declared inside the callback so that each possibility starts fresh; one that is no number
    // adds nothing to the list.
    double number = 0;
    if (ReadFloat(RequiredAttr(&p, u"value"), number)) result.push_back(number);
  });
  return result;
}

// --- the record ---------------------------------------------------------------------

CMeasureParameter TDLG_XML_Parser::ParseParameterDefinitions(const UnicodeString& reply,
                                                             const UnicodeString& remoteVersion) {
  // Cleared before anything can raise or return, so after an unknown measurement or an unreadable
  // reply no identifiers of the previous one remain.
  parameterIds.clear();
  CMeasureParameter p;
  const UnicodeString id = UnicodeString(GetDefinitionIdentifier(reply));
  const bool rpe = IsText(id, u"RPE");
  // These four share one set of groups and differ only in the two optional ones chosen further
  // down.
  const bool ipeFamily =
      IsText(id, u"IPE") || IsText(id, u"IB") || IsText(id, u"IG") || IsText(id, u"IP");
  const bool ia = IsText(id, u"IA");
  const bool known = rpe || ipeFamily || ia || IsText(id, u"RISO") || IsText(id, u"U") ||
                     IsText(id, u"P") || IsText(id, u"ContinuityTest") ||
                     IsText(id, u"ShortCircuitCheck");
  // An unknown or empty identifier gives a default-constructed record and leaves parameterIds
  // empty.
  if (!known) return p;
  for (const CKind& kind : kKinds)
    if (IsText(id, kind.identifier)) p.measure = kind.measure;

  // This is the last load of the parse. From here on, defs and the lambdas that capture it depend
  // on XMLDocument1 staying unchanged.
  const DOMElement* defs = FindDefinitionsNode(reply);
  if (!defs) return p;  // no definitions: every group stays empty

  // The key is only stored in the record. Both main enum readers accept TS1073 as well as TS1160,
  // so the key passed in does not narrow what they find.
  auto mainEnum = [&](const char* key) {
    p.mainEnumDefault = ReadMainEnumDefault(defs);
    p.mainEnumValues = ReadMainEnumValues(defs);
    p.mainEnumKey = key;
  };
  auto thirdEnum = [&] {
    p.thirdEnumValues = ReadThirdEnumValues(defs);
    p.thirdEnumKey = "TS1101";
  };
  // Frequency default and values; without discrete values a fixed list and
  // the bounds of the range.
  auto frequency = [&](const char* key, bool fourthEnum) {
    p.frequencyDefault = IntText(ReadFrequencyDefault(defs));
    p.frequencyValues = ReadFrequencyValues(defs);
    // Optional because only some measurements have this group; when it is skipped, its values and
    // key keep their initial state.
    if (fourthEnum) {
      p.fourthEnumValues = ReadFourthEnumValues(defs);
      p.fourthEnumKey = "TS1341";
    }
    if (p.frequencyValues.empty() && !p.frequencyDefault.IsEmpty()) {
      // The fixed list depends on the measurement: one for RPE, another for the rest. The bounds
      // are read only in this branch, so with discrete values from the reply frequencyMin and
      // frequencyMax keep their initial state.
      p.frequencyValues = rpe ? GetDefaultFrequencies() : GetIpeFrequencies();
      p.frequencyMax = ReadFrequencyMax(defs);
      p.frequencyMin = ReadFrequencyMin(defs);
    }
    p.frequencyKey = key;
  };
  // The groups common to the IPE family and IA. The flags add the TS1341 group, passed on to
  // frequency, and the TS1262 group.
  auto currentMeasurement = [&](bool fourthEnum, bool realEnum) {
    mainEnum("TS1073");
    thirdEnum();
    p.firstDiskretDefault = ReadFirstDiskretDefault(defs);
    p.firstDiskretValues = ReadFirstDiskretValues(defs);
    p.firstDiskretKey = "TS1102";
    frequency("TS1090", fourthEnum);
    p.plainRangeDefault = ReadPlainRangeDefault(defs);
    p.plainRangeMin = ReadPlainRangeMin(defs);
    p.plainRangeMax = ReadPlainRangeMax(defs);
    p.plainRangeKey = "TS1091";
    if (realEnum) {
      p.realEnumDefault = ReadRealEnumDefault(defs);
      p.realEnumValues = ReadRealEnumValues(defs);
      p.realEnumKey = "TS1262";
    }
  };

  if (rpe) {
    mainEnum("TS1073");
    p.secondEnumDefault = IntText(ReadSecondEnumDefault(defs));
    p.secondEnumValues = ReadSecondEnumValues(defs);
    p.secondEnumKey = "TS1176";
    frequency("TS1096", false);
    ReadUnitRangeDefault(defs, p);
    ReadUnitRangeMax(defs, p);
    ReadUnitRangeMin(defs, p);
    p.unitRangeKey = "TS1177";
    thirdEnum();
    p.realEnumKey = "TS1262";
  } else if (IsText(id, u"RISO")) {
    mainEnum("TS1160");
    p.stepRangeDefault = ReadStepRangeDefault(defs);
    p.stepRangeMin = ReadStepRangeMin(defs);
    p.stepRangeMax = ReadStepRangeMax(defs);
    p.stepRangeStep = ReadStepRangeStep(defs);
    p.stepRangeKey = "TS1161";
  } else if (ipeFamily) {
    // An exact text comparison, not an ordering: "00.00.008" opens the gate and "00.00.009" does
    // not. At that version IPE gets both optional groups and IB only TS1341; IG gets only TS1262
    // at any version, and IP neither.
    const bool versionGate = (IsText(id, u"IPE") || IsText(id, u"IB")) &&
                             IsText(remoteVersion, u"00.00.008");
    currentMeasurement(versionGate, IsText(id, u"IPE") || IsText(id, u"IG"));
  } else if (ia) {
    // This group belongs to IA alone; the common groups follow with both optional ones switched
    // off.
    p.secondDiskretValues = ReadSecondDiskretValues(defs);
    p.secondDiskretKey = "TS1089";
    currentMeasurement(false, false);
  } else if (IsText(id, u"U")) {
    mainEnum("TS1073");
    thirdEnum();
  } else if (IsText(id, u"P")) {
    // Although only TS1101 is read, its walk records the identifiers of all enum definitions in
    // the reply.
    thirdEnum();
  } else {  // ContinuityTest, ShortCircuitCheck: the named values only
    // No default is read, so mainEnumDefault keeps its initial state. The key follows the
    // identifier: TS1073 for ContinuityTest, TS1160 for ShortCircuitCheck.
    p.mainEnumValues = ReadMainEnumValues(defs);
    p.mainEnumKey = IsText(id, u"ContinuityTest") ? "TS1073" : "TS1160";
  }
  return p;
}

}  // namespace VARD
