/*
 * Combines two sources: ComPortExists asks the platform about one port by name, and
 * GetComPortTypeNames turns the list of serial devices into a map from port index to device name.
 * Indexes count from 0, so COM1 has index 0. LookupComTypeName searches a map that is already
 * built, while GetComTypeName builds one for a single query. GetComPortsOfTypes joins both
 * sources: with words given, a port must exist and its type name must hold one of them.
 */
#include "WIN_ComEnum.h"

#include <cstring>

#include "SysUtils.h"
#include "UiDriver.h"

namespace WIN {

namespace PS = Platform::Serial;
using System::Sysutils::Exception;

namespace {
void ShowError(const AnsiString& location, const UnicodeString& message) {
  const UnicodeString text = UnicodeString("Exception:\n----------------------\nLocation:\n") +
                             UnicodeString(location) + u"Message:\n\t" + message;
  Platform::MessageBox(text, u"Error", Platform::MB_OK | Platform::MB_ICONERROR);
}

// Reads a value of the list as text, as the registry does.
AnsiString ReadString(const PS::SerialCommValue& v) {
  if (!v.isText)
    throw Exception(UnicodeString("Invalid data type for '") + UnicodeString(v.name.c_str()) + u"'");
  return AnsiString(v.data);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool ComPortExists(ECom index) {
  const char* name = GetComName(index);
  return name && PS::ComDeviceExists(name);
}

void GetExistingComPorts(std::uint8_t highest, CComNoList& out) {
  // The counter is an int because a byte cannot pass 255: with highest at 255 the loop would never
  // end.
  for (int i = 0; i <= highest; ++i)
    if (ComPortExists(i)) out.Add(i);
}

void GetComPortTypeNames(CComTypeNameList& out) {
  try {
    const std::vector<PS::SerialCommValue> values = PS::SerialCommValues();
    for (std::size_t pos = 0; pos < values.size(); ++pos) {
      const PS::SerialCommValue& v = values[pos];
      // The inner try sits inside the loop so that the error text can name the position. The first
      // value that is not text ends the scan; entries stored before it stay in out.
      try {
        const AnsiString data = ReadString(v);
        if (data.Pos("COM") != 1) continue;
        // Positions count from 1: for "COM10" the text from position 4 is "10", which is stored
        // under index 9. A rest that is no number gives -1 and, like 0, fails the test n > 0.
        const int n = data.SubString(4, data.Length()).ToIntDef(-1);
        const AnsiString name(v.name);
        // The prefix has 8 characters, so "\Device\Serial0" gives "Serial0". A later device with
        // the same port number replaces the earlier one.
        if (n > 0 && name.Pos("\\Device\\") > 0) out[n - 1] = name.SubString(9, name.Length());
      } catch (const Exception& e) {
        ShowError(AnsiString("\tGetPortTypeNames()::Part2::(size=") +
                      AnsiString(std::to_string(values.size())) + ",pos=" +
                      AnsiString(std::to_string(pos)) + ")\n",
                  e.Message);
        break;
      }
    }
  } catch (const Exception& e) {
    ShowError("\tGetPortTypeNames()::Part1\n", e.Message);
  }
}

void LookupComTypeName(const CComTypeNameList& list, ECom index, bool keepDigits, AnsiString& out) {
  try {
    try {
      // A port without an entry gives an empty text and no error box; GetComPortsOfTypes skips
      // such a port.
      auto it = list.find(index);
      if (it == list.end()) {
        out = AnsiString();
        return;
      }
      const AnsiString tmp = it->second;
      AnsiString name = tmp;
      // Cutting the digits turns "BthModem3" into "BthModem", which leaves the kind of driver
      // without its instance number.
      if (!keepDigits) {
        // A name made only of digits would be cut to nothing; it is reported
        // instead of reading before the start of the text.
        while (!name.IsEmpty() && IsDigit(name[name.Length()])) name.SetLength(name.Length() - 1);
        if (name.IsEmpty()) {
          ShowError(AnsiString("GetPortTypeName()::Part3::(name=") + name + ",tmp=" + tmp + ")\n",
                    u"Range check error");
          out = "0";
          return;
        }
      }
      out = name;
    } catch (const Exception& e) {
      ShowError(AnsiString("GetPortTypeName()::Part2::(port=") + AnsiString(std::to_string(index)) +
                    ")\n",
                e.Message);
      out = "0";
    }
  } catch (const std::exception& e) {
    ShowError("GetPortTypeName()::Part1\n", UnicodeString(e.what()));
    out = "0";
  }
}

void GetComTypeName(ECom index, bool keepDigits, AnsiString& out) {
  try {
    CComTypeNameList list;
    GetComPortTypeNames(list);
    LookupComTypeName(list, index, keepDigits, out);
  } catch (const Exception& e) {
    ShowError("GetPortTypeName()\n", e.Message);
    out = "0";
  }
}

void GetComPortsOfTypes(const std::vector<UnicodeString>& words, std::uint8_t highest,
                        CComNoList& out) {
  CComTypeNameList list;
  // The list is read once before the loop; GetComTypeName would read it again for each port.
  GetComPortTypeNames(list);
  std::vector<AnsiString> upper;
  for (const UnicodeString& w : words) upper.push_back(AnsiString(w).UpperCase());
  for (int i = 0; i <= highest; ++i) {
    if (!ComPortExists(i)) continue;
    if (upper.empty()) {
      out.Add(i);
      continue;
    }
    AnsiString type;
    // The digits are kept, so the word "bthmodem3" can pick out a single port.
    LookupComTypeName(list, i, true, type);
    if (type.IsEmpty()) continue;
    type = type.UpperCase();
    for (const AnsiString& w : upper)
      if (type.Pos(w) > 0) {
        out.Add(i);
        break;
      }
  }
}

ECom GetComIndexFromName(const char* name) {
  // The prefix test respects case: "com3" gives -1.
  if (!name || std::strncmp(name, "COM", 3) != 0) return -1;
  int n = 0;
  // "COM" alone fails here; "COM0" passes but also ends as -1.
  if (!System::Sysutils::TryStrToInt(UnicodeString(name + 3), n)) return -1;
  return n - 1;
}

}  // namespace WIN
