// The check results the tester reports, scripted per call.
#include "EmuTester.h"

namespace EMU {

namespace {
constexpr int kRefused = 202;

// Zero and negative numbers are refused as well as text that is no integer.
bool ToCode(const std::string& s, int& n) { return ParseInteger(s, n) && n > 0; }

bool ParseOne(const std::string& item, CCheckReply& reply) {
  // Reset first, because the plain result below sets no kind and the reply may hold an earlier
  // item.
  reply = CCheckReply();
  if (item == "empty") {
    reply.kind = CCheckReply::Empty;
    return true;
  }
  if (item == "silence") {
    reply.kind = CCheckReply::Silence;
    return true;
  }
  if (item == "refuse" || item.rfind("refuse:", 0) == 0) {
    reply.kind = CCheckReply::Refusal;
    reply.code = kRefused;
    return item == "refuse" || ToCode(item.substr(7), reply.code);
  }
  // A leading equals sign forces a plain result, so "=empty" gives the result "empty" and not the
  // keyword's reply.
  std::string text = item.rfind('=', 0) == 0 ? item.substr(1) : item;
  // The last colon splits, so "a:b:3" gives result "a:b" and index "3"; ":3" fails because no
  // result is left.
  if (const auto colon = text.rfind(':'); colon != std::string::npos) {
    reply.index = text.substr(colon + 1);
    text.erase(colon);
  }
  reply.result = text;
  return !text.empty();
}
}  // namespace

// An empty text, a doubled comma or a trailing comma yields an empty item and fails; out then
// keeps the items read before it.
bool ParseCheckReplies(const std::string& text, std::vector<CCheckReply>& out) {
  out.clear();
  std::size_t from = 0;
  while (true) {
    const std::size_t comma = text.find(',', from);
    CCheckReply reply;
    if (!ParseOne(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from), reply))
      return false;
    out.push_back(reply);
    if (comma == std::string::npos) return true;
    from = comma + 1;
  }
}

// Each call uses up one scripted reply. Once the script is empty, the fixed result of that name
// applies, and without one the result is "OK" with no index set.
std::string CheckResultReply(CMeasuring& measuring, const CInstance& instance) {
  CCheckReply reply;
  auto scripted = measuring.checkReplies.find(instance.name);
  if (scripted != measuring.checkReplies.end() && !scripted->second.empty()) {
    reply = scripted->second.front();
    scripted->second.pop_front();
  } else if (auto fixed = measuring.checkResults.find(instance.name); fixed != measuring.checkResults.end()) {
    reply.result = fixed->second.first;
    reply.index = fixed->second.second;
  } else {
    reply.result = "OK";
  }
  switch (reply.kind) {
    case CCheckReply::Silence: return std::string();
    case CCheckReply::Refusal: return XmlReply(reply.code);
    case CCheckReply::Empty:
      return XmlReply(0, "<CheckResult index=\"" + XmlEscape(reply.index) + "\"/>");
    case CCheckReply::Result: break;
  }
  return XmlReply(0, "<CheckResult result=\"" + XmlEscape(reply.result) + "\" index=\"" +
                         XmlEscape(reply.index) + "\"/>");
}

}  // namespace EMU
