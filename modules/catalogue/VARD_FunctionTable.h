// The tester's measuring functions: one row per function identifier, in the
// order in which the safety-tester module hands them to the host (the 55
// functions whose settings the host's test step supplies first, then the 130
// functions with fixed settings). The add-in's catalogue write into the host
// tables works from the same rows: its main list is the fixed group, its
// second list the variable group.
//
// Identifiers, captions and units are 8-bit texts in Windows-1252; sixteen
// identifiers end with the superscript one (byte 0xB9) and are functions of
// their own, distinct from the identifier without it.
#pragma once
#include <cstdint>
#include <span>

namespace VARD {

// The measuring groups, numbered as the identifier's first two digits.
enum class EFunctionGroup : std::int8_t { RPE = 1, RISO, IPE, IB, IG, IA, IP, U, PRCD, P };

// What is fixed per measuring group.
struct SFunctionGroup {
  EFunctionGroup group;
  const char* name;
  // Index into the twenty measurement names (`VARD::E_Measure`).
  int measureKind;
};

// The list a function belongs to: its parameter record holds a "VAR" field
// (second list, handed over first) or none (main list).
enum EFunctionList : std::int8_t { kMainList, kSecondList };

struct SFunctionRow {
  const char* id;
  EFunctionList list;
  EFunctionGroup group;
  // Position in the add-in's text table; 0 where the caption is literal.
  int captionPos;
  // The literal caption, or nullptr where it comes from the text table.
  const char* caption;
  const char* unit;
  std::int32_t measureCode;
  // 2 true RMS, 4 AC part, 8 DC part, 0 none.
  std::int32_t currentKind;
  std::int32_t lineOn;
};

// All 185 rows in hand-over order.
std::span<const SFunctionRow> FunctionTable();
// The 55 rows of the second list, then the 130 of the main list, each in table order.
std::span<const SFunctionRow> SecondListRows();
std::span<const SFunctionRow> MainListRows();
const SFunctionGroup& GroupOf(EFunctionGroup group);
// The row of an 8-bit identifier; nullptr for one that is not in the table.
const SFunctionRow* FindFunctionRow(const char* id);

// The visual checks: check k takes its description from text position
// kVisualCheckDescriptionPos + k and its question from kVisualCheckQuestionPos + k.
inline constexpr int kVisualCheckCount = 20;
inline constexpr int kVisualCheckDescriptionPos = 108;
inline constexpr int kVisualCheckQuestionPos = 128;
// The function name of every visual-check function record.
inline constexpr const char* kVisualCheckFuncName = "iR8 SICHT";

// Identifiers the tester no longer has, in the order their host records are removed.
std::span<const char* const> ObsoleteFunctionIds();

}  // namespace VARD
