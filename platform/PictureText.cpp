/*
 * Measures text from built-in advance widths and splits it into the lines a picture shows. Of
 * turns a font into a pixel size, a weight and a stretch factor; FaceWidth sums widths in units of
 * the em and scales them to pixels, and Lines uses the stretched width to decide where words wrap.
 * No installed font is consulted.
 */
#include "PictureText.h"

#include <algorithm>
#include <cstdint>

namespace Forms {

namespace {

constexpr int kUnitsPerEm = 2048, kAscent = 1901, kDescent = 483;

// Advance widths in units of the em, regular and bold, of U+0020..U+00FF;
// the control characters U+007F..U+009F take no room.
constexpr std::uint16_t kAdvance[2][224] = {
    {
        585, 738, 847, 1544, 1172, 1751, 1437, 506, 719, 719, 921, 1544, 585, 665, 585, 621,
        1172, 1172, 1172, 1172, 1172, 1172, 1172, 1172, 1172, 1172, 621, 621, 1544, 1544, 1544, 978,
        1843, 1260, 1264, 1287, 1419, 1164, 1060, 1428, 1386, 543, 543, 1208, 1026, 1590, 1378, 1450,
        1111, 1450, 1280, 1170, 1125, 1349, 1260, 1822, 1262, 1125, 1262, 719, 621, 719, 1544, 921,
        921, 1129, 1170, 1013, 1170, 1134, 648, 1170, 1168, 512, 512, 1067, 512, 1795, 1168, 1127,
        1170, 1170, 757, 960, 722, 1168, 1090, 1507, 1090, 1090, 967, 1172, 621, 1172, 1544, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        585, 738, 1172, 1172, 1172, 1172, 621, 921, 921, 1843, 868, 1127, 1544, 665, 1843, 921,
        921, 1544, 738, 738, 921, 1172, 1172, 585, 921, 738, 868, 1127, 1786, 1786, 1786, 978,
        1260, 1260, 1260, 1260, 1260, 1260, 1795, 1287, 1164, 1164, 1164, 1164, 543, 543, 543, 543,
        1428, 1378, 1450, 1450, 1450, 1450, 1450, 1544, 1450, 1349, 1349, 1349, 1349, 1125, 1115, 1161,
        1129, 1129, 1129, 1129, 1129, 1129, 1809, 1013, 1134, 1134, 1134, 1134, 512, 512, 512, 512,
        1127, 1168, 1127, 1127, 1127, 1127, 1127, 1544, 1127, 1168, 1168, 1168, 1168, 1090, 1170, 1090,
    },
    {
        641, 840, 960, 1544, 1282, 1846, 1607, 564, 842, 842, 963, 1544, 700, 765, 700, 673,
        1282, 1282, 1282, 1282, 1282, 1282, 1282, 1282, 1282, 1282, 737, 737, 1544, 1544, 1544, 1069,
        1843, 1426, 1404, 1352, 1530, 1259, 1259, 1512, 1542, 685, 685, 1428, 1174, 1834, 1542, 1566,
        1350, 1566, 1419, 1327, 1257, 1496, 1426, 2033, 1421, 1334, 1336, 842, 673, 842, 1544, 921,
        921, 1243, 1319, 1092, 1319, 1250, 801, 1319, 1312, 631, 631, 1225, 631, 1920, 1312, 1266,
        1319, 1319, 909, 1097, 881, 1312, 1201, 1702, 1188, 1201, 1072, 1312, 673, 1312, 1544, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        641, 840, 1282, 1282, 1172, 1282, 673, 921, 921, 1843, 1039, 1190, 1544, 765, 1843, 921,
        921, 1544, 807, 807, 921, 1356, 1172, 700, 921, 807, 1039, 1190, 1908, 1908, 1908, 1069,
        1426, 1426, 1426, 1426, 1426, 1426, 1999, 1352, 1259, 1259, 1259, 1259, 685, 685, 685, 685,
        1544, 1542, 1566, 1566, 1566, 1566, 1566, 1544, 1566, 1496, 1496, 1496, 1496, 1334, 1359, 1325,
        1243, 1243, 1243, 1243, 1243, 1243, 1931, 1092, 1250, 1250, 1250, 1250, 631, 631, 631, 631,
        1266, 1312, 1266, 1266, 1266, 1266, 1266, 1544, 1266, 1312, 1312, 1312, 1312, 1201, 1319, 1201,
    },
};

// Characters beyond U+00FF that the add-in's texts use.
constexpr struct {
  char16_t ch;
  std::uint16_t regular, bold;
} kMore[] = {{u'\u2013', 921, 921},   {u'\u2014', 1843, 1843}, {u'\u2018', 585, 700},
             {u'\u2019', 585, 700},   {u'\u201A', 585, 700},   {u'\u201C', 954, 1211},
             {u'\u201D', 954, 1211},  {u'\u201E', 954, 1211},  {u'\u2022', 1087, 1178},
             {u'\u2026', 1843, 1843}, {u'\u2030', 2473, 2654}, {u'\u20AC', 1172, 1282},
             {u'\u03A9', 1408, 1566}, {u'\u2126', 1408, 1566}, {u'\u2264', 1544, 1544},
             {u'\u2265', 1544, 1544}};

int Advance(char16_t ch, bool bold) {
  // The weight picks the table (false 0, true 1) and the first entry is the blank, so "A" (0x41)
  // is entry 33: 1260 regular, 1426 bold.
  if (ch >= 0x20 && ch <= 0xFF) return kAdvance[bold][ch - 0x20];
  // Control characters, and the second half of a surrogate pair (the first counts).
  if (ch < 0x20 || (ch >= 0xDC00 && ch <= 0xDFFF)) return 0;
  for (const auto& m : kMore)
    if (m.ch == ch) return bold ? m.bold : m.regular;
  // An unlisted character counts as an "n". The first half of a surrogate pair ends up here, so a
  // pair is one "n" wide.
  return kAdvance[bold][u'n' - 0x20];
}

}  // namespace

PictureFace PictureFace::Of(const Graphics::TFont& font) {
  PictureFace face;
  // Points times 96/72, rounded to the nearest pixel: 8 points give 33 / 3 = 11, 11 points give 45
  // / 3 = 15. A size of zero or below keeps the default of 11 pixels.
  if (font.Size() > 0) face.px = (font.Size() * 4 + 1) / 3;
  face.bold = (font.Style() & Graphics::fsBold) != 0;
  if (font.Name() == u"Verdana") face.stretch = 10.0 / 9;
  return face;
}

double PictureFace::FaceWidth(std::u16string_view text) const {
  long units = 0;
  for (char16_t ch : text) units += Advance(ch, bold);
  // The units are summed first and scaled once, so no rounding builds up along a text. A regular
  // "n" at 11 pixels is 1168 * 11 / 2048, about 6.27.
  return static_cast<double>(units) * px / kUnitsPerEm;
}

int PictureFace::Ascent() const { return px * kAscent / kUnitsPerEm; }

int PictureFace::LineHeight() const {
  // Adding half the divisor rounds to the nearest pixel: 11 pixels give (26224 + 1024) / 2048 =
  // 13. Ascent rounds down instead and gives 10.
  return (px * (kAscent + kDescent) + kUnitsPerEm / 2) / kUnitsPerEm;
}

std::vector<std::u16string> PictureFace::Lines(std::u16string_view text, bool wordWrap,
                                               int width) const {
  std::vector<std::u16string> lines;
  for (std::size_t start = 0;;) {
    // With no further line break the paragraph runs to the end of the text. An empty text gives
    // one empty line, and a text that ends in a line break gives an empty last line.
    const std::size_t end = std::min(text.find_first_of(u"\r\n", start), text.size());
    const std::u16string_view paragraph = text.substr(start, end - start);
    if (!wordWrap) {
      lines.emplace_back(paragraph);
    } else {
      std::u16string line;
      // The loop ends after the word that no blank follows. The first word has from at zero and is
      // placed untested, however wide it is.
      for (std::size_t from = 0, blank = 0; blank != paragraph.npos; from = blank + 1) {
        blank = paragraph.find(u' ', from);
        const std::u16string_view word = paragraph.substr(from, blank - from);
        // The blank is measured together with the word. At a break it is dropped, otherwise it
        // joins the line.
        if (from > 0 && Width(line + u' ' + std::u16string(word)) > width) {
          lines.push_back(std::move(line));
          // A moved-from string has no guaranteed content, so it is emptied before the next word
          // goes in.
          line.clear();
        } else if (from > 0) {
          line += u' ';
        }
        line += word;
      }
      lines.push_back(std::move(line));
    }
    if (end == text.size()) return lines;
    start = end + (text.substr(end, 2) == u"\r\n" ? 2 : 1);
  }
}

}  // namespace Forms
