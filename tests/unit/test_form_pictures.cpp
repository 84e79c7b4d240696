// vard-host form-svg: pictures of the add-in's forms show what a user sees
// when the form opens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VardHostRun.h"

namespace {

using hostrun::Outcome;

class FormPictures : public hostrun::VardHostRun {};

// The group of a control in the picture: its own drawing, without the
// controls on it.
std::string Group(const std::string& svg, const std::string& id) {
  const std::size_t g = svg.find("<g id=\"" + id + "\"");
  return g == std::string::npos ? std::string() : svg.substr(g, svg.find("\n  </g>", g) - g);
}

TEST_F(FormPictures, ShowCaptionsMenusAndColumnsAsTheUserSeesThem) {
  struct Shown {
    std::string control;  // empty: anywhere in the picture
    std::string text;
  };
  const struct {
    const char* formClass;
    std::vector<Shown> shown;
    std::vector<std::string> absent;
  } cases[] = {
      // "&" marks the accelerator key; the picture shows the caption without it.
      {"VARD::TDLG_IMPORT",
       {{"fBtn_StartImport", ">Import starten</tspan>"}, {"fBtn_Cancel", ">Abbrechen</tspan>"}},
       {"&amp;Import", "&amp;Abbrechen", "&amp;Datei"}},
      {"VARD::TDLG_MeasureTripleValue",
       {{"fBtn_StartStop", ">Messen</tspan>"}, {"fBtn_OK", ">OK</tspan>"}},
       {"&amp;OK", "&amp;Hilfe"}},
      // The main menu's bar, each entry under its item's name (as an
      // answers file clicks it), and one title cell per grid column.
      {"TDLG_EditRecord",
       {{"MainMenu1", ">Datensatz zuordnen...</tspan>"},
        {"MainMenu1", ">Daten importieren</tspan>"},
        {"MainMenu1", "<text id=\"fM_Close\""},
        {"MainMenu1", ">Schließen</tspan>"},
        {"", ">Kunde (Prüfmittel)</tspan>"},
        {"", ">Prüfergebnis</tspan>"}},
       {" | "}},
      // The tabs of a page control, 120 by 25, with their pages' captions;
      // the open page lies below them. A check box shows its box.
      {"VARD::TDLG_PREFS",
       {{"CTL", "<rect x=\"10\" y=\"34\" width=\"120\" height=\"23\""},
        {"CTL", ">Kommunikation</tspan>"},
        {"CTL", "<rect x=\"130\" y=\"32\" width=\"120\" height=\"25\""},
        {"CTL", ">Import</tspan>"},
        {"TabSheet_Import", "<rect x=\"12\" y=\"61\" width=\"540\" height=\"179\""},
        {"fCB_RefreshData", "width=\"13\" height=\"13\""}},
       {}},
      // A unit in the attributed-text markup shows as the user reads it.
      {"TAWU_DLG_Measure", {{"fL_Result", ">Ω</tspan>"}}, {"\\W"}},
      // The time picker shows a time, the date picker a date.
      {"VARD::TDLG_TestDate", {{"fTime", ">00:00:00</tspan>"}, {"fDate", ">30.12.1899</tspan>"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.formClass);
    const std::string file = (dir / "form.svg").string();
    const Outcome r = Host({"--root", (dir / "root").string(), "form-svg", c.formClass, file});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string svg = hostrun::ReadAll(file);
    for (const Shown& s : c.shown) {
      const std::string where = s.control.empty() ? svg : Group(svg, s.control);
      EXPECT_NE(where.find(s.text), std::string::npos) << s.control << " " << s.text << "\n" << where;
    }
    for (const std::string& text : c.absent) EXPECT_EQ(svg.find(text), std::string::npos) << text;
  }
}

}  // namespace
