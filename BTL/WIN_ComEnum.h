// Which serial ports exist and what kind of driver stands behind each of them
// (from the list of serial devices in the registry's convention). No function
// raises: errors are shown in an error box and give an empty or "0" result.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "UTL_SimpleVector.h"
#include "WIN_Com.h"

namespace WIN {

// Port indexes in ascending order.
class CComNoList : public UTL::GSimpleVector<ECom> {};
// Port index to type name ("Serial0", "BthModem3").
class CComTypeNameList : public std::map<ECom, AnsiString> {};

bool ComPortExists(ECom index);
// Every index from 0 to the highest index (a byte: -1 means 255) whose port exists.
void GetExistingComPorts(std::uint8_t highest, CComNoList& out);
void GetComPortTypeNames(CComTypeNameList& out);
void GetComTypeName(ECom index, bool keepDigits, AnsiString& out);
void LookupComTypeName(const CComTypeNameList& list, ECom index, bool keepDigits, AnsiString& out);
// The existing ports up to the highest index whose type name holds one of the
// words (any case); every existing port when the list of words is empty.
void GetComPortsOfTypes(const std::vector<UnicodeString>& words, std::uint8_t highest,
                        CComNoList& out);
// "COM10" gives 9; -1 when the name does not start with "COM" or no number follows.
ECom GetComIndexFromName(const char* name);

}  // namespace WIN
