/*
 * Turns the fixed function rows into descriptors and brings the host's function and work-step
 * tables into line with them. RunFunctionCatalogueUpdate rebuilds the main list in memory, then
 * writes the main list, the visual checks and the second list inside one transaction. Writers that
 * can create a record look for it first, so a second run finds what the first one saved. A
 * function is saved before its work step, because the step stores the function's id.
 * RemoveObsoleteFunctions stands apart from this path and swallows failures, whereas the writers
 * let them through.
 */
#include "VARD_FunctionCatalogue.h"

#include "VARD_i18n.h"
#include "AW_HostClasses.h"
#include "ZQRO_RecordClasses.h"

namespace VARD {

namespace {

// Host class numbers and the field numbers the searches use.
constexpr std::int32_t kFuncVisualTest = AW::HostClass::FuncVisualTest, kWsVisualTest = AW::HostClass::WsVisualTest;
constexpr std::int32_t kFuncElecSafety = AW::HostClass::FuncElecSafety, kWsElecSafety = AW::HostClass::WsElecSafety;
constexpr std::int32_t kFuncNameField = 1;    // class 68: FUNC_NAME
constexpr std::int32_t kWsFuncIdField = 1;    // class 69: FUNC_ID
constexpr std::int32_t kVisualDscrField = 2;  // classes 47 and 48: DSCR, WS_DSCR

ZQRO::AwCFuncElecSafety* FindFunction(AW::CRoDatabase& db, const UnicodeString& id) {
  return static_cast<ZQRO::AwCFuncElecSafety*>(
      db.LoadRecord(kFuncElecSafety, AW::CRoKey(id), AW::CRoFieldNos(kFuncNameField)));
}

ZQRO::AwCWsElecSafety* FindWorkStep(AW::CRoDatabase& db, std::int64_t funcId) {
  return static_cast<ZQRO::AwCWsElecSafety*>(
      db.LoadRecord(kWsElecSafety, AW::CRoKey(funcId), AW::CRoFieldNos(kWsFuncIdField)));
}

AW::CRoKey TextKey(const AnsiString& text) {
  AW::CRoKey key;
  key.AddAString(text);
  return key;
}

// A new record of the class; a host that makes none ends the update.
template <class T>
T& NewRecord(AW::CRoDatabase& db, std::int32_t classNo, const char16_t* what) {
  auto* record = static_cast<T*>(db.CreateRecord(classNo));
  // The exception leaves before the transaction is committed, so records written earlier in the
  // same update are not kept either.
  if (!record) throw System::Exception(UnicodeString(u"Der Host legt keinen Datensatz an: ") + what);
  return *record;
}

// The FUNC_ID of a new function record.
std::int64_t CreateFunction(AW::CRoDatabase& db, const AW::CFuncElecSafetyDscr& d) {
  auto& f = NewRecord<ZQRO::AwCFuncElecSafety>(db, kFuncElecSafety, u"Messfunktion");
  f.SetFuncName(d.FunctionId);
  f.SetDscr(d.Caption);
  f.SetUnit(d.Unit);
  f.SetMeasure(static_cast<std::int64_t>(d.MeasureCode));
  f.SetCurrentKind(d.CurrentKind);
  f.SetPhase(d.Phase);
  f.SetLineOn(d.LineOn != 0);
  f.SetFaultCond(d.FaultCond);
  AW::SaveOrRaise(f);
  return f.GetFuncId();
}

}  // namespace

AW::CFuncElecSafetyDscr MakeDescriptor(const SFunctionRow& row) {
  // A literal caption wins over the text table. PLR8 0301012 has position 0 and a literal, so the
  // text table is not asked; PLR8 0301000 has no literal and takes text 232.
  const AnsiString caption = row.caption ? AnsiString(row.caption) : AnsiString(GetIDSText(row.captionPos));
  AW::CFuncElecSafetyDscr d(UnicodeString(row.id), UnicodeString(caption), UnicodeString(row.unit), 0, 0);
  d.MeasureCode = row.measureCode;
  d.FaultCond = 0;
  d.CurrentKind = row.currentKind;
  d.Phase = 0;
  d.LineOn = row.lineOn;
  d.Number6 = 0;
  d.Number7 = 0;
  d.Number8 = 0;
  return d;
}

CImpVisualCheckVec MakeVisualChecks() {
  CImpVisualCheckVec checks;
  for (int k = 0; k < kVisualCheckCount; ++k) {
    CImpVisualCheck c;
    c.Flag = 1;
    // Descriptions and questions are paired by the same k: check 3 takes texts 111 and 131. The
    // last one, k = 19, takes 127 and 147, so the two blocks meet without overlapping.
    c.Description = AnsiString(GetIDSText(kVisualCheckDescriptionPos + k));
    c.Question = AnsiString(GetIDSText(kVisualCheckQuestionPos + k));
    checks.push_back(c);
  }
  return checks;
}

void WriteMainFunction(AW::CRoDatabase& db, const AW::CFuncElecSafetyDscr& d) {
  std::int64_t funcId = 0;
  if (ZQRO::AwCFuncElecSafety* f = FindFunction(db, d.FunctionId)) {
    // Caption, unit, measure code and current kind stay as the host has them.
    f->SetLineOn(d.LineOn != 0);
    f->SetFaultCond(d.FaultCond);
    f->SetPhase(d.Phase);
    AW::SaveOrRaise(*f);
    funcId = f->GetFuncId();
  }
  // An id of 0 stands for both cases, no record found and a record without an id.
  if (funcId == 0) funcId = CreateFunction(db, d);
  // An existing work step is left untouched, its text included, which keeps repeated updates from
  // adding a second one.
  if (funcId == 0 || FindWorkStep(db, funcId)) return;
  auto& step = NewRecord<ZQRO::AwCWsElecSafety>(db, kWsElecSafety, u"Arbeitsschritt einer Messfunktion");
  step.SetFuncId(funcId);
  step.SetWsDscr(d.Caption);
  AW::SaveOrRaise(step);
}

void WriteSecondFunction(AW::CRoDatabase& db, const AW::CFuncElecSafetyDscr& d) {
  ZQRO::AwCFuncElecSafety* f = FindFunction(db, d.FunctionId);
  if (!f) return;
  f->SetLineOn(d.LineOn != 0);
  AW::SaveOrRaise(*f);
}

void WriteVisualCheck(AW::CRoDatabase& db, const CImpVisualCheck& check) {
  std::int64_t funcId = 0;
  // The search goes by description because all visual checks are created with the same function
  // name. A changed description therefore counts as a new check and gets its own function and work
  // step.
  if (auto* f = static_cast<ZQRO::AwCFuncVisualTest*>(
          db.LoadRecord(kFuncVisualTest, TextKey(check.Description), AW::CRoFieldNos(kVisualDscrField))))
    funcId = f->GetFuncId();
  if (funcId == 0) {
    auto& f = NewRecord<ZQRO::AwCFuncVisualTest>(db, kFuncVisualTest, u"Sichtprüfung");
    f.SetFuncName(UnicodeString(kVisualCheckFuncName));
    f.SetDscr(UnicodeString(check.Description));
    f.SetQuestion(UnicodeString(check.Question));
    f.SetAnswer(true);
    AW::SaveOrRaise(f);
    funcId = f.GetFuncId();
  }
  // The work step is searched by its own text and not by funcId, so a function that was already
  // there can still receive a missing step.
  std::int64_t stepId = 0;
  if (auto* s = static_cast<ZQRO::AwCWsVisualTest*>(
          db.LoadRecord(kWsVisualTest, TextKey(check.Description), AW::CRoFieldNos(kVisualDscrField))))
    stepId = s->GetWsId();
  // A work step needs a function: without one it would point nowhere.
  if (stepId != 0 || funcId == 0) return;
  auto& s = NewRecord<ZQRO::AwCWsVisualTest>(db, kWsVisualTest, u"Arbeitsschritt einer Sichtprüfung");
  s.SetFuncId(funcId);
  s.SetWsDscr(UnicodeString(check.Description));
  AW::SaveOrRaise(s);
}

void RemoveObsoleteFunctions(AW::CRoDatabase& db) {
  for (const char* id : ObsoleteFunctionIds()) {
    // The try block sits inside the loop so that one function the host refuses to delete does not
    // keep the remaining ones from being tried.
    try {
      ZQRO::AwCFuncElecSafety* f = FindFunction(db, UnicodeString(id));
      if (!f) continue;
      ZQRO::AwCWsElecSafety* step = FindWorkStep(db, f->GetFuncId());
      if (!step || step->Delete(true)) f->Delete(true);
    } catch (...) {
    }
  }
}

void RunFunctionCatalogueUpdate(AW::CRoDatabase& db, const SFunctionCatalogueState& state,
                                const UnicodeString& definitionPath, const TReadDefinitions& read) {
  // The members are references, so a const state can still be filled. The lists are emptied before
  // anything can fail: if a main-list write raises, secondList stays empty, while visualChecks
  // still holds its former content.
  state.translations.clear();
  state.mainList.clear();
  state.secondList.clear();
  for (const SFunctionRow& row : MainListRows()) {
    state.mainList.push_back(MakeDescriptor(row));
    state.functionMap[AnsiString(row.id)] = static_cast<E_Measure>(GroupOf(row.group).measureKind);
  }
  CSTRMap translations;
  // Reading into a local map keeps a half-read file out of the state; after a failed read the
  // translations are empty and the update goes on.
  if (read(definitionPath, translations)) state.translations = translations;
  // The whole write is one host transaction: the host's tables get all of it
  // or, when a refused save or another failure ends the update, none of it.
  AW::CRoTransaction transaction(db);
  for (const AW::CFuncElecSafetyDscr& d : state.mainList) WriteMainFunction(db, d);
  state.visualChecks = MakeVisualChecks();
  for (const CImpVisualCheck& c : state.visualChecks) WriteVisualCheck(db, c);
  for (const SFunctionRow& row : SecondListRows()) state.secondList.push_back(MakeDescriptor(row));
  for (const AW::CFuncElecSafetyDscr& d : state.secondList) WriteSecondFunction(db, d);
  transaction.Commit();
}

}  // namespace VARD
