// The command line's measuring step: the host runs one step of a test
// procedure with a measuring function of the safety tester.
#pragma once
#include <string>
#include <vector>

namespace TH {

class Session;

// Finds the tester as "detect" does, then measures the function through the
// safety-tester object ("Measure"), with the values as the step's value list
// (the host's order: [timeless flag,] time, then the function's parameters).
// The measuring dialog is answered by the answers file, or unattended: it
// starts by itself, and an unlimited measurement is ended with OK once a
// value is shown (with Cancel when none comes within a minute). Prints the
// dialog's states as they change, then the results the host received and
// the commands the tester received during the step, in order. The arguments
// are [--limit TEXT] ID [VALUE...]: with the step's limit (the host's limit
// text, "< 0,3 \W") the dialog shows it and the host rates the results
// against it ("rating: passed" or "failed"). Throws std::invalid_argument for
// a value that is not a number or a limit without comparison and number. A
// function test of the function-test module goes through the function-tester
// object instead.
int MeasureCommand(Session& session, const std::vector<std::string>& arguments);

}  // namespace TH
