/*
 * Finds the table row that fits a measured value and makes the caption for it. CaptureSlots
 * reduces the value's parameters to a few slots, SelectFunction compares these slots and the
 * value's name with the rows of the group, and RuleCaption turns the chosen row into text. The
 * calls belong in that order and with the same group number, because each group fills the slots
 * from its own set of codes. Nothing is kept between calls: the table is constant and the texts
 * come from the caller's map. The order of the rows is part of the logic, since the first fit
 * wins.
 */
#include "VARD_FunctionRules.h"

#include <cstring>

#include "UTL_STR_Utilities.h"
#include "VARD_i18n.h"

namespace VARD {

namespace {

using P = CPolarityRule;

// Captions composed with the fault-condition text and the polarity.
constexpr const char16_t* kIpeRms = u"Schutzleiterstrom RMS-Anteil Direkt ";
// The space at the end of these captions separates them from the fault-condition text that
// RuleCaption appends directly.
constexpr const char16_t* kIpeAc = u"Schutzleiterstrom AC-Anteil Direkt ";
constexpr const char16_t* kIpeDc = u"Schutzleiterstrom DC-Anteil Direkt ";
// The touch-current captions serve the direct rows of group 4.
constexpr const char16_t* kIbRms = u"Berührungsstrom RMS-Anteil Direkt ";
constexpr const char16_t* kIbAc = u"Berührungsstrom AC-Anteil Direkt ";
constexpr const char16_t* kIbDc = u"Berührungsstrom DC-Anteil Direkt ";
// Used by the direct rows of group 7, which set a caption but no id.
constexpr const char16_t* kIpRms = u"Patientenableitstrom RMS-Anteil Direkt ";
constexpr const char16_t* kIpAc = u"Patientenableitstrom AC-Anteil Direkt ";
constexpr const char16_t* kIpDc = u"Patientenableitstrom DC-Anteil Direkt ";

// Name sets of the voltage group.
#define N1 "TS1190 TS1110 TS1111"
// These sets are macros because the table extends them by joining literals: N2 " TS1244" becomes
// "TS1191 TS1112 TS1244". The space at the start of the added part keeps the words apart.
#define N2 "TS1191 TS1112"
#define N3 "TS1192 TS1113"

// Rows are tried from top to bottom, so a row with more conditions must stand above the wider one
// it overlaps. In group 4 the row for an interrupted N comes before the direct row, and that
// before the plain one; moved down, it would not be reached. In group 10 the rows without polarity
// come last and supply just the unit. Two ids of group 3 differ by a single final byte, which must
// be kept to tell LN from NL.
constexpr CFunctionRule kRules[] = {
    // --- 01 RPE: method A by connection B --------------------------------------------------------
    {.group = 1, .a = "TS1170", .b = "TS1118 TS1167", .id = "PLR8 0101000", .text = 148},
    {.group = 1, .a = "TS1170", .b = "TS1157", .id = "PLR8 0101001", .text = 149},
    {.group = 1, .a = "TS1170", .b = "TS1156", .id = "PLR8 0101003", .text = 151},
    {.group = 1, .a = "TS1171", .b = "TS1118 TS1167", .id = "PLR8 0101004", .text = 152},
    {.group = 1, .a = "TS1171", .b = "TS1157", .id = "PLR8 0101005", .text = 153},
    {.group = 1, .a = "TS1171", .b = "TS1156", .id = "PLR8 0101007", .text = 155},
    {.group = 1, .a = "TS1172", .b = "TS1118 TS1167", .id = "PLR8 0101008", .text = 156},
    {.group = 1, .a = "TS1172", .b = "TS1157", .id = "PLR8 0101009", .text = 157},
    {.group = 1, .a = "TS1172", .b = "TS1277", .extra = kRuleNoOffset, .id = "PLR8 0101010", .text = 158},
    {.group = 1, .a = "TS1172", .b = "TS1156", .id = "PLR8 0101011", .text = 159},
    {.group = 1, .a = "TS1173", .b = "TS1118 TS1167", .id = "PLR8 0101012", .text = 160},
    {.group = 1, .a = "TS1173", .b = "TS1157", .id = "PLR8 0101013", .text = 161},
    {.group = 1, .a = "TS1173", .b = "TS1156", .id = "PLR8 0101015", .text = 163},
    {.group = 1, .a = "TS1174", .b = "TS1118 TS1167", .id = "PLR8 0101016", .text = 164},
    {.group = 1, .a = "TS1174", .b = "TS1157", .id = "PLR8 0101017", .text = 165},
    {.group = 1, .a = "TS1174", .b = "TS1277", .extra = kRuleNoOffset, .id = "PLR8 0101018", .text = 166},
    {.group = 1, .a = "TS1174", .b = "TS1156", .id = "PLR8 0101019", .text = 167},
    {.group = 1, .a = "TS1175", .b = "TS1118 TS1167", .id = "PLR8 0101020", .text = 168},
    {.group = 1, .a = "TS1175", .b = "TS1157", .id = "PLR8 0101021", .text = 169},
    {.group = 1, .a = "TS1175", .b = "TS1277", .id = "PLR8 0101022", .text = 170},
    {.group = 1, .a = "TS1175", .b = "TS1156", .id = "PLR8 0101023", .text = 171},

    // --- 02 RISO: the insulation circuit (slot A) -----------------------------------------------
    {.group = 2, .names = "TS1162 TS1165 TS1166", .a = "TS1154", .id = "PLR8 0201007", .text = 225},
    {.group = 2, .names = "TS1162 TS1165 TS1166", .a = "TS1155", .id = "PLR8 0201008", .text = 226},
    {.group = 2, .names = "TS1162 TS1165 TS1166", .a = "TS1156", .id = "PLR8 0201009", .text = 227},
    {.group = 2, .names = "TS1162 TS1165 TS1166", .a = "TS1157", .id = "PLR8 0201010", .text = 228},
    {.group = 2, .names = "TS1162 TS1165 TS1166", .a = "TS1158 TS1167", .id = "PLR8 0201011", .text = 229},
    {.group = 2, .names = "TS1162 TS1165 TS1166", .a = "TS1159", .id = "PLR8 0201012", .text = 230},

    // --- 03 IPE ---------------------------------------------------------------------------------
    {.group = 3, .names = "TS1130", .a = "TS1103", .p = P::LN, .extra = kRuleDirect, .id = "PLR8 0301016", .composed = kIpeRms},
    {.group = 3, .names = "TS1130", .a = "TS1103", .p = P::NotLN, .extra = kRuleDirect, .id = "PLR8 0301017", .composed = kIpeRms},
    {.group = 3, .names = "TS1131", .a = "TS1103", .p = P::LN, .extra = kRuleDirect, .id = "PLR8 0301012", .composed = kIpeAc},
    {.group = 3, .names = "TS1131", .a = "TS1103", .p = P::NotLN, .extra = kRuleDirect, .id = "PLR8 0301013", .composed = kIpeAc},
    {.group = 3, .names = "TS1132", .a = "TS1103", .p = P::LN, .extra = kRuleDirect, .id = "PLR8 0301014", .composed = kIpeDc},
    {.group = 3, .names = "TS1132", .a = "TS1103", .p = P::NotLN, .extra = kRuleDirect, .id = "PLR8 0301015", .composed = kIpeDc},
    {.group = 3, .names = "TS1130", .a = "TS1103", .p = P::LN, .id = "PLR8 0301000", .text = 232},
    {.group = 3, .names = "TS1130", .a = "TS1104", .p = P::LN, .id = "PLR8 0301001", .text = 233},
    {.group = 3, .names = "TS1130", .a = "TS1105", .p = P::Empty, .id = "PLR8 0301002", .text = 234},
    {.group = 3, .names = "TS1130", .a = "TS1254 TS1260", .p = P::LN, .id = "PLR8 0301003", .text = 235},
    {.group = 3, .names = "TS1130", .a = "TS1254 TS1260", .p = P::NL, .id = "PLR8 0301003\xB9", .text = 244},
    {.group = 3, .names = "TS1130", .a = "TS1261", .p = P::Empty, .id = "PLR8 0301004", .text = 236},
    {.group = 3, .names = "TS1130", .a = "TS1103", .p = P::NL, .id = "PLR8 0301005", .text = 237},
    {.group = 3, .names = "TS1130", .a = "TS1104", .p = P::NL, .id = "PLR8 0301006", .text = 238},
    {.group = 3, .names = "TS1131", .a = "TS1103", .p = P::LN, .id = "PLR8 0301007", .text = 239},
    {.group = 3, .names = "TS1131", .a = "TS1103", .p = P::NL, .id = "PLR8 0301008", .text = 240},
    {.group = 3, .names = "TS1132", .a = "TS1103", .p = P::LN, .id = "PLR8 0301009", .text = 241},
    {.group = 3, .names = "TS1132", .a = "TS1103", .p = P::NL, .id = "PLR8 0301010", .text = 242},

    // --- 04 IB: direct measurements, with and without "N unterbr." ------------------------------
    {.group = 4, .names = "TS1108", .a = "TS1103 TS1315", .p = P::LN, .extra = kRuleDirect | kRuleNInterrupted, .id = "PLR8 0401015", .composed = kIbAc},
    {.group = 4, .names = "TS1108", .a = "TS1103 TS1315", .p = P::LN, .extra = kRuleDirect, .id = "PLR8 0401021", .composed = kIbAc},
    {.group = 4, .names = "TS1108", .a = "TS1103 TS1315", .p = P::NotLN, .extra = kRuleDirect | kRuleNInterrupted, .id = "PLR8 0401016", .composed = kIbAc},
    {.group = 4, .names = "TS1108", .a = "TS1103 TS1315", .p = P::NotLN, .extra = kRuleDirect, .id = "PLR8 0401022", .composed = kIbAc},
    {.group = 4, .names = "TS1109", .a = "TS1103 TS1315", .p = P::LN, .extra = kRuleDirect | kRuleNInterrupted, .id = "PLR8 0401017", .composed = kIbDc},
    {.group = 4, .names = "TS1109", .a = "TS1103 TS1315", .p = P::LN, .extra = kRuleDirect, .id = "PLR8 0401023", .composed = kIbDc},
    {.group = 4, .names = "TS1109", .a = "TS1103 TS1315", .p = P::NotLN, .extra = kRuleDirect | kRuleNInterrupted, .id = "PLR8 0401018", .composed = kIbDc},
    {.group = 4, .names = "TS1109", .a = "TS1103 TS1315", .p = P::NotLN, .extra = kRuleDirect, .id = "PLR8 0401024", .composed = kIbDc},
    {.group = 4, .names = "TS1107", .a = "TS1103 TS1315", .p = P::LN, .extra = kRuleDirect | kRuleNInterrupted, .id = "PLR8 0401019", .composed = kIbRms},
    {.group = 4, .names = "TS1107", .a = "TS1103 TS1315", .p = P::LN, .extra = kRuleDirect, .id = "PLR8 0401025", .composed = kIbRms},
    {.group = 4, .names = "TS1107", .a = "TS1103 TS1315", .p = P::NotLN, .extra = kRuleDirect | kRuleNInterrupted, .id = "PLR8 0401020", .composed = kIbRms},
    {.group = 4, .names = "TS1107", .a = "TS1103 TS1315", .p = P::NotLN, .extra = kRuleDirect, .id = "PLR8 0401026", .composed = kIbRms},
    {.group = 4, .names = "TS1107", .a = "TS1103 TS1315", .p = P::LN, .id = "PLR8 0401000", .text = 246},
    {.group = 4, .names = "TS1107", .a = "TS1104 TS1316", .p = P::LN, .id = "PLR8 0401001", .text = 247},
    {.group = 4, .names = "TS1107", .a = "TS1087", .p = P::Empty, .id = "PLR8 0401002", .text = 248},
    {.group = 4, .names = "TS1107", .a = "TS1014 TS1106 TS1287", .p = P::Empty, .id = "PLR8 0401003", .text = 249},
    {.group = 4, .names = "TS1107", .a = "TS1234", .p = P::Empty, .id = "PLR8 0401004", .text = 250},
    {.group = 4, .names = "TS1108", .a = "TS1103 TS1315", .p = P::LN, .id = "PLR8 0401005", .text = 251},
    {.group = 4, .names = "TS1108", .a = "TS1014 TS1106 TS1287", .p = P::Empty, .id = "PLR8 0401006", .text = 252},
    {.group = 4, .names = "TS1109", .a = "TS1103 TS1315", .p = P::LN, .id = "PLR8 0401007", .text = 253},
    {.group = 4, .names = "TS1109", .a = "TS1014 TS1106 TS1287", .p = P::Empty, .id = "PLR8 0401008", .text = 254},
    {.group = 4, .names = "TS1107", .a = "TS1103 TS1315", .p = P::NL, .id = "PLR8 0401009", .text = 255},
    {.group = 4, .names = "TS1107", .a = "TS1104 TS1316", .p = P::NL, .id = "PLR8 0401010", .text = 256},
    {.group = 4, .names = "TS1108", .a = "TS1103 TS1315", .p = P::NL, .id = "PLR8 0401011", .text = 257},
    {.group = 4, .names = "TS1109", .a = "TS1103 TS1315", .p = P::NL, .id = "PLR8 0401012", .text = 258},

    // --- 05 IG ----------------------------------------------------------------------------------
    {.group = 5, .names = "TS1116", .a = "TS1103", .p = P::LN, .id = "PLR8 0501000", .text = 263},
    {.group = 5, .names = "TS1116", .a = "TS1104", .p = P::LN, .id = "PLR8 0501001", .text = 264},
    {.group = 5, .names = "TS1116", .a = "TS1105", .p = P::Empty, .id = "PLR8 0501002", .text = 265},
    {.group = 5, .names = "TS1116", .a = "TS1254 TS1260", .p = P::LN, .id = "PLR8 0501003", .text = 266},
    {.group = 5, .names = "TS1116", .a = "TS1261", .p = P::Empty, .id = "PLR8 0501004", .text = 267},
    {.group = 5, .names = "TS1117", .a = "TS1103", .p = P::LN, .id = "PLR8 0501005", .text = 268},
    {.group = 5, .names = "TS1118", .a = "TS1103", .p = P::LN, .id = "PLR8 0501006", .text = 269},
    {.group = 5, .names = "TS1116", .a = "TS1103", .p = P::NL, .id = "PLR8 0501007", .text = 270},
    {.group = 5, .names = "TS1116", .a = "TS1104", .p = P::NL, .id = "PLR8 0501008", .text = 271},
    {.group = 5, .names = "TS1116", .a = "TS1254 TS1260", .p = P::NL, .id = "PLR8 0501009", .text = 272},
    {.group = 5, .names = "TS1117", .a = "TS1103", .p = P::NL, .id = "PLR8 0501010", .text = 273},
    {.group = 5, .names = "TS1118", .a = "TS1103", .p = P::NL, .id = "PLR8 0501011", .text = 274},

    // --- 06 IA: method, polarity and angle -------------------------------------------------------
    {.group = 6, .a = "TS1085", .p = P::LN, .w = 0, .id = "PLR8 0601000", .text = 277},
    {.group = 6, .a = "TS1087", .p = P::Empty, .w = -1, .id = "PLR8 0601001", .text = 278},
    {.group = 6, .a = "TS1287", .p = P::Empty, .w = 0, .id = "PLR8 0601002", .text = 279},
    {.group = 6, .a = "TS1085", .p = P::LN, .w = 180, .id = "PLR8 0601003", .text = 280},
    {.group = 6, .a = "TS1287", .p = P::Empty, .w = 180, .id = "PLR8 0601004", .text = 281},
    {.group = 6, .a = "TS1085", .p = P::NL, .w = 0, .id = "PLR8 0601005", .text = 282},
    {.group = 6, .a = "TS1085", .p = P::NL, .w = 180, .id = "PLR8 0601006", .text = 283},

    // --- 07 IP: direct measurements are filed under the value's own name -------------------------
    {.group = 7, .names = "TS1126", .a = "TS1315 TS1085", .extra = kRuleDirect, .composed = kIpAc},
    {.group = 7, .names = "TS1127", .a = "TS1315 TS1085", .extra = kRuleDirect, .composed = kIpDc},
    {.group = 7, .names = "TS1125", .a = "TS1315 TS1085", .extra = kRuleDirect, .composed = kIpRms},
    {.group = 7, .names = "TS1125", .a = "TS1085 TS1315", .p = P::LN, .id = "PLR8 0701000", .text = 286},
    {.group = 7, .names = "TS1125", .a = "TS1287", .p = P::Empty, .id = "PLR8 0701001", .text = 287},
    {.group = 7, .names = "TS1126", .a = "TS1085 TS1315", .p = P::LN, .id = "PLR8 0701002", .text = 288},
    {.group = 7, .names = "TS1126", .a = "TS1287", .p = P::Empty, .id = "PLR8 0701003", .text = 289},
    {.group = 7, .names = "TS1127", .a = "TS1085 TS1315", .p = P::LN, .id = "PLR8 0701004", .text = 290},
    {.group = 7, .names = "TS1127", .a = "TS1287", .p = P::Empty, .id = "PLR8 0701005", .text = 291},
    {.group = 7, .names = "TS1125", .a = "TS1085 TS1315", .p = P::NL, .id = "PLR8 0701006", .text = 292},
    {.group = 7, .names = "TS1126", .a = "TS1085 TS1315", .p = P::NL, .id = "PLR8 0701007", .text = 293},
    {.group = 7, .names = "TS1127", .a = "TS1085 TS1315", .p = P::NL, .id = "PLR8 0701008", .text = 294},

    // --- 08 U -----------------------------------------------------------------------------------
    {.group = 8, .names = N1, .a = "TS1188", .p = P::Empty, .id = "PLR8 0801000", .text = 295},
    {.group = 8, .names = N1, .a = "TS1189", .p = P::LN, .id = "PLR8 0801001", .text = 296},
    {.group = 8, .names = N1, .a = "TS1189", .p = P::NL, .id = "PLR8 0801002", .text = 297},
    {.group = 8, .names = N2, .a = "TS1188", .p = P::Empty, .id = "PLR8 0801003", .text = 298},
    {.group = 8, .names = N2, .a = "TS1189", .p = P::LN, .id = "PLR8 0801004", .text = 299},
    {.group = 8, .names = N2, .a = "TS1189", .p = P::NL, .id = "PLR8 0801005", .text = 300},
    {.group = 8, .names = N3, .a = "TS1188", .p = P::Empty, .id = "PLR8 0801006", .text = 301},
    {.group = 8, .names = N3, .a = "TS1189", .p = P::LN, .id = "PLR8 0801007", .text = 302},
    {.group = 8, .names = N3, .a = "TS1189", .p = P::NL, .id = "PLR8 0801008", .text = 303},
    {.group = 8, .names = N1 " TS1245", .a = "TS1246", .id = "PLR8 0801009", .text = 304},
    {.group = 8, .names = N1 " TS1245", .a = "TS1267", .p = P::LN, .id = "PLR8 0801010", .text = 305},
    {.group = 8, .names = N1 " TS1245", .a = "TS1267", .p = P::NL, .id = "PLR8 0801015", .text = 310},
    {.group = 8, .names = N2 " TS1244", .a = "TS1246", .id = "PLR8 0801011", .text = 306},
    {.group = 8, .names = N2 " TS1244", .a = "TS1267", .p = P::LN, .id = "PLR8 0801012", .text = 307},
    {.group = 8, .names = N2 " TS1244", .a = "TS1267", .p = P::NL, .id = "PLR8 0801016", .text = 311},
    {.group = 8, .names = N3 " TS1237", .a = "TS1246", .id = "PLR8 0801013", .text = 308},
    {.group = 8, .names = N3 " TS1237", .a = "TS1267", .p = P::LN, .id = "PLR8 0801014", .text = 309},
    {.group = 8, .names = N3 " TS1237", .a = "TS1267", .p = P::NL, .id = "PLR8 0801017", .text = 312},

    // --- 09 PRCD --------------------------------------------------------------------------------
    {.group = 9, .names = "TS1209", .id = "PLR8 0901001", .text = 313},

    // --- 10 P: the rows also give the unit -------------------------------------------------------
    {.group = 10, .names = "TS1136", .p = P::LN, .id = "PLR8 1001001", .text = 314, .unit = CUnitRule::Fixed, .unitText = "A"},
    {.group = 10, .names = "TS1136", .p = P::NL, .id = "PLR8 1001003", .text = 316, .unit = CUnitRule::Fixed, .unitText = "A"},
    {.group = 10, .names = "TS1136", .unit = CUnitRule::Fixed, .unitText = "A"},
    {.group = 10, .names = "TS1137", .p = P::LN, .id = "PLR8 1001002", .text = 315, .unit = CUnitRule::Fixed, .unitText = "V"},
    {.group = 10, .names = "TS1137", .p = P::NL, .id = "PLR8 1001004", .text = 317, .unit = CUnitRule::Fixed, .unitText = "V"},
    {.group = 10, .names = "TS1137", .unit = CUnitRule::Fixed, .unitText = "V"},
    {.group = 10, .names = "TS1061 TS1096 TS1133", .id = "PLR8 1001005", .text = 318, .unit = CUnitRule::Fixed, .unitText = "Hz"},
    {.group = 10, .names = "TS1138", .id = "PLR8 1001006", .text = 319, .unit = CUnitRule::SIPrefix},
    {.group = 10, .names = "TS1139", .id = "PLR8 1001007", .text = 320, .unit = CUnitRule::SIPrefix},
    {.group = 10, .names = "TS1140", .id = "PLR8 1001008", .text = 321},
};

#undef N1
#undef N2
#undef N3

// Compares a row's polarity condition with the captured code. An empty slot means that no
// parameter gave a polarity, which is a condition of its own for some rows.
bool PolarityHolds(CPolarityRule rule, const AnsiString& p) {
  switch (rule) {
    case P::Any: return true;
    case P::Empty: return p.IsEmpty();
    case P::LN: return p == "TS1099";
    case P::NL: return p == "TS1100";
    // Wider than NL: a missing polarity passes too. A direct value without polarity therefore gets
    // the same row as one with TS1100.
    case P::NotLN: return !(p == "TS1099");
  }
  // A value outside the listed rules matches nothing.
  return false;
}

// Compares whole texts, so a code that merely begins like an item does not count. An empty text
// fails as long as the list has no empty item, which spares callers a check of their own.
bool OneOf(const AnsiString& text, std::initializer_list<const char*> list) {
  for (const char* item : list)
    if (text == item) return true;
  return false;
}

// Captures of the current groups 03, 04 and 07: the fault-condition text, the
// method, the polarity and the direct-measurement parameter.
void CaptureDirect(CSelectionSlots& s, const CStr_PARAMETER& param, std::initializer_list<const char*> methods,
                   const CSTRMap& texts) {
  // Works on a single parameter and is called for each in turn, so a later parameter overwrites a
  // slot filled by an earlier one.
  const AnsiString& v = param.value_str;
  // Stands apart from the chain below because one parameter can fill two slots. TS1341 with the
  // value TS1344 puts the text of TS1344 into T, and the chain then puts TS1341 into S. A code
  // without a text leaves T empty.
  if (!v.IsEmpty() && param.txt == "TS1341") s.T = MapText(texts, v);
  // For the four fault-condition values S receives the parameter's name, not its value;
  // SelectFunction later checks that name to recognise a direct measurement.
  if (OneOf(v, methods))
    s.A = v;
  else if (OneOf(v, {"TS1099", "TS1100"}))
    s.P = v;
  else if (OneOf(v, {"TS1343", "TS1344", "TS1345", "TS1346"}))
    s.S = param.txt;
}

}  // namespace

// The span refers to the constant table, so it stays valid for the whole program. Its order is the
// order in which SelectFunction tries the rows.
std::span<const CFunctionRule> FunctionRules() { return kRules; }

// A key that is not in the map gives an empty text, and the map is not changed by the lookup.
AnsiString MapText(const CSTRMap& texts, const AnsiString& key) {
  const auto it = texts.find(key);
  return it == texts.end() ? AnsiString() : it->second;
}

// A null list sets no condition and accepts even an empty word. A given list rejects the empty
// word, so a row that names a method cannot match when no method was captured.
bool InList(const char* list, const AnsiString& word) {
  if (!list) return true;
  const std::string_view w = word.view();
  // Words are compared as a whole: "TS1254 TS1260" accepts TS1260 but not TS126.
  return !w.empty() && AnyWordOfList(list, [w](std::string_view each) { return each == w; });
}

// Goes through the parameters in their given order and fills the slots that the rows of the group
// ask for. If several parameters fit one slot, the last one stays. Codes that the group does not
// list are passed over, and slots without a fitting parameter keep their initial state.
CSelectionSlots CaptureSlots(int group, const std::vector<CStr_PARAMETER>& params, const CSTRMap& texts) {
  CSelectionSlots s;
  // One text that is searched as a whole, unlike the item lists used for the other groups.
  const std::string_view rpeMethods = "TS1170; TS1171; TS1172; TS1173; TS1174; TS1175";
  for (const CStr_PARAMETER& param : params) {
    const AnsiString& v = param.value_str;
    // Used by the groups that take the polarity directly; groups 3, 4 and 7 test it in
    // CaptureDirect.
    const bool polarity = OneOf(v, {"TS1099", "TS1100"});
    switch (group) {
      case 1:
        // The check for an empty value is needed: a search for an empty text succeeds at position
        // 0, so a parameter without a value code would erase the method found before. The offset
        // at the end of this chain depends on A and B, so its parameter counts only after both are
        // set. With TS1174, TS1277 and then TS1177 of value 0.2, O becomes the text of TS1177
        // followed by "( 0.2 )"; with TS1177 first, O stays empty.
        if (!v.IsEmpty() && rpeMethods.find(v.view()) != std::string_view::npos)
          s.A = v;
        else if (OneOf(v, {"TS1118", "TS1167", "TS1157", "TS1277", "TS1156"}))
          s.B = v;
        else if (polarity)
          s.P = v;
        else if (param.txt == "TS1177" && s.B == "TS1277" && OneOf(s.A, {"TS1174", "TS1175"}))
          s.O = AnsiString(UnicodeString(MapText(texts, param.txt)) + u"( " + UnicodeString(param.value) +
                           u" )");
        break;
      case 2:
        // No row of group 2 has a polarity condition, so the circuit is all that is captured.
        if (OneOf(v, {"TS1154", "TS1155", "TS1156", "TS1157", "TS1158", "TS1159", "TS1167"})) s.A = v;
        break;
      case 3:
        // The method list is the one of group 5, but here the fault condition is read as well,
        // because group 3 has direct rows.
        CaptureDirect(s, param, {"TS1103", "TS1104", "TS1105", "TS1254", "TS1260", "TS1261"}, texts);
        break;
      case 4:
        CaptureDirect(s, param,
                      {"TS1103", "TS1315", "TS1104", "TS1316", "TS1106", "TS1287", "TS1087", "TS1014", "TS1234"},
                      texts);
        break;
      case 5:
        // Fault-condition values are not captured here, as no row of group 5 is a direct one.
        if (OneOf(v, {"TS1103", "TS1104", "TS1105", "TS1254", "TS1260", "TS1261"}))
          s.A = v;
        else if (polarity)
          s.P = v;
        break;
      case 6:
        // Not part of the chain below, so the same parameter can still supply a method or
        // polarity. Text that is not a number gives -1, which is also the angle asked for by the
        // row of TS1087.
        if (param.txt == "TS1089") s.W = UTL::ToFloatDef(UnicodeString(param.value), -1);
        if (OneOf(v, {"TS1085", "TS1087", "TS1287"}))
          s.A = v;
        else if (polarity)
          s.P = v;
        break;
      case 7:
        // TS1087 is captured although no row of group 7 lists it. Such a value then finds no row,
        // instead of keeping a method from an earlier parameter.
        CaptureDirect(s, param, {"TS1085", "TS1315", "TS1087", "TS1287"}, texts);
        break;
      case 8:
        // Rows with TS1188 require an empty polarity, those with TS1189 and TS1267 require one,
        // and those with TS1246 accept either, so both slots are needed.
        if (OneOf(v, {"TS1188", "TS1189", "TS1246", "TS1267"}))
          s.A = v;
        else if (polarity)
          s.P = v;
        break;
      case 10:
        // The rows of group 10 are told apart by name and polarity; no method is read.
        if (polarity) s.P = v;
        break;
      // Group 9 ends here too: its one row asks for nothing but the name, so empty slots are
      // enough.
      default:
        break;
    }
  }
  return s;
}

// Returns the first row whose conditions all hold, or null when there is none, which callers must
// check. The pointer leads into the constant table and must not be freed. In group 3, name TS1130
// with TS1103 and TS1099 gives "PLR8 0301016" when S holds TS1341, and "PLR8 0301000" otherwise.
const CFunctionRule* SelectFunction(int group, const AnsiString& name, const CSelectionSlots& s) {
  for (const CFunctionRule& r : kRules) {
    if (r.group != group || !InList(r.names, name) || !InList(r.a, s.A) || !InList(r.b, s.B) ||
        !PolarityHolds(r.p, s.P))
      continue;
    // The flag restricts the direct rows but does not shut direct values out of the others. A
    // direct TS1130 measured with TS1104 and TS1099 has no direct row and ends at "PLR8 0301001".
    if ((r.extra & kRuleDirect) && !(s.S == "TS1341")) continue;
    // With TS1277 and a captured offset, TS1174 finds no row because its row carries this flag;
    // TS1175 still gets "PLR8 0101022", which does not.
    if ((r.extra & kRuleNoOffset) && !s.O.IsEmpty()) continue;
    // Pos counts from 1 and returns 0 for no match. The search runs over the mapped text and not
    // the code, so the choice of row depends on the wording in the caller's map.
    if ((r.extra & kRuleNInterrupted) && s.T.Pos(AnsiString("N unterbr.")) == 0) continue;
    // Angles must be equal, without tolerance: in group 6, 0 and 180 lead to different rows and 90
    // fits none.
    if (r.w != kAnyAngle && s.W != r.w) continue;
    return &r;
  }
  // Also reached when a needed slot is empty, as for TS1189 in group 8 without a polarity.
  return nullptr;
}

AnsiString RuleCaption(const CFunctionRule& rule, const AnsiString& name, const CSelectionSlots& slots,
                       const CSTRMap& texts) {
  // A text number takes precedence; 0 means that the row has none.
  if (rule.text) return AnsiString(GetIDSText(rule.text));
  // Joins caption, fault condition and polarity: with "N unterbr." in T and TS1099 in P, kIbAc
  // becomes "Berührungsstrom AC-Anteil Direkt N unterbr. (L/N)". A missing polarity is shown as
  // (N/L), in line with the NotLN rows, which accept it.
  if (rule.composed)
    return AnsiString(UnicodeString(rule.composed) + UnicodeString(slots.T) +
                      (slots.P == "TS1099" ? u" (L/N)" : u" (N/L)"));
  // Rows that give just a unit end here, such as TS1136 without polarity: the caption is the text
  // of the value's own name, or empty if the map has none.
  return MapText(texts, name);
}

}  // namespace VARD
