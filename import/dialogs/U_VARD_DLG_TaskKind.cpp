#include "U_VARD_DLG_TaskKind.h"

namespace VARD {

bool TDLG_TaskKind::Execute(std::int64_t& id, CIniFile&) {
  ++Asked();
  Answer a;
  if (!Script().empty()) {
    a = Script().front();
    Script().pop_front();
  }
  if (a.ok) id = a.id;
  return a.ok;
}

std::deque<TDLG_TaskKind::Answer>& TDLG_TaskKind::Script() {
  static std::deque<Answer> answers;
  return answers;
}

int& TDLG_TaskKind::Asked() {
  static int asked = 0;
  return asked;
}

}  // namespace VARD
