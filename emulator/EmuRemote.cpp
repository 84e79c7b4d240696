// Remote control: the mode, the definitions, the measuring instances with
// their parameters, start, stop and results, and the power socket. Every
// reply is an XML envelope with an error code and a data document.
#include <algorithm>
#include <string>

#include "EmuTester.h"

namespace EMU {

namespace {
using Args = std::vector<std::string>;

// The tester's own error codes for requests it cannot serve.
constexpr int kInvalidParameter = 201;   // an unknown measurement, parameter or text
constexpr int kUnknownMeasurement = kInvalidParameter;
constexpr int kOutOfRange = 202;         // a value the parameter does not allow
constexpr int kNotNow = 203;             // not allowed in the tester's present state

const char* const kFunction = "REMOTE:ENVIRONMENT:INSTANCE:MEASURINGFUNCTION";
const char* const kCheck = "REMOTE:ENVIRONMENT:INSTANCE:MEASURINGCHECK";

// Builds one element, closed in itself when inner is empty. The attributes must start with a
// space, as Attr makes them, and inner goes in unescaped, so it must be finished XML.
std::string Data(const std::string& root, const std::string& attributes,
                 const std::string& inner = std::string()) {
  return "<" + root + attributes + (inner.empty() ? "/>" : ">" + inner + "</" + root + ">");
}
// Escapes the value, so callers pass plain text.
std::string Attr(const std::string& name, const std::string& value) {
  return " " + name + "=\"" + XmlEscape(value) + "\"";
}

std::string DefinitionList(const CMeasuring& m) {
  std::string inner;
  for (const auto& [id, caption] : m.definitionList)
    inner += Data("MeasuringDefinition", Attr("identifier", id) + Attr("caption", caption));
  return Data("MeasuringDefinitions", "", inner);
}

// One value of a built-in result: identifier, priority, the number with its
// power of ten and unit (a key of the language file).
struct SValue {
  // The number is kept as text and goes out digit for digit, so "230.4" suffers no rounding.
  std::string identifier, priority, number;
  // Scales the number: "250" with 6 and "Ohm" stands for 250 megohms.
  int powerOfTen;
  std::string unit;
};

// Powers without a symbol here give an empty one; the factor next to it in the reply still carries
// the exponent.
std::string PrefixSymbol(int powerOfTen) {
  switch (powerOfTen) {
    case 6: return "M";
    case 3: return "k";
    case -3: return "m";
    default: return "";
  }
}

// A value of a result dump: its representation is the text key of what was
// measured, its pure and upper ranged values carry prefix and unit.
std::string ResultValue(const SValue& v, const std::string& number, const std::string& representation) {
  // Both ranged values share this part. For "0.25" with power -3 and unit "A" it holds the symbol
  // "m", the factor -3 and the unit "A", so the number itself is never rescaled.
  const std::string ranged = Data("Prefix", Attr("symbol", PrefixSymbol(v.powerOfTen)) +
                                                Attr("factorAsPowerOfTen", std::to_string(v.powerOfTen))) +
                             Data("Unit", Attr("name", v.unit));
  const std::string value =
      Data("Value", Attr("representation", representation) + Attr("value", number),
           Data("pureRangedValue", Attr("representation", "value") + Attr("value", number), ranged) +
               Data("upperRangedValue", Attr("representation", "<value") + Attr("value", number), ranged));
  return Data("MeasuringValue", Attr("identifier", v.identifier) + Attr("priority", v.priority), value);
}

// What a measurement without scripted results shows: a resistance for RPE,
// resistance and test voltage for RISO, the effective, AC and DC parts of
// the currents (0.25, 0.24 and 0.01 mA), the voltage, the trip time of a
// PRCD, the mains values of the power measurement.
std::vector<SValue> BuiltInValues(const std::string& name) {
  if (name == "RPE") return {{"R", "HIGHEST", "0.12", 0, "Ohm"}};
  if (name == "RISO") return {{"R", "HIGHEST", "250", 6, "Ohm"}, {"U-Ist", "LOWER", "512", 0, "V"}};
  // The value identifiers grow from the measurement's name, so IPE shows IPE-eff, IPE-AC and
  // IPE-DC.
  if (name == "IPE" || name == "IB" || name == "IG" || name == "IA" || name == "IP")
    return {{name + "-eff", "HIGHEST", "0.25", -3, "A"},
            {name + "-AC", "HIGH", "0.24", -3, "A"},
            {name + "-DC", "HIGH", "0.01", -3, "A"}};
  if (name == "U")
    return {{"US1-eff", "HIGHEST", "230.4", 0, "V"}, {"US1-AC", "HIGH", "230.1", 0, "V"},
            {"US1-DC", "HIGH", "0.3", 0, "V"}};
  if (name == "PRCD") return {{"ta", "HIGHEST", "25.4", -3, "s"}};
  if (name == "P")
    return {{"I-Netz-AC", "HIGH", "0.5", 0, "A"}, {"ULN-eff", "HIGH", "230", 0, "V"},
            {"Frequenz", "HIGH", "50", 0, "Hz"},  {"P-Wirk", "HIGHEST", "98", 0, "W"},
            {"P-Schein", "HIGH", "115", 0, "VA"}, {"Leistungsfaktor", "HIGH", "0.85", 0, ""}};
  // Any other name gets one value that bears the measurement's own name, so a result is never
  // without values.
  return {{name, "HIGHEST", "0.12", 0, "Ohm"}};
}

// Used when a measurement has no dumps. Its caption becomes the representation, or its name when
// the definition list lacks it.
std::string BuiltInResult(const CMeasuring& m, const std::string& name) {
  const auto caption = m.definitionList.find(name);
  const std::string representation = caption == m.definitionList.end() ? name : caption->second;
  std::string values;
  for (const SValue& v : BuiltInValues(name)) {
    // Overrides go by value identifier, not by measurement, and replace the number alone. Setting
    // "R" to "300" therefore shows 300 ohms for RPE but 300 megohms for RISO.
    const auto given = m.values.find(v.identifier);
    values += ResultValue(v, given == m.values.end() ? v.number : given->second, representation);
  }
  return Data("MeasuringResult", Attr("identifier", name), Data("MeasuringValues", "", values));
}

// The instance an instance command names, when it is of the command's kind.
CInstance* Find(CTester& t, const std::string& id, bool check) {
  // An instance of the other kind counts as unknown, so a check cannot be reached through the
  // function commands. The pointer leads to the stored instance, and what a handler changes
  // through it lasts until the instance is destroyed.
  auto it = t.measuring.instances.find(id);
  return it == t.measuring.instances.end() || it->second.check != check ? nullptr : &it->second;
}

// The definition of a parameter of the instance's measurement; null when it
// has none of that identifier.
const CParameterDefinition* Parameter(const CTester& t, const CInstance& i, const std::string& id) {
  // The pointer goes stale when LoadData replaces the definitions of this measurement, so use it
  // within one command only.
  auto defs = t.measuring.parameterDefinitions.find(i.name);
  if (defs == t.measuring.parameterDefinitions.end()) return nullptr;
  for (const CParameterDefinition& p : defs->second)
    if (p.identifier == id) return &p;
  return nullptr;
}

// Relevant unless named irrelevant, or defined for older remote versions only
// (versions compare as texts).
bool IsRelevant(const CTester& t, const std::string& id, const CParameterDefinition* p) {
  // This set names parameters for all measurements at once and wins over the version rule.
  if (t.measuring.irrelevant.count(id)) return false;
  // As texts, "1.10" sorts before "1.9", so a parameter relevant below "1.9" is relevant at remote
  // version "1.10". A parameter without a definition counts as relevant.
  return !p || p->relevantBelow.empty() || t.identity.remoteVersion < p->relevantBelow;
}

// The power socket: measurements that always need it, and those that need it
// once a mains polarity was set.
bool NeedsPowerSocket(const CTester& t, const CInstance& i) {
  // The configured set comes first and wins over the rule from the definition list. Of the rules,
  // "yes" always needs the socket, "polarity" depends on the parameters, and any other text means
  // no.
  if (t.measuring.needsPowerSocket.count(i.name)) return true;
  const auto rule = t.measuring.powerSocketRule.find(i.name);
  if (rule == t.measuring.powerSocketRule.end()) return false;
  if (rule->second == "yes") return true;
  if (rule->second != "polarity") return false;
  auto defs = t.measuring.parameterDefinitions.find(i.name);
  if (defs == t.measuring.parameterDefinitions.end()) return false;
  for (const CParameterDefinition& p : defs->second) {
    // The caption is a key of the language file, so this finds the polarity parameter whatever its
    // identifier is. The first one found decides.
    if (p.caption != "TS1101") continue;
    // Compared as a number, as the tester compares the value when it takes it.
    const auto set = i.parameters.find(p.identifier);
    double polarity = -1;
    // Only a value set on the instance counts, not the parameter's default. Where the text reads
    // as the number 0 or 1 the socket is needed; 2 or a word does not ask for it.
    return set != i.parameters.end() && ParseDecimal(set->second, polarity) && (polarity == 0 || polarity == 1);
  }
  return false;
}

// An activation text: the polarity, the two flags and the limit of the
// differential current in amperes ("regular false false 0.01").
bool IsActivationText(const std::string& text) {
  std::vector<std::string> w;
  // Running up to and including the text's size makes a trailing space yield one more, empty word.
  // With that or with a doubled space the count is no longer four, so the text is refused.
  for (std::size_t i = 0; i <= text.size();) {
    const std::size_t end = std::min(text.find(' ', i), text.size());
    w.push_back(text.substr(i, end - i));
    i = end + 1;
  }
  auto flag = [](const std::string& s) { return s == "true" || s == "false"; };
  if (w.size() != 4 || (w[0] != "regular" && w[0] != "reversed") || !flag(w[1]) || !flag(w[2])) return false;
  double limit = 0;
  // Both bounds are excluded: 0.01 passes, 0 and 1 do not.
  return ParseDecimal(w[3], limit) && limit > 0 && limit < 1;
}

// Registers the same set of commands for functions or for checks. The handlers run after this call
// has returned, so they capture check by value.
void RegisterKind(CTester& tester, bool check) {
  const std::string type = check ? "CHECK" : "FUNCTION";
  const std::string inst = check ? kCheck : kFunction;

  tester.On("REMOTE:ENVIRONMENT:DEFINITION:MEASURING" + type, 1,
            [](CTester& t, const std::string&, const Args& a) {
              // Definitions are shared by both kinds; the same name is found through either
              // command.
              auto it = t.measuring.definitions.find(a[0]);
              return it == t.measuring.definitions.end() ? XmlReply(kUnknownMeasurement)
                                                         : XmlReply(0, it->second);
            });
  tester.On("REMOTE:ENVIRONMENT:CREATE:MEASURING" + type, 1,
            [check](CTester& t, const std::string&, const Args& a) {
              if (!t.measuring.definitions.count(a[0])) return XmlReply(kUnknownMeasurement);
              CInstance i;
              // The counter only goes up, so the number of a destroyed instance is not given out
              // again and a late command cannot hit a newer instance.
              i.id = std::to_string(t.measuring.nextInstance++);
              i.name = a[0];
              i.check = check;
              t.measuring.instances[i.id] = i;
              return XmlReply(0, Data("MeasuringInstance", Attr("identifier", i.name) + Attr("instanceID", i.id)));
            });
  tester.On("REMOTE:ENVIRONMENT:DESTROY:MEASURING" + type, 1,
            [check](CTester& t, const std::string&, const Args& a) {
              const CInstance* i = Find(t, a[0], check);
              if (!i) return XmlReply(t.measuring.unknownInstanceCode);
              // With this setting a running instance must be stopped first; otherwise it is
              // removed while running.
              if (i->running && t.measuring.keepsRunningOnDestroy) return XmlReply(kNotNow);
              t.measuring.instances.erase(a[0]);
              return XmlReply(0);
            });

  tester.On(inst + ":PARAMETER:ISRELEVANT", 2, [check](CTester& t, const std::string&, const Args& a) {
    CInstance* i = Find(t, a[0], check);
    if (!i) return XmlReply(t.measuring.unknownInstanceCode);
    const CParameterDefinition* p = Parameter(t, *i, a[1]);
    // Outside strict mode an undefined parameter is answered too, as relevant unless it is listed
    // as irrelevant.
    if (!p && t.measuring.strict) return XmlReply(kInvalidParameter);
    return XmlReply(0, IsRelevant(t, a[1], p) ? "true" : "false");
  });
  tester.On(inst + ":PARAMETER:SET", 3, [check](CTester& t, const std::string&, const Args& a) {
    CInstance* i = Find(t, a[0], check);
    if (!i) return XmlReply(t.measuring.unknownInstanceCode);
    // Strict mode tells an unknown parameter (201) from a value it does not allow (202), and
    // neither changes the instance. Without it any name and value is stored.
    if (t.measuring.strict) {
      const CParameterDefinition* p = Parameter(t, *i, a[1]);
      if (!p) return XmlReply(kInvalidParameter);
      if (!p->Accepts(a[2])) return XmlReply(kOutOfRange);
    }
    i->parameters[a[1]] = a[2];
    return XmlReply(0);
  });
  tester.On(inst + ":PARAMETER:GET", 2, [check](CTester& t, const std::string&, const Args& a) {
    CInstance* i = Find(t, a[0], check);
    if (!i) return XmlReply(t.measuring.unknownInstanceCode);
    const CParameterDefinition* p = Parameter(t, *i, a[1]);
    if (!p && t.measuring.strict) return XmlReply(kInvalidParameter);
    auto set = i->parameters.find(a[1]);
    // The value set comes first, then the default. An undefined parameter that was never set gives
    // code 0 with empty data when not strict.
    return XmlReply(0, set != i->parameters.end() ? set->second : p ? p->defaultValue : std::string());
  });
  tester.On(inst + ":DUMP", 1, [check](CTester& t, const std::string&, const Args& a) {
    CInstance* i = Find(t, a[0], check);
    if (!i) return XmlReply(t.measuring.unknownInstanceCode);
    // Every defined parameter with its value, then any other that was set.
    std::vector<std::pair<std::string, std::string>> entries;
    // Defined parameters come in the order of their definitions, with the default where nothing
    // was set.
    if (auto defs = t.measuring.parameterDefinitions.find(i->name); defs != t.measuring.parameterDefinitions.end()) {
      for (const CParameterDefinition& p : defs->second) {
        auto set = i->parameters.find(p.identifier);
        entries.emplace_back(p.identifier, set == i->parameters.end() ? p.defaultValue : set->second);
      }
    }
    // Leaves out the defined ones, which are already listed, so no parameter appears twice.
    for (const auto& [id, value] : i->parameters)
      if (!Parameter(t, *i, id)) entries.emplace_back(id, value);
    std::string inner;
    for (const auto& [id, value] : entries)
      inner += Data("MeasuringParameterEnum",
                    Attr("identifier", id) + Attr("isRelevant", IsRelevant(t, id, Parameter(t, *i, id)) ? "true" : "false"),
                    Data("Value", Attr("value", value), Data("Prefix", Attr("factorAsPowerOfTen", "0"))));
    return XmlReply(0, Data("MeasuringInstance", Attr("identifier", i->name),
                            Data("MeasuringParameters", "", inner)));
  });
  tester.On(inst + ":NEEDSPOWERSOCKET", 1, [check](CTester& t, const std::string&, const Args& a) {
    CInstance* i = Find(t, a[0], check);
    if (!i) return XmlReply(t.measuring.unknownInstanceCode);
    return XmlReply(0, Data("PowerSocket", Attr("value", NeedsPowerSocket(t, *i) ? "ON" : "OFF")));
  });
  tester.On(inst + ":START", 1, [check](CTester& t, const std::string&, const Args& a) {
    CInstance* i = Find(t, a[0], check);
    if (!i) return XmlReply(t.measuring.unknownInstanceCode);
    // Tested before the scripted codes, so a start refused for the missing socket uses none of
    // them up.
    if (t.measuring.strict && NeedsPowerSocket(t, *i) && !t.measuring.socketOn) return XmlReply(kNotNow);
    int code = 0;
    if (!t.measuring.startCodes.empty()) {
      code = t.measuring.startCodes.front();
      t.measuring.startCodes.pop_front();
    }
    // A scripted code other than 0 leaves both flags as they were, so an instance that already
    // runs keeps running.
    if (code == 0) i->running = i->started = true;
    return XmlReply(code);
  });
  tester.On(inst + ":STOP", 1, [check](CTester& t, const std::string&, const Args& a) {
    CInstance* i = Find(t, a[0], check);
    if (!i) return XmlReply(t.measuring.unknownInstanceCode);
    // The started flag stays set, so results can still be read after the stop.
    i->running = false;
    return XmlReply(0);
  });
  tester.On(inst + ":RESULT:DUMP", 1, [check](CTester& t, const std::string&, const Args& a) {
    CInstance* i = Find(t, a[0], check);
    if (!i) return XmlReply(t.measuring.unknownInstanceCode);
    // In strict mode one accepted start is enough, whether or not the instance still runs.
    if (t.measuring.strict && !i->started) return XmlReply(kNotNow);
    if (check) return CheckResultReply(t.measuring, *i);
    auto r = t.measuring.results.find(i->name);
    if (r == t.measuring.results.end() || r->second.empty()) return XmlReply(0, BuiltInResult(t.measuring, i->name));
    // Serves the dumps in order and then repeats the last: with three dumps the calls give 0, 1,
    // 2, 2. The count belongs to the instance, so a new one begins at the first dump, while a new
    // start does not reset it.
    const std::size_t n = std::min(i->resultsServed++, r->second.size() - 1);
    return XmlReply(0, r->second[n]);
  });
}
}  // namespace

// Matches the start of the line, so arguments after the command do not matter. Listing or reading
// definitions and polling the socket are not among these prefixes.
bool NeedsRemoteMode(const std::string& line) {
  for (const char* prefix : {"REMOTE:ENVIRONMENT:CREATE:", "REMOTE:ENVIRONMENT:DESTROY:", "REMOTE:ENVIRONMENT:INSTANCE:",
                             "REMOTE:POWERSOCKET:ACTIVATE", "REMOTE:POWERSOCKET:DEACTIVATE"})
    if (line.rfind(prefix, 0) == 0) return true;
  return false;
}

// Looks only at measurements in the loaded definition list: "U-Ist" is shown only if RISO is
// listed. A listed name without values of its own shows one under that name.
bool ShowsBuiltInValue(const CMeasuring& measuring, const std::string& identifier) {
  for (const auto& [name, caption] : measuring.definitionList)
    for (const SValue& v : BuiltInValues(name))
      if (v.identifier == identifier) return true;
  return false;
}

void RegisterRemoteCommands(CTester& tester) {
  tester.On("REMOTE:ENTER", 0, [](CTester& t, const std::string&, const Args&) {
    t.measuring.remoteMode = true;
    return XmlReply(0);
  });
  tester.On("REMOTE:LEAVE", 0, [](CTester& t, const std::string&, const Args&) {
    // Clears the mode alone; instances and the power socket keep their state.
    t.measuring.remoteMode = false;
    return XmlReply(0);
  });
  tester.On("REMOTE:ENVIRONMENT:LIST:DEFINITIONS", 0, [](CTester& t, const std::string&, const Args&) {
    return XmlReply(0, DefinitionList(t.measuring));
  });
  RegisterKind(tester, false);
  RegisterKind(tester, true);

  // The rest of the line arrives as one argument, because the activation text holds spaces itself.
  tester.On("REMOTE:POWERSOCKET:ACTIVATE", CTester::kRest, [](CTester& t, const std::string&, const Args& a) {
    CMeasuring& m = t.measuring;
    if (m.strict && !IsActivationText(a[0])) return XmlReply(kInvalidParameter);
    // Keeps each accepted text in order, also when the socket was on already.
    m.activations.push_back(a[0]);
    m.socketOn = true;
    // Every activation starts both waiting counts anew.
    m.activePolled = m.hotPolled = 0;
    return XmlReply(0);
  });
  tester.On("REMOTE:POWERSOCKET:DEACTIVATE", 0, [](CTester& t, const std::string&, const Args&) {
    // A stuck socket still answers with code 0 but stays on, which shows only in later polls.
    if (!t.measuring.socketStuck) t.measuring.socketOn = false;
    return XmlReply(0);
  });
  tester.On("REMOTE:POWERSOCKET:ISACTIVE", 0, [](CTester& t, const std::string&, const Args&) {
    CMeasuring& m = t.measuring;
    // With activePolls at 2 the first two polls say false and the third true; with 0 the first
    // says true. Polls while the socket is off are not counted, since the left side ends the test.
    const bool on = m.socketOn && m.activePolled++ >= m.activePolls;
    return XmlReply(0, on ? "true" : "false");
  });
  tester.On("REMOTE:POWERSOCKET:ISHOT", 0, [](CTester& t, const std::string&, const Args&) {
    CMeasuring& m = t.measuring;
    // Counts apart from the active polls, so the two states can arrive at different times.
    const bool hot = m.socketOn && m.hotPolled++ >= m.hotPolls;
    return XmlReply(0, hot ? "true" : "false");
  });
}

}  // namespace EMU
