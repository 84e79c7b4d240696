/*
 * Lets the user pick a combo box entry by typing: the handler collects the characters and picks
 * the entry Find returns for them, ignoring case.
 */
#include "VARD_ChoiceTyping.h"

#include <memory>

namespace VARD {

namespace {
// The entry that equals the text, else the first that starts with it; -1 none.
int Find(Stdctrls::TComboBox& list, const UnicodeString& text) {
  const UnicodeString wanted = text.UpperCase();
  int prefix = -1;
  for (int i = 0; i < list.Items().Count(); ++i) {
    const UnicodeString entry = list.Items().Strings(i).UpperCase();
    if (entry == wanted) return i;
    if (prefix < 0 && entry.SubString(1, wanted.Length()) == wanted) prefix = i;
  }
  return prefix;
}
}  // namespace

void ChooseByTyping(Stdctrls::TComboBox& list) {
  auto typed = std::make_shared<UnicodeString>();
  list.OnKeyPress = [&list, typed](System::TObject*, System::WideChar& key) {
    if (key < u' ') return;
    const UnicodeString one(&key, 1);
    int index = Find(list, *typed + one);
    // With "Berlin" and "Bonn", "b" then "o" picks "Bonn"; a following "x" matches nothing and
    // starts over as "x".
    if (index >= 0) {
      *typed += one;
    } else {
      *typed = one;
      index = Find(list, one);
    }
    if (index >= 0) list.Pick(index);
    key = 0;
  };
}

}  // namespace VARD
