/*
 * Looks up what kind of answer a command has and checks whether a reply is of that kind.
 * CommandForm finds the command in one of two constant tables, and the form it returns goes to
 * LineValueFits for line replies or to XmlReplyFits for XML replies. Each of the two checks
 * accepts the forms that belong to the other, so the caller has to pick the one that suits the
 * reply. Nothing is kept between calls.
 */
#include "VARD_ReplyForms.h"

#include <string>
#include <string_view>

#include "SysUtils.h"
#include "VARD_Helpers.h"
#include "VARD_XML_Parser.h"

namespace VARD {

namespace {

struct SCommand {
  const char* text;  // the command, or its start when it ends in a blank or ':'
  CCommandForm form;
};

// The commands by their text; the instance commands by the text after the
// type word ("MEASURINGFUNCTION", "MEASURINGCHECK").
constexpr SCommand kCommands[] = {
    {"<XMLABORT />", {.form = EReplyForm::Any, .ends = true, .endsLong = true}},
    {"IDN:GET:TYPE", {EReplyForm::Some, false}},
    {"IDN:HAS:REMOTE_CONTROL", {.form = EReplyForm::Flag, .confirmed = true}},
    {"REMOTE:VERSION", {.form = EReplyForm::Version, .confirmed = true}},
    {"IDN:GET:MANUFACTURER", {.form = EReplyForm::Any, .confirmed = true}},
    {"IDN:GET:SERIALNO", {.form = EReplyForm::Any, .confirmed = true}},
    {"IDN:GET:FIRMWARE", {.form = EReplyForm::VersionOrEmpty, .confirmed = true}},
    {"IDN:GET:CALIB_DATETIME", {.form = EReplyForm::DateOrNone, .confirmed = true}},
    {"IDN:GET:RECALIB_DATETIME", {.form = EReplyForm::DateOrNone, .confirmed = true}},
    {"REMOTE:ENTER", {EReplyForm::Code, false}},
    {"REMOTE:LEAVE", {.form = EReplyForm::Code, .ends = true, .confirmed = true}},
    {"REMOTE:ENVIRONMENT:LIST:DEFINITIONS", {.form = EReplyForm::Document, .longAnswer = true}},
    {"REMOTE:ENVIRONMENT:DEFINITION:", {EReplyForm::Document, false}},
    {"REMOTE:ENVIRONMENT:CREATE:", {.form = EReplyForm::Document, .confirmed = true}},
    {"REMOTE:ENVIRONMENT:DESTROY:", {.form = EReplyForm::Code, .ends = true, .confirmed = true}},
    {"REMOTE:POWERSOCKET:ACTIVATE ", {EReplyForm::Code, false}},
    {"REMOTE:POWERSOCKET:DEACTIVATE", {EReplyForm::Code, true}},
    {"REMOTE:POWERSOCKET:ISACTIVE", {EReplyForm::YesNo, false}},
    {"REMOTE:POWERSOCKET:ISHOT", {EReplyForm::YesNo, false}},
    {"DATABASE:GET:TRANSLATIONFILE", {.form = EReplyForm::Any, .longAnswer = true}},
    {"DATABASE:GET:DATA", {.form = EReplyForm::Any, .longAnswer = true}},
};
// These texts begin with the ':' that follows the type word, so ":DUMP " cannot match a command
// that continues with ":RESULT:DUMP ".
constexpr SCommand kInstanceCommands[] = {
    {":PARAMETER:ISRELEVANT ", {EReplyForm::YesNo, false}},
    {":PARAMETER:SET ", {EReplyForm::Code, false}},
    {":PARAMETER:GET ", {EReplyForm::Text, false}},
    {":DUMP ", {EReplyForm::Document, false}},
    {":NEEDSPOWERSOCKET ", {EReplyForm::OnOff, false}},
    {":START ", {EReplyForm::Code, false}},
    {":STOP ", {EReplyForm::Code, true}},
    {":RESULT:DUMP ", {EReplyForm::Document, false}},
};
// Stops before the type word, so that functions and checks share one table.
constexpr std::string_view kInstance = "REMOTE:ENVIRONMENT:INSTANCE:MEASURING";

// The text, or its start when it ends in a blank or ':'.
bool Names(std::string_view command, std::string_view text) {
  // The text must not be empty. "REMOTE:POWERSOCKET:ACTIVATE " matches with any argument after it,
  // "IDN:GET:TYPE" only as the whole command.
  const char last = text.back();
  return last == ' ' || last == ':' ? command.substr(0, text.size()) == text : command == text;
}

// Empty text is refused, which makes IsVersion turn down "1." and "1..2".
bool Digits(std::string_view v) {
  return !v.empty() && v.find_first_not_of("0123456789") == std::string_view::npos;
}

// Numbers with points between them, at least one point.
bool IsVersion(std::string_view v) {
  // Counts the points passed so far. "00.00.008" reaches its last piece with 2 and fits, "8" ends
  // with 0 and does not.
  std::size_t parts = 0;
  for (std::size_t from = 0;; ++parts) {
    const std::size_t point = v.find('.', from);
    if (!Digits(v.substr(from, point == std::string_view::npos ? std::string_view::npos : point - from)))
      return false;
    if (point == std::string_view::npos) return parts >= 1;
    from = point + 1;
  }
}

// The tester's date-time with its time of day, as ParseDeviceDateTime reads it.
bool IsDateTime(std::string_view v) {
  constexpr std::size_t kDateTimeLength = 23;  // 2021-05-12T10:30:15.000
  // The length is compared first, so a date without its time of day (10 characters) fails here.
  return v.size() == kDateTimeLength && IsDeviceDateTimeForm(UnicodeString(AnsiString(std::string(v))));
}

UnicodeString Trimmed(const UnicodeString& text) { return System::Sysutils::Trim(text); }

}  // namespace

// The first match wins. For "REMOTE:ENVIRONMENT:INSTANCE:MEASURINGCHECK:START 1" the prefix and
// "CHECK" are cut off, and ":START 1" matches ":START ".
CCommandForm CommandForm(const AnsiString& command) {
  const std::string_view c = command.view();
  for (const SCommand& k : kCommands)
    if (Names(c, k.text)) return k.form;
  if (c.substr(0, kInstance.size()) == kInstance) {
    std::string_view rest = c.substr(kInstance.size());
    for (std::string_view word : {"FUNCTION", "CHECK"})
      if (rest.substr(0, word.size()) == word) rest.remove_prefix(word.size());
    for (const SCommand& k : kInstanceCommands)
      if (Names(rest, k.text)) return k.form;
  }
  return {EReplyForm::Any, false};
}

bool LineValueFits(EReplyForm form, const AnsiString& value) {
  const std::string_view v = value.view();
  switch (form) {
    case EReplyForm::Some:
      return !v.empty();
    case EReplyForm::Flag:
      return Digits(v);
    case EReplyForm::Version:
      return IsVersion(v);
    case EReplyForm::VersionOrEmpty:
      return v.empty() || IsVersion(v);
    case EReplyForm::DateOrNone:
      // "ndef" may stand anywhere, so both "undefined" and "Undefined" fit.
      return v.empty() || v.find("ndef") != std::string_view::npos || IsDateTime(v);
    default:
      // Any, and the forms of XML replies, which XmlReplyFits checks.
      return true;
  }
}

bool XmlReplyFits(EReplyForm form, TDLG_XML_Parser& parser, const UnicodeString& reply) {
  try {
    switch (form) {
      case EReplyForm::Code:
        // Blanks and line breaks around an empty answer are allowed.
        return Trimmed(parser.GetDataText(reply)).IsEmpty();
      case EReplyForm::YesNo: {
        const UnicodeString data = parser.GetDataText(reply);
        // Compared without trimming or change of case: "True" does not fit.
        return data == u"true" || data == u"false";
      }
      case EReplyForm::OnOff: {
        const UnicodeString value = parser.InnerValue(reply);
        return value == u"ON" || value == u"OFF";
      }
      case EReplyForm::Document:
        return parser.HasInnerDocument(reply);
      default:
        return true;
    }
  } catch (const System::Sysutils::Exception&) {
    // A reply that the parser rejects with an exception does not have the form. The caller sees
    // false, not the exception.
    return false;
  }
}

}  // namespace VARD
