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
constexpr int kUnknownMeasurement = 201;
constexpr int kUnknownInstance = 202;

const char* const kFunction = "REMOTE:ENVIRONMENT:INSTANCE:MEASURINGFUNCTION";
const char* const kCheck = "REMOTE:ENVIRONMENT:INSTANCE:MEASURINGCHECK";

std::string Data(const std::string& root, const std::string& attributes,
                 const std::string& inner = std::string()) {
  return "<" + root + attributes + (inner.empty() ? "/>" : ">" + inner + "</" + root + ">");
}
std::string Attr(const std::string& name, const std::string& value) {
  return " " + name + "=\"" + XmlEscape(value) + "\"";
}

std::string DefinitionList(const CMeasuring& m) {
  std::string inner;
  for (const auto& [id, caption] : m.definitionList)
    inner += Data("MeasuringDefinition", Attr("identifier", id) + Attr("caption", caption));
  return Data("MeasuringDefinitions", "", inner);
}

// One value of the built-in result: 0.12 Ohm with its limits.
std::string BuiltInResult(const std::string& name) {
  const std::string ranged =
      Data("Prefix", Attr("symbol", "") + Attr("factorAsPowerOfTen", "0")) + Data("Unit", Attr("name", "Ohm"));
  const std::string value =
      Data("Value", Attr("representation", "0.12") + Attr("value", "0.12"),
           Data("pureRangedValue", Attr("representation", "0.12") + Attr("value", "0.12"), ranged) +
               Data("upperRangedValue", Attr("representation", "<value") + Attr("value", "0.3"), ranged));
  return Data("MeasuringResult", Attr("identifier", name),
              Data("MeasuringValues", "",
                   Data("MeasuringValue", Attr("identifier", name) + Attr("priority", "HIGHEST"), value)));
}

// The instance an instance command names, when it is of the command's kind.
CInstance* Find(CTester& t, const std::string& id, bool check) {
  auto it = t.measuring.instances.find(id);
  return it == t.measuring.instances.end() || it->second.check != check ? nullptr : &it->second;
}

void RegisterKind(CTester& tester, bool check) {
  const std::string type = check ? "CHECK" : "FUNCTION";
  const std::string inst = check ? kCheck : kFunction;

  tester.On("REMOTE:ENVIRONMENT:DEFINITION:MEASURING" + type, 1,
            [](CTester& t, const std::string&, const Args& a) {
              auto it = t.measuring.definitions.find(a[0]);
              return it == t.measuring.definitions.end() ? XmlReply(kUnknownMeasurement)
                                                         : XmlReply(0, it->second);
            });
  tester.On("REMOTE:ENVIRONMENT:CREATE:MEASURING" + type, 1,
            [check](CTester& t, const std::string&, const Args& a) {
              if (!t.measuring.definitions.count(a[0])) return XmlReply(kUnknownMeasurement);
              CInstance i;
              i.id = std::to_string(t.measuring.nextInstance++);
              i.name = a[0];
              i.check = check;
              t.measuring.instances[i.id] = i;
              return XmlReply(0, Data("MeasuringInstance", Attr("identifier", i.name) + Attr("instanceID", i.id)));
            });
  tester.On("REMOTE:ENVIRONMENT:DESTROY:MEASURING" + type, 1,
            [check](CTester& t, const std::string&, const Args& a) {
              if (!Find(t, a[0], check)) return XmlReply(kUnknownInstance);
              t.measuring.instances.erase(a[0]);
              return XmlReply(0);
            });

  tester.On(inst + ":PARAMETER:ISRELEVANT", 2, [check](CTester& t, const std::string&, const Args& a) {
    if (!Find(t, a[0], check)) return XmlReply(kUnknownInstance);
    return XmlReply(0, t.measuring.irrelevant.count(a[1]) ? "false" : "true");
  });
  tester.On(inst + ":PARAMETER:SET", 3, [check](CTester& t, const std::string&, const Args& a) {
    CInstance* i = Find(t, a[0], check);
    if (!i) return XmlReply(kUnknownInstance);
    i->parameters[a[1]] = a[2];
    return XmlReply(0);
  });
  tester.On(inst + ":PARAMETER:GET", 2, [check](CTester& t, const std::string&, const Args& a) {
    CInstance* i = Find(t, a[0], check);
    if (!i) return XmlReply(kUnknownInstance);
    auto p = i->parameters.find(a[1]);
    return XmlReply(0, p == i->parameters.end() ? std::string() : p->second);
  });
  tester.On(inst + ":DUMP", 1, [check](CTester& t, const std::string&, const Args& a) {
    CInstance* i = Find(t, a[0], check);
    if (!i) return XmlReply(kUnknownInstance);
    std::string inner;
    for (const auto& [id, value] : i->parameters)
      inner += Data("MeasuringParameterEnum",
                    Attr("identifier", id) + Attr("isRelevant", t.measuring.irrelevant.count(id) ? "false" : "true"),
                    Data("Value", Attr("value", value), Data("Prefix", Attr("factorAsPowerOfTen", "0"))));
    return XmlReply(0, Data("MeasuringInstance", Attr("identifier", i->name),
                            Data("MeasuringParameters", "", inner)));
  });
  tester.On(inst + ":NEEDSPOWERSOCKET", 1, [check](CTester& t, const std::string&, const Args& a) {
    CInstance* i = Find(t, a[0], check);
    if (!i) return XmlReply(kUnknownInstance);
    return XmlReply(0, Data("PowerSocket", Attr("value", t.measuring.needsPowerSocket.count(i->name) ? "ON" : "OFF")));
  });
  tester.On(inst + ":START", 1, [check](CTester& t, const std::string&, const Args& a) {
    CInstance* i = Find(t, a[0], check);
    if (!i) return XmlReply(kUnknownInstance);
    int code = 0;
    if (!t.measuring.startCodes.empty()) {
      code = t.measuring.startCodes.front();
      t.measuring.startCodes.pop_front();
    }
    if (code == 0) i->running = true;
    return XmlReply(code);
  });
  tester.On(inst + ":STOP", 1, [check](CTester& t, const std::string&, const Args& a) {
    CInstance* i = Find(t, a[0], check);
    if (!i) return XmlReply(kUnknownInstance);
    i->running = false;
    return XmlReply(0);
  });
  tester.On(inst + ":RESULT:DUMP", 1, [check](CTester& t, const std::string&, const Args& a) {
    CInstance* i = Find(t, a[0], check);
    if (!i) return XmlReply(kUnknownInstance);
    if (check) return CheckResultReply(t.measuring, *i);
    auto r = t.measuring.results.find(i->name);
    if (r == t.measuring.results.end() || r->second.empty()) return XmlReply(0, BuiltInResult(i->name));
    const std::size_t n = std::min(i->resultsServed++, r->second.size() - 1);
    return XmlReply(0, r->second[n]);
  });
}
}  // namespace

void RegisterRemoteCommands(CTester& tester) {
  tester.On("REMOTE:ENTER", 0, [](CTester& t, const std::string&, const Args&) {
    t.measuring.remoteMode = true;
    return XmlReply(0);
  });
  tester.On("REMOTE:LEAVE", 0, [](CTester& t, const std::string&, const Args&) {
    t.measuring.remoteMode = false;
    return XmlReply(0);
  });
  tester.On("REMOTE:ENVIRONMENT:LIST:DEFINITIONS", 0, [](CTester& t, const std::string&, const Args&) {
    return XmlReply(0, DefinitionList(t.measuring));
  });
  RegisterKind(tester, false);
  RegisterKind(tester, true);

  tester.On("REMOTE:POWERSOCKET:ACTIVATE", CTester::kRest, [](CTester& t, const std::string&, const Args& a) {
    CMeasuring& m = t.measuring;
    m.activations.push_back(a[0]);
    m.socketOn = true;
    m.activePolled = m.hotPolled = 0;
    return XmlReply(0);
  });
  tester.On("REMOTE:POWERSOCKET:DEACTIVATE", 0, [](CTester& t, const std::string&, const Args&) {
    if (!t.measuring.socketStuck) t.measuring.socketOn = false;
    return XmlReply(0);
  });
  tester.On("REMOTE:POWERSOCKET:ISACTIVE", 0, [](CTester& t, const std::string&, const Args&) {
    CMeasuring& m = t.measuring;
    const bool on = m.socketOn && m.activePolled++ >= m.activePolls;
    return XmlReply(0, on ? "true" : "false");
  });
  tester.On("REMOTE:POWERSOCKET:ISHOT", 0, [](CTester& t, const std::string&, const Args&) {
    CMeasuring& m = t.measuring;
    const bool hot = m.socketOn && m.hotPolled++ >= m.hotPolls;
    return XmlReply(0, hot ? "true" : "false");
  });
}

}  // namespace EMU
