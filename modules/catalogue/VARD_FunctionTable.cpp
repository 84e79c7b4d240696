/*
 * Holds the fixed table of measuring functions and hands out views of it; nothing here changes at
 * run time. The table is one array cut in two by position: the first 55 rows form the second list,
 * the other 130 the main list, and the catalogue update treats the two differently. Each row names
 * its group, which GroupOf turns into the group's entry by index. The obsolete identifiers are
 * kept apart and have no row in the table. The views and GroupOf rest on the order of rows and
 * groups, so moving an entry can change its meaning without a compile error.
 */
#include "VARD_FunctionTable.h"

#include <array>
#include <cstring>

namespace VARD {

namespace {

using G = EFunctionGroup;

// GroupOf reads this array by position, so the entries must stand in the order of the
// EFunctionGroup values, counted from 1 and without gaps. A group inserted in the middle here but
// not in the enum would shift the entries of the groups after it. The numbers at the end do not
// follow the position: IB, IG, IA and IP carry 11, 12, 14 and 13, so they cannot be worked out
// from the index.
constexpr std::array<SFunctionGroup, 10> kGroups = {{
    {G::RPE, "RPE", 7},
    {G::RISO, "RISO", 6},
    {G::IPE, "IPE", 10},
    {G::IB, "IB", 11},
    {G::IG, "IG", 12},
    {G::IA, "IA", 14},
    {G::IP, "IP", 13},
    {G::U, "U", 15},
    {G::PRCD, "PRCD", 9},
    {G::P, "P", 8},
}};

// identifier, list, group, caption position, literal caption, unit, measure
// code, current kind, line on. "\\W" is the host's ohm, "\xB5" the micro sign.
constexpr std::array<SFunctionRow, 185> kRows = {{
    {"PLR8 0101032", kSecondList, G::RPE, 180, nullptr, "\\W", 5, 4, 0},
    {"PLR8 0101033", kSecondList, G::RPE, 181, nullptr, "\\W", 5, 4, 0},
    {"PLR8 0101034", kSecondList, G::RPE, 182, nullptr, "\\W", 5, 4, 0},
    {"PLR8 0101035", kSecondList, G::RPE, 183, nullptr, "\\W", 5, 4, 1},
    {"PLR8 0101036", kSecondList, G::RPE, 184, nullptr, "\\W", 5, 4, 1},
    {"PLR8 0101037", kSecondList, G::RPE, 185, nullptr, "\\W", 5, 8, 0},
    {"PLR8 0101038", kSecondList, G::RPE, 186, nullptr, "\\W", 5, 8, 0},
    {"PLR8 0101039", kSecondList, G::RPE, 187, nullptr, "\\W", 5, 8, 0},
    {"PLR8 0101040", kSecondList, G::RPE, 188, nullptr, "\\W", 5, 8, 0},
    {"PLR8 0101041", kSecondList, G::RPE, 189, nullptr, "\\W", 5, 8, 0},
    {"PLR8 0101042", kSecondList, G::RPE, 190, nullptr, "\\W", 5, 8, 0},
    {"PLR8 0101043", kSecondList, G::RPE, 191, nullptr, "\\W", 5, 8, 0},
    {"PLR8 0101044", kSecondList, G::RPE, 192, nullptr, "\\W", 5, 8, 0},
    {"PLR8 0101045", kSecondList, G::RPE, 193, nullptr, "\\W", 5, 8, 0},
    {"PLR8 0101046", kSecondList, G::RPE, 194, nullptr, "\\W", 5, 4, 0},
    {"PLR8 0101047", kSecondList, G::RPE, 195, nullptr, "\\W", 5, 4, 0},
    {"PLR8 0101048", kSecondList, G::RPE, 196, nullptr, "\\W", 5, 4, 0},
    {"PLR8 0101049", kSecondList, G::RPE, 197, nullptr, "\\W", 5, 4, 0},
    {"PLR8 0101050", kSecondList, G::RPE, 198, nullptr, "\\W", 5, 4, 0},
    {"PLR8 0101051", kSecondList, G::RPE, 199, nullptr, "\\W", 5, 4, 0},
    {"PLR8 0101052", kSecondList, G::RPE, 200, nullptr, "\\W", 5, 4, 0},
    {"PLR8 0101053", kSecondList, G::RPE, 201, nullptr, "\\W", 5, 4, 0},
    {"PLR8 0101054", kSecondList, G::RPE, 202, nullptr, "\\W", 5, 4, 0},
    {"PLR8 0101055", kSecondList, G::RPE, 203, nullptr, "\\W", 5, 4, 0},
    {"PLR8 0101056", kSecondList, G::RPE, 204, nullptr, "\\W", 5, 4, 0},
    {"PLR8 0101057", kSecondList, G::RPE, 205, nullptr, "\\W", 5, 8, 1},
    {"PLR8 0101058", kSecondList, G::RPE, 206, nullptr, "\\W", 5, 8, 1},
    {"PLR8 0101059", kSecondList, G::RPE, 207, nullptr, "\\W", 5, 8, 1},
    {"PLR8 0101060", kSecondList, G::RPE, 208, nullptr, "\\W", 5, 4, 1},
    {"PLR8 0101061", kSecondList, G::RPE, 209, nullptr, "\\W", 5, 8, 1},
    {"PLR8 0101062", kSecondList, G::RPE, 210, nullptr, "\\W", 5, 8, 1},
    {"PLR8 0101063", kSecondList, G::RPE, 211, nullptr, "\\W", 5, 8, 1},
    {"PLR8 0101064", kSecondList, G::RPE, 212, nullptr, "\\W", 5, 4, 1},
    {"PLR8 0101065", kSecondList, G::RPE, 213, nullptr, "\\W", 5, 4, 0},
    {"PLR8 0101066", kSecondList, G::RPE, 214, nullptr, "\\W", 5, 4, 0},
    {"PLR8 0101067", kSecondList, G::RPE, 215, nullptr, "\\W", 5, 4, 0},
    {"PLR8 0101068", kSecondList, G::RPE, 216, nullptr, "\\W", 5, 4, 1},
    {"PLR8 0101069", kSecondList, G::RPE, 217, nullptr, "\\W", 5, 4, 1},
    {"PLR8 0201007", kSecondList, G::RISO, 225, nullptr, "M\\W", 1000, 0, 0},
    {"PLR8 0201008", kSecondList, G::RISO, 226, nullptr, "M\\W", 1000, 0, 0},
    {"PLR8 0201009", kSecondList, G::RISO, 227, nullptr, "M\\W", 1000, 0, 0},
    {"PLR8 0201010", kSecondList, G::RISO, 228, nullptr, "M\\W", 1000, 0, 0},
    {"PLR8 0201011", kSecondList, G::RISO, 229, nullptr, "M\\W", 1000, 0, 0},
    {"PLR8 0201012", kSecondList, G::RISO, 230, nullptr, "M\\W", 1000, 0, 0},
    {"PLR8 0301011", kSecondList, G::IPE, 243, nullptr, "\xB5" "A", 3006, 2, 1},
    {"PLR8 0301011\xB9", kSecondList, G::IPE, 245, nullptr, "\xB5" "A", 3006, 2, 1},
    {"PLR8 0301018", kSecondList, G::IPE, 0, "Schutzleiterstrom RMS-Anteil Zange (Zangenfaktor variabel)", "\xB5" "A", 3006, 2, 1},
    {"PLR8 0401013", kSecondList, G::IB, 259, nullptr, "\xB5" "A", 3005, 2, 1},
    {"PLR8 0401013\xB9", kSecondList, G::IB, 261, nullptr, "\xB5" "A", 3005, 2, 1},
    {"PLR8 0401014", kSecondList, G::IB, 260, nullptr, "\xB5" "A", 3005, 2, 1},
    {"PLR8 0401014\xB9", kSecondList, G::IB, 262, nullptr, "\xB5" "A", 3005, 2, 1},
    {"PLR8 0501012", kSecondList, G::IG, 275, nullptr, "\xB5" "A", 3002, 2, 1},
    {"PLR8 0501012\xB9", kSecondList, G::IG, 276, nullptr, "\xB5" "A", 3002, 2, 1},
    {"PLR8 0601007", kSecondList, G::IA, 284, nullptr, "\xB5" "A", 3002, 2, 1},
    {"PLR8 0601007\xB9", kSecondList, G::IA, 285, nullptr, "\xB5" "A", 3002, 2, 1},
    {"PLR8 0101000", kMainList, G::RPE, 148, nullptr, "\\W", 5, 8, 0},
    {"PLR8 0101001", kMainList, G::RPE, 149, nullptr, "\\W", 5, 8, 0},
    {"PLR8 0101003", kMainList, G::RPE, 151, nullptr, "\\W", 5, 8, 0},
    {"PLR8 0101004", kMainList, G::RPE, 152, nullptr, "\\W", 5, 8, 0},
    {"PLR8 0101005", kMainList, G::RPE, 153, nullptr, "\\W", 5, 8, 0},
    {"PLR8 0101007", kMainList, G::RPE, 155, nullptr, "\\W", 5, 8, 0},
    {"PLR8 0101008", kMainList, G::RPE, 156, nullptr, "\\W", 5, 8, 0},
    {"PLR8 0101009", kMainList, G::RPE, 157, nullptr, "\\W", 5, 8, 0},
    {"PLR8 0101011", kMainList, G::RPE, 159, nullptr, "\\W", 5, 8, 0},
    {"PLR8 0101012", kMainList, G::RPE, 160, nullptr, "\\W", 5, 4, 0},
    {"PLR8 0101013", kMainList, G::RPE, 161, nullptr, "\\W", 5, 4, 0},
    {"PLR8 0101015", kMainList, G::RPE, 163, nullptr, "\\W", 5, 4, 0},
    {"PLR8 0101016", kMainList, G::RPE, 164, nullptr, "\\W", 5, 4, 0},
    {"PLR8 0101017", kMainList, G::RPE, 165, nullptr, "\\W", 5, 4, 0},
    {"PLR8 0101018", kMainList, G::RPE, 166, nullptr, "\\W", 5, 4, 0},
    {"PLR8 0101019", kMainList, G::RPE, 167, nullptr, "\\W", 5, 4, 0},
    {"PLR8 0101020", kMainList, G::RPE, 168, nullptr, "\\W", 5, 4, 0},
    {"PLR8 0101021", kMainList, G::RPE, 169, nullptr, "\\W", 5, 4, 0},
    {"PLR8 0101022", kMainList, G::RPE, 170, nullptr, "\\W", 5, 4, 0},
    {"PLR8 0101023", kMainList, G::RPE, 171, nullptr, "\\W", 5, 4, 0},
    {"PLR8 0101024", kMainList, G::RPE, 172, nullptr, "\\W", 5, 8, 1},
    {"PLR8 0101025", kMainList, G::RPE, 173, nullptr, "\\W", 5, 8, 1},
    {"PLR8 0101026", kMainList, G::RPE, 174, nullptr, "\\W", 5, 8, 1},
    {"PLR8 0101027", kMainList, G::RPE, 175, nullptr, "\\W", 5, 4, 1},
    {"PLR8 0101028", kMainList, G::RPE, 176, nullptr, "\\W", 5, 8, 1},
    {"PLR8 0101029", kMainList, G::RPE, 177, nullptr, "\\W", 5, 8, 1},
    {"PLR8 0101030", kMainList, G::RPE, 178, nullptr, "\\W", 5, 8, 1},
    {"PLR8 0101031", kMainList, G::RPE, 179, nullptr, "\\W", 5, 4, 1},
    {"PLR8 0201000\xB9", kMainList, G::RISO, 218, nullptr, "M\\W", 1000, 0, 0},
    {"PLR8 0201001\xB9", kMainList, G::RISO, 219, nullptr, "M\\W", 1000, 0, 0},
    {"PLR8 0201002\xB9", kMainList, G::RISO, 220, nullptr, "M\\W", 1000, 0, 0},
    {"PLR8 0201003\xB9", kMainList, G::RISO, 221, nullptr, "M\\W", 1000, 0, 0},
    {"PLR8 0201004\xB9", kMainList, G::RISO, 222, nullptr, "M\\W", 1000, 0, 0},
    {"PLR8 0201005\xB9", kMainList, G::RISO, 223, nullptr, "M\\W", 1000, 0, 0},
    {"PLR8 0301000", kMainList, G::IPE, 232, nullptr, "\xB5" "A", 3006, 2, 1},
    {"PLR8 0301001", kMainList, G::IPE, 233, nullptr, "\xB5" "A", 3006, 2, 1},
    {"PLR8 0301002", kMainList, G::IPE, 234, nullptr, "\xB5" "A", 3006, 2, 1},
    {"PLR8 0301003", kMainList, G::IPE, 235, nullptr, "\xB5" "A", 3006, 2, 1},
    {"PLR8 0301003\xB9", kMainList, G::IPE, 244, nullptr, "\xB5" "A", 3006, 2, 1},
    {"PLR8 0301004", kMainList, G::IPE, 236, nullptr, "\xB5" "A", 3006, 2, 1},
    {"PLR8 0301005", kMainList, G::IPE, 237, nullptr, "\xB5" "A", 3006, 2, 1},
    {"PLR8 0301006", kMainList, G::IPE, 238, nullptr, "\xB5" "A", 3006, 2, 1},
    {"PLR8 0301007", kMainList, G::IPE, 239, nullptr, "\xB5" "A", 3006, 4, 1},
    {"PLR8 0301008", kMainList, G::IPE, 240, nullptr, "\xB5" "A", 3006, 4, 1},
    {"PLR8 0301009", kMainList, G::IPE, 241, nullptr, "\xB5" "A", 3006, 8, 1},
    {"PLR8 0301010", kMainList, G::IPE, 242, nullptr, "\xB5" "A", 3006, 8, 1},
    {"PLR8 0301012", kMainList, G::IPE, 0, "Schutzleiterstrom AC-Anteil Direkt (N unt.) (L/N)", "\xB5" "A", 3006, 4, 1},
    {"PLR8 0301013", kMainList, G::IPE, 0, "Schutzleiterstrom AC-Anteil Direkt (N unt.) (N/L)", "\xB5" "A", 3006, 4, 1},
    {"PLR8 0301014", kMainList, G::IPE, 0, "Schutzleiterstrom DC-Anteil Direkt (N unt.) (L/N)", "\xB5" "A", 3006, 8, 1},
    {"PLR8 0301015", kMainList, G::IPE, 0, "Schutzleiterstrom DC-Anteil Direkt (N unt.) (N/L)", "\xB5" "A", 3006, 8, 1},
    {"PLR8 0301016", kMainList, G::IPE, 0, "Schutzleiterstrom RMS-Anteil Direkt (N unt.) (L/N)", "\xB5" "A", 3006, 2, 1},
    {"PLR8 0301017", kMainList, G::IPE, 0, "Schutzleiterstrom RMS-Anteil Direkt (N unt.) (N/L)", "\xB5" "A", 3006, 2, 1},
    {"PLR8 0401000", kMainList, G::IB, 246, nullptr, "\xB5" "A", 3005, 2, 1},
    {"PLR8 0401001", kMainList, G::IB, 247, nullptr, "\xB5" "A", 3005, 2, 1},
    {"PLR8 0401002", kMainList, G::IB, 248, nullptr, "\xB5" "A", 3005, 2, 1},
    {"PLR8 0401003", kMainList, G::IB, 249, nullptr, "\xB5" "A", 3005, 2, 1},
    {"PLR8 0401004", kMainList, G::IB, 250, nullptr, "\xB5" "A", 3005, 2, 1},
    {"PLR8 0401005", kMainList, G::IB, 251, nullptr, "\xB5" "A", 3005, 4, 1},
    {"PLR8 0401006", kMainList, G::IB, 252, nullptr, "\xB5" "A", 3005, 4, 1},
    {"PLR8 0401007", kMainList, G::IB, 253, nullptr, "\xB5" "A", 3005, 8, 1},
    {"PLR8 0401008", kMainList, G::IB, 254, nullptr, "\xB5" "A", 3005, 8, 1},
    {"PLR8 0401009", kMainList, G::IB, 255, nullptr, "\xB5" "A", 3005, 2, 1},
    {"PLR8 0401010", kMainList, G::IB, 256, nullptr, "\xB5" "A", 3005, 2, 1},
    {"PLR8 0401011", kMainList, G::IB, 257, nullptr, "\xB5" "A", 3005, 4, 1},
    {"PLR8 0401012", kMainList, G::IB, 258, nullptr, "\xB5" "A", 3005, 8, 1},
    {"PLR8 0401015", kMainList, G::IB, 0, "Ber\xFChrungsstrom AC-Anteil Direkt (N unt.) (L/N)", "\xB5" "A", 3005, 4, 1},
    {"PLR8 0401016", kMainList, G::IB, 0, "Ber\xFChrungsstrom AC-Anteil Direkt (N unt.) (N/L)", "\xB5" "A", 3005, 4, 1},
    {"PLR8 0401017", kMainList, G::IB, 0, "Ber\xFChrungsstrom DC-Anteil Direkt (N unt.) (L/N)", "\xB5" "A", 3005, 8, 1},
    {"PLR8 0401018", kMainList, G::IB, 0, "Ber\xFChrungsstrom DC-Anteil Direkt (N unt.) (N/L)", "\xB5" "A", 3005, 8, 1},
    {"PLR8 0401019", kMainList, G::IB, 0, "Ber\xFChrungsstrom RMS-Anteil Direkt (N unt.) (L/N)", "\xB5" "A", 3005, 2, 1},
    {"PLR8 0401020", kMainList, G::IB, 0, "Ber\xFChrungsstrom RMS-Anteil Direkt (N unt.) (N/L)", "\xB5" "A", 3005, 2, 1},
    {"PLR8 0501000", kMainList, G::IG, 263, nullptr, "\xB5" "A", 3002, 2, 1},
    {"PLR8 0501001", kMainList, G::IG, 264, nullptr, "\xB5" "A", 3002, 2, 1},
    {"PLR8 0501002", kMainList, G::IG, 265, nullptr, "\xB5" "A", 3002, 2, 1},
    {"PLR8 0501003", kMainList, G::IG, 266, nullptr, "\xB5" "A", 3002, 2, 1},
    {"PLR8 0501004", kMainList, G::IG, 267, nullptr, "\xB5" "A", 3002, 2, 1},
    {"PLR8 0501005", kMainList, G::IG, 268, nullptr, "\xB5" "A", 3002, 4, 1},
    {"PLR8 0501006", kMainList, G::IG, 269, nullptr, "\xB5" "A", 3002, 8, 1},
    {"PLR8 0501007", kMainList, G::IG, 270, nullptr, "\xB5" "A", 3002, 2, 1},
    {"PLR8 0501008", kMainList, G::IG, 271, nullptr, "\xB5" "A", 3002, 2, 1},
    {"PLR8 0501009", kMainList, G::IG, 272, nullptr, "\xB5" "A", 3002, 2, 1},
    {"PLR8 0501010", kMainList, G::IG, 273, nullptr, "\xB5" "A", 3002, 4, 1},
    {"PLR8 0501011", kMainList, G::IG, 274, nullptr, "\xB5" "A", 3002, 8, 1},
    {"PLR8 0601000", kMainList, G::IA, 277, nullptr, "\xB5" "A", 3002, 2, 1},
    {"PLR8 0601001", kMainList, G::IA, 278, nullptr, "\xB5" "A", 3002, 2, 1},
    {"PLR8 0601002", kMainList, G::IA, 279, nullptr, "\xB5" "A", 3002, 2, 1},
    {"PLR8 0601003", kMainList, G::IA, 280, nullptr, "\xB5" "A", 3002, 2, 1},
    {"PLR8 0601004", kMainList, G::IA, 281, nullptr, "\xB5" "A", 3002, 2, 1},
    {"PLR8 0601005", kMainList, G::IA, 282, nullptr, "\xB5" "A", 3002, 2, 1},
    {"PLR8 0601006", kMainList, G::IA, 283, nullptr, "\xB5" "A", 3002, 2, 1},
    {"PLR8 0701000", kMainList, G::IP, 286, nullptr, "\xB5" "A", 9, 2, 1},
    {"PLR8 0701001", kMainList, G::IP, 287, nullptr, "\xB5" "A", 9, 2, 1},
    {"PLR8 0701002", kMainList, G::IP, 288, nullptr, "\xB5" "A", 9, 4, 1},
    {"PLR8 0701003", kMainList, G::IP, 289, nullptr, "\xB5" "A", 9, 4, 1},
    {"PLR8 0701004", kMainList, G::IP, 290, nullptr, "\xB5" "A", 9, 8, 1},
    {"PLR8 0701005", kMainList, G::IP, 291, nullptr, "\xB5" "A", 9, 8, 1},
    {"PLR8 0701006", kMainList, G::IP, 292, nullptr, "\xB5" "A", 9, 2, 1},
    {"PLR8 0701007", kMainList, G::IP, 293, nullptr, "\xB5" "A", 9, 4, 1},
    {"PLR8 0701008", kMainList, G::IP, 294, nullptr, "\xB5" "A", 9, 8, 1},
    {"PLR8 0801000", kMainList, G::U, 295, nullptr, "V", 2000, 2, 0},
    {"PLR8 0801001", kMainList, G::U, 296, nullptr, "V", 2000, 2, 1},
    {"PLR8 0801002", kMainList, G::U, 297, nullptr, "V", 2000, 2, 1},
    {"PLR8 0801003", kMainList, G::U, 298, nullptr, "V", 2000, 4, 0},
    {"PLR8 0801004", kMainList, G::U, 299, nullptr, "V", 2000, 4, 1},
    {"PLR8 0801005", kMainList, G::U, 300, nullptr, "V", 2000, 4, 1},
    {"PLR8 0801006", kMainList, G::U, 301, nullptr, "V", 2000, 8, 0},
    {"PLR8 0801007", kMainList, G::U, 302, nullptr, "V", 2000, 8, 1},
    {"PLR8 0801008", kMainList, G::U, 303, nullptr, "V", 2000, 8, 1},
    {"PLR8 0801009", kMainList, G::U, 304, nullptr, "V", 2000, 2, 0},
    {"PLR8 0801010", kMainList, G::U, 305, nullptr, "V", 2000, 2, 1},
    {"PLR8 0801011", kMainList, G::U, 306, nullptr, "V", 2000, 4, 0},
    {"PLR8 0801012", kMainList, G::U, 307, nullptr, "V", 2000, 4, 1},
    {"PLR8 0801013", kMainList, G::U, 308, nullptr, "V", 2000, 8, 0},
    {"PLR8 0801014", kMainList, G::U, 309, nullptr, "V", 2000, 8, 1},
    {"PLR8 0801015", kMainList, G::U, 310, nullptr, "V", 2000, 2, 1},
    {"PLR8 0801016", kMainList, G::U, 311, nullptr, "V", 2000, 4, 1},
    {"PLR8 0801017", kMainList, G::U, 312, nullptr, "V", 2000, 8, 1},
    {"PLR8 0901001", kMainList, G::PRCD, 313, nullptr, "ms", -1, 0, 1},
    {"PLR8 1001001", kMainList, G::P, 314, nullptr, "A", 3000, 0, 1},
    {"PLR8 1001002", kMainList, G::P, 315, nullptr, "V", 2000, 0, 1},
    {"PLR8 1001003", kMainList, G::P, 316, nullptr, "A", 3000, 0, 1},
    {"PLR8 1001004", kMainList, G::P, 317, nullptr, "V", 2000, 0, 1},
    {"PLR8 1001005", kMainList, G::P, 318, nullptr, "Hz", -1, 0, 1},
    {"PLR8 1001006", kMainList, G::P, 319, nullptr, "W", -1, 0, 1},
    {"PLR8 1001007", kMainList, G::P, 320, nullptr, "VA", -1, 0, 1},
    {"PLR8 1001008", kMainList, G::P, 321, nullptr, "", -1, 0, 1},
    {"PLR8 1001005\xB9", kMainList, G::P, 322, nullptr, "Hz", -1, 0, 1},
    {"PLR8 1001006\xB9", kMainList, G::P, 323, nullptr, "W", -1, 0, 1},
    {"PLR8 1001007\xB9", kMainList, G::P, 324, nullptr, "VA", -1, 0, 1},
    {"PLR8 1001008\xB9", kMainList, G::P, 325, nullptr, "", -1, 0, 1},
}};

// The number of rows before PLR8 0101000, the first row of the main list: 38 RPE, 6 RISO, 3 IPE, 4
// IB, 2 IG and 2 IA. A new second-list row goes before that border and raises this count as well
// as the array size. If the count stayed at 55, the last second-list row, PLR8 0601007\xB9, would
// slide into the main list, and the update would create its record where the host has none.
constexpr std::size_t kSecondListCount = 55;

// None of these may also have a row in the function table, or the update would write a record that
// the removal deletes. The first four are numbers the main list skips: it goes from 0101001 to
// 0101003, for example. 0201000 to 0201005 appear in the table only with \xB9 at the end, which
// makes them different identifiers; 0201006 has no row in either form.
constexpr std::array<const char*, 11> kObsolete = {
    "PLR8 0101002", "PLR8 0101006", "PLR8 0101010", "PLR8 0101014",
    "PLR8 0201000", "PLR8 0201001", "PLR8 0201002", "PLR8 0201003",
    "PLR8 0201004", "PLR8 0201005", "PLR8 0201006",
};

}  // namespace

// The whole table in stored order, second list first, so it begins with PLR8 0101032 and not with
// the lowest number. The view points at constant data that lives as long as the program, so a
// caller may keep it and has nothing to free.
std::span<const SFunctionRow> FunctionTable() { return kRows; }

// Rows whose host records may be corrected but not created: the update passes them to
// WriteSecondFunction, which leaves an absent function absent. They do not enter the function map
// either.
std::span<const SFunctionRow> SecondListRows() {
  // The cut goes by position alone. The list value inside a row is not read, so a row marked
  // kSecondList but placed after the border would still be missing from this view. The count must
  // not exceed the table's size, because first() does not shorten itself to fit.
  return std::span<const SFunctionRow>(kRows).first(kSecondListCount);
}

// Rows the update creates in the host when they are missing. The view starts where the second list
// ends, so the two never overlap and together cover the table.
std::span<const SFunctionRow> MainListRows() {
  // Without a length the view reaches the end of the array: indexes 55 to 184, from PLR8 0101000
  // to PLR8 1001008\xB9. A row appended at the end joins the main list with only the array size to
  // raise. A size greater than the number of rows written would still compile, and the unfilled
  // rows would end up in this view and so in the update.
  return std::span<const SFunctionRow>(kRows).subspan(kSecondListCount);
}

// The catalogue update takes measureKind from the result for the function-map entry of each
// main-list row. The argument must be one of the ten groups; it is not checked and there is no
// fallback entry. The reference points into constant data and stays valid.
const SFunctionGroup& GroupOf(EFunctionGroup group) {
  // Groups count from 1, the array from 0: value 3 reads entry 2, IPE, and value 10 reads entry 9,
  // P. Value 0 would wrap round to the largest index and, like 11, lie outside the array.
  return kGroups[static_cast<std::size_t>(group) - 1];
}

// Searches both lists and returns the address of the row itself, which the caller must not delete.
// The identifier must not be null and has to be written as in the table, with prefix, blank and
// any \xB9 at the end.
const SFunctionRow* FindFunctionRow(const char* id) {
  // The whole text is compared, so the suffix counts: PLR8 0301011 stops at the row with caption
  // position 243, PLR8 0301011\xB9 at the next one with 245. A comparison by prefix would give the
  // first row for both. No identifier occurs twice, so the first match is the only one. The rows
  // are not sorted across the two lists, which rules out a binary search.
  for (const SFunctionRow& row : kRows)
    if (std::strcmp(row.id, id) == 0) return &row;
  // Reached after all 185 rows, also for obsolete identifiers such as PLR8 0101002, so a caller
  // has to test for null before reading a field.
  return nullptr;
}

// The order carries no meaning, since RemoveObsoleteFunctions looks up and deletes each function
// on its own. The array size must equal the number of names: a larger one would add null pointers,
// which the removal would then turn into search texts.
std::span<const char* const> ObsoleteFunctionIds() { return kObsolete; }

}  // namespace VARD
