#include "FormSvg.h"

#include <fstream>
#include <sstream>

#include "ExtCtrls.h"
#include "Menus.h"
#include "StdCtrls.h"

namespace Forms {

namespace {

constexpr int kCaptionBar = 24;
constexpr int kMenuBar = 19;
constexpr int kTitleRow = 18;

// A caption as the user sees it: "&" marks the next letter as the
// accelerator key and is not shown, "&&" shows one "&".
std::string WithoutAccelerators(const std::string& caption) {
  std::string shown;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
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

std::string Fill(const Controls::TControl& c) {
  const Graphics::TColor color = c.Color();
  if (color == Graphics::clWindow) return "#ffffff";
  if (color & Graphics::clSystemColor) return "#f0f0f0";
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", color & 0xFF, (color >> 8) & 0xFF,
                (color >> 16) & 0xFF);
  return buf;
}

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

void WriteText(Picture& p, const std::string& text, int tx, int y, const char* anchor,
               const std::string& clip) {
  p.out << "    <text x=\"" << tx << "\" y=\"" << y + 12 << "\" text-anchor=\"" << anchor
        << "\" clip-path=\"" << clip << "\">";
  std::istringstream lines(text);
  std::string line;
  for (bool first = true; std::getline(lines, line); first = false)
    p.out << "<tspan x=\"" << tx << "\" dy=\"" << (first ? 0 : 13) << "\">" << Escape(line)
          << "</tspan>";
  p.out << "</text>\n";
}

void WriteControl(Picture& p, Controls::TControl& c, int x0, int y0) {
  if (!c.Visible()) return;
  const int x = x0 + c.Left(), y = y0 + c.Top();
  std::ostringstream& out = p.out;
  out << "  <g id=\"" << Escape(c.Name().ToUtf8()) << "\" class=\"" << c.ClassName() << "\">\n";
  if (auto* image = dynamic_cast<Extctrls::TImage*>(&c)) {
    // An image is a labelled placeholder: its file is not drawn, and its name
    // says which image belongs there.
    if (!image->Picture().IsEmpty()) {
      out << "    <rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << c.Width()
          << "\" height=\"" << c.Height()
          << "\" fill=\"#e8e8e8\" stroke=\"#808080\" stroke-dasharray=\"4 2\"/>\n";
      WriteText(p, "Bild " + c.Name().ToUtf8(), x + 3, y, "start",
                p.Clip(x, y, c.Width(), c.Height()));
    }
    out << "  </g>\n";
    return;
  }
  std::string text = c.DisplayText().ToUtf8();
  if (!ShowsTypedText(c)) text = WithoutAccelerators(text);
  // A control without a window of its own that shows nothing (an empty image
  // laid over others to catch the mouse) paints no background.
  const bool seeThrough = text.empty() && !dynamic_cast<Controls::TWinControl*>(&c);
  out << "    <rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << c.Width() << "\" height=\""
      << c.Height() << "\" fill=\"" << (seeThrough ? "none" : Fill(c))
      << "\" stroke=\"#808080\"/>\n";
  const std::vector<Controls::TTitleCell> titles = c.TitleCells();
  if (!titles.empty()) {
    // A grid: its title row, one cell per column shown, as far as the grid reaches.
    const std::string clip = p.Clip(x, y, c.Width(), c.Height());
    out << "    <g clip-path=\"" << clip << "\">\n";
    int cx = x;
    for (const Controls::TTitleCell& cell : titles) {
      out << "    <rect x=\"" << cx << "\" y=\"" << y << "\" width=\"" << cell.width << "\" height=\"" << kTitleRow
          << "\" fill=\"#f0f0f0\" stroke=\"#808080\"/>\n";
      if (!cell.title.IsEmpty())
        WriteText(p, cell.title.ToUtf8(), cx + 3, y + 2, "start", p.Clip(cx, y, cell.width, kTitleRow));
      cx += cell.width;
    }
    out << "    </g>\n";
  } else if (!text.empty()) {
    // Labels keep their alignment; everything else writes from the left. The
    // text never runs out of its control.
    int tx = x + 3;
    const char* anchor = "start";
    if (auto* label = dynamic_cast<Stdctrls::TLabel*>(&c)) {
      if (label->Alignment() == Controls::taCenter) {
        tx = x + c.Width() / 2;
        anchor = "middle";
      } else if (label->Alignment() == Controls::taRightJustify) {
        tx = x + c.Width() - 3;
        anchor = "end";
      }
    }
    WriteText(p, text, tx, y, anchor, p.Clip(x, y, c.Width(), c.Height()));
  }
  out << "  </g>\n";
  if (auto* w = dynamic_cast<Controls::TWinControl*>(&c))
    for (int i = 0; i < w->ControlCount(); ++i) WriteControl(p, *w->Controls(i), x, y);
}

// The main menu's bar below the caption bar: its entries shown, left to right.
void WriteMenuBar(Picture& p, Menus::TMainMenu& menu, int width) {
  std::ostringstream& out = p.out;
  out << "  <g id=\"" << Escape(menu.Name().ToUtf8()) << "\" class=\"" << menu.ClassName() << "\">\n"
      << "    <rect x=\"0\" y=\"" << kCaptionBar << "\" width=\"" << width << "\" height=\"" << kMenuBar
      << "\" fill=\"#f0f0f0\" stroke=\"#c0c0c0\"/>\n";
  int x = 0;
  for (int i = 0; i < menu.Items().Count(); ++i) {
    const Menus::TMenuItem& item = *menu.Items().Items(i);
    if (!item.Visible()) continue;
    const std::string caption = WithoutAccelerators(item.Caption().ToUtf8());
    // About the width of the caption's letters, with a margin on each side.
    const int itemWidth = static_cast<int>(UnicodeString::FromUtf8(caption).Length()) * 6 + 14;
    out << "    <text x=\"" << x + 7 << "\" y=\"" << kCaptionBar + 13 << "\""
        << (item.Enabled() ? "" : " fill=\"#808080\"") << ">" << Escape(caption) << "</text>\n";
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
      << "\" viewBox=\"0 0 " << w << " " << h << "\" font-family=\""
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
  if (menu) WriteMenuBar(p, *menu, w);
  for (int i = 0; i < form.ControlCount(); ++i)
    WriteControl(p, *form.Controls(i), 0, top);
  out << "</svg>\n";
  return out.str();
}

void SaveFormSvg(TForm& form, const std::string& path) {
  const std::string svg = FormToSvg(form);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (f) f << svg;
  if (!f || !f.flush())
    throw System::Sysutils::Exception(u"Cannot write " + UnicodeString::FromUtf8(path));
}

}  // namespace Forms
