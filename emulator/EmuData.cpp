// The emulator's data files: the measuring definitions (one document per
// measurement and the list of them), the language file and scripted results.
//
//   FOLDER/definitions/List.xml     the definition list: MeasuringDefinition
//                                   elements with identifier and caption
//   FOLDER/definitions/NAME.xml     the definition of the measurement NAME
//   FOLDER/Translations.xml         the language file (without "0;")
//   FOLDER/results/NAME.N.xml       the N-th result dump of NAME (1, 2, ...)
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "EmuTester.h"

namespace EMU {

namespace fs = std::filesystem;

namespace {
// Reads in binary, so line ends inside the document stay as they are in the file. On failure text
// is left untouched and why names the file.
bool ReadText(const fs::path& file, std::string& text, std::string& why) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    why = "cannot read " + file.string();
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  // The data document goes into the reply without its declaration.
  if (text.rfind("<?xml", 0) == 0) {
    const auto end = text.find("?>");
    // A declaration without its end mark is left in place. Otherwise the line breaks after it go
    // too, so the text starts at the root element.
    text.erase(0, end == std::string::npos ? 0 : end + 2);
    text.erase(0, text.find_first_not_of("\r\n"));
  }
  return true;
}
// The value of an attribute in the text of one start tag (data files of our
// own, written without entities in these attributes).
std::string Attribute(const std::string& element, const std::string& name) {
  // The leading space keeps a name from matching the tail of a longer one, as "value" would inside
  // "maxvalue". A missing attribute and an empty one both come back as an empty string.
  const std::string key = " " + name + "=\"";
  const auto at = element.find(key);
  if (at == std::string::npos) return std::string();
  const auto from = at + key.size();
  return element.substr(from, element.find('"', from) - from);
}
}  // namespace

// Finds the definitions by plain text search and keeps them in document order, which the parameter
// dump later follows.
std::vector<CParameterDefinition> ParseParameterDefinitions(const std::string& document) {
  std::vector<CParameterDefinition> out;
  const std::string open = "<MeasuringParameterDefinition";
  for (std::size_t at = 0; (at = document.find(open, at)) != std::string::npos;) {
    const std::size_t tagEnd = document.find('>', at);
    const std::string tag = document.substr(at, tagEnd - at);
    // The kind is what follows the common element name up to the first space, such as "Range". The
    // enclosing list element gives "s" or the like here and is stepped over.
    const std::string kind = tag.substr(open.size(), tag.find(' ') - open.size());
    if (kind != "Enum" && kind != "Diskret" && kind != "Range") {  // the list element itself
      at = tagEnd;
      continue;
    }
    const std::size_t close = document.find("</" + open.substr(1) + kind + ">", tagEnd);
    // The body ends at the closing tag of the same kind. Without one it runs to the end of the
    // document, and the search stops after this definition.
    const std::string body = document.substr(tagEnd, close == std::string::npos ? std::string::npos : close - tagEnd);
    CParameterDefinition p;
    p.identifier = Attribute(tag, "identifier");
    p.caption = Attribute(tag, "caption");
    p.relevantBelow = Attribute(tag, "relevantBelow");
    p.range = kind == "Range";
    // Calls each with the value of every child of that name. The space after the name is part of
    // the search, so "Min" does not match a longer element name. Possibility collects all its
    // values, while for the others the last one wins.
    auto child = [&](const std::string& name, auto each) {
      for (std::size_t c = 0; (c = body.find("<" + name + " ", c)) != std::string::npos; ++c)
        each(Attribute(body.substr(c, body.find('>', c) - c), "value"));
    };
    child("Default", [&](const std::string& v) { p.defaultValue = v; });
    child("Possibility", [&](const std::string& v) { p.values.push_back(v); });
    // Text that is no number reads as 0; with no Min or Max element the member keeps its initial
    // value.
    child("Min", [&](const std::string& v) { p.min = std::strtod(v.c_str(), nullptr); });
    child("Max", [&](const std::string& v) { p.max = std::strtod(v.c_str(), nullptr); });
    out.push_back(p);
    at = close == std::string::npos ? document.size() : close + 1;
  }
  return out;
}

// A range takes only numbers and allows 1e-9 beyond either end, so rounding does not refuse the
// limit itself. A list takes the exact text or an equal number: with "10" allowed, "10.0" passes
// because the difference is 0. An empty list accepts nothing.
bool CParameterDefinition::Accepts(const std::string& value) const {
  double number = 0;
  const bool numeric = ParseDecimal(value, number);
  if (range) return numeric && number >= min - 1e-9 && number <= max + 1e-9;
  return std::any_of(values.begin(), values.end(), [&](const std::string& allowed) {
    double a = 0;
    return allowed == value || (numeric && ParseDecimal(allowed, a) && std::fabs(a - number) < 1e-9);
  });
}

// The folder must exist, but each of its parts is optional. The first unreadable file ends the
// load with false, and what was stored before it stays.
bool CTester::LoadData(const std::string& folder, std::string& why) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    why = "no data folder " + folder;
    return false;
  }
  // Held for the whole load, so no one else taking this lock sees half of the data replaced.
  std::lock_guard<std::mutex> lock(mutex_);
  const fs::path defs = fs::path(folder) / "definitions";
  if (fs::is_directory(defs, ec)) {
    for (const auto& e : fs::directory_iterator(defs)) {
      if (e.path().extension() != ".xml") continue;
      std::string text;
      if (!ReadText(e.path(), text, why)) return false;
      // The directory is walked in no fixed order; this works because the list and the single
      // definitions fill different members.
      if (e.path().stem() == "List") {
        measuring.definitionList.clear();
        // The space at the end of the search text keeps the root element, whose name only adds an
        // "s", from counting as an entry.
        for (std::size_t at = 0; (at = text.find("<MeasuringDefinition ", at)) != std::string::npos; ++at) {
          const std::string element = text.substr(at, text.find('>', at) - at);
          const std::string id = Attribute(element, "identifier");
          measuring.definitionList[id] = Attribute(element, "caption");
          if (const std::string rule = Attribute(element, "powerSocket"); !rule.empty())
            measuring.powerSocketRule[id] = rule;
        }
      } else {
        const std::string name = e.path().stem().string();
        measuring.definitions[name] = text;
        measuring.parameterDefinitions[name] = ParseParameterDefinitions(text);
      }
    }
  }
  if (const fs::path t = fs::path(folder) / "Translations.xml"; fs::exists(t, ec)) {
    if (!ReadText(t, database.translations, why)) return false;
  }
  const fs::path results = fs::path(folder) / "results";
  if (fs::is_directory(results, ec)) {
    // Sorted by number and not by file name, so dump 10 comes after dump 2.
    std::map<std::string, std::map<int, std::string>> found;
    for (const auto& e : fs::directory_iterator(results)) {
      const std::string stem = e.path().stem().string();  // NAME.N
      // Split at the last dot: "RPE.2.xml" has the stem "RPE.2", which gives name "RPE" and number
      // 2. A name may therefore hold dots itself.
      const auto dot = stem.rfind('.');
      if (e.path().extension() != ".xml" || dot == std::string::npos) continue;
      std::string text;
      if (!ReadText(e.path(), text, why)) return false;
      // A suffix that is no number counts as 0 and sorts first; two files with the same number
      // leave only the one read last.
      found[stem.substr(0, dot)][std::atoi(stem.c_str() + dot + 1)] = text;
    }
    for (auto& [name, byNumber] : found) {
      auto& list = measuring.results[name];
      // Replaces the dumps of this name only; names without files keep theirs. Gaps close up, so
      // files 1 and 3 become the first and second dump.
      list.clear();
      for (auto& [n, text] : byNumber) list.push_back(text);
    }
  }
  return true;
}

// The key TS1101 is also the caption by which the power socket check recognises the polarity
// parameter, and "Ohm" and "V" are units in the built-in results. Renaming a key here therefore
// means changing it there too.
std::string BuiltInTranslations() {
  return "<LANGUAGES>"
         "<MoFile Culture=\"en-GB\" version=\"1\"><TRANSLATIONS>"
         "<T Key=\"TS1070\">Protective conductor resistance</T>"
         "</TRANSLATIONS></MoFile>"
         "<MoFile Culture=\"de-DE\" version=\"1\"><TRANSLATIONS>"
         "<T Key=\"TS1070\">Schutzleiterwiderstand</T>"
         "<T Key=\"TS1071\">Isolationswiderstand</T>"
         "<T Key=\"TS1072\">Schutzleiterstrom</T>"
         "<T Key=\"TS1073\">Messart</T>"
         "<T Key=\"TS1074\">Berührungsstrom</T>"
         "<T Key=\"TS1078\">Spannung</T>"
         "<T Key=\"TS1096\">Frequenz</T>"
         "<T Key=\"TS1101\">Polarität</T>"
         "<T Key=\"TS1160\">Prüfart</T>"
         "<T Key=\"TS1161\">Prüfspannung</T>"
         "<T Key=\"TS1167\">Prüfung bestanden</T>"
         "<T Key=\"TS1176\">Prüfstrom</T>"
         "<T Key=\"TS1177\">Offset</T>"
         "<T Key=\"TS1178\">Normalzust.</T>"
         "<T Key=\"TS1184\">200 mA</T>"
         "<T Key=\"TS1185\">10 A</T>"
         "<T Key=\"TS1186\">25 A</T>"
         "<T Key=\"TS1187\">normal</T>"
         "<T Key=\"TS1188\">umgekehrt</T>"
         "<T Key=\"Ohm\">Ω</T>"
         "<T Key=\"MOhm\">MΩ</T>"
         "<T Key=\"mA\">mA</T>"
         "<T Key=\"V\">V</T>"
         "</TRANSLATIONS></MoFile>"
         "</LANGUAGES>";
}

}  // namespace EMU
