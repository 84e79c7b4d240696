// The tester question of an import: the name of the person who tested, or
// the serial number of the test equipment. Until the dialog itself is built
// this is a stand-in with its interface, answered from a script.
#pragma once
#include <deque>

#include "UString.h"

namespace VARD {

class TDLG_TesterInfo {
 public:
  enum Mode { SerialNumber = 0, TesterName = 1, All = 2 };

  // True on OK: modes 1 and 2 write the entered name into `name`, mode 0 the
  // entered serial number into `serial`. False leaves both unchanged.
  bool Execute(UnicodeString& name, int mode, bool editable, UnicodeString& serial);

  // One scripted answer: OK with a text, or Cancel.
  struct Answer {
    bool ok = false;
    UnicodeString text;
  };
  // Answers in order; with none left the question is cancelled.
  static std::deque<Answer>& Script();
  // The modes asked, in order.
  static std::deque<int>& Asked();
};

}  // namespace VARD
