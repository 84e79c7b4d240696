// The converter of tester files: rewrites a tester database file of the
// older vocabulary (and of the current one) into the form the reader
// understands, as pretty-printed UTF-8.
#pragma once
#include <functional>
#include <map>

#include <xercesc/util/XercesDefs.hpp>

#include "UString.h"

namespace VARD {
class TDLG_PROGBAR;
}

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace VARD2 {

class CXmlWriter;

class CXml_Convert {
 public:
  // The namespace of the measurement elements ("cm:") on the new root.
  static constexpr const char* kMeasurementNamespace =
      "http://www.vardolin-prueftechnik.de/schema/measurement";

  // Converts the source into the target file. True when the target holds
  // the converted file; false after an error box, with the target as it was
  // (a failed write never leaves a partial file). A tag or attribute name
  // that is no XML name once in the code page fails the write. Values with
  // control characters that XML 1.0 cannot hold make the file XML 1.1, which
  // holds them as character references. stepByCount gets the index
  // of each top-level element before it is converted; a user cancel that it
  // raises (EProgressException) passes on, the target unchanged.
  bool Convert(const UnicodeString& source, const UnicodeString& target,
               const std::function<void(int)>& stepByCount);
  // The same, stepping the importer's progress dialog in batches.
  bool Convert(const UnicodeString& source, const UnicodeString& target,
               VARD::TDLG_PROGBAR& progress);

 private:
  // The source root must be "VARDOLIN"; collects the test equipment.
  bool BuildTree(const xercesc::DOMElement* root);
  // False when the elements nest deeper than the reader accepts.
  bool BuildChildren(const xercesc::DOMElement* element, int depth);
  void RegisterNode(const xercesc::DOMElement* element);
  void ConvertNode(const xercesc::DOMElement* source, CXmlWriter& out, int depth);
  void AddKindAttributes(const AnsiString& tag, const xercesc::DOMElement* source,
                         CXmlWriter& out);
  void CopyAttributes(const AnsiString& tag, const xercesc::DOMElement* source,
                      CXmlWriter& out);
  void ConvertAttribute(const xercesc::DOMElement* source, const AnsiString& tag,
                        AnsiString& name, AnsiString& value);

  // Test equipment: "id" to "serialno".
  std::map<AnsiString, AnsiString> equipment_;
  AnsiString currentEquipment_;
  // A value holds a control character that only XML 1.1 can hold.
  bool restricted_ = false;
};

// A measured value or limit rescaled by its unit prefix ("G", "M", "m" or
// the micro sign; any other prefix leaves the number), written in fixed
// notation with "." as decimal point and no digit lost or added: the decimal
// point moves, nothing is rounded. A text that is not a number (and a number
// far beyond the range of a double) stays as it is.
AnsiString RescaleValue(const AnsiString& value, const AnsiString& representation);

}  // namespace VARD2
