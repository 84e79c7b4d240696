#include "VARD_FunctionDefinitions.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include <memory>
#include <string>

namespace VARD {

namespace {

namespace X = xercesc;

UnicodeString Wide(const XMLCh* s) {
  return s ? UnicodeString(reinterpret_cast<const char16_t*>(s)) : UnicodeString();
}

bool IsTag(const X::DOMElement& e, const char16_t* tag) {
  return Wide(e.getTagName()) == UnicodeString(tag);
}

UnicodeString Attribute(const X::DOMElement& e, const char16_t* name) {
  return Wide(e.getAttribute(reinterpret_cast<const XMLCh*>(name)));
}

// Walks the tree in document order; `culture` is that of the enclosing MoFile
// (null outside one).
void Walk(const X::DOMElement& e, const UnicodeString* culture, CSTRMap& translations) {
  UnicodeString own;
  if (IsTag(e, u"MoFile")) {
    own = Attribute(e, u"Culture");
    culture = &own;
  } else if (IsTag(e, u"TRANSLATION") && culture && *culture == u"de-DE") {
    translations[AnsiString(Attribute(e, u"Key"))] = AnsiString(Wide(e.getTextContent()));
  }
  for (const X::DOMNode* n = e.getFirstChild(); n; n = n->getNextSibling())
    if (n->getNodeType() == X::DOMNode::ELEMENT_NODE)
      Walk(*static_cast<const X::DOMElement*>(n), culture, translations);
}

struct PlatformScope {
  PlatformScope() { X::XMLPlatformUtils::Initialize("en_US"); }
  ~PlatformScope() { X::XMLPlatformUtils::Terminate(); }
};

}  // namespace

bool ReadFunctionDefinitions(const UnicodeString& path, CSTRMap& translations) {
  try {
    PlatformScope platform;
    bool ok = true;
    {
      X::XercesDOMParser parser;
      // Only the file itself is read: no DTD, no external entities, no schema.
      parser.setValidationScheme(X::XercesDOMParser::Val_Never);
      parser.setLoadExternalDTD(false);
      parser.setDisableDefaultEntityResolution(true);
      parser.setDoNamespaces(false);
      parser.setDoSchema(false);
      parser.setCreateEntityReferenceNodes(false);
      X::HandlerBase errors;
      parser.setErrorHandler(&errors);
      try {
        parser.parse(reinterpret_cast<const XMLCh*>(path.c_str()));
      } catch (const X::SAXParseException&) {
        // Whatever the parser delivered up to the error is read.
      }
      const X::DOMDocument* doc = parser.getDocument();
      const X::DOMElement* root = doc ? doc->getDocumentElement() : nullptr;
      if (doc && !root) ok = false;
      if (root) {
        if (!IsTag(*root, u"VARDOLIN"))
          ok = false;
        else
          Walk(*root, nullptr, translations);
      }
    }
    return ok;
  } catch (...) {
    return false;
  }
}

}  // namespace VARD
