// The answers file that plays the user: its lines into the user at the
// terminal, and the names of the answers a box or modal form takes.
#pragma once
#include <string>

#include "ConsoleUi.h"

namespace TH {

// Loads an answers file into the user. One answer per line, in the order the
// dialogs come; "#" starts a comment:
//   box ok|cancel|yes|no|abort|retry|ignore|N   the next message box
//   modal ok|cancel|yes|no|N                    the next modal form no action closed
//   file PATH                                   the next file dialog chooses PATH
//   file                                        the next file dialog is cancelled
//   click FORM CONTROL                          click a control once FORM is shown
//   type FORM CONTROL TEXT                      type TEXT into a control
//   close FORM ok|cancel|N                      close FORM with that result
//   check FORM CONTROL ITEM                     tick ITEM in a check list
//   uncheck FORM CONTROL ITEM                   untick ITEM in a check list
//   pick ID                                     the next host selection list
//                                               picks the record ID (0: none)
//   after N ACTION                              the action (click, type, check,
//                                               uncheck, close) once N commands
//                                               went to the tester
// FORM is a form's name or class name; a click waits until its control is
// visible and enabled. A text typed or an item ticked into a control not
// shown then is taken once the control is shown (a later showing of the form
// may show it); one whose control is never shown is left over, as an answer
// that no dialog took. Throws std::runtime_error naming the line of a bad
// answer.
void LoadAnswers(ConsoleUi& ui, const std::string& path);
// The same for text already read (for tests).
void LoadAnswerText(ConsoleUi& ui, const std::string& text, const std::string& source);

// The answer of a box or modal form, by its name ("ok", "cancel"...) or a
// number; throws std::runtime_error naming `where` for another word.
int ResultOf(const std::string& word, const std::string& where);
// The name of a box's or modal form's answer ("ok"); "none" for another.
const char* ResultName(int value);
// The text without the blanks, tabs and carriage returns at its ends.
std::string Trim(const std::string& s);

}  // namespace TH
