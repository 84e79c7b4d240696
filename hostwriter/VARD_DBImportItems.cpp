// Report items and results: each step of an imported test becomes an item
// with its verdict; visual checks and measured values add items and results.
#include "Forms.h"
#include "VARD_DBImportSteps.h"
#include "VARD_DeviceHelpers.h"
#include "VARD_FunctionRules.h"
#include "VARD_Helpers.h"
#include "VARD_MeasuredValues.h"

namespace VARD {

namespace {

// Turns each step of an imported test into items of a host report, with the results beneath them.
// ImportReportItem writes the step's own item and verdict, then the visual checks, and last hands
// the measured tuples to ImportResults, which appends further items to the same list. The order of
// these calls is thus the order in the report. Records are attached to their list as soon as they
// are made and filled afterwards; nothing is saved here, and a record or list the host does not
// provide ends the step with an exception.
constexpr std::int16_t kYesNo = 2;
constexpr std::int16_t kText = 256;
constexpr std::int16_t kNumber = 0;

// Never returns null, so callers fill the item without a check.
ZQRO::AwCTestReportItem* NewItem(ZQRO::AwCDatabase& db, AW::CRoContainer& list) {
  auto* item = Create<ZQRO::AwCTestReportItem>(db, HostClass::TestReportItem);
  if (!item) throw System::Exception(u"Der Host legt keinen Prüfpunkt an.");
  list.AddItem(item);
  return item;
}

// The result list belongs to the item and is asked for anew with each result, so a second result
// lands behind the first.
ZQRO::AwCTestRslt* NewResult(ZQRO::AwCDatabase& db, ZQRO::AwCTestReportItem& item) {
  auto* result = Create<ZQRO::AwCTestRslt>(db, HostClass::TestRslt);
  if (!result) throw System::Exception(u"Der Host legt kein Prüfergebnis an.");
  AW::CRoContainer* results = item.GetResults();
  if (!results) throw System::Exception(u"Der Prüfpunkt hat keine Ergebnisliste.");
  results->AddItem(result);
  return result;
}

// A value as the host keeps it: a measured number, or the tester's text of a
// value it did not measure as a text result (never the number 0).
void SetValue(ZQRO::AwCTestRslt& result, bool measured, double number, const UnicodeString& text) {
  result.SetValueType(measured ? kNumber : kText);
  if (measured)
    result.SetRsltValue(number);
  else
    result.SetRsltStrValue(text);
}

// The tuple pump: pending window messages every hundredth tuple.
void PumpEveryHundred(std::size_t index, void* context) {
  // The callback gets its writer as a bare pointer; the cast holds because BuildMeasuredValues
  // passes this along with the function.
  auto* writer = static_cast<CDBImport*>(context);
  // Index 0 is left out, so messages are first handled at index 100, then at 200 and so on.
  if (index != 0 && index % 100 == 0) Forms::ProcessMessages();
  writer->SetCursor(Controls::crDefault);
}

}  // namespace

CMValues CDBImport::BuildMeasuredValues(const CImpMeasurementStep& step) {
  // The qualifier is needed: without it the name would mean this one-argument member and not the
  // free function.
  return VARD::BuildMeasuredValues(step, textMap_, &PumpEveryHundred, this);
}

void CDBImport::ImportReportItem(const CImpMeasurementStep& step, ZQRO::AwCTestReport& report) {
  ZQRO::AwCTestReportItemList* items = report.GetItems();
  if (!items) throw System::Exception(u"Der Prüfbericht hat keine Liste der Prüfpunkte.");
  AnsiString caption = step.txt;
  // A measured step is named by its function's text, with its own text in brackets: "Insulation"
  // and "Case" give "Insulation (Case)". Visual steps, TS1184 and functions without a known text
  // keep the step's own text.
  if (step.measurement_type != 0 && !(step.function == "TS1184")) {
    const auto it = textMap_.find(step.function);
    if (it != textMap_.end()) {
      caption = it->second;
      if (!step.txt.IsEmpty()) caption += " (" + step.txt + ")";
    }
  }
  ZQRO::AwCTestReportItem* item = NewItem(db_, *items);
  item->SetWsDscr(UnicodeString(caption));
  item->SetFuncName(UnicodeString(step.function));

  ZQRO::AwCTestRslt* result = NewResult(db_, *item);
  const std::int32_t verdict = TestResultOf(step.passed);
  if (step.measurement_type == 0) {
    // A yes/no result has both limits at 1.0, so that 1.0 is the single value within them.
    result->SetValueType(kYesNo);
    result->SetLimitMax(1.0);
    result->SetLimitMin(1.0);
    // The file's code is turned round: passed 0 becomes 1.0, within the limits, and passed 1
    // becomes 0.0, outside them. With other codes no value is written and the verdict alone
    // speaks.
    if (step.passed == 0 || step.passed == 1) result->SetRsltValue(step.passed == 0 ? 1.0 : 0.0);
    result->SetTestRslt(verdict);
  } else {
    result->SetValueType(kText);
    result->SetTestRslt(verdict);
    // The verdict is also stored as text, found by its number: verdict 1 takes text 105. Codes
    // outside 0 to 3 get no text.
    if (step.passed >= 0 && step.passed <= 3) result->SetRsltStrValue(GetIDSText(104 + verdict));
  }

  if (step.measurement_type == 0 && settings_.DetailedVisualCheck) {
    const CImpVisualCheckVec& known = visualChecks_;
    // Each check is a copy, so whatever FindVisualCheck does to it leaves the step unchanged. A
    // known check becomes an item of its own, any other a further result under the step's item.
    for (CImpVisualCheck check : step.visualChecks) {
      if (FindVisualCheck(check, known))
        ImportVisualCheckItem(*items, check);
      else
        ImportVisualCheckResult(*item, check);
    }
  }
  // The report's list is passed, not the step's item: measured values become items beside it.
  ImportResults(step, *items);
}

namespace {

void FillVisualCheckResult(ZQRO::AwCTestRslt& result, const CImpVisualCheck& check) {
  result.SetDscr(UnicodeString(check.Question));
  result.SetValueType(kYesNo);
  result.SetLimitMax(1.0);
  result.SetLimitMin(1.0);
  // Stands for flags other than 0 and 1, which also get no value; for those two the verdict is
  // replaced below.
  result.SetTestRslt(1);
  if (check.Flag == 0 || check.Flag == 1) {
    result.SetTestRslt(TestResultOf(check.Flag));
    result.SetRsltValue(check.Flag == 0 ? 1.0 : 0.0);
  }
}

}  // namespace

void CDBImport::ImportVisualCheckItem(AW::CRoContainer& items, const CImpVisualCheck& check) {
  ZQRO::AwCTestReportItem* item = NewItem(db_, items);
  item->SetWsDscr(UnicodeString(check.Description));
  item->SetFuncName(u"iR8 SICHT");
  FillVisualCheckResult(*NewResult(db_, *item), check);
}

void CDBImport::ImportVisualCheckResult(ZQRO::AwCTestReportItem& item, const CImpVisualCheck& check) {
  FillVisualCheckResult(*NewResult(db_, item), check);
}

// Writes the values as BuildMeasuredValues placed them or, if it placed none, each raw value as an
// item of its own. The two ways exclude each other, so no value appears twice.
void CDBImport::ImportResults(const CImpMeasurementStep& step, AW::CRoContainer& items) {
  if (step.tuples.empty()) return;
  const CMValues values = BuildMeasuredValues(step);
  if (!values.empty()) {
    for (const CMValue& v : values) {
      SetCursor(kSqlWaitCursor);
      ZQRO::AwCTestReportItem* item = NewItem(db_, items);
      item->SetWsDscr(UnicodeString(v.Dscr));
      item->SetFuncName(UnicodeString(v.FuncName));
      ZQRO::AwCTestRslt* first = NewResult(db_, *item);
      first->SetRsltPrefix(UnicodeString(v.Prefix));
      first->SetRsltDigits(v.Digits);
      first->SetUnit(UnicodeString(v.Unit));
      SetValue(*first, v.Measured, v.Value, v.ValueText);
      // A missing limit is not written at all; a limit of 0 would be a real bound.
      if (v.HasLimitMin) first->SetLimitMin(v.LimitMin);
      if (v.HasLimitMax) first->SetLimitMax(v.LimitMax);
      first->SetTestRslt(v.TestRslt);
      if (HasSecondResult(v.FuncName)) {
        ZQRO::AwCTestRslt* second = NewResult(db_, *item);
        second->SetDscr(UnicodeString(v.Dscr2));
        second->SetRsltPrefix(UnicodeString(v.Prefix2));
        second->SetRsltDigits(v.Digits2);
        second->SetUnit(UnicodeString(v.Unit2));
        SetValue(*second, v.Measured2, v.Value2, v.ValueText2);
        // The value's verdict went to the first result; the second carries an additional reading
        // and gets the fixed verdict 1.
        second->SetTestRslt(1);
      }
      SetCursor(Controls::crDefault);
    }
    return;
  }

  // Nothing placed: every value as it came.
  for (const CImpTuple* tuple : step.tuples) {
    if (!tuple) continue;
    for (const CImpValue* value : tuple->values) {
      if (!value) continue;
      SetCursor(kSqlWaitCursor);
      ZQRO::AwCTestReportItem* item = NewItem(db_, items);
      UnicodeString caption;
      const auto known = textMap_.find(value->name);
      if (known != textMap_.end()) {
        AnsiString parameter;
        // These two names are completed by the text of the step's TS1101 parameter. If several
        // have a value, the last one counts, since the loop runs to its end.
        if (value->name == "TS1136" || value->name == "TS1137")
          for (const CStr_PARAMETER& p : step.parameters)
            if (p.txt == "TS1101" && !p.value_str.IsEmpty()) parameter = MapText(textMap_, p.value_str);
        caption = UnicodeString(known->second) + u" " + UnicodeString(parameter);
      }
      item->SetWsDscr(caption);
      item->SetFuncName(UnicodeString(value->name));
      ZQRO::AwCTestRslt* result = NewResult(db_, *item);
      result->SetRsltPrefix(UnicodeString(LimitSignText(value->rsign)));
      // A precision of 0 or less counts as not stated and gives two digits.
      result->SetRsltDigits(value->precision > 0 ? value->precision : 2);
      const UnicodeString unit = value->unit == "O" ? UnicodeString(u"\\W") : UnicodeString(value->unit);
      result->SetUnit(AddSIPrefix(unit, value->si));
      // Comes from the same si as the unit's prefix above. Number and unit must be changed
      // together, or the value would be off by the prefix.
      const double divisor = PrefixDivisor(value->si);
      double number = 0;
      const bool measured = MeasuredNumber(value->value, divisor, number);
      // Has to come before the limits, which reuse number and overwrite it.
      SetValue(*result, measured, number, value->value);
      // A limit that is no number is no limit.
      for (const CImpLimit& limit : value->limits) {
        if (!MeasuredNumber(limit.value, divisor, number)) continue;
        // Ranges 1 and 2 are lower limits, 3 and 4 upper ones, and others are passed over. Of two
        // limits on the same side the later one stays.
        if (limit.range == 1 || limit.range == 2)
          result->SetLimitMin(number);
        else if (limit.range == 3 || limit.range == 4)
          result->SetLimitMax(number);
      }
      result->SetTestRslt(TestResultOf(value->passed));
    }
  }
}

}  // namespace VARD
