// What the tester-file reader and the converter share around the XML parser:
// the parser platform for one use, parsers that read nothing from outside
// the file, the error handlers that stop a parse at its first error, and the
// error boxes.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <xercesc/dom/DOMErrorHandler.hpp>
#include <xercesc/dom/DOMLSParser.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/util/XMLException.hpp>

#include "UString.h"

namespace VARD {

// Deeper element nesting than this is refused before anything is built.
inline constexpr int kMaxXmlDepth = 256;

// The attributes of one element as a document being written holds them, in
// their order: each name once, in the code page; values as UTF-16.
using CXmlAttributes = std::vector<std::pair<AnsiString, UnicodeString>>;

// Takes a document element by element as it is written, in document order:
// each element's start (its tag and attributes as the document has them)
// before its children, and its end after them. Begin starts the document
// afresh: whatever came before it is dropped.
class IXmlElements {
 public:
  virtual void Begin() = 0;
  virtual void StartElement(const AnsiString& tag, const CXmlAttributes& attrs) = 0;
  virtual void EndElement() = 0;

 protected:
  ~IXmlElements() = default;
};

// The parser platform set up (it stays so for the add-in's life).
// Initialisation failures raise the parser's XMLException.
class CXmlPlatform {
 public:
  CXmlPlatform();
  ~CXmlPlatform() = default;
  CXmlPlatform(const CXmlPlatform&) = delete;
  CXmlPlatform& operator=(const CXmlPlatform&) = delete;
};

// The first error or fatal error of one parse; warnings are not kept.
class CXmlErrorState {
 public:
  // The file the parse reads, and the name it is shown by (its own when
  // empty): an error names it.
  void Source(const UnicodeString& read, const UnicodeString& shown = UnicodeString());
  // Keeps the error (the first one wins); false: stop the parse. A file
  // that is no UTF-8 where the parser reads it as such is told so, at its
  // first byte that is no part of a UTF-8 character: the parser decodes
  // ahead of what it parses, its own place is an earlier one.
  bool Report(const char16_t* message, long line, long column);
  // After a parse without error: a file read as UTF-8 (the declared
  // encoding, or none in a file without a UTF-16 or UTF-32 signature) that
  // ends inside a character is no UTF-8 there either, told as Report tells
  // it; the parser drops such an end without a word.
  void CheckEnd(std::u16string_view declaredEncoding);
  bool Failed() const { return failed_; }
  // The file's name (when known), the message and its place in the file.
  UnicodeString Message() const;

 private:
  // The message and place of the first byte of the bytes that is no part
  // of a UTF-8 character; false (nothing changed) when there is none.
  bool TellNonUtf8(std::string_view bytes);

  bool failed_ = false;
  UnicodeString message_;
  long line_ = 0, column_ = 0;
  UnicodeString read_, shown_;
};

// Ends a parse from inside a handler.
struct CXmlStop {};

// A parse's handler whose first error or fatal error ends the parse
// (CXmlStop), kept in `errors`; warnings are not kept.
class CStoppingErrors : public xercesc::DefaultHandler {
 public:
  void warning(const xercesc::SAXParseException&) override {}
  void error(const xercesc::SAXParseException& e) override;
  void fatalError(const xercesc::SAXParseException& e) override;
  CXmlErrorState errors;
};

// The place of the first byte of the bytes that is no part of a UTF-8
// character: its line and column (from 1, in characters, as the parser
// counts; a byte-order mark at the start counts none) and the byte itself;
// false when every byte is.
bool FindNonUtf8(std::string_view bytes, long& line, long& column, unsigned char& byte);

// A streaming parser with DTD loading, external entities, schemas and
// namespace-schema fetching off; external entities read as empty text.
std::unique_ptr<xercesc::SAX2XMLReader> CreateSafeSaxReader();

// For its life, the reader refuses an XML declaration that names a version
// other than "1.0" and "1.1" (the only versions a document of ours can be):
// the parse ends with the DOMException NOT_SUPPORTED_ERR, as the document
// model refuses such a file. The streaming parser alone takes any "1.x",
// and more after it, as 1.0.
class CXmlVersionCheck {
 public:
  explicit CXmlVersionCheck(xercesc::SAX2XMLReader& reader);
  ~CXmlVersionCheck();
  // The encoding the XML declaration names (empty without one).
  const std::u16string& Encoding() const;
  CXmlVersionCheck(const CXmlVersionCheck&) = delete;
  CXmlVersionCheck& operator=(const CXmlVersionCheck&) = delete;

 private:
  class CHandler;
  xercesc::SAX2XMLReader& reader_;
  std::unique_ptr<CHandler> handler_;
};
// A synchronous DOM parser with the same settings and the error handler.
xercesc::DOMLSParser* CreateSafeDomParser(xercesc::DOMErrorHandler* handler);

// An error box (OK button): add-in text textNo followed by the detail.
void ShowXmlError(int textNo, const UnicodeString& detail);
// An error box for a parser exception: text, its code, a line feed, its message.
void ShowXmlException(int textNo, const xercesc::XMLException& e);

}  // namespace VARD
