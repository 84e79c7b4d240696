// Pictures of the loaded add-in's dialogs: the host finds every form class
// the add-in defines, by its plain or qualified name, and draws each one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ExtCtrls.h"
#include "FormPicture.h"
#include "FormSvg.h"
#include "StdCtrls.h"
#include "TestHost.h"
#include "UiDriver.h"

namespace {

namespace fs = std::filesystem;

// A form of the add-in's class, made as the host makes it.
std::unique_ptr<Forms::TForm> MakeForm(System::TClass cls) {
  if (!cls) return nullptr;
  return std::unique_ptr<Forms::TForm>(dynamic_cast<Forms::TForm*>(cls->Create(nullptr)));
}

// The group of a control in the picture: its own drawing, without the
// controls on it.
std::string Group(const std::string& svg, const std::string& id) {
  const std::size_t g = svg.find("<g id=\"" + id + "\"");
  return g == std::string::npos ? std::string() : svg.substr(g, svg.find("\n  </g>", g) - g);
}

struct Box {
  double left = 0, top = 0, width = 0, height = 0;
};

// The rectangle a control's group draws first: its bounds.
Box Bounds(const std::string& group) {
  std::smatch m;
  if (!std::regex_search(group, m, std::regex(R"re(<rect x="(-?\d+)" y="(-?\d+)" width="(\d+)" height="(\d+)")re")))
    return {};
  return {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
}

// A line of text as drawn: where it runs from left to right, its baseline
// and the size of its face.
struct Line {
  std::string text;
  double left = 0, right = 0, baseline = 0, size = 0;
  // From the top of its tallest letter to the bottom of its lowest (the
  // face's ascent and descent, in units of the em).
  double Top() const { return baseline - size * 1901 / 2048; }
  double Bottom() const { return baseline + size * 483 / 2048; }
};

// The lines a control's group draws, in order. A text element is stretched
// about its lines' x by its transform; each line is as long as its length.
std::vector<Line> Lines(const std::string& group) {
  std::vector<Line> lines;
  const std::regex text(
      R"re(<text[^>]* transform="matrix\(([\d.]+) [^"]*"[^>]* font-size="(\d+)"[^>]* text-anchor="(\w+)">(.*?)</text>)re");
  const std::regex span(R"re(<tspan x="(-?\d+)" y="(-?\d+)" textLength="([\d.]+)"[^>]*>(.*?)</tspan>)re");
  for (std::sregex_iterator t(group.begin(), group.end(), text), end; t != end; ++t) {
    const double stretch = std::stod((*t)[1]), size = std::stod((*t)[2]);
    const std::string anchor = (*t)[3], spans = (*t)[4];
    for (std::sregex_iterator s(spans.begin(), spans.end(), span); s != end; ++s) {
      const double x = std::stod((*s)[1]), length = std::stod((*s)[3]) * stretch;
      const double left = anchor == "middle" ? x - length / 2 : anchor == "end" ? x - length : x;
      lines.push_back({(*s)[4], left, left + length, std::stod((*s)[2]), size});
    }
  }
  return lines;
}

bool Within(const Line& line, const Box& box) {
  // Half a pixel of rounding across; a pixel up and down, where the face's
  // ascent and descent reach beyond its letters.
  return line.left >= box.left - 0.5 && line.right <= box.left + box.width + 0.5 &&
         line.Top() >= box.top - 1 && line.Bottom() <= box.top + box.height + 1;
}

bool Overlap(const Line& a, const Line& b) {
  return a.left < b.right && b.left < a.right && a.Top() < b.Bottom() && b.Top() < a.Bottom();
}

// What a person looking at the picture of a form finds cut or overlaid: a
// line of text that passes an edge of the control or grid cell it is drawn
// in, or of the form; a control that reaches past the form; lines of two
// controls without windows of their own (labels, images) drawn over each
// other. A grid's cells beyond its edge are scrolled out of view, not cut.
std::vector<std::string> CutOrOverlaid(Forms::TForm& form, const std::string& svg) {
  std::vector<std::string> found;
  std::smatch m;
  std::regex_search(svg, m, std::regex(R"re(<svg[^>]* width="(\d+)" height="(\d+)")re"));
  const Box picture{0, 0, std::stod(m[1]), std::stod(m[2])};
  std::map<std::string, Box> clips;
  const std::regex clip(R"re(<clipPath id="(\w+)"><rect x="(-?\d+)" y="(-?\d+)" width="(\d+)" height="(\d+)")re");
  for (std::sregex_iterator c(svg.begin(), svg.end(), clip), end; c != end; ++c)
    clips[(*c)[1]] = {std::stod((*c)[2]), std::stod((*c)[3]), std::stod((*c)[4]), std::stod((*c)[5])};

  // The lines of every control, each clipped to its control or grid cell.
  struct Drawn {
    std::string control;
    bool ownWindow = false;
    Line line;
  };
  std::vector<Drawn> drawn;
  const std::regex group(R"re(\n  <g id="([^"]*)" class="\w+">)re");
  const std::regex cell(R"re(<g clip-path="url\(#(\w+)\)">(<text.*?</text>)</g>)re");
  for (std::sregex_iterator g(svg.begin(), svg.end(), group), end; g != end; ++g) {
    const std::string id = (*g)[1];
    const std::size_t from = g->position() + g->length();
    const std::string body = svg.substr(from, svg.find("\n  </g>", from) - from);
    if (id == form.Name().ToUtf8()) continue;
    const auto* control = dynamic_cast<Controls::TControl*>(form.FindComponent(UnicodeString::FromUtf8(id)));
    const bool ownWindow = dynamic_cast<const Controls::TWinControl*>(control) != nullptr;
    const Box bounds = Bounds(body);
    if (control && (bounds.left < 0 || bounds.top < 0 || bounds.left + bounds.width > picture.width ||
                    bounds.top + bounds.height > picture.height))
      found.push_back(id + " reaches past the form");
    // A grid clips its cells to itself.
    std::smatch outer;
    const bool clipsCells = std::regex_search(body, outer, std::regex(R"re(\n    <g clip-path="url\(#(\w+)\)">\n)re"));
    for (std::sregex_iterator c(body.begin(), body.end(), cell); c != end; ++c) {
      const std::string text = (*c)[2];
      for (const Line& line : Lines(text)) {
        if (!Within(line, clips.at((*c)[1]))) found.push_back(id + " cuts \"" + line.text + "\"");
        if (clipsCells && !Within(line, clips.at(outer[1]))) continue;
        if (!Within(line, picture)) found.push_back(id + ": \"" + line.text + "\" passes the form's edge");
        drawn.push_back({id, ownWindow, line});
      }
    }
    // The menu bar's entries, within the form.
    for (const Line& line : Lines(std::regex_replace(body, cell, "")))
      if (!Within(line, picture)) found.push_back(id + ": \"" + line.text + "\" passes the form's edge");
  }
  for (std::size_t i = 0; i < drawn.size(); ++i)
    for (std::size_t j = i + 1; j < drawn.size(); ++j)
      if (drawn[i].control != drawn[j].control && !drawn[i].ownWindow && !drawn[j].ownWindow &&
          Overlap(drawn[i].line, drawn[j].line))
        found.push_back(drawn[i].control + " \"" + drawn[i].line.text + "\" lies over " + drawn[j].control +
                        " \"" + drawn[j].line.text + "\"");
  return found;
}

class FormPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    host.Load(VARD_ADDIN_PATH);
    host.CallPlovaRo();
    host.CallPlova();
    host.Init();
  }
  Platform::ScriptedUi ui;
  Platform::UiGuard guard{ui};
  TH::TestHost host;
};

TEST_F(FormPictures, EveryFormClassOfTheAddInIsFoundAndDrawn) {
  std::vector<std::string> names;
  for (const System::TListedClass& c : TH::AddInFormClasses(host)) names.push_back(c.qualifiedName);
  // Not only the classes handed to the host: the base library's and the
  // utilities' dialogs too.
  for (const char* expected : {"TProgressDLG", "TBTL_StringGridViewDialog", "AWU::TDLG_ReadMe",
                               "AWU::TDLG_FirstUseInfo", "TINFO_DLG", "TAWU_DLG_Measure"})
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
  // The run-time's own form class is not the add-in's.
  EXPECT_EQ(std::find(names.begin(), names.end(), "Forms::TForm"), names.end());

  const fs::path dir = fs::path(::testing::TempDir()) / "vard-form-pictures";
  fs::create_directories(dir);
  for (const System::TListedClass& c : TH::AddInFormClasses(host)) {
    const fs::path file = dir / (std::string(c.cls->ClassName()) + ".svg");
    ASSERT_NO_THROW(TH::WriteFormPicture(c.cls, file.string())) << c.qualifiedName;
    std::ifstream in(file);
    std::stringstream svg;
    svg << in.rdbuf();
    EXPECT_EQ(svg.str().rfind("<svg", 0), 0u) << c.qualifiedName;
    EXPECT_NE(svg.str().find("class=\"" + std::string(c.cls->ClassName()) + "\""), std::string::npos);
  }
  fs::remove_all(dir);
}

TEST_F(FormPictures, NoTextIsCutOrOverlaid) {
  for (const System::TListedClass& c : TH::AddInFormClasses(host)) {
    const auto form = MakeForm(c.cls);
    ASSERT_NE(form, nullptr) << c.qualifiedName;
    std::vector<std::string> found = CutOrOverlaid(*form, Forms::FormToSvg(*form));
    // The two lines of the info dialog's top band run 8 pixels past both
    // sides of the form, their texts centred within it.
    std::erase_if(found, [](const std::string& f) {
      return f == "fLbl_Hornak_compatible_AddIn reaches past the form" || f == "fLbl_Top reaches past the form";
    });
    EXPECT_EQ(found, std::vector<std::string>()) << c.qualifiedName;
  }
}

TEST_F(FormPictures, LabelsLieUnderControlsWithWindowsAndLetTheirBackgroundShowWhenTransparent) {
  const auto info = MakeForm(TH::FindFormClass(host, "TINFO_DLG"));
  ASSERT_NE(info, nullptr);
  const std::string svg = Forms::FormToSvg(*info);
  EXPECT_NE(Group(svg, "fLbl_AddInFor").find("fill=\"none\""), std::string::npos) << Group(svg, "fLbl_AddInFor");
  EXPECT_EQ(Group(svg, "fLbl_TesterName").find("fill=\"none\""), std::string::npos);
  // The progress dialog's bar hides the label laid under it.
  const auto progress = MakeForm(TH::FindFormClass(host, "VARD::TDLG_PROGBAR"));
  ASSERT_NE(progress, nullptr);
  const std::string bar = Forms::FormToSvg(*progress);
  EXPECT_LT(bar.find("<g id=\"FLabel0\""), bar.find("<g id=\"fProgressBar\""));
}

TEST_F(FormPictures, FormClassesAreFoundByQualifiedOrPlainName) {
  const System::TClass plain = TH::FindFormClass(host, "TDLG_ReadMe");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(TH::FindFormClass(host, "AWU::TDLG_ReadMe"), plain);
  EXPECT_NE(TH::FindFormClass(host, "TProgressDLG"), nullptr);
  EXPECT_EQ(TH::FindFormClass(host, "VARD::TDLG_ReadMe"), nullptr);
  EXPECT_EQ(TH::FindFormClass(host, "TForm"), nullptr);
  EXPECT_EQ(TH::FindFormClass(host, "TNoSuchDialog"), nullptr);
}

TEST_F(FormPictures, TextsAreDrawnWholeWithinTheirControlsAndWrappedLikeTheForm) {
  const struct {
    const char* formClass;
    const char* control;
    std::vector<std::string> lines;
  } cases[] = {
      // Word wrap: the lines end where the next word would pass the label's
      // width, line breaks of the caption end lines too, and the last line
      // still lies inside the label.
      {"VARD::TDLG_TaskKind",
       "fLbl_Hints",
       {"Wählen Sie die zu verwendende Tätigkeitsart aus.",
        "Anhand der gewählten Tätigkeitsart wird bei dem Arbeitsmitteltyp des",
        "Prüflings nach der Tätigkeit mit der entsprechenden Art gesucht und",
        "daraus das Prüfintervall ermittelt (unter Berücksichtigung der", "Gefährdungsklasse des Prüflings).",
        "Bei '*Standard*', werden Tätigkeiten nicht beachtet und das Intervall des",
        "Arbeitsmitteltyps verwendet."}},
      {"VARD::TDLG_PS_Activ", "Lbl_WarningMsg", {"Achtung: Die Prüfdose wird an", "Netzspannung gelegt!"}},
      // Labels sized to their captions in the form's font are not cut.
      {"VARD::TDLG_TesterInfo", "L_SerialNo", {"Seriennummer von VARDOLIN R8:"}},
      {"VARD::TDLG_TesterInfo",
       "Label3",
       {"Geben Sie folgende Daten an.", "(Diese Angabe wird in alle Prüfberichte übernommen.)"}},
      {"VARD::TDLG_MsgTest", "fLbl_Support", {"Für nähere Informationen wenden Sie sich bitte an unseren Support:"}},
      {"VARD::TDLG_PREFS", "fCB_ELECTRONIC_SIGNED",
       {"Elektr. Unterschrift bei Übereinstimmung des angemeldeten Benutzers mit dem Prüfer"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.formClass) + " " + c.control);
    const auto form = MakeForm(TH::FindFormClass(host, c.formClass));
    ASSERT_NE(form, nullptr);
    const std::string group = Group(Forms::FormToSvg(*form), c.control);
    const Box bounds = Bounds(group);
    const std::vector<Line> lines = Lines(group);
    std::vector<std::string> texts;
    for (const Line& l : lines) texts.push_back(l.text);
    EXPECT_EQ(texts, c.lines) << group;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_GE(lines[i].left, bounds.left) << lines[i].text;
      EXPECT_LE(lines[i].right, bounds.left + bounds.width) << lines[i].text;
      EXPECT_GT(lines[i].baseline, bounds.top) << lines[i].text;
      EXPECT_LE(lines[i].baseline, bounds.top + bounds.height) << lines[i].text;
      if (i > 0) EXPECT_GT(lines[i].baseline, lines[i - 1].baseline) << lines[i].text;
    }
  }
}

TEST_F(FormPictures, CheckBoxesShowTheirBoxTickedOnlyWhenChecked) {
  const auto form = MakeForm(TH::FindFormClass(host, "VARD::TDLG_PREFS"));
  ASSERT_NE(form, nullptr);
  auto* box = dynamic_cast<Stdctrls::TCheckBox*>(form->FindComponent(u"fCB_FilterCust"));
  ASSERT_NE(box, nullptr);
  box->SetChecked(true);
  const std::string svg = Forms::FormToSvg(*form);
  for (const char* name : {"fCB_FilterCust", "fCB_RefreshData"}) {
    const std::string group = Group(svg, name);
    const Box bounds = Bounds(group);
    // The box: 13 pixels square at the left, in the middle of the height.
    EXPECT_NE(group.find("<rect x=\"" + std::to_string(int(bounds.left)) + "\" y=\"" +
                         std::to_string(int(bounds.top + (bounds.height - 13) / 2)) +
                         "\" width=\"13\" height=\"13\" fill=\"#ffffff\""),
              std::string::npos)
        << group;
    // Its caption beside it.
    ASSERT_EQ(Lines(group).size(), 1u) << group;
    EXPECT_GT(Lines(group)[0].left, bounds.left + 13) << group;
  }
  EXPECT_NE(Group(svg, "fCB_FilterCust").find("<polyline"), std::string::npos);
  EXPECT_EQ(Group(svg, "fCB_RefreshData").find("<polyline"), std::string::npos);
}

TEST_F(FormPictures, StringGridShowsItsCellsWithTheirTexts) {
  const auto form = MakeForm(TH::FindFormClass(host, "TDLG_PCust"));
  ASSERT_NE(form, nullptr);
  auto* grid = dynamic_cast<Grids::TStringGrid*>(form->FindComponent(u"StringGrid"));
  ASSERT_NE(grid, nullptr);
  grid->SetCells(2, 1, u"4711");
  const std::string group = Group(Forms::FormToSvg(*form), "StringGrid");
  // 4 columns of 307 and 5 rows of 24 with a line of one pixel between, all
  // within the grid (at 0,129 below the caption bar); the fixed row and the
  // two fixed columns in the button face, the others white.
  const std::regex cell(R"re(<rect x="(\d+)" y="(\d+)" width="307" height="24" fill="(#[0-9a-f]+)")re");
  std::vector<std::string> cells;
  for (std::sregex_iterator m(group.begin(), group.end(), cell), end; m != end; ++m)
    cells.push_back((*m)[1].str() + "," + (*m)[2].str() + " " + (*m)[3].str());
  std::vector<std::string> expected;
  for (int row = 0; row < 5; ++row)
    for (int col = 0; col < 4; ++col)
      expected.push_back(std::to_string(1 + col * 308) + "," + std::to_string(130 + row * 25) + " " +
                         (row == 0 || col < 2 ? "#f0f0f0" : "#ffffff"));
  EXPECT_EQ(cells, expected);
  // Each text in its cell: the columns' titles, as the form opens, and a typed one.
  std::vector<std::string> texts;
  for (const Line& l : Lines(group))
    texts.push_back(l.text + " " + std::to_string(int(l.left)) + "," + std::to_string(int(l.baseline)));
  EXPECT_EQ(texts, (std::vector<std::string>{"Nr. 3,142", "Kunde im Prüfgerät 311,142", "Kundennummer 619,142",
                                             "Kunde in der Datenbank 927,142", "4711 619,167"}));
}

TEST_F(FormPictures, ElementIdsAreTheNamesAnAnswersFileUses) {
  // Every id of a picture but its clip paths names the form or a component
  // of it that an action finds by that name (a control, a menu item), once.
  const std::regex id(R"re(<(?:g|text) id="([^"]*)")re");
  std::set<std::string> all;
  for (const System::TListedClass& c : TH::AddInFormClasses(host)) {
    SCOPED_TRACE(c.qualifiedName);
    const auto form = MakeForm(c.cls);
    ASSERT_NE(form, nullptr);
    const std::string svg = Forms::FormToSvg(*form);
    std::set<std::string> seen;
    for (std::sregex_iterator m(svg.begin(), svg.end(), id), end; m != end; ++m) {
      const std::string name = (*m)[1];
      EXPECT_TRUE(seen.insert(name).second) << name << " twice";
      all.insert(name);
      if (name == form->Name().ToUtf8()) continue;
      std::function<bool(const Classes::TComponent&)> owns = [&](const Classes::TComponent& owner) {
        if (owner.FindComponent(UnicodeString::FromUtf8(name))) return true;
        for (int i = 0; i < owner.ComponentCount(); ++i)
          if (owns(*owner.Components(i))) return true;
        return false;
      };
      EXPECT_TRUE(owns(*form)) << name;
    }
  }
  for (const char* name : {"DLG_EditRecord", "fM_Close", "DBGrid", "CTL", "TabSheet_Import", "fCB_RefreshData"})
    EXPECT_EQ(all.count(name), 1u) << name;
}

}  // namespace
