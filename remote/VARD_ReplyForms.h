// What each command of the remote protocol is answered with, in one table:
// the form of the value of a line reply, the contents of an XML reply that
// accepts the command, whether the command goes out on a line that could not
// be brought back in step, whether it ends a long answer still coming,
// whether its reply is taken only once it stands as its own, and whether its
// answer is long. An answer of another form
// is no answer of its command (the line does not echo the command): it is
// unreadable, never the value of another field.
#pragma once
#include "UString.h"

namespace VARD {

class TDLG_XML_Parser;

enum class EReplyForm {
  Any,        // a line reply: any value
  Some,       // a line reply: a value that is not empty
  Flag,       // a line reply: digits
  Version,    // a line reply: numbers with points between them ("00.00.008")
  VersionOrEmpty,
  DateOrNone,  // a line reply: the tester's date-time, empty, or holding "ndef"
  Code,       // an XML reply with nothing but its code
  YesNo,      // an XML reply whose data is "true" or "false"
  OnOff,      // an XML reply whose inner document's value is "ON" or "OFF"
  Text,       // an XML reply with any data
  Document,   // an XML reply whose data is a document
};

struct CCommandForm {
  EReplyForm form;
  // It ends what the add-in started or asked for (a transfer, a measurement,
  // the socket, an instance, remote mode): it goes out also on a line that
  // could not be brought back in step, its answer then unread.
  bool ends = false;
  // Its outcome is what the user is told (remote mode left, an instance
  // made, the identity's fields after the type): its reply is taken only
  // once nothing of its own can still come (CWire::ConfirmAnswer).
  bool confirmed = false;
  // Its answer is long and may begin late (the language file, the
  // definitions list, the dump): a line brought back in step after it did
  // not come whole waits for it (CWire::Resync).
  bool longAnswer = false;
  // It ends the transfer of a long answer still coming (the tester stops
  // sending it, then answers): while one is owed it goes out at once, with no
  // question before it, and its reply is the last line before the line falls
  // quiet (EGo::EndsLong).
  bool endsLong = false;
};

// The form of the command's answer (a command the table does not know: any).
CCommandForm CommandForm(const AnsiString& command);

// Whether the value of a line reply (after its status) has the form.
bool LineValueFits(EReplyForm form, const AnsiString& value);

// Whether an XML reply that accepts its command (error 0) has the form.
bool XmlReplyFits(EReplyForm form, TDLG_XML_Parser& parser, const UnicodeString& reply);

}  // namespace VARD
