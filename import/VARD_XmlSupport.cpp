#include "VARD_XmlSupport.h"

#include <type_traits>

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMImplementationLS.hpp>
#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xercesc/dom/DOMLSResourceResolver.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/framework/XMLDocumentHandler.hpp>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "Dialogs.h"
#include "SysUtils.h"
#include "VARD_i18n.h"

static_assert(std::is_same_v<XMLCh, char16_t>, "parser texts are UTF-16 code units");

namespace VARD {

using namespace xercesc;

CXmlPlatform::CXmlPlatform() { XMLPlatformUtils::Initialize("en_US"); }
CXmlPlatform::~CXmlPlatform() { XMLPlatformUtils::Terminate(); }

bool CXmlErrorState::Report(const char16_t* message, long line, long column) {
  if (!failed_) {
    failed_ = true;
    message_ = message ? UnicodeString(message) : UnicodeString();
    line_ = line;
    column_ = column;
  }
  return false;
}

UnicodeString CXmlErrorState::Message() const {
  return message_ + u" (" + System::Sysutils::IntToStr(line_) + u":" +
         System::Sysutils::IntToStr(column_) + u")";
}

namespace {

const XMLByte kNothing[1] = {0};

// External entities and DTDs read as empty text: nothing outside the file
// is opened, neither a local file nor a network address.
class CEmptyEntities : public EntityResolver, public DOMLSResourceResolver {
 public:
  InputSource* resolveEntity(const XMLCh* const, const XMLCh* const) override {
    return new MemBufInputSource(kNothing, 0, u"", false);
  }
  DOMLSInput* resolveResource(const XMLCh* const, const XMLCh* const, const XMLCh* const,
                              const XMLCh* const, const XMLCh* const) override {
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
  static const bool set = (limits.setEntityExpansionLimit(1000), true);
  (void)set;
  return limits;
}

}  // namespace

class CXmlVersionCheck::CHandler : public XMLDocumentHandler {
 public:
  void XMLDecl(const XMLCh* const version, const XMLCh* const, const XMLCh* const,
               const XMLCh* const) override {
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

CXmlVersionCheck::CXmlVersionCheck(SAX2XMLReader& reader)
    : reader_(reader), handler_(std::make_unique<CHandler>()) {
  reader_.installAdvDocHandler(handler_.get());
}

CXmlVersionCheck::~CXmlVersionCheck() { reader_.removeAdvDocHandler(handler_.get()); }

std::unique_ptr<SAX2XMLReader> CreateSafeSaxReader() {
  std::unique_ptr<SAX2XMLReader> r(XMLReaderFactory::createXMLReader());
  r->setFeature(XMLUni::fgSAX2CoreNameSpaces, false);
  r->setFeature(XMLUni::fgSAX2CoreValidation, false);
  r->setFeature(XMLUni::fgXercesSchema, false);
  r->setFeature(XMLUni::fgXercesLoadSchema, false);
  r->setFeature(XMLUni::fgXercesLoadExternalDTD, false);
  r->setFeature(XMLUni::fgXercesDisableDefaultEntityResolution, true);
  r->setProperty(XMLUni::fgXercesSecurityManager, &Limits());
  r->setEntityResolver(&EmptyEntities());
  return r;
}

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
  c->setParameter(XMLUni::fgDOMResourceResolver,
                  static_cast<DOMLSResourceResolver*>(&EmptyEntities()));
  return p;
}

void ShowXmlError(int textNo, const UnicodeString& detail) {
  Dialogs::MessageDlg(GetIDSText(textNo) + detail, Platform::mtError,
                      Platform::MsgDlgButton(Platform::mbOK));
}

void ShowXmlException(int textNo, const XMLException& e) {
  ShowXmlError(textNo, System::Sysutils::IntToStr(e.getCode()) + u"\n" +
                           UnicodeString(e.getMessage()));
}

}  // namespace VARD
