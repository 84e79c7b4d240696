/*
 * Turns ten constant tables of C strings into the ten maps of a CParameterCatalogues and looks up
 * polarities in them. A value's position in its row is its sole link to a record member:
 * MakeRecord expands a row straight into the record and FillMap stores that under the row's key.
 * The IB table has a loop of its own, because its records begin with a number. The tables are
 * constant and shared, while changes go into the caller's maps, so a refill brings the table
 * values back. GetPolarityText needs a fill first; on empty maps it returns false for any
 * identifier.
 */
#include "VARD_ParameterCatalogues.h"

#include <array>
#include <tuple>

namespace VARD {

namespace {

// One record of the constant table: its key and its fields in record order,
// as Windows-1252 literals ("\xB1" is the plus-minus sign).
template <std::size_t N>
struct SRow {
  // Must be unique within its table, since it becomes the map key. The row count in a table's type
  // must also match the rows written: a larger count still compiles and appends rows whose key is
  // a null pointer.
  const char* key;
  // Give exactly N values: one too many does not compile, but a missing one does and leaves a null
  // pointer at the end. Where a digit follows "\xB1" the literal is split in two, as in "\xB1"
  // "200 mA =", because a hex escape takes in every hex digit after it and would swallow the 200.
  std::array<const char*, N> fields;
};

// A row type of its own for IB, as the array in SRow holds nothing but strings and CIBParameter
// starts with an integer.
struct SIBRow {
  const char* key;
  // Goes with the polarity column: in the rows of kIB the codes 1 and 2 come with "L/N" or "N/L",
  // while 3, 4 and 5 have "-" there. Codes 4 and 5 are the ones whose rows give a frequency,
  // either "50" or "VAR".
  std::int32_t methodCode;
  // Starts at the record's second member: fields[0] is Polarity and fields[4] is Condition.
  std::array<const char*, 5> fields;
};

// RPE: TextId, TestCurrent, Frequency, ROffset, Polarity, ClampFactor
constexpr std::array<SRow<6>, 66> kRPE = {{
    {"PLR8 0101000", {"TS1167", "+200 mA =", "-", "0", "-", "-"}},
    {"PLR8 0101001", {"TS1157", "+200 mA =", "-", "0", "-", "-"}},
    {"PLR8 0101003", {"TS1156", "+200 mA =", "-", "0", "-", "-"}},
    {"PLR8 0101004", {"TS1167", "-200 mA =", "-", "0", "-", "-"}},
    {"PLR8 0101005", {"TS1157", "-200 mA =", "-", "0", "-", "-"}},
    {"PLR8 0101007", {"TS1156", "-200 mA =", "-", "0", "-", "-"}},
    {"PLR8 0101008", {"TS1167", "\xB1" "200 mA =", "-", "0", "-", "-"}},
    {"PLR8 0101009", {"TS1157", "\xB1" "200 mA =", "-", "0", "-", "-"}},
    {"PLR8 0101011", {"TS1156", "\xB1" "200 mA =", "-", "0", "-", "-"}},
    {"PLR8 0101012", {"TS1167", "200 mA ~", "50", "0", "-", "-"}},
    {"PLR8 0101013", {"TS1157", "200 mA ~", "50", "0", "-", "-"}},
    {"PLR8 0101015", {"TS1156", "200 mA ~", "50", "0", "-", "-"}},
    {"PLR8 0101016", {"TS1167", "10 A ~", "-", "0", "-", "-"}},
    {"PLR8 0101017", {"TS1157", "10 A ~", "-", "0", "-", "-"}},
    {"PLR8 0101018", {"TS1277", "10 A ~", "-", "0", "-", "1 : 1"}},
    {"PLR8 0101019", {"TS1156", "10 A ~", "-", "0", "-", "-"}},
    {"PLR8 0101020", {"TS1167", "25 A ~", "-", "0", "-", "-"}},
    {"PLR8 0101021", {"TS1157", "25 A ~", "-", "0", "-", "-"}},
    {"PLR8 0101022", {"TS1277", "25 A ~", "-", "0", "-", "1 : 1"}},
    {"PLR8 0101023", {"TS1156", "25 A ~", "-", "0", "-", "-"}},
    {"PLR8 0101024", {"TS1169", "+200 mA =", "-", "0", "L/N", "-"}},
    {"PLR8 0101025", {"TS1169", "-200 mA =", "-", "0", "L/N", "-"}},
    {"PLR8 0101026", {"TS1169", "\xB1" "200 mA =", "-", "0", "L/N", "-"}},
    {"PLR8 0101027", {"TS1169", "200 mA ~", "50", "0", "L/N", "-"}},
    {"PLR8 0101028", {"TS1169", "+200 mA =", "-", "0", "N/L", "-"}},
    {"PLR8 0101029", {"TS1169", "-200 mA =", "-", "0", "N/L", "-"}},
    {"PLR8 0101030", {"TS1169", "\xB1" "200 mA =", "-", "0", "N/L", "-"}},
    {"PLR8 0101031", {"TS1169", "200 mA ~", "50", "0", "N/L", "-"}},
    {"PLR8 0101032", {"TS1167", "200 mA ~", "VAR", "0", "-", "-"}},
    {"PLR8 0101033", {"TS1157", "200 mA ~", "VAR", "0", "-", "-"}},
    {"PLR8 0101034", {"TS1156", "200 mA ~", "VAR", "0", "-", "-"}},
    {"PLR8 0101035", {"TS1169", "200 mA ~", "VAR", "0", "L/N", "-"}},
    {"PLR8 0101036", {"TS1169", "200 mA ~", "VAR", "0", "N/L", "-"}},
    {"PLR8 0101037", {"TS1167", "+200 mA =", "-", "VAR", "-", "-"}},
    {"PLR8 0101038", {"TS1157", "+200 mA =", "-", "VAR", "-", "-"}},
    {"PLR8 0101039", {"TS1156", "+200 mA =", "-", "VAR", "-", "-"}},
    {"PLR8 0101040", {"TS1167", "-200 mA =", "-", "VAR", "-", "-"}},
    {"PLR8 0101041", {"TS1157", "-200 mA =", "-", "VAR", "-", "-"}},
    {"PLR8 0101042", {"TS1156", "-200 mA =", "-", "VAR", "-", "-"}},
    {"PLR8 0101043", {"TS1167", "\xB1" "200 mA =", "-", "VAR", "-", "-"}},
    {"PLR8 0101044", {"TS1157", "\xB1" "200 mA =", "-", "VAR", "-", "-"}},
    {"PLR8 0101045", {"TS1156", "\xB1" "200 mA =", "-", "VAR", "-", "-"}},
    {"PLR8 0101046", {"TS1167", "200 mA ~", "50", "VAR", "-", "-"}},
    {"PLR8 0101047", {"TS1157", "200 mA ~", "50", "VAR", "-", "-"}},
    {"PLR8 0101048", {"TS1156", "200 mA ~", "50", "VAR", "-", "-"}},
    {"PLR8 0101049", {"TS1167", "10 A ~", "-", "VAR", "-", "-"}},
    {"PLR8 0101050", {"TS1157", "10 A ~", "-", "VAR", "-", "-"}},
    {"PLR8 0101051", {"TS1277", "10 A ~", "-", "VAR", "-", "1 : 1"}},
    {"PLR8 0101052", {"TS1156", "10 A ~", "-", "VAR", "-", "-"}},
    {"PLR8 0101053", {"TS1167", "25 A ~", "-", "VAR", "-", "-"}},
    {"PLR8 0101054", {"TS1157", "25 A ~", "-", "VAR", "-", "-"}},
    {"PLR8 0101055", {"TS1277", "25 A ~", "-", "VAR", "-", "1 : 1"}},
    {"PLR8 0101056", {"TS1156", "25 A ~", "-", "VAR", "-", "-"}},
    {"PLR8 0101057", {"TS1169", "+200 mA =", "-", "VAR", "L/N", "-"}},
    {"PLR8 0101058", {"TS1169", "-200 mA =", "-", "VAR", "L/N", "-"}},
    {"PLR8 0101059", {"TS1169", "\xB1" "200 mA =", "-", "VAR", "L/N", "-"}},
    {"PLR8 0101060", {"TS1169", "200 mA ~", "50", "VAR", "L/N", "-"}},
    {"PLR8 0101061", {"TS1169", "+200 mA =", "-", "VAR", "N/L", "-"}},
    {"PLR8 0101062", {"TS1169", "-200 mA =", "-", "VAR", "N/L", "-"}},
    {"PLR8 0101063", {"TS1169", "\xB1" "200 mA =", "-", "VAR", "N/L", "-"}},
    {"PLR8 0101064", {"TS1169", "200 mA ~", "50", "VAR", "N/L", "-"}},
    {"PLR8 0101065", {"TS1167", "200 mA ~", "VAR", "VAR", "-", "-"}},
    {"PLR8 0101066", {"TS1157", "200 mA ~", "VAR", "VAR", "-", "-"}},
    {"PLR8 0101067", {"TS1156", "200 mA ~", "VAR", "VAR", "-", "-"}},
    {"PLR8 0101068", {"TS1169", "200 mA ~", "VAR", "VAR", "L/N", "-"}},
    {"PLR8 0101069", {"TS1169", "200 mA ~", "VAR", "VAR", "N/L", "-"}},
}};

// RISO: TextId, TestVoltage
constexpr std::array<SRow<2>, 12> kRISO = {{
    {"PLR8 0201000\xB9", {"TS1154", "500"}},
    {"PLR8 0201001\xB9", {"TS1155", "500"}},
    {"PLR8 0201002\xB9", {"TS1156", "500"}},
    {"PLR8 0201003\xB9", {"TS1157", "500"}},
    {"PLR8 0201004\xB9", {"TS1167", "500"}},
    {"PLR8 0201005\xB9", {"TS1159", "500"}},
    {"PLR8 0201007", {"TS1154", "VAR"}},
    {"PLR8 0201008", {"TS1155", "VAR"}},
    {"PLR8 0201009", {"TS1156", "VAR"}},
    {"PLR8 0201010", {"TS1157", "VAR"}},
    {"PLR8 0201011", {"TS1167", "VAR"}},
    {"PLR8 0201012", {"TS1159", "VAR"}},
}};

// IPE: TextId, Polarity, SupplyVoltage, Frequency, RefVoltage, ClampFactor, Condition
constexpr std::array<SRow<7>, 21> kIPE = {{
    {"PLR8 0301000", {"TS1103", "L/N", "-", "-", "230", "-", "-"}},
    {"PLR8 0301001", {"TS1104", "L/N", "-", "-", "230", "-", "-"}},
    {"PLR8 0301002", {"TS1105", "-", "230", "50", "230", "-", "-"}},
    {"PLR8 0301003", {"TS1260", "L/N", "-", "-", "230", "-", "-"}},
    {"PLR8 0301003\xB9", {"TS1260", "N/L", "-", "-", "230", "-", "-"}},
    {"PLR8 0301004", {"TS1261", "-", "-", "-", "230", "1 : 1", "-"}},
    {"PLR8 0301005", {"TS1103", "N/L", "-", "-", "230", "-", "-"}},
    {"PLR8 0301006", {"TS1104", "N/L", "-", "-", "230", "-", "-"}},
    {"PLR8 0301007", {"TS1103", "L/N", "-", "-", "230", "-", "-"}},
    {"PLR8 0301008", {"TS1103", "N/L", "-", "-", "230", "-", "-"}},
    {"PLR8 0301009", {"TS1103", "L/N", "-", "-", "230", "-", "-"}},
    {"PLR8 0301010", {"TS1103", "N/L", "-", "-", "230", "-", "-"}},
    {"PLR8 0301011", {"TS1105", "-", "VAR", "VAR", "230", "-", "-"}},
    {"PLR8 0301011\xB9", {"TS1105", "-", "-", "VAR", "VAR", "-", "-"}},
    {"PLR8 0301012", {"TS1103", "L/N", "-", "-", "230", "-", "TS1343"}},
    {"PLR8 0301013", {"TS1103", "N/L", "-", "-", "230", "-", "TS1343"}},
    {"PLR8 0301014", {"TS1103", "L/N", "-", "-", "230", "-", "TS1343"}},
    {"PLR8 0301015", {"TS1103", "N/L", "-", "-", "230", "-", "TS1343"}},
    {"PLR8 0301016", {"TS1103", "L/N", "-", "-", "230", "-", "TS1343"}},
    {"PLR8 0301017", {"TS1103", "N/L", "-", "-", "230", "-", "TS1343"}},
    {"PLR8 0301018", {"TS1261", "-", "-", "-", "230", "VAR", "-"}},
}};

// IB: MethodCode, Polarity, SupplyVoltage, Frequency, RefVoltage, Condition
constexpr std::array<SIBRow, 23> kIB = {{
    {"PLR8 0401000", 1, {"L/N", "-", "-", "230", "-"}},
    {"PLR8 0401001", 2, {"L/N", "-", "-", "230", "-"}},
    {"PLR8 0401002", 4, {"-", "230", "50", "230", "-"}},
    {"PLR8 0401003", 3, {"-", "-", "-", "230", "-"}},
    {"PLR8 0401004", 5, {"-", "230", "50", "230", "-"}},
    {"PLR8 0401005", 1, {"L/N", "-", "-", "230", "-"}},
    {"PLR8 0401006", 3, {"-", "-", "-", "230", "-"}},
    {"PLR8 0401007", 1, {"L/N", "-", "-", "230", "-"}},
    {"PLR8 0401008", 3, {"-", "-", "-", "230", "-"}},
    {"PLR8 0401009", 1, {"N/L", "-", "-", "230", "-"}},
    {"PLR8 0401010", 2, {"N/L", "-", "-", "230", "-"}},
    {"PLR8 0401011", 1, {"N/L", "-", "-", "230", "-"}},
    {"PLR8 0401012", 1, {"N/L", "-", "-", "230", "-"}},
    {"PLR8 0401013", 4, {"-", "VAR", "VAR", "230", "-"}},
    {"PLR8 0401013\xB9", 4, {"-", "-", "VAR", "VAR", "-"}},
    {"PLR8 0401014", 5, {"-", "VAR", "VAR", "230", "-"}},
    {"PLR8 0401014\xB9", 5, {"-", "-", "VAR", "VAR", "-"}},
    {"PLR8 0401015", 1, {"L/N", "-", "-", "230", "TS1343"}},
    {"PLR8 0401016", 1, {"N/L", "-", "-", "230", "TS1343"}},
    {"PLR8 0401017", 1, {"L/N", "-", "-", "230", "TS1343"}},
    {"PLR8 0401018", 1, {"N/L", "-", "-", "230", "TS1343"}},
    {"PLR8 0401019", 1, {"L/N", "-", "-", "230", "TS1343"}},
    {"PLR8 0401020", 1, {"N/L", "-", "-", "230", "TS1343"}},
}};

// IG: TextId, Polarity, SupplyVoltage, Frequency, ClampFactor, RefVoltage
constexpr std::array<SRow<6>, 14> kIG = {{
    {"PLR8 0501000", {"TS1103", "L/N", "-", "-", "-", "230"}},
    {"PLR8 0501001", {"TS1104", "L/N", "-", "-", "-", "230"}},
    {"PLR8 0501002", {"TS1105", "-", "230", "50", "-", "230"}},
    {"PLR8 0501003", {"TS1260", "L/N", "-", "-", "1 : 1", "230"}},
    {"PLR8 0501004", {"TS1261", "-", "-", "-", "-", "230"}},
    {"PLR8 0501005", {"TS1103", "L/N", "-", "-", "-", "230"}},
    {"PLR8 0501006", {"TS1103", "L/N", "-", "-", "-", "230"}},
    {"PLR8 0501007", {"TS1103", "N/L", "-", "-", "-", "230"}},
    {"PLR8 0501008", {"TS1104", "N/L", "-", "-", "-", "230"}},
    {"PLR8 0501009", {"TS1260", "N/L", "-", "-", "-", "230"}},
    {"PLR8 0501010", {"TS1103", "N/L", "-", "-", "-", "230"}},
    {"PLR8 0501011", {"TS1103", "N/L", "-", "-", "-", "230"}},
    {"PLR8 0501012", {"TS1105", "-", "VAR", "VAR", "-", "230"}},
    {"PLR8 0501012\xB9", {"TS1105", "-", "-", "VAR", "-", "VAR"}},
}};

// IA: TextId, DiscreteSetting, Frequency, Polarity, SupplyVoltage, RefVoltage
constexpr std::array<SRow<6>, 9> kIA = {{
    {"PLR8 0601000", {"TS1085", "0", "-", "L/N", "-", "230"}},
    {"PLR8 0601001", {"TS1087", "-", "50", "-", "230", "230"}},
    {"PLR8 0601002", {"TS1287", "0", "-", "-", "-", "230"}},
    {"PLR8 0601003", {"TS1085", "180", "-", "L/N", "-", "230"}},
    {"PLR8 0601004", {"TS1287", "180", "-", "-", "-", "230"}},
    {"PLR8 0601005", {"TS1085", "0", "-", "N/L", "-", "230"}},
    {"PLR8 0601006", {"TS1085", "180", "-", "N/L", "-", "230"}},
    {"PLR8 0601007", {"TS1087", "-", "VAR", "-", "VAR", "230"}},
    {"PLR8 0601007\xB9", {"TS1087", "-", "VAR", "-", "-", "VAR"}},
}};

// IP: TextId, SupplyVoltage, Polarity, Frequency, RefVoltage
constexpr std::array<SRow<5>, 9> kIP = {{
    {"PLR8 0701000", {"TS1085", "-", "L/N", "-", "230"}},
    {"PLR8 0701001", {"TS1287", "-", "-", "-", "230"}},
    {"PLR8 0701002", {"TS1085", "-", "L/N", "-", "230"}},
    {"PLR8 0701003", {"TS1287", "-", "-", "-", "230"}},
    {"PLR8 0701004", {"TS1085", "-", "L/N", "-", "230"}},
    {"PLR8 0701005", {"TS1287", "-", "-", "-", "230"}},
    {"PLR8 0701006", {"TS1085", "-", "N/L", "-", "230"}},
    {"PLR8 0701007", {"TS1085", "-", "N/L", "-", "230"}},
    {"PLR8 0701008", {"TS1085", "-", "N/L", "-", "230"}},
}};

// U: TextId, Polarity
constexpr std::array<SRow<2>, 18> kU = {{
    {"PLR8 0801000", {"TS1188", "-"}},
    {"PLR8 0801001", {"TS1189", "L/N"}},
    {"PLR8 0801002", {"TS1189", "N/L"}},
    {"PLR8 0801003", {"TS1188", "-"}},
    {"PLR8 0801004", {"TS1189", "L/N"}},
    {"PLR8 0801005", {"TS1189", "N/L"}},
    {"PLR8 0801006", {"TS1188", "-"}},
    {"PLR8 0801007", {"TS1189", "L/N"}},
    {"PLR8 0801008", {"TS1189", "N/L"}},
    {"PLR8 0801009", {"TS1246", "-"}},
    {"PLR8 0801010", {"TS1267", "L/N"}},
    {"PLR8 0801011", {"TS1246", "-"}},
    {"PLR8 0801012", {"TS1267", "L/N"}},
    {"PLR8 0801013", {"TS1246", "-"}},
    {"PLR8 0801014", {"TS1267", "L/N"}},
    {"PLR8 0801015", {"TS1267", "N/L"}},
    {"PLR8 0801016", {"TS1267", "N/L"}},
    {"PLR8 0801017", {"TS1267", "N/L"}},
}};

// P: Polarity
constexpr std::array<SRow<1>, 12> kP = {{
    {"PLR8 1001001", {"L/N"}},
    {"PLR8 1001002", {"L/N"}},
    {"PLR8 1001003", {"N/L"}},
    {"PLR8 1001004", {"N/L"}},
    {"PLR8 1001005", {"L/N"}},
    {"PLR8 1001005\xB9", {"N/L"}},
    {"PLR8 1001006", {"L/N"}},
    {"PLR8 1001006\xB9", {"N/L"}},
    {"PLR8 1001007", {"L/N"}},
    {"PLR8 1001007\xB9", {"N/L"}},
    {"PLR8 1001008", {"L/N"}},
    {"PLR8 1001008\xB9", {"N/L"}},
}};

// EL1: TextId
constexpr std::array<SRow<1>, 3> kEL1 = {{
    {"VARD FT-49\xB2", {"TS1239"}},
    {"VARD FT-49\xB3", {"TS1240"}},
    {"VARD FT-49\xB9", {"TS1072"}},
}};
// Builds a record by aggregate initialisation, so the first string goes to the first declared
// member and so on. Every value is a string, hence the compiler cannot notice two swapped columns
// or a reordered struct. "PLR8 0501003" shows the risk: its last two values "1 : 1" and "230"
// become ClampFactor and RefVoltage, as CIGParameter declares them, whereas CIPEParameter has
// these two the other way round. Change a struct and its table together.
template <class Record, std::size_t N>
Record MakeRecord(const std::array<const char*, N>& fields) {
  // std::apply unpacks the array into N separate arguments, each converted to a UnicodeString.
  // More values than members is a compile error; fewer compiles and leaves the remaining members
  // empty.
  return std::apply([](auto... f) { return Record{UnicodeString(f)...}; }, fields);
}

// Works for each map whose record consists of strings alone. The record type comes from the map
// and the field count from the row, so one template serves tables of one to seven columns. It adds
// to the map or overwrites, but removes nothing; emptying is up to the caller.
template <class Map, class Rows>
void FillMap(Map& map, const Rows& rows) {
  using Record = typename Map::mapped_type;
  // The key is built in the map's own key type, wide for RPE and RISO and 8-bit for the others.
  // Assigning through operator[] means that of two rows with the same key the later one wins
  // without notice, leaving the map one record short.
  for (const auto& row : rows) map[typename Map::key_type(row.key)] = MakeRecord<Record>(row.fields);
}

// Looks in a single map and reports whether the key is there. The member pointer names the
// polarity field because its place differs between record types: second in CIPEParameter, fourth
// in CIAParameter, the sole one in CPParameter. `polarity` is written on a hit only, which lets
// the caller chain these calls on one output variable.
template <class Map>
bool TakePolarity(const Map& map, const typename Map::key_type& key,
                  UnicodeString Map::mapped_type::*field, UnicodeString& polarity) {
  // find rather than operator[], which would insert an empty record for an unknown key and cannot
  // be used on a const map.
  const auto it = map.find(key);
  if (it == map.end()) return false;
  // A "-" is copied like any other value and counts as found: "PLR8 0301002" yields "-" and true,
  // so a caller has to tell that apart from a polarity itself.
  polarity = it->second.*field;
  return true;
}

}  // namespace

// Replaces the whole content, so values written over "VAR" are lost, and pointers, references or
// iterators into the old records must not be used afterwards. Fetch records again after each fill.
void FillParameterTables(CParameterCatalogues& c) {
  // Needed because the fills below only overwrite keys found in the tables; a record added under
  // another key would otherwise survive.
  c = CParameterCatalogues{};
  // The keys of this map and the next are converted from the 8-bit literals to wide text.
  FillMap(c.RPE, kRPE);
  // Six of these keys end in the byte 0xB9, so here the superscript too passes through the
  // conversion to wide text. A lookup must use the converted form.
  FillMap(c.RISO, kRISO);
  FillMap(c.IPE, kIPE);
  // Does the work of FillMap and MakeRecord with the number put in front of the strings. "PLR8
  // 0401002" becomes MethodCode 4, Polarity "-", SupplyVoltage "230", Frequency "50", RefVoltage
  // "230" and Condition "-". Capturing `row` by reference is fine, since std::apply calls the
  // lambda at once.
  for (const SIBRow& row : kIB)
    c.IB[AnsiString(row.key)] = std::apply(
        [&](auto... f) { return CIBParameter{row.methodCode, UnicodeString(f)...}; }, row.fields);
  FillMap(c.IG, kIG);
  FillMap(c.IA, kIA);
  FillMap(c.IP, kIP);
  FillMap(c.U, kU);
  FillMap(c.P, kP);
  // These three keys differ in their last byte alone, so a key that loses its superscript matches
  // none of them.
  FillMap(c.EL1, kEL1);
}

// With the maps as filled here, at most one can hold a given identifier, because the two digits
// after "PLR8 " differ from group to group (01 for RPE, 10 for P). The search order therefore
// affects speed but not the result, as long as no one adds a key to a foreign map.
bool GetPolarityText(const CParameterCatalogues& c, const UnicodeString& id,
                     UnicodeString& polarity) {
  // Converted once for the seven maps with 8-bit keys. The superscript one has to come out as byte
  // 0xB9: "PLR8 1001005" has "L/N" but the same identifier with the superscript has "N/L", so
  // losing that character would return the opposite polarity.
  const AnsiString id8(id);
  // || stops at the first map that has the key, even if its value is "-". RPE is asked with the
  // wide `id`, the others with `id8`. "PLR8 0801001" misses the first six maps, is found in U and
  // gives "L/N"; "PLR8 0201007" is a RISO key, misses all eight and returns false.
  return TakePolarity(c.RPE, id, &CRPEParameter::Polarity, polarity) ||
         TakePolarity(c.IPE, id8, &CIPEParameter::Polarity, polarity) ||
         TakePolarity(c.IB, id8, &CIBParameter::Polarity, polarity) ||
         TakePolarity(c.IG, id8, &CIGParameter::Polarity, polarity) ||
         TakePolarity(c.IA, id8, &CIAParameter::Polarity, polarity) ||
         TakePolarity(c.IP, id8, &CIPParameter::Polarity, polarity) ||
         TakePolarity(c.U, id8, &CUParameter::Polarity, polarity) ||
         TakePolarity(c.P, id8, &CPParameter::Polarity, polarity);
}

}  // namespace VARD
