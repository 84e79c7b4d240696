// The add-in's measuring-function catalogue and its write into the host's
// function tables: function records (class 68) with their work steps (69),
// the visual checks (47) with theirs (48), and the removal of the records of
// functions the tester no longer has. The catalogue update writes in one
// host transaction, whole or not at all; the removal saves every record on
// its own.
#pragma once
#include <deque>
#include <functional>

#include "AW_FuncDscr.h"
#include "AW_RoDatabase.h"
#include "VARD_FunctionTable.h"
#include "VARD_Types.h"

namespace VARD {

// The descriptor of a function row: wide identifier, caption (text table or
// literal, passed through 8-bit text), unit, measure code, current kind and
// line on; all other numbers 0, no items or parameters.
AW::CFuncElecSafetyDscr MakeDescriptor(const SFunctionRow& row);

// The add-in's twenty visual checks: description text 108 + k, question
// text 128 + k, flag 1.
CImpVisualCheckVec MakeVisualChecks();

// The writes of the update. Each raises what the host raises, a save it
// refuses with its reason and a record it does not make, so that the update
// ends and its transaction is rolled back.
// Main list: finds the function record by identifier and corrects LINE_ON,
// FAULT_COND and PHASE, or creates it; then makes sure it has a work step.
void WriteMainFunction(AW::CRoDatabase& db, const AW::CFuncElecSafetyDscr& d);
// Second list: corrects LINE_ON of an existing function record; creates
// nothing.
void WriteSecondFunction(AW::CRoDatabase& db, const AW::CFuncElecSafetyDscr& d);
// Finds or creates the visual-check function and its work step.
void WriteVisualCheck(AW::CRoDatabase& db, const CImpVisualCheck& check);
// Deletes the function records of the obsolete identifiers, each work step
// before its function; a function whose work step could not be deleted stays.
// Raises nothing.
void RemoveObsoleteFunctions(AW::CRoDatabase& db);

// What one catalogue update rebuilds on the add-in object.
struct SFunctionCatalogueState {
  CStrEMMap& functionMap;
  CSTRMap& translations;
  CImpVisualCheckVec& visualChecks;
  std::deque<AW::CFuncElecSafetyDscr>& mainList;
  std::deque<AW::CFuncElecSafetyDscr>& secondList;
};

// Reads the translation block of the function-definition file; false when
// the file could not be read.
using TReadDefinitions = std::function<bool(const UnicodeString& path, CSTRMap& translations)>;

// The name of the function-definition file in the add-in's data folder.
inline constexpr const char16_t* kFunctionDefinitionFile = u"Def_Func_VARDOLIN_R8.xml";

// One catalogue update on an open host database: rebuilds both lists, sets
// the main list's function-map entries (other entries stay), reads the
// translations, writes the main list, the visual checks and the second list's
// line-on flags in one transaction. An exception (a save the host refused
// raises its reason) ends the update where it happens, rolls the transaction
// back and reaches the caller; the lists keep what was rebuilt before.
void RunFunctionCatalogueUpdate(AW::CRoDatabase& db, const SFunctionCatalogueState& state,
                                const UnicodeString& definitionPath, const TReadDefinitions& read);

}  // namespace VARD
