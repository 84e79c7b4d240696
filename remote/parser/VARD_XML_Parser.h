// The reader of the tester's XML replies and of its language file.
//
// Every XML reply of the tester is an envelope: a root element with a child
// "error" (a decimal code, 0 for success) and a child "data" whose text is an
// XML document of its own, the inner document. Each operation loads its input
// into the one document the object owns, replacing what it held, so a node of
// one call is not valid in the next. One parse at a time.
//
// The object is a form (never shown) so that the remote connection can hold
// it through a form pointer and create it on first use.
#pragma once
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>

#include "Forms.h"
#include "VARD_MeasureParameter.h"
#include "VARD_MeasureValues.h"
#include "VARD_ReplyDocument.h"
#include "VARD_Types.h"

namespace VARD {

class TDLG_XML_Parser : public Forms::TForm {
  VCL_DECLARE_CLASS()
 public:
  explicit TDLG_XML_Parser(Classes::TComponent* owner);
  ~TDLG_XML_Parser() override;

  // The tester's translation table (text key -> text). The measurement
  // driver sets it before it asks for definitions; unit texts read it.
  CSTRMap translations;
  // Parameter key (a definition's "caption", e.g. "TS1101") -> the tester's
  // identifier of that parameter; refilled by each definition parse.
  CSTRMap parameterIds;

  // --- envelope ------------------------------------------------------------
  // The error code of the reply; -1 when the reply cannot be read or has no
  // readable "error". Never raises.
  int CheckReply(const UnicodeString& reply);
  // The text of "data"; empty without "data". A non-zero "error" raises
  // Exception with the tester's error text; malformed XML raises EXmlReplyError.
  UnicodeString GetDataText(const UnicodeString& reply);
  // "data" is exactly "true".
  bool IsDataTrue(const UnicodeString& reply);
  // Attribute "value" of the inner root is exactly "ON".
  bool IsValueOn(const UnicodeString& reply);
  // Attribute "value" of the inner root; empty without one.
  UnicodeString InnerValue(const UnicodeString& reply);
  // "data" holds a document (an inner root); false without "data" or with
  // an empty one.
  bool HasInnerDocument(const UnicodeString& reply);
  // The measuring definitions: identifier -> caption (a later duplicate wins).
  CSTRMap ParseDefinitionList(const UnicodeString& reply);
  // The instance identifier of a created measurement: the "instanceID" that
  // follows an "identifier" equal to `wanted` among the inner root's attributes.
  AnsiString ParseInstanceId(const UnicodeString& reply, const UnicodeString& wanted);
  // The German texts of the language file: key -> text in the 8-bit code
  // page. Raises when the file has no "MoFile" of Culture "de-DE".
  CSTRMap ParseTranslationFile(const UnicodeString& text);

  // --- measuring-parameter definitions ---------------------------------------
  CMeasureParameter ParseParameterDefinitions(const UnicodeString& reply,
                                              const UnicodeString& remoteVersion);

  // --- instance results ------------------------------------------------------
  CParameterDumpVec ParseParameterDump(const UnicodeString& reply);
  CMeasureValueVec ParseMeasuringValues(const UnicodeString& reply);
  CCheckResult ParseCheckResult(const UnicodeString& reply);

  // --- look-ups shared by the parse operations --------------------------------
  static xercesc::DOMElement* ChildAt(const std::vector<xercesc::DOMElement*>& list, std::size_t i);
  static bool IsText(const UnicodeString& value, const char16_t* text);

 private:
  // Loads the reply and checks its "error"; returns the "data" element or null.
  xercesc::DOMElement* OpenEnvelope(const UnicodeString& reply);
  // OpenEnvelope, then the inner document loaded from the data text; null without "data".
  xercesc::DOMElement* OpenInner(const UnicodeString& reply);

  // Definitions.
  AnsiString GetDefinitionIdentifier(const UnicodeString& reply);
  xercesc::DOMElement* FindDefinitionsNode(const UnicodeString& reply);

  // One walk over the definitions of one kind: every definition element of
  // that name gives its identifier and caption (and, when `record`, enters
  // them in parameterIds); for those whose caption is one of `keys`, every
  // child named `child` goes to `take`.
  void WalkDefinitions(const xercesc::DOMElement* defs, const char16_t* element,
                       std::initializer_list<const char*> keys, const char16_t* child,
                       bool record, const std::function<void(const xercesc::DOMElement&)>& take,
                       bool firstChildOnly = false);
  AnsiString UnitText(const xercesc::DOMElement& value, const AnsiString& current) const;

  AnsiString ReadMainEnumDefault(const xercesc::DOMElement* defs);
  CEnumValueMap ReadMainEnumValues(const xercesc::DOMElement* defs);
  int ReadSecondEnumDefault(const xercesc::DOMElement* defs);
  CEnumValueMap ReadSecondEnumValues(const xercesc::DOMElement* defs);
  int ReadFrequencyDefault(const xercesc::DOMElement* defs);
  std::vector<int> ReadFrequencyValues(const xercesc::DOMElement* defs);
  int ReadFrequencyMin(const xercesc::DOMElement* defs);
  int ReadFrequencyMax(const xercesc::DOMElement* defs);
  void ReadUnitRangeDefault(const xercesc::DOMElement* defs, CMeasureParameter& p);
  void ReadUnitRangeMin(const xercesc::DOMElement* defs, CMeasureParameter& p);
  void ReadUnitRangeMax(const xercesc::DOMElement* defs, CMeasureParameter& p);
  CEnumValueMap ReadThirdEnumValues(const xercesc::DOMElement* defs);
  double ReadStepRangeDefault(const xercesc::DOMElement* defs);
  double ReadStepRangeMin(const xercesc::DOMElement* defs);
  double ReadStepRangeMax(const xercesc::DOMElement* defs);
  double ReadStepRangeStep(const xercesc::DOMElement* defs);
  double ReadFirstDiskretDefault(const xercesc::DOMElement* defs);
  std::vector<int> ReadFirstDiskretValues(const xercesc::DOMElement* defs);
  double ReadPlainRangeDefault(const xercesc::DOMElement* defs);
  double ReadPlainRangeMin(const xercesc::DOMElement* defs);
  double ReadPlainRangeMax(const xercesc::DOMElement* defs);
  std::vector<int> ReadSecondDiskretValues(const xercesc::DOMElement* defs);
  CEnumValueMap ReadFourthEnumValues(const xercesc::DOMElement* defs);
  double ReadRealEnumDefault(const xercesc::DOMElement* defs);
  std::vector<double> ReadRealEnumValues(const xercesc::DOMElement* defs);

  // Shared shapes of the fill routines.
  CEnumValueMap ReadEnumMap(const xercesc::DOMElement* defs, const char16_t* element,
                            std::initializer_list<const char*> keys, bool record);
  std::vector<int> ReadIntList(const xercesc::DOMElement* defs, const char16_t* element,
                               std::initializer_list<const char*> keys, bool record);
  double ReadDouble(const xercesc::DOMElement* defs, const char16_t* element,
                    std::initializer_list<const char*> keys, const char16_t* child,
                    bool record, double none);
  int ReadInt(const xercesc::DOMElement* defs, const char16_t* element,
              std::initializer_list<const char*> keys, const char16_t* child, bool record,
              int none, bool integerPart);
  void ReadUnitRange(const xercesc::DOMElement* defs, const char16_t* child, bool record,
                     double& value, AnsiString& text);

  // Instance results.
  CParameterDumpVec ReadMeasuringParameters(const xercesc::DOMElement& parameters);
  CLowerRangedValue ReadLowerRangedValue(const xercesc::DOMElement& ranged);
  CPureRangedValue ReadPureRangedValue(const xercesc::DOMElement& ranged);
  CUpperRangedValue ReadUpperRangedValue(const xercesc::DOMElement& ranged);

  std::unique_ptr<CReplyDocument> XMLDocument1;
};

}  // namespace VARD
