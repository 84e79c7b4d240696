// What the two modules announce to the host: the safety tester's measuring
// functions with the descriptions of the parameters the host's test step
// supplies, and the function tester's six function tests.
#include "VARD_AddIn.h"
#include "VARD_FunctionCatalogue.h"
#include "VARD_FunctionTable.h"
#include "VARD_Modules.h"
#include "VARD_i18n.h"

namespace VARD {

namespace {

// A catalogue setting the host's test step supplies; compared exactly.
bool IsVar(const UnicodeString& setting) { return setting == u"VAR"; }

// The parameter description a "VAR" setting stands for.
struct SParamRow {
  std::int32_t type;
  const char16_t* name;
  const char16_t* unit;
  double defaultValue, lower, upper;
  AW::CParamDscrItem Item() const { return AW::CParamDscrItem(type, name, unit, defaultValue, lower, upper, 0); }
};

constexpr SParamRow kRpeFrequency{1, u"Frequenz", u"Hz", 50, 50, 200};
constexpr SParamRow kRpeOffset{0, u"R-Offset", u"\\W", 0, 0, 2};
constexpr SParamRow kRisoTestVoltage{1, u"U-Soll", u"V", 500, 50, 500};
constexpr SParamRow kSupplyVoltage{1, u"Up-Soll", u"V", 230, 110, 240};
constexpr SParamRow kRefVoltage{1, u"U-Ref", u"V", 230, 90, 264};
// Separate from kRpeFrequency: here the value starts at 48 and may go up to 400, while RPE takes
// 50 to 200.
constexpr SParamRow kFrequency{1, u"Frequenz", u"Hz", 48, 48, 400};
constexpr SParamRow kClampFactor{0, u"Zangenfaktor", u"mV:1mA", 100, 0, 0};

// The items of an insulation function with a variable test voltage.
constexpr int kRisoValueTextPos = 231;    // 420000014
constexpr int kRisoVoltageTextPos = 224;  // 420000007

// Supply voltage, reference voltage and frequency, in this order.
template <class Map, class Key>
void AddVoltageParams(const Map& map, const Key& key, std::deque<AW::CParamDscrItem>& out) {
  // An identifier the catalogue lacks adds nothing. Each setting is tested by itself, so a record
  // with only RefVoltage and Frequency at "VAR" yields those two, still in that order.
  auto it = map.find(key);
  if (it == map.end()) return;
  if (IsVar(it->second.SupplyVoltage)) out.push_back(kSupplyVoltage.Item());
  if (IsVar(it->second.RefVoltage)) out.push_back(kRefVoltage.Item());
  if (IsVar(it->second.Frequency)) out.push_back(kFrequency.Item());
}

}  // namespace

// An identifier missing from its catalogue, or a kind without a case, adds nothing and gives
// false.
bool AddParamDescriptions(const CParameterCatalogues& c, int kind, const AnsiString& id,
                          std::deque<AW::CParamDscrItem>& out) {
  // The RPE and RISO catalogues are searched with the wide identifier, the other four with the
  // AnsiString as it came.
  const UnicodeString wide(id);
  switch (kind) {
    case emRPE:
      if (auto it = c.RPE.find(wide); it != c.RPE.end()) {
        if (IsVar(it->second.Frequency)) out.push_back(kRpeFrequency.Item());
        if (IsVar(it->second.ROffset)) out.push_back(kRpeOffset.Item());
      }
      // False even when parameters were appended: the result speaks only for the two insulation
      // items, not for out.
      return false;
    case emRISO:
      if (auto it = c.RISO.find(wide); it != c.RISO.end() && IsVar(it->second.TestVoltage)) {
        out.push_back(kRisoTestVoltage.Item());
        return true;
      }
      return false;
    case emIPE:
      if (auto it = c.IPE.find(id); it != c.IPE.end()) {
        AddVoltageParams(c.IPE, id, out);
        // Comes after the voltage parameters: with all four settings at "VAR" the list is supply
        // voltage, reference voltage, frequency, clamp factor.
        if (IsVar(it->second.ClampFactor)) out.push_back(kClampFactor.Item());
      }
      return false;
    case emIB: AddVoltageParams(c.IB, id, out); return false;
    case emIG: AddVoltageParams(c.IG, id, out); return false;
    case emIA: AddVoltageParams(c.IA, id, out); return false;
    default: return false;
  }
}

void CSTester_Modul::BuildModuleFunctions() {
  // Has to come before the loops: AddParamDescriptions looks the settings up in fCatalogues.
  FillParameterTables();
  // Starts from the add-in's current map, because the whole map is handed back below: entries made
  // by the function-test module would be missing from it if this began empty.
  fMeasureMap = TheAddIn().GetMeasureMap();
  fVariableDescriptors.clear();
  fFixedDescriptors.clear();

  for (const SFunctionRow& row : SecondListRows()) {
    fVariableDescriptors.push_back(MakeDescriptor(row));
    fMeasureMap[AnsiString(row.id)] = static_cast<E_Measure>(GroupOf(row.group).measureKind);
  }
  TheAddIn().SetMeasureMap(fMeasureMap);

  for (std::size_t i = 0; i < fVariableDescriptors.size(); ++i) {
    AW::CFuncElecSafetyDscr d = fVariableDescriptors[i];
    const AnsiString id8(d.FunctionId);
    const auto kind = fMeasureMap.find(id8);
    const int measure = kind == fMeasureMap.end() ? emNone : kind->second;
    // Without this a function would also announce the parameters of those before it, since
    // AddParamDescriptions only appends.
    fParamScratch.clear();
    const bool risoItems = AddParamDescriptions(fCatalogues, measure, id8, fParamScratch);
    if (risoItems) {
      d.AddFuncItem(AW::CFuncItem(0, GetIDSText(kRisoValueTextPos), u"M\\W"));
      d.AddFuncItem(AW::CFuncItem(0, GetIDSText(kRisoVoltageTextPos), u"V"));
    }
    for (const AW::CParamDscrItem& p : fParamScratch) d.AddParamDscrItem(p);
    AddFunction2(d);
  }

  // These rows get neither parameters nor an entry in fMeasureMap here.
  for (const SFunctionRow& row : MainListRows()) fFixedDescriptors.push_back(MakeDescriptor(row));
  for (const AW::CFuncElecSafetyDscr& d : fFixedDescriptors) AddFunction2(AW::CFuncElecSafetyDscr(d));
}

// --- function tests ------------------------------------------------------------------

const SFunctionTest (&FunctionTests())[6] {
  // The three rows numbered 49 share kind and item text; the superscript alone keeps their
  // identifiers, and so their measure-map keys, apart.
  static const SFunctionTest tests[6] = {
      {38, 0, emShortCircuitCheck, 335, 339},
      {39, 0, emInsulationCheck, 336, 341},
      {37, 0, emClosedCircuitCheck, 337, 341},
      {49, '\xB9', emContinuityTest, 351, 355},
      {49, '\xB2', emContinuityTest, 352, 355},
      {49, '\xB3', emContinuityTest, 353, 355},
  };
  return tests;
}

AnsiString FunctionTestId(const SFunctionTest& test) {
  std::string id = "VARD FT-" + std::to_string(test.number);
  // Number 38 with superscript 0 gives "VARD FT-38"; 49 with '\xB2' gives "VARD FT-49" and that
  // one byte.
  if (test.superscript) id += test.superscript;
  return AnsiString(id.c_str());
}

void CFTModule::BuildFunctionList() {
  fMeasureMap = TheAddIn().GetMeasureMap();
  for (const SFunctionTest& test : FunctionTests()) {
    const AW::CFuncItem item(2, GetIDSText(test.itemPos), UnicodeString());
    AW::CFunctionDscr d(UnicodeString(FunctionTestId(test)), GetIDSText(test.captionPos));
    d.AddFuncItem(item);
    AddFunction(d);
    // Keyed with the same FunctionTestId that named the descriptor, so the announced identifier
    // finds its kind.
    fMeasureMap[FunctionTestId(test)] = test.kind;
  }
  TheAddIn().SetMeasureMap(fMeasureMap);
}

}  // namespace VARD
