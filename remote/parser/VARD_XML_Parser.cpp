/*
 * Unwraps the tester's XML envelopes and reads the simpler payloads: flags, single values,
 * definition lists, instance identifiers and the translation table. Control runs from a public
 * method through OpenEnvelope, which loads the reply and turns a non-zero error code into an
 * exception, and mostly on to OpenInner, which loads the data text as a second document. Both
 * loads go into the same XMLDocument1, so the second invalidates the nodes of the first, and text
 * has to be taken out before it. CheckReply and ParseTranslationFile load directly instead.
 */
#include "VARD_XML_Parser.h"

#include "VARD_DeviceHelpers.h"

using xercesc::DOMElement;

namespace VARD {

VCL_DEFINE_CLASS(TDLG_XML_Parser, Forms::TForm)

TDLG_XML_Parser::TDLG_XML_Parser(Classes::TComponent* owner)
    : Forms::TForm(owner), XMLDocument1(std::make_unique<CReplyDocument>()) {
  SetName(u"DLG_XML_Parser");
  SetClientWidth(320);
  SetClientHeight(240);
}

TDLG_XML_Parser::~TDLG_XML_Parser() = default;

DOMElement* TDLG_XML_Parser::ChildAt(const std::vector<DOMElement*>& list, std::size_t i) {
  return i < list.size() ? list[i] : nullptr;
}

bool TDLG_XML_Parser::IsText(const UnicodeString& value, const char16_t* text) {
  return value == text;
}

// --- envelope ----------------------------------------------------------------------

int TDLG_XML_Parser::CheckReply(const UnicodeString& reply) {
  // Stays -1 for malformed XML, for a missing error element and for a code that is no number,
  // since the exception comes before the assignment.
  int result = -1;
  try {
    DOMElement* root = XMLDocument1->Load(reply);
    if (DOMElement* error = FindChild(root, u"error")) result = System::Sysutils::StrToInt(TextOf(error));
  } catch (...) {
    // Unreadable reply or code: the result stays as it was.
  }
  return result;
}

DOMElement* TDLG_XML_Parser::OpenEnvelope(const UnicodeString& reply) {
  DOMElement* root = XMLDocument1->Load(reply);
  // A reply without an error element passes as a success here, whereas CheckReply gives -1 for it.
  // A code that is no number raises out of StrToInt to the caller.
  if (DOMElement* error = FindChild(root, u"error")) {
    const int code = System::Sysutils::StrToInt(TextOf(error));
    if (code != 0) throw Exception(GetDeviceErrorText(code));
  }
  return FindChild(root, u"data");
}

DOMElement* TDLG_XML_Parser::OpenInner(const UnicodeString& reply) {
  DOMElement* data = OpenEnvelope(reply);
  return data ? XMLDocument1->Load(TextOf(data)) : nullptr;
}

UnicodeString TDLG_XML_Parser::GetDataText(const UnicodeString& reply) {
  DOMElement* data = OpenEnvelope(reply);
  return data ? TextOf(data) : UnicodeString();
}

bool TDLG_XML_Parser::IsDataTrue(const UnicodeString& reply) {
  DOMElement* data = OpenEnvelope(reply);
  return data && IsText(TextOf(data), u"true");
}

bool TDLG_XML_Parser::IsValueOn(const UnicodeString& reply) { return IsText(InnerValue(reply), u"ON"); }

UnicodeString TDLG_XML_Parser::InnerValue(const UnicodeString& reply) {
  DOMElement* inner = OpenInner(reply);
  UnicodeString value;
  if (!inner || !OptionalAttr(inner, u"value", value)) return UnicodeString();
  return value;
}

bool TDLG_XML_Parser::HasInnerDocument(const UnicodeString& reply) {
  DOMElement* data = OpenEnvelope(reply);
  const UnicodeString inner = data ? TextOf(data) : UnicodeString();
  // Empty text is sorted out first because Load would raise on it; non-empty malformed text still
  // raises rather than giving false.
  return !inner.IsEmpty() && XMLDocument1->Load(inner) != nullptr;
}

CSTRMap TDLG_XML_Parser::ParseDefinitionList(const UnicodeString& reply) {
  CSTRMap result;
  DOMElement* inner = OpenInner(reply);
  if (!inner) return result;
  const auto children = ChildElements(inner);
  for (std::size_t i = 0; i < children.size(); ++i) {
    const DOMElement* child = ChildAt(children, i);
    const AnsiString caption = XmlToAnsi(RequiredAttr(child, u"caption"));
    const AnsiString identifier = XmlToAnsi(RequiredAttr(child, u"identifier"));
    // Keyed by identifier, the reverse of parameterIds, which is keyed by caption.
    result[identifier] = caption;
  }
  return result;
}

AnsiString TDLG_XML_Parser::ParseInstanceId(const UnicodeString& reply,
                                            const UnicodeString& wanted) {
  AnsiString result;
  if (!OpenInner(reply)) return result;
  const AnsiString want = XmlToAnsi(wanted);
  AnsiString current;
  // The root's attributes in the order of the text: an "instanceID" belongs
  // to the "identifier" before it.
  for (const auto& [name, value] : XMLDocument1->RootAttributes()) {
    if (IsText(name, u"identifier")) {
      current = XmlToAnsi(value);
    } else if (IsText(name, u"instanceID")) {
      // For wanted "RPE", identifier="RPE" instanceID="17" gives "17". With the two attributes
      // swapped, current is still empty at the instanceID and the result stays empty.
      if (!current.IsEmpty() && current == want) result = XmlToAnsi(value);
    }
  }
  return result;
}

CSTRMap TDLG_XML_Parser::ParseTranslationFile(const UnicodeString& text) {
  DOMElement* root = XMLDocument1->Load(text);
  const DOMElement* german = nullptr;
  for (const DOMElement* child : ChildElements(root)) {
    UnicodeString culture;
    if (IsText(NodeName(child), u"MoFile") && OptionalAttr(child, u"Culture", culture) &&
        IsText(culture, u"de-DE")) {
      german = child;
      break;
    }
  }
  if (!german)
    throw EXmlReplyError(u"Die Sprachdatei des Prüfgeräts enthält keine deutschen Texte "
                         u"(MoFile \"de-DE\").");
  CSTRMap result;
  const DOMElement* entries = FindChild(german, u"TRANSLATIONS");
  // A German section without a translation table gives an empty map; only a missing section
  // raises.
  if (!entries) return result;
  for (const DOMElement* entry : ChildElements(entries)) {
    // The text came in as the tester's UTF-8 bytes read in the code page:
    // back to those bytes, then decoded as UTF-8.
    const AnsiString bytes = XmlToAnsi(TextOf(entry));
    // With code page 1252, "ü" arrives as the two characters "Ã¼", becomes the bytes C3 BC again,
    // decodes to U+00FC and is stored as the single byte FC.
    const AnsiString decoded = XmlToAnsi(UnicodeString::FromUtf8(bytes.view()));
    result[XmlToAnsi(RequiredAttr(entry, u"Key"))] = decoded;
  }
  return result;
}

}  // namespace VARD
