/*
 * Builds a log of serial traffic as plain text or RTF, collecting the output in one buffer before
 * it reaches the file. Construction writes the header and destruction closes the document, with
 * traffic, port states and comments in between. Line ends, comments, a full buffer and destruction
 * flush the buffer, while short traffic blocks may wait in it. The direction and style last
 * written are remembered between calls, so a direction mark or an RTF style is written only on a
 * change; code that writes another style must keep that memory true to the document.
 */
#include "AWU_FileLogStream.h"

#include <filesystem>

#include "AWU_AddIn.h"
#include "AppInfo.h"
#include "BTL_Paths.h"
#include "BTL_Tools.h"
#include "SysUtils.h"

namespace AWU {

namespace {
constexpr std::string_view kRtfFonts =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031{\\fonttbl{\\f0\\fnil Courier New;}"
    "{\\f1\\fnil\\fcharset0 Courier New;}}";
// The styles below pick colours by position in this table, where the empty entry before the first
// semicolon is number 0. Thus cf3 is the green 0,128,0 and highlight8 the grey 220,220,220;
// inserting an entry shifts the styles that refer to later ones.
constexpr std::string_view kRtfColours =
    "{\\colortbl ;\\red0\\green0\\blue0;\\red255\\green255\\blue255;\\red0\\green128\\blue0;"
    "\\red0\\green0\\blue255;\\red223\\green255\\blue232;\\red182\\green230\\blue252;"
    "\\red255\\green0\\blue0;\\red220\\green220\\blue220;}";
constexpr std::string_view kRtfView = "\\viewkind4\\uc1\\pard\\fs18\\f0";

// The space at the end of each style closes its last control word and is not shown. Without it, a
// following digit would be read as part of the number, so that b0 and the text 5 would become b05.
constexpr std::string_view kSentText = "\\highlight5\\cf3\\b ";
constexpr std::string_view kReceivedText = "\\highlight6\\cf4\\b0 ";
constexpr std::string_view kSentHex = "\\highlight1\\cf5\\b ";
constexpr std::string_view kReceivedHex = "\\highlight1\\cf6\\b ";
constexpr std::string_view kPlainStyle = "\\highlight0\\cf0\\b0 ";
constexpr std::string_view kReadyStyle = "\\highlight0\\cf3\\b ";
constexpr std::string_view kBusyStyle = "\\highlight0\\cf7\\b ";
constexpr std::string_view kCommentStyle = "\\highlight8\\b0 ";

// Compared after bytes are appended, so this is the size that triggers a flush and not a cap on
// the buffer.
constexpr std::size_t kBufferLimit = 64 * 1024;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// The file name of the module holding this code, without folder and extension.
UnicodeString ModuleBaseName() {
  // The function's own address identifies the module, so code linked into a library asks for the
  // library and not for the program that loaded it.
  const UnicodeString path = BTL::GetModuleFileName(reinterpret_cast<const void*>(&ModuleBaseName));
  if (path.IsEmpty()) return u"VARDOLIN_R8";
  return UnicodeString::FromUtf8(std::filesystem::path(path.ToUtf8()).stem().string());
}

// Escapes the characters RTF gives a meaning to inside text.
void AppendRtfText(std::string& out, std::string_view text) {
  for (char c : text) {
    // The escape goes before the character, so a{b keeps its brace as text. An unescaped brace
    // would open or close a group and upset the nesting of the document.
    if (c == '{' || c == '}' || c == '\\') out += '\\';
    out += c;
  }
}
}  // namespace

CFileLogStream::CFileLogStream(std::int32_t kind) : CFileLogStream(kind, DefaultFileName()) {}

CFileLogStream::CFileLogStream(std::int32_t kind, const UnicodeString& path)
    : BTL::CFileStream(path, Classes::fmCreate | Classes::fmShareDenyNone), kind_(kind) {
  hexRanges_.push_back({0, 31});
  // While this constructor runs, virtual calls reach this class's versions, so a derived class's
  // header overrides have no effect here.
  WriteHeader();
}

CFileLogStream::~CFileLogStream() {
  try {
    // Closes the group that the first brace of the font table text opened. It has to be the last
    // thing written to the document.
    if (kind_ == lkRtf) WriteRaw("}");
    Flush();
  } catch (const System::Exception&) {
    // Nothing more can be done with a log that cannot be written.
  }
}

UnicodeString CFileLogStream::DefaultFileName() {
  if (AAddIn* utility = AAddIn::Utility()) return utility->GetLogFileName();
  return BTL::GetLogFolder() + ModuleBaseName() + u".log";
}

void CFileLogStream::Flush() {
  if (buffer_.empty()) return;
  try {
    WriteString(AnsiString(buffer_));
  } catch (...) {
    // The bytes are dropped on failure too, otherwise each later flush would try them again and
    // the buffer would keep growing.
    buffer_.clear();
    throw;
  }
  buffer_.clear();
}

void CFileLogStream::WriteRaw(std::string_view bytes) {
  buffer_.append(bytes);
  if (buffer_.size() >= kBufferLimit) Flush();
}

void CFileLogStream::WriteText(std::string_view text) {
  std::size_t start = 0;
  // Only a CR directly before an LF is left out: a, CR, LF, b is written as a, LF, b, because the
  // next piece starts at the LF. A lone CR stays.
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '\r' && text[i + 1] == '\n') {
      WriteRaw(text.substr(start, i - start));
      start = i + 1;
    }
  WriteRaw(text.substr(start));
}

bool CFileLogStream::IsHex(unsigned char c) const {
  for (const CHexCharsRange& r : hexRanges_)
    if (c >= r.first && c <= r.last) return true;
  return false;
}

void CFileLogStream::WriteLineEnd() {
  if (kind_ == lkRtf) WriteRaw("\\par");
  // Goes through WriteRaw because WriteText would take the CR away.
  WriteRaw("\r\n");
  Flush();
}

void CFileLogStream::WriteCharLine(char c, unsigned count) {
  WriteText(std::string(count, c));
  if (count != 0) WriteLineEnd();
}

void CFileLogStream::WriteHeader() {
  if (kind_ == lkRtf) {
    WriteText(kRtfFonts);
    WriteText(kRtfColours);
    WriteText(kRtfView);
    WriteRaw("\r\n");
  }
  WriteHeaderRule();
  WriteHeaderLines();
  WriteHeaderRule();
}

void CFileLogStream::WriteHeaderRule() { WriteCharLine('H', 64); }

void CFileLogStream::WriteHeaderLines() {
  if (AAddIn* addIn = AAddIn::Utility()) {
    WriteText(AnsiString(u"\tKernel:\t" + addIn->GetAppTitle() + u" / v" + addIn->GetAppVersionNo())
                  .view());
    WriteLineEnd();
    WriteText(AnsiString(u"\tAddIn:\t\t" + addIn->GetNameAfterPrefix() + u" / v" +
                         addIn->GetFileVersion())
                  .view());
    WriteLineEnd();
  } else {
    WriteText(AnsiString(u"\tApplication:\t" + Platform::ApplicationExeName()).view());
    WriteLineEnd();
  }
}

void CFileLogStream::WriteTraffic(const char* bytes, std::uint32_t count, bool sent) {
  trafficOpen_ = true;
  if (sent != currentSent_) {
    WriteLineEnd();
    if (kind_ == lkRtf) {
      // The style is recorded as well as written, so the loop below adds nothing if the first byte
      // is shown as text and switches only if it needs the hexadecimal style.
      currentStyle_.assign(sent ? kSentText : kReceivedText);
      WriteRaw(currentStyle_);
    } else {
      WriteCharLine(directionRuleChar_, directionRuleCount_);
      WriteText(sent ? "PC->TD: " : "TD->PC: ");
    }
    currentSent_ = sent;
  }
  std::string& out = buffer_;
  if (kind_ == lkRtf) {
    const std::string_view textStyle = sent ? kSentText : kReceivedText;
    const std::string_view hexStyle = sent ? kSentHex : kReceivedHex;
    for (std::uint32_t i = 0; i < count; ++i) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      const bool hex = IsHex(c);
      // The style is chosen byte by byte, but a run of bytes of the same sort shares one style. A
      // sent 0D appears as the digits 0D in the hexadecimal style, whereas plain text, having no
      // colours, marks it as x0D.
      const std::string_view need = hex ? hexStyle : textStyle;
      if (currentStyle_ != need) {
        currentStyle_.assign(need);
        out += need;
      }
      if (hex) {
        out += kHexDigits[c >> 4];
        out += kHexDigits[c & 15];
      } else {
        AppendRtfText(out, std::string_view(bytes + i, 1));
      }
    }
  } else {
    for (std::uint32_t i = 0; i < count; ++i) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      if (IsHex(c)) {
        out += 'x';
        out += kHexDigits[c >> 4];
        out += kHexDigits[c & 15];
      } else {
        out += static_cast<char>(c);
      }
    }
  }
  // The loops append to the buffer directly, past the check in WriteRaw, so the limit is tested
  // here once for the whole block.
  if (buffer_.size() >= kBufferLimit) Flush();
}

void CFileLogStream::WritePortState(const AnsiString& timeStamp, const AnsiString& portText,
                                    bool exists, bool ready, const WIN::CComSettings& settings,
                                    bool ctsHigh) {
  WriteLineEnd();
  if (kind_ == lkRtf && trafficOpen_) {
    WriteLineEnd();
    // Recording the plain style makes the next traffic byte differ from it, so WriteTraffic writes
    // its colours again after the block.
    currentStyle_.assign(kPlainStyle);
    WriteRaw(currentStyle_);
  }
  trafficOpen_ = false;
  // The time stamp and the port text are text like any other: in RTF their
  // braces and backslashes are escaped.
  auto text = [this](std::string_view t) {
    if (kind_ != lkRtf) return std::string(t);
    std::string out;
    AppendRtfText(out, t);
    return out;
  };
  std::string line = " " + text(timeStamp.view()) + "   Port: " + text(portText.view()) + " - " +
                     (exists ? "" : "non ") + "existent";
  if (exists) {
    const char* word = ready ? "ready" : "busy";
    line += " - ";
    if (kind_ == lkRtf)
      line += std::string(ready ? kReadyStyle : kBusyStyle) + word + std::string(kPlainStyle);
    else
      line += word;
    // Shown in thousands with two decimals: a rate of 9600 gives 9.6, formatted as 9.60.
    const UnicodeString baud =
        System::Sysutils::FormatFloat(u"0.00", WIN::GetBaudRate(settings.baud) / 1000.0);
    line += " - " + std::string(AnsiString(baud).view());
    if (ready) line += std::string(" - ") + (ctsHigh ? "CTS-high" : "CTS-low");
  }
  WriteRaw("\r\n");
  WriteCharLine(commentRuleChar_, commentRuleCount_);
  WriteText(line);
  WriteLineEnd();
  WriteCharLine(commentRuleChar_, commentRuleCount_);
}

void CFileLogStream::WriteComment(const AnsiString& text) {
  if (text.IsEmpty()) return;
  if (kind_ == lkRtf) {
    std::string out(kCommentStyle);
    AppendRtfText(out, text.view());
    // Returns to the style in force before the comment. currentStyle_ itself stays unchanged, so
    // traffic that goes on in the same style needs no new switch.
    out += currentStyle_;
    WriteText(out);
  } else {
    WriteCharLine(directionRuleChar_, directionRuleCount_);
    WriteText("Comment: " + std::string(text.view()));
  }
  Flush();
}

}  // namespace AWU
