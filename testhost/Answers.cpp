#include "Answers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "CommandLine.h"
#include "Controls.h"
#include "Forms.h"

namespace TH {

namespace {

struct NamedResult {
  const char* name;
  int value;
};
// Box answers (IDOK...) and modal results (mrOk...) share their numbers.
constexpr NamedResult kResults[] = {{"ok", Platform::IDOK},        {"cancel", Platform::IDCANCEL},
                                    {"abort", Platform::IDABORT},  {"retry", Platform::IDRETRY},
                                    {"ignore", Platform::IDIGNORE}, {"yes", Platform::IDYES},
                                    {"no", Platform::IDNO}};

}  // namespace

int ResultOf(const std::string& word, const std::string& where) {
  for (const NamedResult& r : kResults)
    if (word == r.name) return r.value;
  try {
    std::size_t used = 0;
    const int n = std::stoi(word, &used);
    if (used == word.size()) return n;
  } catch (const std::exception&) {
  }
  throw std::runtime_error(where + ": not an answer: \"" + Bounded(word) + "\"");
}

const char* ResultName(int value) {
  for (const NamedResult& r : kResults)
    if (value == r.value) return r.name;
  return "none";
}

std::string Trim(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

namespace {

// A count of commands: a whole number of 1 or more.
std::size_t CommandCount(const std::string& word, const std::string& where) {
  if (!word.empty() && word.size() <= 9 && word.find_first_not_of("0123456789") == std::string::npos &&
      std::stoul(word) >= 1)
    return std::stoul(word);
  throw std::runtime_error(where + ": \"after\" needs a number of commands of 1 or more, not \"" + Bounded(word) +
                           "\"");
}

// Where the comment of an answer line starts: at its first "#" outside
// double quotes; npos when it has none.
std::size_t CommentStart(const std::string& line) {
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    else if (line[i] == '#' && !quoted) return i;
  }
  return std::string::npos;
}

// The lines of an answers file into the user (LoadAnswerText).
void ReadAnswerLines(ConsoleUi& ui, const std::string& text, const std::string& source) {
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string where = source + ":" + std::to_string(number);
    // No text holds a NUL byte (UTF-16 does): one would cut what is told.
    if (line.find('\0') != std::string::npos)
      throw std::runtime_error(where + ": a NUL byte, which no UTF-8 text holds: " + Printable(Bounded(line)));
    line = Trim(line.substr(0, CommentStart(line)));
    if (line.empty()) continue;
    const std::string named = where + ": " + Bounded(line);
    std::istringstream words(line);
    std::string verb, form, control;
    words >> verb;
    std::size_t after = 0;
    if (verb == "after") {
      std::string count;
      words >> count;
      after = CommandCount(count, where);
      words >> verb;
      if (verb != "click" && verb != "type" && verb != "check" && verb != "uncheck" && verb != "close")
        throw std::runtime_error(where + ": \"after\" takes an action (click, type, check, uncheck or close), not \"" +
                                 Bounded(verb) + "\"");
    }
    // The rest of the line; in double quotes it is taken as it stands,
    // blanks at its ends included.
    auto rest = [&words] {
      std::string r;
      std::getline(words, r);
      r = Trim(r);
      if (r.size() >= 2 && r.front() == '"' && r.back() == '"') return r.substr(1, r.size() - 2);
      return r;
    };
    auto need = [&where, &verb](const std::string& w) {
      if (w.empty()) throw std::runtime_error(where + ": \"" + Bounded(verb) + "\" needs more words");
      return UnicodeString::FromUtf8(w);
    };
    using Kind = ConsoleUi::AnswerKind;
    using Platform::ScriptedUi;
    Kind kind = Kind::Action;
    if (verb == "box") {
      ui.Answer(ResultOf(rest(), where));
      kind = Kind::Box;
    } else if (verb == "modal") {
      ui.AnswerModal(ResultOf(rest(), where));
      kind = Kind::Modal;
    } else if (verb == "file") {
      ui.ChooseFile(UnicodeString::FromUtf8(rest()));
      kind = Kind::File;
    } else if (verb == "pick") {
      const std::string id = rest();
      std::int64_t value = 0;
      if (!id.empty()) {
        std::size_t used = 0;
        try {
          value = std::stoll(id, &used);
        } catch (const std::exception&) {
          used = 0;
        }
        if (used != id.size() || value < 0)
          throw std::runtime_error(where + ": not a record id: \"" + Bounded(id) + "\"");
      }
      ui.AddPick(value, named);
      kind = Kind::Pick;
    } else if (verb == "click") {
      words >> form >> control;
      const UnicodeString c = need(control);
      // The user clicks what is there to click: a control not yet shown or
      // enabled is waited for.
      ui.AddAction(
          named, after, need(form), [c](Forms::TForm& f) { return Clickable(f, c); },
          [&ui, c](Forms::TForm& f) {
            auto* control = dynamic_cast<Controls::TControl*>(ScriptedUi::FindOn(f, c));
            ScriptedUi::ClickOn(f, c);
            if (control && control->IsCancelButton()) ui.NoteCancel();
          });
    } else if (verb == "type") {
      words >> form >> control;
      const UnicodeString c = need(control), typed = UnicodeString::FromUtf8(rest());
      ui.AddAction(named, after, need(form), nullptr, [&ui, named, c, typed](Forms::TForm& f) {
        ScriptedUi::TypeInto(f, c, typed);
        ui.TakenWhenShown(named, f, c);
      });
    } else if (verb == "check" || verb == "uncheck") {
      words >> form >> control;
      const UnicodeString c = need(control), item = need(rest());
      const bool on = verb == "check";
      ui.AddAction(named, after, need(form), nullptr, [&ui, named, c, item, on](Forms::TForm& f) {
        ScriptedUi::CheckItem(f, c, item, on);
        ui.TakenWhenShown(named, f, c);
      });
    } else if (verb == "close") {
      words >> form;
      const UnicodeString f = need(form);
      const int result = ResultOf(rest(), where);
      ui.AddAction(named, after, f, nullptr, [&ui, result](Forms::TForm& shown) {
        ScriptedUi::CloseForm(shown, result);
        if (result == Platform::IDCANCEL) ui.NoteCancel();
      });
    } else {
      throw std::runtime_error(where + ": unknown answer \"" + Bounded(verb) + "\"");
    }
    ui.Remember(kind, named);
  }
}

}  // namespace

void LoadAnswerText(ConsoleUi& ui, const std::string& text, const std::string& source) {
  // A UTF-8 byte-order mark that an editor put before the first line is no
  // part of it.
  const std::string_view mark = "\xEF\xBB\xBF";
  const bool marked = text.compare(0, mark.size(), mark) == 0;
  for (const std::string_view utf16 : {"\xFF\xFE", "\xFE\xFF"})
    if (text.compare(0, utf16.size(), utf16) == 0)
      throw std::runtime_error(source + ": UTF-16 (it begins with the byte-order mark " +
                               (utf16[0] == '\xFF' ? "FF FE" : "FE FF") +
                               "), not UTF-8: an answers file is UTF-8 text");
  try {
    ReadAnswerLines(ui, marked ? text.substr(mark.size()) : text, source);
  } catch (const std::runtime_error& e) {
    // What the file holds is shown as text.
    throw std::runtime_error(Printable(e.what()));
  }
}

void LoadAnswers(ConsoleUi& ui, const std::string& path) {
  RequireFileToRead(path, "--answers " + path);
  // An answers file holds a line per dialog: one larger than this, or one
  // that grows while it is read, is no answers file.
  constexpr std::size_t kMaxAnswersBytes = 16u << 20;
  const auto tooLarge = [&path] {
    return std::runtime_error("--answers " + path + ": larger than " + std::to_string(kMaxAnswersBytes >> 20) +
                              " MiB (an answers file holds a line per dialog)");
  };
  std::string text;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), &std::fclose);
  char buffer[4096];
  std::size_t n = 0;
  while (in && (n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
    text.append(buffer, n);
    if (text.size() > kMaxAnswersBytes) throw tooLarge();
  }
  if (!in || std::ferror(in.get()))
    throw std::runtime_error("cannot read the answers file " + path + ": " + std::strerror(errno));
  LoadAnswerText(ui, text, path);
}

}  // namespace TH
