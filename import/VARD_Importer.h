// The importer: one tester database file (chosen by the user or downloaded
// from the tester) becomes the list of import entries, one per device under
// test with its customer and location levels, which then goes to the host
// database writer, or to the staging table when "use importtable" is on.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "AW_TesterRecords.h"
#include "BTL_AFC_AAuto_FormCreator.h"
#include "UString.h"
#include "VARD_CompleteXMLObject.h"
#include "VARD_ImportDev.h"

namespace VARD {

class CDBImport;
class CIniFile;
class TDLG_PROGBAR;

// Customers keyed by an 8-bit text, in byte order ("1" < "10" < "2").
using CStr_CUSTOMERMap = std::map<AnsiString, CStr_CUSTOMER*>;

// Where the importer hands over when "use importtable" is on: the record
// editor over the staging table shows the entries and writes the rows the
// user picks through the writer. Set by the staging table's unit; unset, the
// import ends with an error box and nothing is written.
using CStagingHandOver = std::function<void(CImportDevVec& entries, CDBImport& writer)>;
CStagingHandOver& StagingHandOver();

// Import kinds.
enum EImportKind : std::int32_t { ikFile = 1, ikDevice = 2 };

class CImporter {
 public:
  CImporter();
  ~CImporter();
  CImporter(const CImporter&) = delete;
  CImporter& operator=(const CImporter&) = delete;

  // True when the entries were written or handed to the staging table;
  // false when the import ended without writing (messages shown). A user
  // cancel in the progress dialog leaves as EProgressException.
  bool Import(const UnicodeString& path, std::int32_t kind, CIniFile& settings);
  // Copies the file into the temporary import file, converts it and reads
  // the converted document into the target as it is written: the reader's
  // result, 0 when read. A copy that fails
  // or a conversion that fails shows its message and gives kNotConverted.
  int ConvertImportFile(const UnicodeString& path, CCompleteXMLObject& target);
  // The entries of the target's records; the customers found (keyed by
  // their record number), with the host customers that devices name by a
  // reference to no customer of the file. False when there is no record, or
  // the user declined a customer question, picked no host customer or
  // declined the reconciliation.
  bool BuildImportRecords(CCompleteXMLObject& target, CImportDevVec& entries,
                          CStr_CUSTOMERMap& customers);

  // ConvertImportFile: the copy or the conversion failed (its message shown).
  static constexpr int kNotConverted = -2;

  // The identity of the tester the file came from (a read from the tester).
  AW::CTesterInfo TesterInfo;

  // The temporary import file and its working copy in the temporary folder.
  static UnicodeString TempImportFileName();
  static UnicodeString TempImportOrigFileName();

 private:
  TDLG_PROGBAR& Progress();
  // Asks for a host customer (add-in text 64, then the host's customer
  // list); false when declined or nothing picked, else its number and acronym.
  bool AskHostCustomer(AnsiString& number, AnsiString& acronym);
  // The host customer of the number as a customer record of the run (its
  // number and acronym), made once per number; null when the host has none.
  CStr_CUSTOMER* HostCustomerNumbered(const AnsiString& number);
  // The note on the devices of the last build whose customer reference names
  // neither a customer of the file nor a host customer; empty when none does.
  UnicodeString ReferencesNote() const;

  BTL::GAuto_FormPtr<TDLG_PROGBAR> progress_;
  // The records of the runs and the fallback customers, freed with the importer.
  std::vector<std::unique_ptr<CStr_DBBase>> keep_;
  // The customers of the last file built, as read (and reconciled).
  std::vector<const CStr_CUSTOMER*> fileCustomers_;
  // HostCustomerNumbered's records by number, null for none; of one build.
  std::map<AnsiString, CStr_CUSTOMER*> hostCustomers_;
  // One line per device of the last build whose reference names nobody.
  std::vector<UnicodeString> unknownReferences_;
};

// What the last import left out by the user's choice (devices of the
// customers the customer filter did not pass), for the result the user
// sees; empty when nothing was. Each import sets it afresh; whoever shows
// the result takes it.
UnicodeString& ImportNote();
// What of the file the last import's committed run did not write as the file
// has it, and why: devices without customer the filter left out, customer
// references to nobody, tests outside every device and those the writer left
// out, entries the host cannot tell apart. The result warns of them. Empty
// when there was nothing; each import sets it afresh; whoever shows the
// result takes it.
UnicodeString& ImportWarnings();

// The build's failure message: "AddIn-Version: " + version + "\n\n" + add-in text 61.
UnicodeString BuildFailureMessage();

}  // namespace VARD
