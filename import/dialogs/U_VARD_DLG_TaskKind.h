// The task-kind question of an import: which of the host's task kinds the
// imported tests belong to. Until the dialog itself is built this is a
// stand-in with its interface, answered from a script (tests, the test host).
#pragma once
#include <cstdint>
#include <deque>

namespace VARD {

class CIniFile;

class TDLG_TaskKind {
 public:
  // No task kind: the standard test.
  static constexpr std::int64_t kStandard = -2;

  // True on OK with the chosen task kind's host id (or kStandard) in `id`;
  // false on Cancel, `id` unchanged.
  bool Execute(std::int64_t& id, CIniFile& settings);

  // One scripted answer: OK with an id, or Cancel.
  struct Answer {
    bool ok = true;
    std::int64_t id = kStandard;
  };
  // Answers in order; with none left the question is answered OK, standard.
  static std::deque<Answer>& Script();
  // How often the question was asked.
  static int& Asked();
};

}  // namespace VARD
