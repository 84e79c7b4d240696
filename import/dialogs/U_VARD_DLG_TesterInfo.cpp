#include "U_VARD_DLG_TesterInfo.h"

namespace VARD {

bool TDLG_TesterInfo::Execute(UnicodeString& name, int mode, bool, UnicodeString& serial) {
  Asked().push_back(mode);
  Answer a;
  if (!Script().empty()) {
    a = Script().front();
    Script().pop_front();
  }
  if (!a.ok) return false;
  (mode == SerialNumber ? serial : name) = a.text;
  return true;
}

std::deque<TDLG_TesterInfo::Answer>& TDLG_TesterInfo::Script() {
  static std::deque<Answer> answers;
  return answers;
}

std::deque<int>& TDLG_TesterInfo::Asked() {
  static std::deque<int> asked;
  return asked;
}

}  // namespace VARD
