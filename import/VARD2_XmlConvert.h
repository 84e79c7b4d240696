// The converter of tester files: rewrites a tester database file of the
// older vocabulary (and of the current one) into the form the reader
// understands, as pretty-printed UTF-8.
#pragma once
#include <functional>
#include <map>

#include "UString.h"

namespace VARD {
class IXmlElements;
class TDLG_PROGBAR;
}

namespace VARD2 {

class CScanHandler;
class CWriteHandler;

class CXml_Convert {
 public:
  // The namespace of the measurement elements ("cm:") on the new root.
  static constexpr const char* kMeasurementNamespace =
      "http://www.vardolin-prueftechnik.de/schema/measurement";

  // Converts the source into the target file. True when the target holds
  // the converted file; false after an error box, with the target as it was
  // (a failed write never leaves a partial file). A tag or attribute name
  // that is no XML name once in the code page fails the write; attribute
  // values keep every character of the source. Values with
  // control characters that XML 1.0 cannot hold make the file XML 1.1, which
  // holds them as character references. stepByCount gets the index
  // of each top-level element before it is converted; a user cancel that it
  // raises (EProgressException) passes on, the target unchanged.
  //
  // The source is streamed and never held whole. A source that needs
  // nothing ahead of its writing is converted in one reading, its steps
  // counted once it has been read whole; one that needs more (a reference
  // to test equipment, a value that makes it XML 1.1), or that the writing
  // refuses, is read twice: the first reading checks it (well-formed, root,
  // depth) and collects what the writing needs ahead (the test equipment,
  // the XML version); the second writes.
  //
  // Whoever needs the converted document at once (the importer's reader)
  // takes it from `elements` as it is written, element by element, and need
  // not read the file again. It holds the converted document once Convert
  // returns true; after false, or a cancel, it holds nothing of use.
  bool Convert(const UnicodeString& source, const UnicodeString& target,
               const std::function<void(int)>& stepByCount, VARD::IXmlElements* elements = nullptr);
  // The same, stepping the importer's progress dialog in batches.
  bool Convert(const UnicodeString& source, const UnicodeString& target,
               VARD::TDLG_PROGBAR& progress, VARD::IXmlElements* elements = nullptr);
  // The name by which an error box names the source (its path when empty):
  // the file the user chose that the source is a copy of.
  UnicodeString shownName;

 private:
  friend class CScanHandler;
  friend class CWriteHandler;
  // The one reading: converted, failed (after its error box), or the source
  // needs the two readings.
  enum class EOneReading { converted, failed, needsTwo };
  EOneReading ConvertInOneReading(const UnicodeString& source, const UnicodeString& target,
                                  const std::function<void(int)>& stepByCount, VARD::IXmlElements* elements);

  // Test equipment: "id" to "serialno".
  std::map<UnicodeString, UnicodeString> equipment_;
  UnicodeString currentEquipment_;
  // A value holds a control character that only XML 1.1 can hold.
  bool restricted_ = false;
};

// A measured value or limit rescaled by its element's "representation",
// which is searched, not read as a prefix: the number is multiplied by 10^9
// when the representation contains "G" anywhere, else by 10^6 when it
// contains "M", else by 10^-3 when it contains "m", else by 10^-6 when it
// contains the micro sign; any other representation ("k" included) leaves
// it. So "mA" and "µA" scale as their prefix says, but "Ohm" and "kOhm"
// contain "m" and are divided by 1000, and "MOhm" is multiplied by 10^6.
// Written in fixed notation with "." as decimal point and no digit lost or
// added: the decimal point moves, nothing is rounded (six fixed decimals
// would turn 0.5 µA into 0). A text that is not a number stays as it is: the
// tester's mark of a value it did not measure ("---", "∞") must not become a
// reading. So does a number that is beyond the range of a double as written
// ("1.8e308"), the tester's mark of a value beyond its range; one that the
// prefix moves beyond it is written with every digit and an exponent, never
// as hundreds of digits. A negative zero is written "0".
UnicodeString RescaleValue(const UnicodeString& value, const AnsiString& representation);

}  // namespace VARD2
