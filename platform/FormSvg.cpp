#include "FormSvg.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "ExtCtrls.h"
#include "Menus.h"
#include "PictureText.h"
#include "StdCtrls.h"

namespace Forms {

namespace {

constexpr int kCaptionBar = 24;
constexpr int kMenuBar = 19;
constexpr int kTitleRow = 18;
constexpr int kCheckBox = 13;  // the box of a check box, square

// A caption as the user sees it: "&" marks the next letter as the
// accelerator key and is not shown, "&&" shows one "&".
std::u16string WithoutAccelerators(std::u16string_view caption) {
  std::u16string shown;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
    shown += caption[i];
  }
  return shown;
}

// Controls whose text is what was typed or given, not a caption.
bool ShowsTypedText(const Controls::TControl& c) {
  return dynamic_cast<const Stdctrls::TEdit*>(&c) || dynamic_cast<const Stdctrls::TMemo*>(&c) ||
         dynamic_cast<const Stdctrls::TComboBox*>(&c) || dynamic_cast<const Comctrls::TDateTimePicker*>(&c);
}

std::string Escape(const std::string& s) {
  std::string r;
  for (char c : s) {
    switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\n') r += c;
    }
  }
  return r;
}

std::string Escape(std::u16string_view s) { return Escape(UnicodeString(s).ToUtf8()); }

std::string Rgb(Graphics::TColor color) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", color & 0xFF, (color >> 8) & 0xFF,
                (color >> 16) & 0xFF);
  return buf;
}

std::string Fill(const Controls::TControl& c) {
  const Graphics::TColor color = c.Color();
  if (color == Graphics::clWindow) return "#ffffff";
  if (color & Graphics::clSystemColor) return "#f0f0f0";
  return Rgb(color);
}

// How a control's text looks: the face it is measured in, its colour (grey
// while the control is disabled) and its style.
struct TextLook {
  PictureFace face;
  std::string color = "#000000";
  Graphics::TFontStyles style = 0;
};

TextLook LookOf(const Graphics::TFont& font, bool enabled) {
  TextLook look;
  look.face = PictureFace::Of(font);
  look.style = font.Style();
  const Graphics::TColor color = font.Color();
  if (!enabled) look.color = "#808080";
  else if (color != Graphics::clDefault && color != Graphics::clNone && !(color & Graphics::clSystemColor))
    look.color = Rgb(color);
  return look;
}

TextLook LookOf(const Controls::TControl& c) { return LookOf(c.Font(), c.Enabled()); }

struct Picture {
  std::ostringstream out;
  int clips = 0;
  // A clip path over the rectangle; its reference for a clip-path attribute.
  std::string Clip(int x, int y, int w, int h) {
    const std::string id = "clip" + std::to_string(++clips);
    out << "    <clipPath id=\"" << id << "\"><rect x=\"" << x << "\" y=\"" << y
        << "\" width=\"" << w << "\" height=\"" << h << "\"/></clipPath>\n";
    return "url(#" + id + ")";
  }
};

// A text element of the lines, from the top down, in the look's face
// stretched to its font's widths about x. Each line carries its length in
// the face, so that a viewer drawing it in another face keeps that length.
void WriteTextElement(std::ostream& out, const std::vector<std::u16string>& lines, const TextLook& look,
                      int x, int top, const char* anchor, const std::string& attributes) {
  const PictureFace& face = look.face;
  out << "<text" << attributes << " transform=\"matrix(" << face.stretch << " 0 0 1 "
      << (1 - face.stretch) * x << " 0)\" xml:space=\"preserve\" font-size=\"" << face.px << "\" fill=\""
      << look.color << "\"";
  if (look.style & Graphics::fsBold) out << " font-weight=\"bold\"";
  if (look.style & Graphics::fsItalic) out << " font-style=\"italic\"";
  if (look.style & (Graphics::fsUnderline | Graphics::fsStrikeOut))
    out << " text-decoration=\"" << (look.style & Graphics::fsUnderline ? "underline" : "line-through") << "\"";
  out << " text-anchor=\"" << anchor << "\">";
  int baseline = top + face.Ascent();
  for (const std::u16string& line : lines) {
    if (!line.empty()) {
      char length[32];
      std::snprintf(length, sizeof length, "%.1f", face.FaceWidth(line));
      out << "<tspan x=\"" << x << "\" y=\"" << baseline << "\" textLength=\"" << length
          << "\" lengthAdjust=\"spacingAndGlyphs\">" << Escape(line) << "</tspan>";
    }
    baseline += face.LineHeight();
  }
  out << "</text>";
}

// The lines as above, clipped.
void WriteLines(Picture& p, const std::vector<std::u16string>& lines, const TextLook& look, int x,
                int top, const char* anchor, const std::string& clip) {
  p.out << "    <g clip-path=\"" << clip << "\">";
  WriteTextElement(p.out, lines, look, x, top, anchor, "");
  p.out << "</g>\n";
}

// The top of a block of lines in a height: at the top, in the middle or at the bottom.
int BlockTop(int y, int height, std::size_t lines, const PictureFace& face, Stdctrls::TTextLayout layout) {
  const int block = static_cast<int>(lines) * face.LineHeight();
  if (layout == Stdctrls::tlCenter) return y + (height - block) / 2;
  if (layout == Stdctrls::tlBottom) return y + height - block;
  return y;
}

// A grid's cells as far as the grid reaches, from its top left cell: the
// fixed ones in the button face, the others in the grid's colour, one pixel
// of grid line between them; a string grid's cells with their texts.
void WriteGridCells(Picture& p, const Grids::TDrawGrid& grid, int x, int y) {
  const auto* strings = dynamic_cast<const Grids::TStringGrid*>(&grid);
  const TextLook look = LookOf(grid);
  const std::string clip = p.Clip(x, y, grid.Width(), grid.Height());
  p.out << "    <g clip-path=\"" << clip << "\">\n";
  for (int row = 0, cy = y + 1; row < grid.RowCount() && cy < y + grid.Height(); ++row) {
    const int height = grid.RowHeights(row);
    for (int col = 0, cx = x + 1; col < grid.ColCount() && cx < x + grid.Width(); ++col) {
      const int width = grid.ColWidths(col);
      const bool fixed = row < grid.FixedRows() || col < grid.FixedCols();
      p.out << "    <rect x=\"" << cx << "\" y=\"" << cy << "\" width=\"" << width << "\" height=\"" << height
            << "\" fill=\"" << (fixed ? "#f0f0f0" : Fill(grid)) << "\" stroke=\"#a0a0a0\"/>\n";
      const UnicodeString text = strings ? strings->Cells(col, row) : UnicodeString();
      if (!text.IsEmpty())
        WriteLines(p, look.face.Lines(text.view(), false, width), look, cx + 2, cy + 2, "start",
                   p.Clip(cx, cy, width, height));
      cx += width + 1;
    }
    cy += height + 1;
  }
  p.out << "    </g>\n";
}

// A grid's title row: one cell per column shown, as far as the grid reaches.
void WriteTitleRow(Picture& p, const Controls::TControl& c, const std::vector<Controls::TTitleCell>& titles,
                   int x, int y) {
  const TextLook look = LookOf(c);
  const std::string clip = p.Clip(x, y, c.Width(), c.Height());
  p.out << "    <g clip-path=\"" << clip << "\">\n";
  int cx = x;
  for (const Controls::TTitleCell& cell : titles) {
    p.out << "    <rect x=\"" << cx << "\" y=\"" << y << "\" width=\"" << cell.width << "\" height=\"" << kTitleRow
          << "\" fill=\"#f0f0f0\" stroke=\"#808080\"/>\n";
    if (!cell.title.IsEmpty())
      WriteLines(p, {std::u16string(cell.title.view())}, look, cx + 3,
                 y + (kTitleRow - look.face.LineHeight()) / 2, "start", p.Clip(cx, y, cell.width, kTitleRow));
    cx += cell.width;
  }
  p.out << "    </g>\n";
}

// A page control's tabs along its top, from the left, the active one raised:
// one per page whose tab is shown, with the page's caption.
void WritePageTabs(Picture& p, const Comctrls::TPageControl& pages, int x, int y) {
  const TextLook look = LookOf(pages);
  const int height = pages.TabRowHeight();
  int tx = x + 2;
  for (int i = 0; i < pages.PageCount(); ++i) {
    const Comctrls::TTabSheet& page = *pages.Pages(i);
    if (!page.TabVisible()) continue;
    const std::u16string caption = WithoutAccelerators(page.Caption().view());
    const int width = pages.TabWidth() > 0 ? pages.TabWidth()
                                           : static_cast<int>(std::ceil(look.face.Width(caption))) + 12;
    const bool active = &page == pages.ActivePage();
    const int top = active ? y : y + 2, tabHeight = active ? height : height - 2;
    p.out << "    <rect x=\"" << tx << "\" y=\"" << top << "\" width=\"" << width << "\" height=\""
          << tabHeight << "\" fill=\"" << (active ? "#f8f8f8" : "#e0e0e0") << "\" stroke=\"#808080\"/>\n";
    WriteLines(p, {caption}, look, tx + width / 2, BlockTop(top, tabHeight, 1, look.face, Stdctrls::tlCenter),
               "middle", p.Clip(tx, top, width, tabHeight));
    tx += width;
  }
}

// A check box: its box at the left, ticked when checked and filled grey
// when grayed, then its caption.
void WriteCheckBox(Picture& p, const Stdctrls::TCheckBox& box, const std::u16string& caption, int x, int y) {
  const TextLook look = LookOf(box);
  const int top = y + (box.Height() - kCheckBox) / 2;
  p.out << "    <rect x=\"" << x << "\" y=\"" << top << "\" width=\"" << kCheckBox << "\" height=\""
        << kCheckBox << "\" fill=\"" << (box.Enabled() ? "#ffffff" : "#f0f0f0") << "\" stroke=\"#333333\"/>\n";
  if (box.State() == Stdctrls::cbChecked)
    p.out << "    <polyline points=\"" << x + 3 << "," << top + 6 << " " << x + 5 << "," << top + 9 << " "
          << x + 10 << "," << top + 3 << "\" fill=\"none\" stroke=\"" << look.color
          << "\" stroke-width=\"2\"/>\n";
  else if (box.State() == Stdctrls::cbGrayed)
    p.out << "    <rect x=\"" << x + 3 << "\" y=\"" << top + 3 << "\" width=\"" << kCheckBox - 6
          << "\" height=\"" << kCheckBox - 6 << "\" fill=\"#808080\"/>\n";
  if (caption.empty()) return;
  const std::vector<std::u16string> lines = look.face.Lines(caption, false, 0);
  WriteLines(p, lines, look, x + kCheckBox + 4,
             BlockTop(y, box.Height(), lines.size(), look.face, Stdctrls::tlCenter), "start",
             p.Clip(x, y, box.Width(), box.Height()));
}

// A caption or text where the control shows it: a label by its alignment,
// layout and word wrap; a button or panel in its middle; a group box on its
// frame; a memo from its top left, wrapped; anything else from the left, in
// the middle of its height when it is one line.
void WriteText(Picture& p, const Controls::TControl& c, const std::u16string& text, int x, int y) {
  const TextLook look = LookOf(c);
  const auto* label = dynamic_cast<const Stdctrls::TLabel*>(&c);
  int inset = 3;   // from the left and right edges
  int margin = 2;  // from the top and bottom edges
  Controls::TAlignment alignment = Controls::taLeftJustify;
  Stdctrls::TTextLayout layout = Stdctrls::tlCenter;
  bool wrap = false;
  if (label) {
    inset = margin = 0;
    alignment = label->Alignment();
    layout = label->Layout();
    wrap = label->WordWrap();
  } else if (dynamic_cast<const Stdctrls::TButton*>(&c) || dynamic_cast<const Extctrls::TPanel*>(&c)) {
    alignment = Controls::taCenter;
  } else if (dynamic_cast<const Stdctrls::TGroupBox*>(&c)) {
    inset = 8;
    margin = 0;
    layout = Stdctrls::tlTop;
  } else if (const auto* memo = dynamic_cast<const Stdctrls::TMemo*>(&c)) {
    layout = Stdctrls::tlTop;
    wrap = memo->ScrollBars() != Stdctrls::ssHorizontal && memo->ScrollBars() != Stdctrls::ssBoth;
  }
  const std::vector<std::u16string> lines = look.face.Lines(text, wrap, c.Width() - 2 * inset);
  if (lines.size() > 1 && !label) layout = Stdctrls::tlTop;
  const int top = BlockTop(y + margin, c.Height() - 2 * margin, lines.size(), look.face, layout);
  if (alignment == Controls::taCenter)
    WriteLines(p, lines, look, x + c.Width() / 2, top, "middle", p.Clip(x, y, c.Width(), c.Height()));
  else if (alignment == Controls::taRightJustify)
    WriteLines(p, lines, look, x + c.Width() - inset, top, "end", p.Clip(x, y, c.Width(), c.Height()));
  else
    WriteLines(p, lines, look, x + inset, top, "start", p.Clip(x, y, c.Width(), c.Height()));
}

void WriteControls(Picture& p, Controls::TWinControl& parent, int x, int y);

// An image as a placeholder: its file is not drawn; its name in the middle
// says which image belongs there, its lines broken after a blank or "_" and
// its size made as small as the placeholder needs.
void WriteImagePlaceholder(Picture& p, const Controls::TControl& c, int x, int y) {
  p.out << "    <rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << c.Width() << "\" height=\""
        << c.Height() << "\" fill=\"#e8e8e8\" stroke=\"#808080\" stroke-dasharray=\"4 2\"/>\n";
  const std::u16string name = u"Bild " + std::u16string(c.Name().view());
  std::vector<std::u16string> parts;
  for (std::size_t from = 0; from < name.size();) {
    const std::size_t end = std::min(name.find_first_of(u" _", from), name.size() - 1) + 1;
    parts.push_back(name.substr(from, end - from));
    from = end;
  }
  const auto withoutBlank = [](std::u16string line) {
    if (!line.empty() && line.back() == u' ') line.pop_back();
    return line;
  };
  const int width = c.Width() - 4, height = c.Height() - 4;
  TextLook look = LookOf(c);
  std::vector<std::u16string> lines;
  for (; look.face.px > 0; --look.face.px) {
    lines.assign(1, std::u16string());
    for (const std::u16string& part : parts) {
      if (!lines.back().empty() && look.face.Width(withoutBlank(lines.back() + part)) > width)
        lines.emplace_back();
      lines.back() += part;
    }
    for (std::u16string& line : lines) line = withoutBlank(line);
    bool fits = static_cast<int>(lines.size()) * look.face.LineHeight() <= height;
    for (const std::u16string& line : lines) fits = fits && look.face.Width(line) <= width;
    if (fits || look.face.px == 1) break;
  }
  WriteLines(p, lines, look, x + c.Width() / 2,
             BlockTop(y, c.Height(), lines.size(), look.face, Stdctrls::tlCenter), "middle",
             p.Clip(x, y, c.Width(), c.Height()));
}

void WriteControl(Picture& p, Controls::TControl& c, int x0, int y0) {
  if (!c.Visible()) return;
  const int x = x0 + c.Left(), y = y0 + c.Top();
  std::ostringstream& out = p.out;
  out << "  <g id=\"" << Escape(c.Name().ToUtf8()) << "\" class=\"" << c.ClassName() << "\">\n";
  if (auto* image = dynamic_cast<Extctrls::TImage*>(&c)) {
    if (!image->Picture().IsEmpty()) WriteImagePlaceholder(p, c, x, y);
    out << "  </g>\n";
    return;
  }
  std::u16string text(c.DisplayText().view());
  if (!ShowsTypedText(c)) text = WithoutAccelerators(text);
  // A control without a window of its own paints no background where it
  // shows nothing (an empty image laid over others to catch the mouse) or is
  // transparent (a label over a picture).
  const auto* label = dynamic_cast<const Stdctrls::TLabel*>(&c);
  const bool seeThrough =
      !dynamic_cast<Controls::TWinControl*>(&c) && (text.empty() || (label && label->Transparent()));
  out << "    <rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << c.Width() << "\" height=\""
      << c.Height() << "\" fill=\"" << (seeThrough ? "none" : Fill(c))
      << "\" stroke=\"#808080\"/>\n";
  const std::vector<Controls::TTitleCell> titles = c.TitleCells();
  if (const auto* grid = dynamic_cast<const Grids::TDrawGrid*>(&c)) {
    WriteGridCells(p, *grid, x, y);
  } else if (!titles.empty()) {
    WriteTitleRow(p, c, titles, x, y);
  } else if (const auto* pages = dynamic_cast<const Comctrls::TPageControl*>(&c)) {
    WritePageTabs(p, *pages, x, y);
  } else if (const auto* box = dynamic_cast<const Stdctrls::TCheckBox*>(&c)) {
    WriteCheckBox(p, *box, text, x, y);
  } else if (dynamic_cast<const Comctrls::TTabSheet*>(&c)) {
    // A page shows its caption on its tab.
  } else if (!text.empty()) {
    WriteText(p, c, text, x, y);
  }
  out << "  </g>\n";
  if (auto* w = dynamic_cast<Controls::TWinControl*>(&c)) WriteControls(p, *w, x, y);
}

// The controls on a parent at its client origin x, y: those without a window
// of their own first, as the parent paints them on itself, then those with a
// window, which lie above them; each kind in the parent's order.
void WriteControls(Picture& p, Controls::TWinControl& parent, int x, int y) {
  for (const bool windowed : {false, true})
    for (int i = 0; i < parent.ControlCount(); ++i) {
      Controls::TControl& c = *parent.Controls(i);
      if ((dynamic_cast<Controls::TWinControl*>(&c) != nullptr) == windowed) WriteControl(p, c, x, y);
    }
}

// The main menu's bar below the caption bar: its entries shown, left to
// right, each under the name of its menu item.
void WriteMenuBar(Picture& p, Menus::TMainMenu& menu, const Graphics::TFont& font, int width) {
  std::ostringstream& out = p.out;
  out << "  <g id=\"" << Escape(menu.Name().ToUtf8()) << "\" class=\"" << menu.ClassName() << "\">\n"
      << "    <rect x=\"0\" y=\"" << kCaptionBar << "\" width=\"" << width << "\" height=\"" << kMenuBar
      << "\" fill=\"#f0f0f0\" stroke=\"#c0c0c0\"/>\n";
  int x = 0;
  for (int i = 0; i < menu.Items().Count(); ++i) {
    const Menus::TMenuItem& item = *menu.Items().Items(i);
    if (!item.Visible()) continue;
    const std::u16string caption = WithoutAccelerators(item.Caption().view());
    const TextLook look = LookOf(font, item.Enabled());
    // The caption with a margin on each side.
    const int itemWidth = static_cast<int>(std::ceil(look.face.Width(caption))) + 14;
    out << "    ";
    WriteTextElement(out, {caption}, look, x + 7,
                     BlockTop(kCaptionBar, kMenuBar, 1, look.face, Stdctrls::tlCenter), "start",
                     " id=\"" + Escape(item.Name().ToUtf8()) + "\"");
    out << "\n";
    x += itemWidth;
  }
  out << "  </g>\n";
}

}  // namespace

std::string FormToSvg(TForm& form) {
  const Types::TRect client = form.ClientRect();
  Menus::TMainMenu* menu = form.Menu();
  const int top = kCaptionBar + (menu ? kMenuBar : 0);
  const int w = client.Width(), h = client.Height() + top;
  Picture p;
  std::ostringstream& out = p.out;
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h
      << "\" viewBox=\"0 0 " << w << " " << h << "\" font-family=\"" << PictureFace::kFamily << ", "
      << Escape(form.Font().Name().ToUtf8()) << ", sans-serif\" font-size=\"11\">\n"
      << "  <g id=\"" << Escape(form.Name().ToUtf8()) << "\" class=\"" << form.ClassName()
      << "\">\n"
      << "    <rect x=\"0\" y=\"0\" width=\"" << w << "\" height=\"" << kCaptionBar
      << "\" fill=\"#3c6ea5\"/>\n"
      << "    <text x=\"6\" y=\"16\" fill=\"#ffffff\">" << Escape(form.Caption().ToUtf8())
      << "</text>\n"
      << "    <rect x=\"0\" y=\"" << top << "\" width=\"" << w << "\" height=\""
      << client.Height() << "\" fill=\"" << Fill(form) << "\" stroke=\"#404040\"/>\n"
      << "  </g>\n";
  if (menu) WriteMenuBar(p, *menu, form.Font(), w);
  WriteControls(p, form, 0, top);
  out << "</svg>\n";
  return out.str();
}

void SaveFormSvg(TForm& form, const std::string& path) {
  const std::string svg = FormToSvg(form);
  // Written straight to the path, which may be a device or a pipe.
  int error = 0;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) error = errno;
  for (std::size_t done = 0; fd >= 0 && !error && done < svg.size();) {
    const ssize_t n = ::write(fd, svg.data() + done, svg.size() - done);
    if (n > 0) done += static_cast<std::size_t>(n);
    else if (n == 0) error = EIO;
    else if (errno != EINTR) error = errno;
  }
  if (fd >= 0 && ::close(fd) != 0 && !error) error = errno;
  if (error)
    throw System::Sysutils::Exception(u"Cannot write " + UnicodeString::FromUtf8(path) + u": " +
                                      UnicodeString::FromUtf8(std::strerror(error)));
}

}  // namespace Forms
