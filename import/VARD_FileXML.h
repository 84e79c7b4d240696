// The reader of the tester's database XML: turns a file into the records of
// the device database model (locations, devices, and the tests below them)
// in the target's record list, and collects the German texts of a
// translation file.
#pragma once
#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "RtlDefs.h"
#include "VARD_CompleteXMLObject.h"
#include "VARD_ImportRecords.h"
#include "VARD_Types.h"
#include "VARD_XmlSupport.h"

namespace VARD {

class CAttributeReader;
class CRecordWalk;

class CFileXML {
 public:
  CFileXML();
  ~CFileXML();
  CFileXML(const CFileXML&) = delete;
  CFileXML& operator=(const CFileXML&) = delete;

  // Reads the file and appends its records to the target's record list, in
  // document order, each before its descendants. 0 when the file was read;
  // -1 when it is not a readable tester file (not well-formed, root other
  // than "VARDOLIN", nested too deeply, an XML version other than 1.0 and
  // 1.1, an invalid date): the error is shown
  // and nothing of the file enters the target or the translations. A failed
  // parser start-up gives its error code. The control characters that XML 1.0
  // cannot hold (an XML 1.1 file may hold them) are dropped from every text,
  // so that whatever is read can be written again.
  int Load(const UnicodeString& path, CCompleteXMLObject& target);
  // The name by which an error box names the file (its path when empty):
  // the file the user chose that the one read is a copy of.
  UnicodeString shownName;

  // Reads a document that is handed over element by element as it is
  // written (the converter's output, IXmlElements), instead of parsing its
  // file again: the same records as a Load of that file, and its
  // translations by key. Their texts are empty: elements carry no text (the
  // file holds only the blanks of its layout there). Finish ends the reading
  // as Load ends it: 0, or -1 after the error box of a document the reader
  // refuses (an invalid date), nothing of it taken.
  class CHandOver : public IXmlElements {
   public:
    explicit CHandOver(CFileXML& reader);
    ~CHandOver();
    CHandOver(const CHandOver&) = delete;
    CHandOver& operator=(const CHandOver&) = delete;
    void Begin() override;
    void StartElement(const AnsiString& tag, const CXmlAttributes& attrs) override;
    void EndElement() override;
    int Finish(CCompleteXMLObject& target);

   private:
    // A failure of the reading: the error box Finish shows.
    struct CFailure {
      int text;
      UnicodeString detail;
    };
    void Fail(int text, const UnicodeString& detail);
    CFileXML& reader_;
    std::unique_ptr<CRecordWalk> walk_;
    std::unique_ptr<CFailure> failure_;
  };

  // The date-time of a text laid out as 2019-03-04T10:11:12.345, or the date
  // alone, to the second; 0 for an empty text. A text of another form, or a
  // date or time that does not exist, raises EConvertError (the tester's
  // date rule, ParseDeviceDateTime).
  static System::TDateTime ParseDateTime(const UnicodeString& text);

  // Translation key to German text, from the "de-DE" blocks of translation
  // files; kept across loads. Of two translations of one key the one that
  // starts later in the file wins, also when it is nested in the other.
  CSTRMap translations;

 private:
  friend class CRecordWalk;
  enum ECounter {
    cCustomer, cProperty, cBuilding, cPlane, cRoom, cDevice, cGroup, cMeasurement, cStep,
    cTuple, cValue, cCount
  };
  // A new record of the kind, numbered by its counter.
  template <class R>
  R* NewRecord(ECounter counter, CStr_DBBase* parent);
  // The elements the reader knows, by tag.
  enum class ETag : int;
  // Reads one element: the record it creates, or the record its children
  // get as parent. Inside a translation block (at any depth below a
  // "MoFile") only the translations pass their parent on.
  CStr_DBBase* ParseElement(ETag tag, const CAttributeReader& attrs, CStr_DBBase* parent,
                            bool inTranslationBlock);
  CStr_DBBase* ReadElement(ETag tag, const CAttributeReader& attrs, CStr_DBBase* parent);
  // A load's start: nothing of an earlier one is kept.
  void Restart();
  // A load's end: its records go to the target and its translations join
  // the translations; 0.
  int Keep(CCompleteXMLObject& target);

  std::array<int, cCount> counters_{};
  // The texts of the numbers given in the running load, by number.
  std::vector<AnsiString> numbers_;
  // The records of the running load, handed to the target when it succeeds.
  std::vector<std::unique_ptr<CStr_DBBase>> loaded_;
  std::vector<std::unique_ptr<CStr_MoFile>> moFiles_;
  CSTRMap loadedTranslations_;
};

}  // namespace VARD
