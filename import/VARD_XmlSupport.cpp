/*
 * Sets up Xerces parsers that get empty text for whatever lies outside the document, and turns the
 * first error of a parse into one message with its place. Both factories hand out parsers sharing
 * one entity resolver and one expansion limit, and need the platform that CXmlPlatform sets up.
 * While a SAX parse runs, CStoppingErrors stores the error in its CXmlErrorState and leaves by
 * throwing CXmlStop. CheckEnd belongs after a parse that reported nothing and wants the declared
 * encoding, which CXmlVersionCheck picks up. Report and CheckEnd go back to the file named by
 * Source and use FindNonUtf8 to locate the offending byte.
 */
#include "VARD_XmlSupport.h"

#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMImplementationLS.hpp>
#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xercesc/dom/DOMLSResourceResolver.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/framework/XMLDocumentHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "Dialogs.h"
#include "SysUtils.h"
#include "VARD_XmlLibrary.h"
#include "VARD_i18n.h"

// The code passes u"" literals to the parser and parser texts to UnicodeString without converting;
// a Xerces built with another XMLCh type must fail here.
static_assert(std::is_same_v<XMLCh, char16_t>, "parser texts are UTF-16 code units");

namespace VARD {

using namespace xercesc;

CXmlPlatform::CXmlPlatform() { UseXmlLibrary(); }

// The first name is opened again to look for bad bytes, the second one appears in Message. An
// earlier failure is not cleared, so each parse needs its own state.
void CXmlErrorState::Source(const UnicodeString& read, const UnicodeString& shown) {
  read_ = read;
  shown_ = shown.IsEmpty() ? read : shown;
}

bool FindNonUtf8(std::string_view bytes, long& line, long& column, unsigned char& byte) {
  line = column = 1;
  std::size_t i = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // The length of the character it starts, and the range of its second
    // byte (overlong forms, surrogates and code points past U+10FFFF are
    // none).
    std::size_t length = 0;
    // Examples of what the narrowed ranges refuse: E0 9F BF (U+07FF in three bytes), ED A0 80 (the
    // surrogate U+D800) and F4 90 80 80 (U+110000).
    unsigned char low = 0x80, high = 0xBF;
    if (c < 0x80) length = 1;
    else if (c >= 0xC2 && c <= 0xDF) length = 2;
    else if (c >= 0xE0 && c <= 0xEF) length = 3, low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
    else if (c >= 0xF0 && c <= 0xF4) length = 4, low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
    // Length is still 0 for a byte that starts no character (0x80 to 0xC1, 0xF5 to 0xFF); a
    // character cut off by the end of the bytes is not whole either.
    bool whole = length > 0 && i + length <= bytes.size();
    for (std::size_t k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      whole = k == 1 ? next >= low && next <= high : (next & 0xC0) == 0x80;
    }
    if (!whole) {
      byte = c;
      return true;
    }
    // A line ends with a line feed, a carriage return, or both.
    if (c == '\n' || (c == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))) ++line, column = 1;
    else if (c != '\r') ++column;
    i += length;
  }
  return false;
}

namespace {

// Whether the parser's message is one of its UTF-8 decoder's ("invalid
// byte ... of a 3-byte sequence", "exceeded byte limit ...").
bool IsUtf8DecodingError(const UnicodeString& message) {
  // Report receives no error code, so the wording has to tell the kind. A message worded
  // differently keeps the parser's own text and place.
  const std::u16string_view text = message.view();
  return text.find(u"-byte sequence") != std::u16string_view::npos;
}

}  // namespace

bool CXmlErrorState::Report(const char16_t* message, long line, long column) {
  if (failed_) return false;
  failed_ = true;
  message_ = message ? UnicodeString(message) : UnicodeString();
  line_ = line;
  column_ = column;
  if (read_.IsEmpty() || !IsUtf8DecodingError(message_)) return false;
  // The parser's message and place are already stored and stand if this finds nothing better. A
  // file that cannot be opened yields no bytes and so changes nothing.
  std::ifstream in(read_.ToUtf8(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.bad()) TellNonUtf8(bytes);
  return false;
}

// Works on locals first, so that the stored message and place survive when no bad byte is found.
bool CXmlErrorState::TellNonUtf8(std::string_view bytes) {
  unsigned char byte = 0;
  long line = 0, column = 0;
  if (!FindNonUtf8(bytes, line, column, byte)) return false;
  static const char kHex[] = "0123456789ABCDEF";
  // High half first, then the low one: 0xE4 gives the digits at 14 and 4, "0xE4".
  const char16_t hex[] = {u'0', u'x', static_cast<char16_t>(kHex[byte >> 4]), static_cast<char16_t>(kHex[byte & 15]), 0};
  message_ = u"not UTF-8: the byte " + UnicodeString(hex) + u" is no part of a UTF-8 character";
  line_ = line;
  column_ = column;
  return true;
}

void CXmlErrorState::CheckEnd(std::u16string_view declaredEncoding) {
  if (failed_ || read_.IsEmpty()) return;
  if (!declaredEncoding.empty()) {
    std::u16string name(declaredEncoding);
    for (char16_t& c : name)
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    // Any other declared encoding is left to the parser, as its bytes need not form UTF-8.
    if (name != u"UTF-8" && name != u"UTF8") return;
  }
  std::ifstream in(read_.ToUtf8(), std::ios::binary);
  char head[4] = {};
  in.read(head, sizeof head);
  // A file shorter than four bytes sets the stream's fail bit here; it has to be cleared before
  // the seeks below can work.
  const std::string_view start(head, static_cast<std::size_t>(in.gcount()));
  // A file with a UTF-16 or UTF-32 signature, or in such a form, is no UTF-8.
  if (declaredEncoding.empty() && start.size() >= 2 &&
      (start.substr(0, 2) == "\xFE\xFF" || start.substr(0, 2) == "\xFF\xFE" || start[0] == '\0' || start[1] == '\0'))
    return;
  // The end: the last bytes from the start of a character (a character is
  // at most four bytes long).
  in.clear();
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // Eight bytes are enough: up to three continuation bytes of a character begun earlier are
  // skipped, which leaves at least five, room for a whole character of four. A file of 8 bytes or
  // fewer is taken from its start, where nothing may be skipped.
  const std::streamoff from = size > 8 ? size - 8 : 0;
  in.seekg(from);
  std::string tail(static_cast<std::size_t>(size - from), '\0');
  in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  if (in.bad() || in.gcount() != static_cast<std::streamsize>(tail.size())) return;
  std::size_t at = 0;
  while (from > 0 && at < 3 && at < tail.size() && (static_cast<unsigned char>(tail[at]) & 0xC0) == 0x80) ++at;
  long line = 0, column = 0;
  unsigned char byte = 0;
  if (!FindNonUtf8(std::string_view(tail).substr(at), line, column, byte)) return;
  // Its place in the whole file.
  in.clear();
  in.seekg(0);
  // The place found in the tail counts from the tail's start. The whole file is read to get the
  // real one, and only once the tail has proved bad.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.bad() && TellNonUtf8(bytes)) failed_ = true;
}

// Errors the parser could recover from end the parse as well.
void CStoppingErrors::error(const SAXParseException& e) { fatalError(e); }

// CXmlStop does not derive from std::exception, so whoever starts the parse has to catch it by its
// own type.
void CStoppingErrors::fatalError(const SAXParseException& e) {
  errors.Report(e.getMessage(), static_cast<long>(e.getLineNumber()), static_cast<long>(e.getColumnNumber()));
  throw CXmlStop();
}

UnicodeString CXmlErrorState::Message() const {
  return (shown_.IsEmpty() ? UnicodeString() : shown_ + u": ") + message_ + u" (" +
         System::Sysutils::IntToStr(line_) + u":" + System::Sysutils::IntToStr(column_) + u")";
}

namespace {

const XMLByte kNothing[1] = {0};

// External entities and DTDs read as empty text: nothing outside the file
// is opened, neither a local file nor a network address.
class CEmptyEntities : public EntityResolver, public DOMLSResourceResolver {
 public:
  InputSource* resolveEntity(const XMLCh* const, const XMLCh* const) override {
    // The parser deletes the source it gets, hence a new one per call; the false keeps it from
    // freeing the static buffer.
    return new MemBufInputSource(kNothing, 0, u"", false);
  }
  DOMLSInput* resolveResource(const XMLCh* const, const XMLCh* const, const XMLCh* const,
                              const XMLCh* const, const XMLCh* const) override {
    // The wrapper adopts the inner source and deletes it along with itself.
    return new Wrapper4InputSource(new MemBufInputSource(kNothing, 0, u"", false));
  }
};

CEmptyEntities& EmptyEntities() {
  static CEmptyEntities resolver;
  return resolver;
}

// Caps the expansion of internal entities (nested entity bombs).
SecurityManager& Limits() {
  static SecurityManager limits;
  // The static's initialiser makes the call run once, on first use, however many parsers ask for
  // the limits.
  static const bool set = (limits.setEntityExpansionLimit(1000), true);
  (void)set;
  return limits;
}

}  // namespace

// XMLDecl does the work; the other methods are empty because the interface declares them pure
// virtual.
class CXmlVersionCheck::CHandler : public XMLDocumentHandler {
 public:
  std::u16string encoding;

  void XMLDecl(const XMLCh* const version, const XMLCh* const encodingName, const XMLCh* const,
               const XMLCh* const) override {
    // The parser passes null for a part the declaration does not have.
    encoding = encodingName ? encodingName : u"";
    const std::u16string_view v = version ? version : u"";
    if (!v.empty() && v != u"1.0" && v != u"1.1")
      throw DOMException(DOMException::NOT_SUPPORTED_ERR, 0, XMLPlatformUtils::fgMemoryManager);
  }
  void docCharacters(const XMLCh* const, const XMLSize_t, const bool) override {}
  void docComment(const XMLCh* const) override {}
  void docPI(const XMLCh* const, const XMLCh* const) override {}
  void endDocument() override {}
  void endElement(const XMLElementDecl&, const unsigned int, const bool, const XMLCh* const) override {}
  void endEntityReference(const XMLEntityDecl&) override {}
  void ignorableWhitespace(const XMLCh* const, const XMLSize_t, const bool) override {}
  void resetDocument() override {}
  void startDocument() override {}
  void startElement(const XMLElementDecl&, const unsigned int, const XMLCh* const, const RefVectorOf<XMLAttr>&,
                    const XMLSize_t, const bool, const bool) override {}
  void startEntityReference(const XMLEntityDecl&) override {}
};

// The reader keeps a plain pointer to the handler, so it must outlive this object, whose
// destructor takes the handler out again before freeing it.
CXmlVersionCheck::CXmlVersionCheck(SAX2XMLReader& reader)
    : reader_(reader), handler_(std::make_unique<CHandler>()) {
  reader_.installAdvDocHandler(handler_.get());
}

CXmlVersionCheck::~CXmlVersionCheck() { reader_.removeAdvDocHandler(handler_.get()); }

const std::u16string& CXmlVersionCheck::Encoding() const { return handler_->encoding; }

std::unique_ptr<SAX2XMLReader> CreateSafeSaxReader() {
  std::unique_ptr<SAX2XMLReader> r(XMLReaderFactory::createXMLReader());
  r->setFeature(XMLUni::fgSAX2CoreNameSpaces, false);
  r->setFeature(XMLUni::fgSAX2CoreValidation, false);
  r->setFeature(XMLUni::fgXercesSchema, false);
  r->setFeature(XMLUni::fgXercesLoadSchema, false);
  r->setFeature(XMLUni::fgXercesLoadExternalDTD, false);
  // Without this the parser would open an entity itself whenever a resolver returned null.
  r->setFeature(XMLUni::fgXercesDisableDefaultEntityResolution, true);
  r->setProperty(XMLUni::fgXercesSecurityManager, &Limits());
  r->setEntityResolver(&EmptyEntities());
  return r;
}

// The caller owns the parser and ends it with release(). The error handler stays the caller's and
// must live as long as the parser uses it.
DOMLSParser* CreateSafeDomParser(DOMErrorHandler* handler) {
  DOMImplementation* impl = DOMImplementationRegistry::getDOMImplementation(u"LS");
  DOMLSParser* p = static_cast<DOMImplementationLS*>(impl)->createLSParser(
      DOMImplementationLS::MODE_SYNCHRONOUS, nullptr);
  DOMConfiguration* c = p->getDomConfig();
  c->setParameter(XMLUni::fgDOMErrorHandler, handler);
  c->setParameter(XMLUni::fgDOMNamespaces, false);
  c->setParameter(XMLUni::fgDOMValidate, false);
  c->setParameter(XMLUni::fgXercesSchema, false);
  c->setParameter(XMLUni::fgXercesLoadSchema, false);
  c->setParameter(XMLUni::fgXercesLoadExternalDTD, false);
  c->setParameter(XMLUni::fgXercesDisableDefaultEntityResolution, true);
  c->setParameter(XMLUni::fgXercesSecurityManager, &Limits());
  // The parameter travels as an untyped pointer and CEmptyEntities has two bases: without the cast
  // the parser would take the address of the EntityResolver part for a DOMLSResourceResolver.
  c->setParameter(XMLUni::fgDOMResourceResolver,
                  static_cast<DOMLSResourceResolver*>(&EmptyEntities()));
  return p;
}

// The detail follows the text directly, so any separator has to be part of the text.
void ShowXmlError(int textNo, const UnicodeString& detail) {
  Dialogs::MessageDlg(GetIDSText(textNo) + detail, Platform::mtError,
                      Platform::MsgDlgButton(Platform::mbOK));
}

void ShowXmlException(int textNo, const XMLException& e) {
  ShowXmlError(textNo, System::Sysutils::IntToStr(e.getCode()) + u"\n" +
                           UnicodeString(e.getMessage()));
}

}  // namespace VARD
