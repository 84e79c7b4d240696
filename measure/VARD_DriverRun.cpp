// Running a prepared measuring function: the function's catalogue record
// turned into the tester's parameter values, each sent and read back, the
// whole set checked against the tester's dump, the power socket made ready
// and the measurement started.
#include <algorithm>
#include <initializer_list>

#include "Clock.h"
#include "Dialogs.h"
#include "SysUtils.h"
#include "U_BTL_ProgressDLG.h"
#include "UTL_STR_Utilities.h"
#include "UiDriver.h"
#include "VARD_DeviceHelpers.h"
#include "VARD_Driver.h"
#include "VARD_Helpers.h"
#include "VARD_i18n.h"

namespace VARD {

namespace {

// Brings an instance that PrepareMeasure created to a started measurement. RunMeasure carries one
// table of parameters through its phases: the catalogue record fills the shown texts, conversion
// checks them or turns them into values, the transfer sends them and reads them back, and the
// tester's dump is compared with the same table. Errors found in a phase end the run, so the power
// socket is made ready only after the dump has agreed. The protocol version, kept in the driver
// between runs, decides which parameters are sent.
constexpr int txtAdjusted = 377;
constexpr int txtTransfer = 380;
constexpr int txtPreparing = 381;
// 25 steps of 250 ms make at most 6.25 s of waiting for the tester to settle.
constexpr int kSocketWaitSteps = 25;
constexpr std::uint32_t kSocketWaitMs = 250;
constexpr std::uint32_t kStartPauseMs = 100;
constexpr std::uint32_t kCheckStepMs = 250;
// Used up in steps of kStartPauseMs: 1000 / 100 gives up to ten more tries after the first start.
constexpr int kStartBudgetMs = 1000;

// The values index the parameter table in RunMeasure, and kParams gives its size, so it must stay
// last. A new parameter also needs its key, its record field, a conversion, a transfer and a place
// in the dump comparison.
enum EParam { pType, pCurrent, pFrequency, pOffset, pPolarity, pRiso, pVoltage, pRef, pAngle, pClamp, pFault, kParams };

// One row of the table. An empty value means that nothing was converted for this kind of
// measurement; parameters that are only checked keep it empty and are sent as their shown text.
struct SParam {
  AnsiString key;       // the definition key
  UnicodeString shown;  // the record's text as the user reads it
  AnsiString value;     // the converted value, where there is one
};

// The records write "-" for a setting that is not given, so it counts the same as an empty text.
bool Set(const UnicodeString& text) { return !text.IsEmpty() && text != u"-"; }

bool In(int kind, std::initializer_list<int> kinds) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// Text that is no number counts as 0, which is why a ratio such as "1 : 1" has to be rewritten
// before it is compared.
double NumberOrZero(const UnicodeString& text) {
  double v = 0;
  return UTL::ParseFloat(text, v) ? v : 0;
}

// Turns "1,5" into "1.5", so that a decimal comma on one side does not count as a difference.
UnicodeString Dotted(const UnicodeString& text) { return ReplaceChar(text, u",", u"."); }

void InfoBox(int text, const UnicodeString& lines) {
  Dialogs::MessageDlg(GetIDSText(text) + lines, Platform::mtInformation, Platform::MsgDlgButton(Platform::mbOK));
}

// "=" and "~" of the test-current texts as the user knows them.
UnicodeString CurrentKinds(const UnicodeString& lines) {
  return ReplaceFirst(ReplaceFirst(lines, u"=", u"DC"), u"~", u"AC");
}

}  // namespace

// Gives the text id for an IB record's method code. Methods 1 to 3 have other ids from firmware
// 01.08.02 on: method 1 is TS1103 below it and TS1315 from it on. Methods 4 and 5 have one id for
// both, and any other code gives an empty id.
UnicodeString CDriver::GetTextIdByFirmware(int method) const {
  const bool recent = !VersionBelow(GlobalTesterInfo().Firmware, u"01.08.02");
  switch (method) {
    case 1: return recent ? u"TS1315" : u"TS1103";
    case 2: return recent ? u"TS1316" : u"TS1104";
    case 3: return recent ? u"TS1287" : u"TS1106";
    case 4: return u"TS1087";
    case 5: return u"TS1234";
    default: return UnicodeString();
  }
}

// Finds the number of a fault condition by its text: each definition key is looked up in the
// device texts, and the first whose text equals shown exactly gives the number. On "-" and on
// failure value is left as it was, so the caller's preset counts.
bool CDriver::GetFaultConditionValue(const AnsiString& shown, AnsiString& value,
                                     CMeasureParameter definitions) const {
  if (shown == "-") return true;
  for (const auto& [key, number] : definitions.fourthEnumValues) {
    auto it = deviceTexts_.find(key);
    // A key without a device text cannot be matched and is passed over.
    if (it == deviceTexts_.end()) continue;
    if (it->second == shown) {
      value = AnsiString(std::to_string(number));
      return true;
    }
  }
  return false;
}

// Gives the form in which an offset is sent and may shorten shown to match it. "0,12345" becomes
// "0.12345", is cut to "0.123", and goes out as "123E-3". "0,5" goes out as "500E-3" with shown
// unchanged, and "2.5" stays "2.5".
AnsiString CDriver::OffsetForm(UnicodeString& shown) {
  UnicodeString text = shown;
  if (UTL::IsFloat(text)) {
    const int comma = text.Pos(u',');
    if (comma > 0) text = text.SubString(1, comma - 1) + u"." + text.SubString(comma + 1, text.Length() - comma);
    // Strings count from 1 here, so text[2] is the second character: one digit before the point
    // and at most three after it remain. For values below 1 this makes the product with 1000 a
    // whole number.
    if (text.Length() > 5 && text[2] == u'.') {
      text = text.SubString(1, 5);
      shown = text;
    }
  }
  double v = 0;
  if (UTL::ParseFloat(text, v) && v > 0 && v < 1)
    return AnsiString(System::Sysutils::FloatToStr(v * 1000)) + "E-3";
  return AnsiString(text);
}

// Needs the instance id and the definitions that PrepareMeasure gave for the same kind. It returns
// true only when the tester accepted the start; a cancel by the user can leave it as epUserCancel
// instead of false.
bool CDriver::RunMeasure(E_Measure kind, const AnsiString& functionId, const AnsiString& instanceId,
                         CMeasureParameter definitions) {
  const int type = GetMeasuringType(kind);
  try {
    if (!remote_) return false;
    // Loaded on each run, as DisplayAdjustedParameter decides after the dump whether the user sees
    // the values.
    settings_.Load();
    progress_->Step();
    SParam p[kParams];
    // The same row has different definition keys depending on the kind. The key serves twice: for
    // the label in a warning, and for finding the identifier the tester expects.
    p[pType].key = kind == emRISO || kind == emShortCircuitCheck ? "TS1160" : "TS1073";
    p[pCurrent].key = "TS1176";
    p[pFrequency].key = kind == emRPE ? "TS1096" : "TS1090";
    p[pOffset].key = "TS1177";
    p[pPolarity].key = "TS1101";
    p[pRiso].key = "TS1161";
    p[pVoltage].key = "TS1102";
    p[pRef].key = "TS1091";
    p[pAngle].key = "TS1089";
    p[pClamp].key = "TS1262";
    p[pFault].key = "TS1341";
    // "0" stands for no fault condition to send: the transfer skips it, and GetFaultConditionValue
    // overwrites it only when it finds a match.
    p[pFault].value = "0";

    progress_->SetShown(false);
    progress_->BeginParameterTransfer(UnicodeString(), GetIDSText(txtPreparing));

    // Before RPE the socket is asked (the tester settles after it was live):
    // a state it does not tell readably ends the step with the reason.
    const ESocket socket = protocolVersion_.IsEmpty() || kind != emRPE ? ESocket::Off : SocketState();
    if (socket == ESocket::Unknown) {
      progress_->Finish();
      Warn(Unanswered());
      return false;
    }
    // Asked once and then kept for later runs; an empty answer is asked for again on the next run.
    if (protocolVersion_.IsEmpty()) {
      protocolVersion_ = remote_->RemoteVersion();
    } else if (socket == ESocket::On) {
      BTL::GAuto_FormPtr<TProgressDLG> wait;
      wait->Setup(kSocketWaitSteps, true, true, u"VARDOLIN R8", GetIDSText(txtTransfer), UnicodeString(), nullptr, 0);
      wait->Start(kSocketWaitSteps);
      EWaitEnd end = EWaitEnd::Elapsed;
      // A wait that does not run its full time leaves the loop at once; a cancel among these is
      // then passed on by CheckCancel.
      for (int i = 0; i < kSocketWaitSteps && (end = Wait(kSocketWaitMs)) == EWaitEnd::Elapsed; ++i) wait->StepBy(1);
      wait->Finish();
      if (end == EWaitEnd::Cancelled) CheckCancel();
    }
    // The clamp factor is sent from protocol 00.00.006 on, the fault condition only with exactly
    // 00.00.008, and the supply voltage only with exactly 00.00.004. Protocol 00.00.007 therefore
    // gets the clamp factor but neither of the others.
    const bool clampTaken = !VersionBelow(protocolVersion_, u"00.00.006");
    const bool faultTaken = protocolVersion_ == u"00.00.008";
    const bool oldProtocol = remote_->RemoteVersion() == u"00.00.004";

    auto text = [this](const UnicodeString& key) { return UnicodeString(GetDeviceText(AnsiString(key))); };
    auto fault = [&](const UnicodeString& key) {
      // With other protocols shown stays empty and the condition takes no part in the run.
      if (!faultTaken) return;
      const UnicodeString t = text(key);
      // A record without a condition means the normal one, which must be named by its text so that
      // it can be looked up among the definitions.
      p[pFault].shown = Set(t) ? t : UnicodeString(u"Normalzust.");
    };
    // The IG clamp factor "1 : 1" goes out as "1": unchanged it would compare
    // as 0, and no IG function with it could pass under the newer protocols.
    auto clamp = [&](const UnicodeString& factor) {
      if (clampTaken) p[pClamp].shown = factor == u"1 : 1" ? UnicodeString(u"1") : factor;
    };
    bool found = true;
    // Each case fills only the rows its kind uses. The rest stay empty, and the checks on value
    // and Set() further down pass over them.
    switch (kind) {
      case emRPE: {
        auto it = catalogues_.RPE.find(UnicodeString(functionId));
        // The assignment inside the condition is intended: found is read again after the switch.
        if ((found = it != catalogues_.RPE.end())) {
          p[pType].shown = text(it->second.TextId);
          p[pCurrent].shown = it->second.TestCurrent;
          p[pFrequency].shown = it->second.Frequency;
          p[pOffset].shown = it->second.ROffset;
          p[pPolarity].shown = it->second.Polarity;
        }
        break;
      }
      case emRISO: {
        auto it = catalogues_.RISO.find(UnicodeString(functionId));
        if ((found = it != catalogues_.RISO.end())) {
          p[pType].shown = text(it->second.TextId);
          p[pRiso].shown = it->second.TestVoltage;
        }
        break;
      }
      case emIPE: {
        auto it = catalogues_.IPE.find(functionId);
        if ((found = it != catalogues_.IPE.end())) {
          const CIPEParameter& r = it->second;
          p[pType].shown = text(r.TextId);
          p[pPolarity].shown = r.Polarity;
          p[pVoltage].shown = r.SupplyVoltage;
          p[pFrequency].shown = r.Frequency;
          p[pRef].shown = r.RefVoltage;
          clamp(r.ClampFactor);
          fault(r.Condition);
        }
        break;
      }
      case emIB: {
        auto it = catalogues_.IB.find(functionId);
        if ((found = it != catalogues_.IB.end())) {
          const CIBParameter& r = it->second;
          // An IB record holds a method code instead of a text id, so the id has to be chosen by
          // the tester's firmware.
          p[pType].shown = text(GetTextIdByFirmware(r.MethodCode));
          p[pPolarity].shown = r.Polarity;
          p[pVoltage].shown = r.SupplyVoltage;
          p[pFrequency].shown = r.Frequency;
          p[pRef].shown = r.RefVoltage;
          fault(r.Condition);
        }
        break;
      }
      case emIG: {
        auto it = catalogues_.IG.find(functionId);
        if ((found = it != catalogues_.IG.end())) {
          const CIGParameter& r = it->second;
          p[pType].shown = text(r.TextId);
          p[pPolarity].shown = r.Polarity;
          p[pVoltage].shown = r.SupplyVoltage;
          p[pFrequency].shown = r.Frequency;
          clamp(r.ClampFactor);
          p[pRef].shown = r.RefVoltage;
        }
        break;
      }
      case emIA: {
        auto it = catalogues_.IA.find(functionId);
        if ((found = it != catalogues_.IA.end())) {
          const CIAParameter& r = it->second;
          p[pType].shown = text(r.TextId);
          p[pAngle].shown = r.DiscreteSetting;
          p[pFrequency].shown = r.Frequency;
          p[pPolarity].shown = r.Polarity;
          p[pVoltage].shown = r.SupplyVoltage;
          p[pRef].shown = r.RefVoltage;
        }
        break;
      }
      case emIP: {
        auto it = catalogues_.IP.find(functionId);
        if ((found = it != catalogues_.IP.end())) {
          const CIPParameter& r = it->second;
          p[pType].shown = text(r.TextId);
          p[pVoltage].shown = r.SupplyVoltage;
          p[pPolarity].shown = r.Polarity;
          p[pFrequency].shown = r.Frequency;
          p[pRef].shown = r.RefVoltage;
        }
        break;
      }
      case emU: {
        auto it = catalogues_.U.find(functionId);
        if ((found = it != catalogues_.U.end())) {
          p[pType].shown = text(it->second.TextId);
          p[pPolarity].shown = it->second.Polarity;
        }
        break;
      }
      case emP: {
        auto it = catalogues_.P.find(functionId);
        // Polarity is the one setting of this kind; it is left out of the type conversion below,
        // so no type is sent.
        if ((found = it != catalogues_.P.end())) p[pPolarity].shown = it->second.Polarity;
        break;
      }
      case emContinuityTest: {
        auto it = catalogues_.EL1.find(functionId);
        if ((found = it != catalogues_.EL1.end())) p[pType].shown = text(it->second.TextId);
        break;
      }
      // The type comes from the driver's own short-circuit settings, so no catalogue is searched
      // and functionId does not matter.
      case emShortCircuitCheck:
        p[pType].shown = text(shortCircuit_.TextId);
        break;
      // These kinds have no record to look up. found stays true, and the run goes on with nothing
      // to convert or send.
      case emPRCD:
      case emClosedCircuitCheck:
      case emInsulationCheck:
      case emPeDetCheck:
      case emProbeCheck:
        break;
      default:
        found = false;
        break;
    }
    if (!found) {
      progress_->Finish();
      return false;
    }
    // A record without a reference voltage takes the default from the tester's definitions, which
    // then passes through the range check and the transfer like a value from the record.
    if (In(kind, {emIPE, emIB, emIG, emIA, emIP}) && !Set(p[pRef].shown))
      p[pRef].shown = System::Sysutils::FloatToStr(definitions.plainRangeDefault);

    // --- conversion ---------------------------------------------------------------
    UnicodeString errors;
    auto line = [](UnicodeString& list, const UnicodeString& label, const UnicodeString& shown) {
      list += label + u": " + shown + u"\n";
    };
    auto refuse = [&](EParam which) { line(errors, text(UnicodeString(p[which].key)), p[which].shown); };
    // ok is worked out before the call, and the conversion has filled the row's value by then. A
    // refusal does not stop the others, so the user sees every unusable setting in one warning.
    auto convert = [&](EParam which, bool ok) {
      if (!ok) refuse(which);
    };
    const CMeasureParameter& d = definitions;
    if (In(kind, {emRPE, emRISO, emIPE, emIB, emIG, emIA, emIP, emU, emContinuityTest, emShortCircuitCheck}))
      convert(pType, GetMeasuringTypeValue(d, AnsiString(p[pType].shown), p[pType].value));
    if (kind == emRPE) convert(pCurrent, GetTestCurrentValue(d, AnsiString(p[pCurrent].shown), p[pCurrent].value));
    // A pure check against the listed values: no value is produced, and the shown text itself is
    // sent later.
    if (In(kind, {emRPE, emIPE, emIB, emIG, emIA, emIP}))
      convert(pFrequency, CheckListedValue(d, p[pFrequency].shown, lkFrequency));
    progress_->Step();
    if (kind == emRPE) convert(pOffset, CheckOffsetRange(d, AnsiString(p[pOffset].shown)));
    if (In(kind, {emRPE, emIPE, emIB, emIG, emIA, emIP, emU, emP}))
      convert(pPolarity, GetPolarityValue(d, AnsiString(p[pPolarity].shown), p[pPolarity].value));
    if (kind == emRISO) convert(pRiso, CheckRisoTestVoltageRange(d, AnsiString(p[pRiso].shown)));
    if (In(kind, {emIPE, emIB, emIG, emIA, emIP}) && oldProtocol)
      convert(pVoltage, CheckListedValue(d, p[pVoltage].shown, lkTestVoltage));
    if (In(kind, {emIPE, emIB, emIG, emIA, emIP}))
      convert(pRef, CheckReferenceVoltageRange(d, AnsiString(p[pRef].shown)));
    if (kind == emIA) convert(pAngle, CheckListedValue(d, p[pAngle].shown, lkAngle));
    // Nothing has been set on the tester up to here, so a refusal leaves the instance's parameters
    // untouched.
    if (!errors.IsEmpty()) {
      progress_->Finish();
      Warn(EWarning::NotConvertible, errors);
      return false;
    }

    progress_->Step();
    // A condition that no definition matches is refused only where the protocol takes conditions;
    // elsewhere shown is empty and the failed lookup counts for nothing.
    if ((kind == emIPE || kind == emIB) && !GetFaultConditionValue(AnsiString(p[pFault].shown), p[pFault].value, d) &&
        faultTaken)
      refuse(pFault);
    progress_->BeginParameterTransfer(UnicodeString(), GetIDSText(txtTransfer));

    // --- transfer -----------------------------------------------------------------
    // A parameter is taken only by the tester's own answers: relevant or not,
    // set, and read back. One that it did not answer readably is told as
    // such, not as refused.
    CRemote::EReply unanswered = CRemote::EReply::Read;
    // Must be called right after each request, because Answered() and LastReply() tell only of the
    // last one. It notes how a reply went missing, so that the warning further down can say so.
    auto answered = [&] {
      if (!remote_->Answered()) unanswered = remote_->LastReply();
      return remote_->Answered();
    };
    // The tester's own name for the parameter. A request is built as instance id, identifier and,
    // for setting, the value, with a blank between them.
    auto id = [this, &p](EParam which) { return GetDefinitionText(p[which].key); };
    auto relevant = [&](const AnsiString& query) {
      const CRemote::EAnswer answer = remote_->IsParameterRelevant(type, query);
      answered();
      return answer;
    };
    // A reply not read ends the transfer: the step cannot take its
    // parameters, and the socket a step before left on may be live.
    auto transfer = [&](EParam which, const AnsiString& sent, auto check) {
      if (Line() >= ELine::Missed) return;
      const AnsiString query = instanceId + " " + id(which);
      const CRemote::EAnswer isRelevant = relevant(query);
      // A plain No skips the parameter without an error, since the tester does not use it for this
      // function. Any answer other than Yes or No lists it as not taken.
      if (isRelevant != CRemote::EAnswer::No) {
        bool taken = isRelevant == CRemote::EAnswer::Yes && remote_->SetParameter(type, query + " " + sent);
        // The reply to the setting has to be noted before GetParameter replaces it as the last
        // one.
        if (isRelevant == CRemote::EAnswer::Yes) answered();
        if (taken) {
          const UnicodeString read(remote_->GetParameter(type, query));
          taken = answered() && check(read);
        }
        if (!taken) line(errors, UnicodeString(id(which)), p[which].shown);
      }
      progress_->Step();
    };
    // Compares the text read back exactly. The returned check holds its own copy of expected,
    // because the parameter is gone once equalTo has returned.
    auto equalTo = [](const AnsiString& expected) {
      return [expected](const UnicodeString& read) { return AnsiString(read) == expected; };
    };
    // For numbers that the tester may write differently from the record; ValuesMatch decides
    // whether they agree.
    auto matches = [](const UnicodeString& shown) {
      return [shown](const UnicodeString& read) { return ValuesMatch(read, shown); };
    };
    // Rows with a converted value are gated by value, the checked ones by Set(shown).
    if (!p[pCurrent].value.IsEmpty()) transfer(pCurrent, p[pCurrent].value, equalTo(p[pCurrent].value));
    if (!p[pType].value.IsEmpty()) transfer(pType, p[pType].value, equalTo(p[pType].value));
    if (Set(p[pFrequency].shown))
      transfer(pFrequency, AnsiString(p[pFrequency].shown), equalTo(AnsiString(p[pFrequency].shown)));
    // The clamp factor does not go through transfer(), because it is compared as a number: "1" and
    // "1.0" agree here, though they differ as text.
    if (Set(p[pClamp].shown) && clampTaken && Line() < ELine::Missed) {
      // The dotted text is kept in the row, as the dump comparison expects it in this form.
      p[pClamp].shown = Dotted(p[pClamp].shown);
      const AnsiString query = instanceId + " " + id(pClamp);
      const CRemote::EAnswer isRelevant = relevant(query);
      if (isRelevant != CRemote::EAnswer::No) {
        bool taken = false;
        if (isRelevant == CRemote::EAnswer::Yes) {
          // The result is kept apart so that the value is read back even after a refusal; both
          // must be good for the factor to count as taken.
          const bool accepted =
              remote_->SetParameter(type, AnsiString(Dotted(UnicodeString(query + " ") + p[pClamp].shown)));
          answered();
          const UnicodeString read(remote_->GetParameter(type, query));
          taken = answered() && accepted && NumberOrZero(read) == NumberOrZero(p[pClamp].shown);
        }
        if (!taken) line(errors, UnicodeString(id(pClamp)), p[pClamp].shown);
      }
      progress_->Step();
    }
    if (Set(p[pOffset].shown)) {
      const UnicodeString before = p[pOffset].shown;
      // Has to come before matches() below: it may shorten shown, and the value read back is
      // compared with the shortened text.
      const AnsiString sent = OffsetForm(p[pOffset].shown);
      transfer(pOffset, sent, matches(p[pOffset].shown));
      (void)before;
    }
    if (!p[pPolarity].value.IsEmpty()) transfer(pPolarity, p[pPolarity].value, equalTo(p[pPolarity].value));
    if (Set(p[pRiso].shown)) transfer(pRiso, AnsiString(p[pRiso].shown), matches(p[pRiso].shown));
    if (oldProtocol && Set(p[pVoltage].shown)) transfer(pVoltage, AnsiString(p[pVoltage].shown), matches(p[pVoltage].shown));
    if (Set(p[pRef].shown)) transfer(pRef, AnsiString(p[pRef].shown), matches(p[pRef].shown));
    if (Set(p[pAngle].shown)) transfer(pAngle, AnsiString(p[pAngle].shown), equalTo(AnsiString(p[pAngle].shown)));
    if ((kind == emIPE || kind == emIB) && p[pFault].value != "0" && faultTaken)
      transfer(pFault, p[pFault].value, equalTo(p[pFault].value));
    if (!errors.IsEmpty() || Line() >= ELine::Missed) {
      progress_->Finish();
      // The list of refused parameters is shown only when all replies were read. Otherwise the
      // user is told of the missing reply, as a parameter without an answer was not refused.
      if (unanswered == CRemote::EReply::Read && Line() < ELine::Missed) Warn(EWarning::ParameterRefused, errors);
      else Warn(MissingReply(unanswered == CRemote::EReply::Read ? remote_->LastReply() : unanswered));
      return false;
    }

    // --- the tester's dump ----------------------------------------------------------
    UnicodeString summary;
    const CParameterDumpVec dump = remote_->DumpParameters(type, instanceId);
    // A dump that was refused or could not be read fails the step: the
    // measurement never starts on parameters nobody has seen.
    if (!remote_->Accepted()) {
      progress_->Finish();
      WarnFailed(EWarning::DumpMismatch);
      return false;
    }
    for (const CParameterDump& entry : dump) {
      // Only rows that this run has filled may claim an entry of the dump.
      auto qualifies = [&](EParam which) {
        switch (which) {
          case pType: return true;
          case pCurrent: case pPolarity: return !p[which].value.IsEmpty();
          case pClamp: return Set(p[which].shown) && clampTaken;
          case pFault: return !p[which].value.IsEmpty() && faultTaken;
          default: return Set(p[which].shown);
        }
      };
      int match = -1;
      for (EParam which : {pType, pCurrent, pFrequency, pPolarity, pClamp, pRiso, pVoltage, pRef, pAngle, pFault}) {
        if (qualifies(which) && UnicodeString(id(which)) == entry.identifier) {
          match = which;
          break;
        }
      }
      // Entries that belong to none of the filled rows are ignored; they neither pass nor fail the
      // run.
      if (match < 0) continue;
      const EParam which = static_cast<EParam>(match);
      bool equal = false;
      // Converted parameters are compared by the value that was sent, the others by their text.
      // The clamp factor needs its comma replaced first, as its row already holds a point.
      switch (which) {
        case pType: case pCurrent: case pPolarity: case pFault:
          equal = AnsiString(entry.value) == p[which].value;
          break;
        case pClamp:
          equal = Dotted(entry.value) == p[which].shown;
          break;
        default:
          equal = entry.value == p[which].shown;
          break;
      }
      // An entry that the tester marks as not relevant counts neither as confirmed nor as an
      // error, even if its value differs.
      if (entry.isRelevant)
        line(equal ? summary : errors, entry.identifier,
             which == pFault ? UnicodeString(p[which].value) : p[which].shown);
      progress_->Step();
    }
    if (!errors.IsEmpty()) {
      progress_->Finish();
      Warn(EWarning::DumpMismatch, CurrentKinds(errors));
      return false;
    }
    // The message box holds up the run until the user closes it, so the socket and the start wait
    // for that.
    if (!summary.IsEmpty() && settings_.DisplayAdjustedParameter) {
      progress_->Finish();
      InfoBox(txtAdjusted, CurrentKinds(summary));
    }
    // No record gives a polarity for this kind. The value is set only now, after transfer and
    // dump, so it reaches the socket handling without being sent as a parameter.
    if (kind == emPRCD) p[pPolarity].value = "0";
    progress_->Finish();

    // Comes after the dump check, so that the socket is not made ready for parameters the tester
    // has not confirmed. False ends the run before any start is sent.
    if (!HandlePowerSocket(kind, instanceId, p[pPolarity].value, functionId)) return false;

    switch (kind) {
      case emShortCircuitCheck: {
        progress_->BeginShortCircuitCheck(shortCircuit_.Mode);
        progress_->Start();
        EWaitEnd end = EWaitEnd::Elapsed;
        // Holds the start back for five waits of 250 ms, 1.25 s in all, while the progress window
        // moves on; the other checks open their window and go straight on.
        for (int i = 0; i < 5 && end == EWaitEnd::Elapsed; ++i) {
          progress_->Step();
          end = Wait(kCheckStepMs);
        }
        if (end == EWaitEnd::Cancelled) CheckCancel();
        break;
      }
      case emClosedCircuitCheck: progress_->BeginClosedCircuitCheck(); progress_->Start(); break;
      case emInsulationCheck: progress_->BeginInsulationCheck(); progress_->Start(); break;
      case emContinuityTest: progress_->BeginContinuityTest(); progress_->Start(); break;
      default: break;
    }

    // A cancel the user gave while the socket came on or its setup time ran:
    // no start; nor while what an ending left stays live or unanswered.
    CheckCancel();
    if (!ending_.ClearForNew()) {
      progress_->Finish();
      return false;
    }
    // A start that got no answer may still have started the measurement.
    Left().StartSent(kind, instanceId);
    // How the first start that no readable reply answered went (Read: none).
    CRemote::EReply unknown = CRemote::EReply::Read;
    auto start = [&] {
      const bool ok = remote_->StartMeasure(type, instanceId);
      if (!remote_->Answered() && unknown == CRemote::EReply::Read) unknown = remote_->LastReply();
      return ok;
    };
    bool started = start();
    EWaitEnd end = EWaitEnd::Elapsed;
    // The tries end as soon as a reply is not read while the measurement may
    // run, the line is gone or the user cancels.
    for (int budget = kStartBudgetMs; !started && budget > 0; budget -= kStartPauseMs) {
      // Waiting before each new try also notices a cancel or a failing line, and then no further
      // start is sent.
      if ((end = Wait(kStartPauseMs)) != EWaitEnd::Elapsed) break;
      started = start();
    }
    // StartSent stays noted if this throws, so the measurement is still known as one that may be
    // running.
    if (end == EWaitEnd::Cancelled) CheckCancel();
    // A start refused to the last call is told to the user, and nothing runs;
    // after one without a readable answer the measurement may have started:
    // no refusal, and the ending stops it.
    if (!started) {
      progress_->Finish();
      if (unknown == CRemote::EReply::Read) {
        Left().Stopped(kind, instanceId);
        WarnFailed(EWarning::NotStarted);
      } else {
        Warn(MissingReply(unknown));
      }
    }
    return started;
  } catch (EProgressException) {
    progress_->Finish();
    // Outside multimeter mode the caller gets epUserCancel, whichever code was caught. In
    // multimeter mode the step simply ends with false, unless CheckUserCancel itself throws.
    if (!multimeter_) throw epUserCancel;
    progress_->CheckUserCancel();
    return false;
  } catch (const System::Sysutils::Exception& e) {
    progress_->Finish();
    Warn(EWarning::Failure, e.Message);
    return false;
  }
}

}  // namespace VARD
