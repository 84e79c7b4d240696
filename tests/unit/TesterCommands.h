// The commands a tester took, as the tests look at them.
#pragma once
#include <string>
#include <type_traits>
#include <vector>

namespace testercommands {

// The type's question: before a command it brings the line back in step;
// right after an answer whose outcome the user is told it confirms that
// answer.
inline const std::string kTypeQuestion = "IDN:GET:TYPE";

// The last command (a text, or a log entry with its command), the questions
// that confirmed its answer aside.
template <class Entry>
std::string LastCommand(const std::vector<Entry>& commands) {
  for (auto it = commands.rbegin(); it != commands.rend(); ++it) {
    const std::string* command = nullptr;
    if constexpr (std::is_same_v<Entry, std::string>) command = &*it;
    else command = &it->command;
    if (*command != kTypeQuestion) return *command;
  }
  return std::string();
}

}  // namespace testercommands
