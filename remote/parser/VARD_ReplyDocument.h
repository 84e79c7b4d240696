// The XML document behind the reply parser: the tester's replies and its
// language file are read into a namespace-aware Xerces DOM. The parser refuses
// document type declarations, so no entity is declared, expanded or fetched,
// and loads no DTD or schema. Besides the tree it keeps the attributes of the
// root element in the order in which the text gives them (a DOM attribute map
// promises no order).
#pragma once
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/sax/SAXParseException.hpp>

#include "SysUtils.h"

namespace VARD {

// A reply or a data text that is no well-formed XML (or declares a document
// type). The message names the place and the parser's complaint.
class EXmlReplyError : public Exception {
 public:
  using Exception::Exception;
};

// The text of the XML library's complaint about a place in a text:
// "XML-Fehler in Zeile N, Spalte M: ...".
UnicodeString XmlPlaceFailure(const xercesc::SAXParseException& e);
// Runs a parse and returns the text of the XML library's exception that ended
// it ("XML-Fehler: ..."), empty when it raised none; other exceptions pass.
UnicodeString XmlParseFailure(const std::function<void()>& parse);

// The one conversion of the document's texts into the add-in's 8-bit code page.
AnsiString XmlToAnsi(const XMLCh* text);
AnsiString XmlToAnsi(const UnicodeString& text);
inline UnicodeString XmlToString(const XMLCh* text) { return UnicodeString(text); }

class CReplyDocument {
 public:
  CReplyDocument();
  CReplyDocument(const CReplyDocument&) = delete;
  CReplyDocument& operator=(const CReplyDocument&) = delete;
  ~CReplyDocument();

  // Reads the text (UTF-16; an encoding declaration inside it is ignored) and
  // returns the document element. The nodes of the text loaded before become
  // invalid, and nothing that text declared (its XML version) applies to this
  // one. Raises EXmlReplyError when the text is no well-formed XML.
  xercesc::DOMElement* Load(const UnicodeString& text);

  // The attributes of the document element, (qualified name, value), in the
  // order of the text.
  const std::vector<std::pair<UnicodeString, UnicodeString>>& RootAttributes() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// --- node look-ups (elements only; text, comments and instructions are skipped) ---

// The element children of a node in document order.
std::vector<xercesc::DOMElement*> ChildElements(const xercesc::DOMNode* node);
// The qualified name of a node (with its prefix, e.g. "cm:Prefix").
UnicodeString NodeName(const xercesc::DOMNode* node);
// The first child element with this qualified name; null when none.
xercesc::DOMElement* FindChild(const xercesc::DOMNode* node, std::u16string_view name);
// The first child element with this local name whose namespace prefix or
// namespace URI is `ns`; null when none.
xercesc::DOMElement* FindChildNS(const xercesc::DOMNode* node, std::u16string_view localName,
                                 std::u16string_view ns);
// The first child element whose qualified name contains `part` (case-sensitive).
xercesc::DOMElement* FindChildContaining(const xercesc::DOMNode* node, std::u16string_view part);
// A child found by name, else by name in the namespace "cm", else the first
// child whose name contains the name.
xercesc::DOMElement* FindChildAnyPrefix(const xercesc::DOMNode* node, std::u16string_view name);
// The text of a node and its descendants.
UnicodeString TextOf(const xercesc::DOMNode* node);
// An attribute that must be there: EConvertError when it is missing.
UnicodeString RequiredAttr(const xercesc::DOMElement* element, std::u16string_view name);
// An attribute when it is there.
bool OptionalAttr(const xercesc::DOMElement* element, std::u16string_view name,
                  UnicodeString& value);

}  // namespace VARD
