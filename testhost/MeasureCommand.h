// The command line's measuring step: the host runs one step of a test
// procedure with a measuring function of the safety tester.
#pragma once
#include <string>
#include <vector>

namespace TH {

class Session;

// Finds the tester as "detect" does, then measures the function through the
// safety-tester object ("Measure"), with the values as the step's value list
// (the host's order: [timeless flag,] time, then the function's parameters),
// inside a test as the host runs one: OnOpen, remote mode on, OnBegin, the
// step, OnEnd (the end-of-step switch-off), remote mode off, OnClose.
// The measuring dialog is answered by the answers file, or unattended: it
// starts by itself, an unlimited measurement is ended with OK once a value
// is shown (with Cancel when none comes within a minute), and one that a
// limit or the safety cut-off stopped is taken with OK. Prints the dialog's
// states as they change, then the results the host received and the
// commands the tester received, in order. The arguments are [--limit TEXT]
// [--setup-time S] [--power-down-time S] ID [VALUE...]: with the step's
// limit (the host's limit text, "< 0,3 \W") the dialog shows it and the host
// rates the value against it ("rating: passed" or "failed"); the times are
// those of the device record the host hands the tester object (0 when not
// given). A function test of the function-test module goes through the
// function-tester object instead; its verdict is rated. Returns 0 when the
// host received a value or a verdict; otherwise 1, with "vard-host: measure
// failed: " and the add-in's last warning on stderr (without one, that the
// user cancelled the step, when the user did); a detection the user
// cancelled says so. Throws std::invalid_argument for a value that is not a
// number, a time that is no whole number of seconds (16-bit) or a limit
// that StepLimit.h refuses (a limit in another unit of the function's
// quantity is converted into its unit).
// Several tests, "--" between two (each with its own options, function and
// values), run one after the other on one tester object, found once and
// deleted after the last, as the host tests device after device; each prints
// "test K of N: ID" before its states and its own results and commands. The
// status is 0 only when every test measured; the reason names each test that
// did not ("test K of N (ID): ..."). A test given --multimeter is the host's
// multimeter dialog instead: remote mode on, the tester object's
// "ExecuteMultimeterDialog", whose host side measures ID through the tester
// object's "ExecuteMeasureDialog", remote mode off; the answers start and stop
// the measuring dialog while it measures and, once done, it is closed with
// Cancel. It hands the host no value; it did its part when the measuring
// dialog came and no warning or form without an answer did.
int MeasureCommand(Session& session, const std::vector<std::string>& arguments);

}  // namespace TH
