/*
 * Parses the text of a reply into a DOM tree with Xerces and offers helpers to walk it. Load
 * builds a new parser for each text, collects errors both from exceptions and from the error
 * handler, and returns the root element or throws EXmlReplyError. The tree belongs to the parser
 * inside the document object, so elements found with the helpers are valid only until the next
 * Load or the end of that object. The attributes of the root are recorded during the parse, apart
 * from the tree.
 */
#include "VARD_ReplyDocument.h"

#include <xercesc/dom/DOMAttr.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMException.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLAttr.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "VARD_XmlLibrary.h"

using namespace xercesc;

namespace VARD {

UnicodeString XmlPlaceFailure(const SAXParseException& e) {
  return UnicodeString(u"XML-Fehler in Zeile ") + UnicodeString(std::to_string(e.getLineNumber()).c_str()) +
         u", Spalte " + UnicodeString(std::to_string(e.getColumnNumber()).c_str()) + u": " +
         UnicodeString(e.getMessage());
}

// Runs the parse and turns the library's exceptions into a message; an empty string means that
// none was thrown. OutOfMemoryException has a handler of its own because it does not derive from
// XMLException. Exceptions of other types pass through.
UnicodeString XmlParseFailure(const std::function<void()>& parse) {
  try {
    parse();
  } catch (const OutOfMemoryException&) {
    return u"XML-Fehler: zu wenig Speicher";
  } catch (const XMLException& e) {
    return UnicodeString(u"XML-Fehler: ") + UnicodeString(e.getMessage());
  } catch (const DOMException& e) {
    return UnicodeString(u"XML-Fehler: ") + UnicodeString(e.getMessage());
  } catch (const SAXParseException& e) {
    return UnicodeString(u"XML-Fehler: ") + UnicodeString(e.getMessage());
  }
  return UnicodeString();
}

AnsiString XmlToAnsi(const UnicodeString& text) { return AnsiString(text); }
AnsiString XmlToAnsi(const XMLCh* text) { return XmlToAnsi(UnicodeString(text)); }

namespace {

// The DOM returns null for a missing prefix or namespace, and a string view must not be built from
// null. The view borrows the node's memory and copies nothing.
std::u16string_view View(const XMLCh* text) {
  return text ? std::u16string_view(text) : std::u16string_view();
}

// Keeps the first fatal error; warnings and recoverable errors (an unbound
// namespace prefix, for example) leave the tree complete and are ignored.
class CFirstFatalError : public ErrorHandler {
 public:
  void warning(const SAXParseException&) override {}
  void error(const SAXParseException&) override {}
  void fatalError(const SAXParseException& e) override {
    // Fatal errors after the first are ignored, so the message names the place where the text
    // first went wrong. Nothing is thrown here, which is why Load has to look at failed after the
    // parse.
    if (failed) return;
    failed = true;
    message = XmlPlaceFailure(e);
  }
  void resetErrors() override {
    failed = false;
    message = UnicodeString();
  }
  bool failed = false;
  UnicodeString message;
};

// The DOM parser with the settings for outside input, which also hands on the
// root element's attributes in the order the scanner read them.
class CSafeDomParser : public XercesDOMParser {
 public:
  explicit CSafeDomParser(std::vector<std::pair<UnicodeString, UnicodeString>>& rootAttrs)
      : rootAttrs_(rootAttrs) {
    // Needed for FindChildNS, which compares local name, prefix and namespace separately.
    setDoNamespaces(true);
    setValidationScheme(Val_Never);
    setDoSchema(false);
    setLoadSchema(false);
    setLoadExternalDTD(false);
    setSkipDTDValidation(true);
    setDisableDefaultEntityResolution(true);
    // TextOf descends only into elements, so text below an entity reference node would be lost to
    // it.
    setCreateEntityReferenceNodes(false);
    setCreateCommentNodes(false);
    security_.setEntityExpansionLimit(100);
    setSecurityManager(&security_);
    // A document type declaration is a fatal error: no entity can be declared.
    getScanner()->setDisallowDTD(true);
  }

  // Records the root's attributes here because a DOM attribute map promises no order.
  void startElement(const XMLElementDecl& elemDecl, const unsigned int urlId,
                    const XMLCh* const elemPrefix, const RefVectorOf<XMLAttr>& attrList,
                    const XMLSize_t attrCount, const bool isEmpty, const bool isRoot) override {
    if (isRoot) {
      // Runs to attrCount and not to the size of the list, since the scanner reuses the list and
      // it can hold more entries than this element has.
      for (XMLSize_t i = 0; i < attrCount; ++i) {
        const XMLAttr* attr = attrList.elementAt(i);
        rootAttrs_.emplace_back(UnicodeString(attr->getQName()), UnicodeString(attr->getValue()));
      }
    }
    // The base class builds the tree; without this call the element would be missing from it.
    XercesDOMParser::startElement(elemDecl, urlId, elemPrefix, attrList, attrCount, isEmpty,
                                  isRoot);
  }

 private:
  std::vector<std::pair<UnicodeString, UnicodeString>>& rootAttrs_;
  SecurityManager security_;
};

// The XML library is set up before a document object is made (it stays so
// for the add-in's life).
struct CXercesUse {
  CXercesUse() {
    try {
      UseXmlLibrary();
    } catch (const XMLException& e) {
      // Callers thus get the same exception type for a library that cannot start as for a text
      // that cannot be parsed.
      throw EXmlReplyError(UnicodeString(u"XML-Bibliothek nicht verfügbar: ") +
                           UnicodeString(e.getMessage()));
    }
  }
};

}  // namespace

// The parser holds references to rootAttrs and errors. It is declared last and so destroyed first,
// while both still exist.
struct CReplyDocument::Impl {
  CXercesUse use;  // first in, last out
  std::vector<std::pair<UnicodeString, UnicodeString>> rootAttrs;
  CFirstFatalError errors;
  // A new parser for every text: the library keeps what a text declared (its
  // XML version) for the next parse, and offers no reset of that.
  std::unique_ptr<CSafeDomParser> parser;
};

CReplyDocument::CReplyDocument() : impl_(std::make_unique<Impl>()) {}

// Defined here because the unique_ptr needs the complete Impl to delete it.
CReplyDocument::~CReplyDocument() = default;

// The reference stays valid as long as the object, but each Load replaces the contents. After a
// failed Load the list is empty.
const std::vector<std::pair<UnicodeString, UnicodeString>>& CReplyDocument::RootAttributes()
    const {
  return impl_->rootAttrs;
}

// The caller must not delete the returned root. It is never null, as a text without a root element
// ends in the exception.
DOMElement* CReplyDocument::Load(const UnicodeString& text) {
  Impl& d = *impl_;
  // The old parser goes first, as it still refers to the list and the error handler that are
  // cleared next.
  d.parser.reset();
  d.rootAttrs.clear();
  d.errors.resetErrors();
  d.parser = std::make_unique<CSafeDomParser>(d.rootAttrs);
  d.parser->setErrorHandler(&d.errors);
  // The text is UTF-16 already: the bytes are read as such, whatever an XML
  // declaration inside them says.
  MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.c_str()),
                           static_cast<XMLSize_t>(text.Length()) * sizeof(XMLCh), "reply",
                           false);
  // Overrides the declaration in the text: one that says "UTF-8" would otherwise have two-byte
  // characters read as single bytes.
  source.setEncoding(XMLUni::fgXMLChEncodingString);
  UnicodeString failure = XmlParseFailure([&] { d.parser->parse(source); });
  // Fatal errors reach the handler without an exception, so an empty failure alone does not prove
  // that the parse succeeded.
  if (failure.IsEmpty() && d.errors.failed) failure = d.errors.message;
  DOMDocument* doc = failure.IsEmpty() ? d.parser->getDocument() : nullptr;
  DOMElement* root = doc ? doc->getDocumentElement() : nullptr;
  if (!root) {
    // A parse that broke off may have recorded attributes already; they must not outlive the
    // failed text.
    d.rootAttrs.clear();
    throw EXmlReplyError(failure.IsEmpty() ? UnicodeString(u"XML-Fehler: kein Wurzelelement")
                                           : failure);
  }
  return root;
}

// A null node gives an empty list, so the Find functions can be chained without a check in
// between.
std::vector<DOMElement*> ChildElements(const DOMNode* node) {
  std::vector<DOMElement*> out;
  if (!node) return out;
  for (DOMNode* c = node->getFirstChild(); c; c = c->getNextSibling())
    if (c->getNodeType() == DOMNode::ELEMENT_NODE) out.push_back(static_cast<DOMElement*>(c));
  return out;
}

UnicodeString NodeName(const DOMNode* node) { return UnicodeString(node->getNodeName()); }

// Compares the qualified name: "Value" does not find an element written as "cm:Value". The first
// match in document order is returned.
DOMElement* FindChild(const DOMNode* node, std::u16string_view name) {
  for (DOMElement* e : ChildElements(node))
    if (View(e->getNodeName()) == name) return e;
  return nullptr;
}

// The last argument may be the prefix as written in the text or the namespace URI; either one
// matches.
DOMElement* FindChildNS(const DOMNode* node, std::u16string_view localName,
                        std::u16string_view ns) {
  for (DOMElement* e : ChildElements(node))
    if (View(e->getLocalName()) == localName &&
        (View(e->getPrefix()) == ns || View(e->getNamespaceURI()) == ns))
      return e;
  return nullptr;
}

DOMElement* FindChildContaining(const DOMNode* node, std::u16string_view part) {
  for (DOMElement* e : ChildElements(node))
    if (View(e->getNodeName()).find(part) != std::u16string_view::npos) return e;
  return nullptr;
}

// Goes from strict to loose, and the order matters. For "Value" an exact "Value" wins over
// "cm:Value", and only without both is a name such as "ValueList" taken.
DOMElement* FindChildAnyPrefix(const DOMNode* node, std::u16string_view name) {
  if (DOMElement* e = FindChild(node, name)) return e;
  if (DOMElement* e = FindChildNS(node, name, u"cm")) return e;
  return FindChildContaining(node, name);
}

// Joins all text below the node in document order: <a>x<b>y</b>z</a> gives "xyz". The node must
// not be null.
UnicodeString TextOf(const DOMNode* node) {
  // Iterative: a deeply nested text must not exhaust the stack.
  std::u16string out;
  const DOMNode* n = node->getFirstChild();
  while (n) {
    const auto type = n->getNodeType();
    if (type == DOMNode::TEXT_NODE || type == DOMNode::CDATA_SECTION_NODE)
      out += View(n->getNodeValue());
    if (type == DOMNode::ELEMENT_NODE && n->getFirstChild()) {
      n = n->getFirstChild();
      continue;
    }
    while (n && n != node && !n->getNextSibling()) n = n->getParentNode();
    // The climb stops at the start node, so text of its siblings is never added.
    if (!n || n == node) break;
    n = n->getNextSibling();
  }
  return UnicodeString(out);
}

// A missing attribute leaves value as it was, so the caller can preset a default. One that is
// present but empty gives true and an empty text.
bool OptionalAttr(const DOMElement* element, std::u16string_view name, UnicodeString& value) {
  // A view need not end in a zero, which the DOM call relies on, hence the copy.
  const std::u16string key(name);
  const DOMAttr* attr = element->getAttributeNode(key.c_str());
  if (!attr) return false;
  value = UnicodeString(attr->getValue());
  return true;
}

// Only a missing attribute is an error. An empty one is returned as it is.
UnicodeString RequiredAttr(const DOMElement* element, std::u16string_view name) {
  UnicodeString value;
  if (!OptionalAttr(element, name, value))
    throw EConvertError(UnicodeString(u"Das Attribut \"") + UnicodeString(name) +
                        u"\" fehlt im Element \"" + NodeName(element) + u"\".");
  return value;
}

}  // namespace VARD
