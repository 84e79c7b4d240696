// What a running measurement has measured so far: the one value the
// measuring dialog shows for a function, the resistance and voltage values of
// the insulation measurement, and the result of a measuring check.
#include <array>
#include <cmath>

#include "UTL_STR_Utilities.h"
#include "VARD_Driver.h"

namespace VARD {

namespace {

// One rule of the selection: the identifiers it takes, what else must hold,
// whether the unit must be known to the tester's language file, and the
// factor that brings the value into the host's unit.
struct SRule {
  std::array<const char16_t*, 6> identifiers;
  enum ECondition { cHighest, cCurrentKind, cNone, cFunction } condition;
  int currentKind;  // cCurrentKind
  std::array<const char*, 2> functions;  // cFunction
  bool unitCheck;
  double scale;  // 0: 10^-6 under RISO, else 1
};

constexpr double kRisoScale = 0;

constexpr SRule kRules[] = {
    {{u"R"}, SRule::cHighest, 0, {}, true, kRisoScale},
    {{u"ICLIP-VAC", u"IPE-eff", u"IB-eff", u"IG-eff", u"IA-eff", u"IP-eff"}, SRule::cCurrentKind, 2, {}, true, 1e6},
    {{u"IPE-AC", u"IB-AC", u"IG-AC", u"IA-AC", u"IP-AC"}, SRule::cCurrentKind, 4, {}, true, 1e6},
    {{u"IPE-DC", u"IB-DC", u"IG-DC", u"IA-DC", u"IP-DC"}, SRule::cCurrentKind, 8, {}, true, 1e6},
    {{u"US1-eff", u"DMM-VACDC"}, SRule::cCurrentKind, 2, {}, true, 1},
    {{u"US1-AC", u"DMM-VAC"}, SRule::cCurrentKind, 4, {}, true, 1},
    {{u"US1-DC", u"DMM-VDC"}, SRule::cCurrentKind, 8, {}, true, 1},
    {{u"ta"}, SRule::cNone, 0, {}, true, 1e3},
    {{u"I-Netz-AC"}, SRule::cFunction, 0, {"PLR8 1001001", "PLR8 1001003"}, true, 1},
    {{u"ULN-eff"}, SRule::cFunction, 0, {"PLR8 1001002", "PLR8 1001004"}, true, 1},
    {{u"Frequenz"}, SRule::cFunction, 0, {"PLR8 1001005", "PLR8 1001005\xB9"}, true, 1},
    {{u"P-Wirk"}, SRule::cFunction, 0, {"PLR8 1001006", "PLR8 1001006\xB9"}, true, 1},
    {{u"P-Schein"}, SRule::cFunction, 0, {"PLR8 1001007", "PLR8 1001007\xB9"}, true, 1},
    {{u"Leistungsfaktor"}, SRule::cFunction, 0, {"PLR8 1001008", "PLR8 1001008\xB9"}, false, 1},
};

bool Names(const SRule& rule, const UnicodeString& identifier) {
  for (const char16_t* id : rule.identifiers)
    if (id && identifier == id) return true;
  return false;
}

const SRule* RuleOf(const CMeasureValue& v, int currentKind, const AnsiString& functionId) {
  for (const SRule& rule : kRules) {
    if (!Names(rule, v.identifier)) continue;
    switch (rule.condition) {
      case SRule::cHighest:
        if (v.priority == u"HIGHEST") return &rule;
        break;
      case SRule::cCurrentKind:
        if (currentKind == rule.currentKind) return &rule;
        break;
      case SRule::cNone:
        return &rule;
      case SRule::cFunction:
        for (const char* f : rule.functions)
          if (functionId == f) return &rule;
        break;
    }
  }
  return nullptr;
}

// The value's number times its power of ten; false for a text that is no number.
bool NumberOf(const CPureRangedValue& pure, double& number) {
  double n = 0;
  if (!UTL::IsFloat(pure.value) || !UTL::ParseFloat(pure.value, n)) return false;
  number = n * std::pow(10.0, pure.powerOfTen);
  return true;
}

}  // namespace

bool CDriver::IsKnownUnit(const UnicodeString& unit) const {
  return deviceTexts_.count(AnsiString(unit)) > 0;
}

// A refused dump or one that could not be read is a reading that failed, and
// the user reads why (the tester's reason), not the parser's message.
CMeasureValueVec CDriver::ReadValues(const AnsiString& instanceId, bool& read) {
  read = false;
  readingFailure_ = UnicodeString();
  CMeasureValueVec values;
  if (!remote_) return values;
  try {
    values = remote_->GetMeasureValue(instanceId, read);
  } catch (...) {
    if (Line() == ELine::Gone) throw;
    read = false;
    values.clear();
  }
  if (!read) {
    readingFailure_ = TesterReason();
    if (readingFailure_.IsEmpty()) readingFailure_ = NoReplyText();
  }
  return values;
}

AW::CResultValue CDriver::GetLiveValues(E_Measure kind, const AnsiString& instanceId,
                                        AW::CFuncElecSafety function, AW::CResultValue& value,
                                        bool& found) {
  AW::CResultValue out;
  bool read = false;
  const CMeasureValueVec values = ReadValues(instanceId, read);
  if (read) {
    const AnsiString functionId(function.FunctionId);
    for (const CMeasureValue& v : values) {
      const SRule* rule = RuleOf(v, function.CurrentKind, functionId);
      if (!rule) continue;
      if (rule->unitCheck && !IsKnownUnit(v.pure.unit)) continue;
      double number = 0;
      if (!NumberOf(v.pure, number)) break;
      const double scale = rule->scale == kRisoScale ? (kind == emRISO ? 1e-6 : 1.0) : rule->scale;
      out.Prefix = static_cast<std::uint32_t>(v.pure.sign);
      out.Value = number * scale;
      found = true;
      break;
    }
  }
  value = out;
  return out;
}

AW::CResults CDriver::GetLiveVoltage(E_Measure kind, const AnsiString& instanceId, bool& found) {
  AW::CResults list(0, 1);
  bool read = false;
  const CMeasureValueVec values = ReadValues(instanceId, read);
  if (read) {
    for (const CMeasureValue& v : values) {
      const bool resistance = v.identifier == u"R" && v.priority == u"HIGHEST";
      const bool voltage = !resistance && v.identifier == u"U-Ist" && v.priority == u"LOWER";
      if (!resistance && !voltage) continue;
      double number = 0;
      if (!IsKnownUnit(v.pure.unit) || !NumberOf(v.pure, number)) continue;
      AW::CResultValue out;
      out.Prefix = static_cast<std::uint32_t>(v.pure.sign);
      out.Value = resistance && kind == emRISO ? number * 1e-6 : number;
      list.Add(out);
      found = true;
    }
  }
  return AW::CResults(list);
}

// A refused read is a reading that failed, not an exception, so that the
// check can be read again.
CCheckResult CDriver::GetCheckResult(const AnsiString& instanceId, bool& read) {
  read = false;
  readingFailure_ = UnicodeString();
  if (!remote_) return CCheckResult();
  CCheckResult result;
  try {
    result = remote_->GetCheckMResult(instanceId, read);
  } catch (...) {
    if (Line() == ELine::Gone) throw;
    read = false;
  }
  if (!read) {
    readingFailure_ = TesterReason();
    if (readingFailure_.IsEmpty()) readingFailure_ = NoReplyText();
  }
  return result;
}

}  // namespace VARD
