// The host database writer: turns the import entries into host records
// (customers, locations, manufacturers, device kinds and types, devices and
// their test reports) inside one host transaction, which either commits whole
// or leaves the host database as it was.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "AW_TesterRecords.h"
#include "VARD_IniFile.h"
#include "VARD_Types.h"
#include "U_VARD_DLG_TesterInfo.h"
#include "VARD_ProgressDLG.h"
#include "VARD_ImportDev.h"
#include "VARD_MeasuredValues.h"
#include "ZQRO_Database.h"

namespace ZQRO {
class AwCCustomer;
class AwCCostCentre;
class AwCDepartment;
class AwCDevType;
class AwCDevice;
class AwCEmployee;
class AwCLocation;
class AwCTestReport;
class AwCTestReportItem;
}  // namespace ZQRO

namespace VARD {

class CStr_GROUP;
struct CFieldInfo;

// What an import entry's file says of a field: its words (whole, to compare
// them), as a note shows them, and whether the host keeps them as they are.
struct CSaid {
  UnicodeString words, shown;
  bool whole = true;
};
// Of one host record: the words of the fields that hold them otherwise.
using CSaidOfRecord = std::map<const CFieldInfo*, CSaid>;

// The location levels of one entry: property, building, floor and room.
struct CLocation {
  AnsiString Property;
  AnsiString Building;
  AnsiString Floor;
  AnsiString Room;
};

// Where the writer finds the add-in's translation map and visual checks,
// which it copies at the start of every run. The add-in object sets it; unset,
// a run works with empty lists.
struct CAddInLists {
  std::function<CSTRMap()> TextMap;
  std::function<CImpVisualCheckVec()> VisualChecks;
};
CAddInLists& AddInLists();

class CDBImport {
 public:
  // Import kind: 1 the entries come from a file, 2 they were read from the tester.
  explicit CDBImport(std::int32_t importKind);
  ~CDBImport();
  CDBImport(const CDBImport&) = delete;
  CDBImport& operator=(const CDBImport&) = delete;

  void SetTesterInfo(AW::CTesterInfo info);

  // One run: every entry in one host transaction. True when committed; false
  // when the task-kind question was cancelled (nothing written). A failure
  // rolls back and leaves as a run-time exception with the step's message; a
  // progress cancel rolls back and passes on as it is. A committed run may
  // still have left tests out (TestsNotWritten), or have written entries
  // that the host cannot tell apart into one record (Merged): whoever shows
  // its outcome tells them (NotWrittenNote, MergedNote).
  bool ImportDevices(CImportDevVec& entries, CIniFile& settings);

  // A test that a run handed to the writer got no report, and why.
  struct CTestNotWritten {
    enum EReason {
      NoSteps,           // the test holds no step
      SameTimeStored,    // the device had a report of its date and time before the run
      SameTimeInRun,     // another test of the run got a report of its date and time
      NoTester,          // the user gave no tester's name
      NoTestEquipment,   // the user gave no test equipment's serial number
      NoDate,            // the test has no date (a report without one would invent its dates)
      ZeroDate,          // the test's date is 30.12.1899 00:00:00, which the host holds as no date
    };
    const CMeasurementObject* test = nullptr;
    // The device's number as the file has it.
    UnicodeString deviceNo;
    System::TDateTime time = 0;
    EReason reason = NoSteps;
    // Whether the test has a date (its time 0 is then 30.12.1899 00:00:00).
    bool dated = false;
  };
  // The tests of the latest run that got no report, in the run's order.
  const std::vector<CTestNotWritten>& TestsNotWritten() const { return notWritten_; }
  // The user's note on them: how many, then one line per test with its
  // device, date and time and the reason (the first 20; then how many more).
  // Empty when the run wrote every test.
  UnicodeString NotWrittenNote() const;

  // Entries that a host customer, location or device took without the host
  // telling them apart: the record held other values in fields the entry
  // gives (a serial number, a cost centre, a customer number, a location's
  // levels, a contact text...), or held them in other words than the file
  // gives them, where the host keeps less of them (its 8-bit code page has
  // no "Ł" or "Ř": "Ł-1" and "Ř-1" are both "?-1"; it keeps 40 characters
  // of a type or cost centre), whichever import wrote the record first.
  // Entries whose host record the user assigned in the record editor are
  // the user's choice and not told. Two devices' cost centres, departments,
  // manufacturers, device kinds or types that one host record holds because
  // their texts differ only where the host keeps less of them are told as
  // well, and so is a type that holds another protection class than the
  // entry gives.
  struct CMerged {
    enum EKind { Customer, Location, Device, CostCentre, Department, Manufacturer, DevKind, DevType };
    static constexpr int kKinds = 8;
    EKind kind = Device;
    // The record as it stood in the host, the entry as the file has it, and
    // the one host record they became.
    UnicodeString first, second, host;
  };
  // The merges of the latest run, in the run's order, each entry once.
  const std::vector<CMerged>& Merged() const { return merged_; }
  // The user's note on them, one line per merge (the first 20; then how
  // many more), followed by the customers the run made under another number
  // than the file gives them, because a host customer of another name has
  // that number, and by the types the host holds under a numbered name,
  // because a type of another device kind has the file's (as many lines
  // each). Empty when there was none of them.
  UnicodeString MergedNote() const;
  // Gives a device without a number the date of its first dated test.
  void FillMissingDeviceNumbers(CImportDevVec& entries);
  // Commits, then refreshes the host's lookup data; a refresh failure after
  // the commit is shown as a warning, the data stay committed.
  void CommitAndRefresh(AW::CRoTransaction& transaction);

  // --- host options ("zq.ini") ---------------------------------------------------
  void ReadOptions();
  static bool IsDefaultReportProtection();
  static bool IsLoginNameAsTesterName();
  // The options of the current run.
  std::int32_t GetDevTypeTestInterval() const { return devTypeTestInterval_; }
  std::int32_t GetTestInterval(int hazardClass) const { return testIntervals_[hazardClass]; }
  // Hazard classes 1 to 7.
  std::int32_t GetTestIntervalUnit(int hazardClass) const { return testIntervalUnits_[hazardClass - 1]; }
  bool IsServiceProviderActive() const { return serviceProviderActive_; }
  const UnicodeString& GetServiceProviderName() const { return serviceProviderName_; }

  // --- customers and locations -----------------------------------------------------
  // The customers of the file being imported, all of them (also those the
  // customer filter leaves out): a customer whose short name another one of
  // them has too is found by its number, never by that name alone.
  void SetCustomersOfFile(const std::vector<const CStr_CUSTOMER*>& customers);
  std::int64_t ImportCustomer(CStr_CUSTOMER* customer);
  // The host customer an imported customer is (by number and name, by either
  // alone as far as they tell it apart), or null; nothing is written.
  ZQRO::AwCCustomer* HostCustomerOf(const CStr_CUSTOMER& customer);
  // As HostCustomerOf; a found customer takes the imported contact texts.
  std::int64_t FindCustomer(CStr_CUSTOMER& customer);
  std::int64_t CreateCustomer(CStr_CUSTOMER& customer);
  UnicodeString GetUniqueCustNo(const UnicodeString& wanted);
  bool IsCustNoUsed(const UnicodeString& number);
  std::int64_t AskForCustomer();
  std::int64_t ImportLocation(std::int64_t customerId, CLocation location);
  std::int64_t FindLocation(const UnicodeString& name, std::int64_t customerId,
                            const CLocation& location);
  std::int64_t CreateLocation(std::int64_t customerId, const CLocation& location);
  // The location name: the non-empty levels joined by "/", at most 100
  // characters (or whole, without `cut`).
  static UnicodeString LocationName(const CLocation& location, bool cut = true);
  ZQRO::AwCCustomer* FindCustomerByText(const UnicodeString& text);
  ZQRO::AwCCustomer* FindCustomerById(std::int64_t id);
  ZQRO::AwCLocation* FindLocationById(std::int64_t id);
  // A host location's name, and the name of a master record (a device kind,
  // say) as a note shows it: in the file's words where this writer knows
  // them, else as the host holds it.
  UnicodeString LocationNameAsSaid(ZQRO::AwCLocation& location);
  UnicodeString MasterNameAsSaid(CMerged::EKind kind, std::int64_t id, const UnicodeString& held) const;

  // --- manufacturers, device kinds and types -------------------------------------------
  std::int64_t ImportManufacturer(const UnicodeString& name);
  std::int64_t FindManufacturer(const UnicodeString& name);
  std::int64_t CreateManufacturer(const UnicodeString& name);
  std::int64_t ImportDeviceKind(const UnicodeString& name);
  std::int64_t FindDeviceKind(const UnicodeString& name);
  std::int64_t CreateDeviceKind(const UnicodeString& name);
  std::int64_t ImportDeviceType(const UnicodeString& typeName, std::int64_t manufacturerId,
                                std::int64_t devKindId);
  std::int64_t FindDevType(const UnicodeString& typeName, std::int64_t manufacturerId,
                           std::int64_t devKindId);
  std::int64_t FindDevTypeByName(const UnicodeString& typeName, std::int64_t manufacturerId);
  void UpdateDevType(std::int64_t id);
  std::int64_t CreateDevType(const UnicodeString& typeName, std::int64_t manufacturerId,
                             std::int64_t devKindId);
  ZQRO::AwCDevType* FindDevTypeById(std::int64_t id);

  // --- devices ---------------------------------------------------------------------------------
  std::int64_t ImportDevice(CStr_TESTEDDEVICE& device, std::int64_t locationId,
                            std::int64_t devTypeId, std::int64_t customerId);
  std::int64_t FindAndUpdateDevice(CStr_TESTEDDEVICE& device, std::int64_t locationId,
                                   std::int64_t devTypeId, std::int64_t customerId);
  std::int64_t CreateDevice(CStr_TESTEDDEVICE& device, std::int64_t locationId,
                            std::int64_t devTypeId, std::int64_t customerId);
  // `device`: the entry's device whose file names them, for the note on a
  // record that another device's words reached (null: nothing told).
  ZQRO::AwCCostCentre* ImportCostCentre(const UnicodeString& name, const CStr_TESTEDDEVICE* device = nullptr);
  ZQRO::AwCCostCentre* FindCostCentre(const UnicodeString& name);
  ZQRO::AwCCostCentre* CreateCostCentre(const UnicodeString& name);
  ZQRO::AwCDepartment* ImportDepartment(const UnicodeString& name, const CStr_TESTEDDEVICE* device = nullptr);
  ZQRO::AwCDepartment* FindDepartment(const UnicodeString& name);
  ZQRO::AwCDepartment* CreateDepartment(const UnicodeString& name);
  ZQRO::AwCDevice* FindDeviceByNumber(const UnicodeString& number, std::int64_t customerId);
  ZQRO::AwCDevice* FindDeviceById(std::int64_t id);
  ZQRO::AwCEmployee* FindEmployeeById(std::int64_t id);
  ZQRO::AwCCostCentre* FindCostCentreById(std::int64_t id);
  // The host keeps each record object it hands out until its caches are
  // cleared. A run hands them back after this many entries, and so does a
  // caller of the look-ups above after looking up this many entries' records:
  // the host's memory stays small, the memory handed back is taken again by
  // the next entries' objects while the processor still holds it, and the
  // records that many entries share (customers, locations, types) are loaded
  // again seldom.
  static constexpr int kEntriesPerRelease = 16;
  // Outside a run: the host drops the record objects it handed out. The
  // writer keeps none of them outside a run; the caller holds none either.
  void ReleaseLookedUpRecords();

  // --- test dates and due dates ----------------------------------------------------------------
  // Whole calendar months; the day clamped to the month's last day, at midnight.
  static System::TDateTime AddMonths(std::int32_t months, System::TDateTime date);
  // The report's test date, next test date, task and test standard name; saves it.
  void SetNextTestDate(ZQRO::AwCTestReport& report, bool passed, std::int64_t taskKindId,
                       System::TDateTime date);
  // The device's first, previous and latest reports, safety-test dates and status.
  void UpdateDeviceTestDates(std::int64_t deviceId);
  // The due date of the task kind, or the standard-test fields without one.
  void WriteDueDate(ZQRO::AwCDevice& device, ZQRO::AwCTestReport& report, std::int64_t taskKindId);

  // --- test reports ----------------------------------------------------------------------------
  void ImportGroupTests(CStr_GROUP& group, std::int64_t taskKindId, std::int64_t deviceId);
  // Whether the device has a report of exactly this date-time.
  bool HasTestOfDate(System::TDateTime date, std::int64_t deviceId);
  // One report of one test (none when the device has one of its date-time):
  // items, results, test equipment, memo, signature, then the dates.
  void ImportTestReport(CMeasurementObject& test, std::int64_t taskKindId, std::int64_t deviceId);
  // Signs the report when the setting is on and the user's signature name is
  // the tester's name.
  void SetElectronicSignature(ZQRO::AwCTestReport& report, const UnicodeString& testerName);

  // --- report items and results -----------------------------------------------------------------
  // The step's item with its verdict, its visual checks and measured values.
  void ImportReportItem(const CImpMeasurementStep& step, ZQRO::AwCTestReport& report);
  // A visual check the add-in knows: an item of its own.
  void ImportVisualCheckItem(AW::CRoContainer& items, const CImpVisualCheck& check);
  // Any other visual check: one more result of the step's item.
  void ImportVisualCheckResult(ZQRO::AwCTestReportItem& item, const CImpVisualCheck& check);
  // The items of the step's measured values.
  void ImportResults(const CImpMeasurementStep& step, AW::CRoContainer& items);
  CMValues BuildMeasuredValues(const CImpMeasurementStep& step);

  // What the run knows of a device's reports, so that each new report costs
  // no walk over all earlier ones: the time stamps of its reports, and its
  // first, previous and latest report. Only the run writes reports while its
  // transaction is open, so this stays true until the run ends.
  struct CReportDate {
    std::int64_t id = 0;
    System::TDateTime testDate = 0;
  };
  // Time stamps, each once. A run keeps them for every device it writes,
  // most with a few: in order in one array, not a tree node each.
  class CStamps {
   public:
    bool Has(double stamp) const { return std::binary_search(stamps_.begin(), stamps_.end(), stamp); }
    void Add(double stamp) {
      const auto at = std::lower_bound(stamps_.begin(), stamps_.end(), stamp);
      if (at == stamps_.end() || *at != stamp) stamps_.insert(at, stamp);
    }

   private:
    std::vector<double> stamps_;
  };
  struct CDeviceReports {
    bool stampsKnown = false;
    CStamps stamps;
    // The time stamps of the reports that the run itself wrote.
    CStamps written;
    bool datesKnown = false;
    CReportDate first, previous, latest;
    // Every report of the device is in `first`, `previous` and `latest` (it
    // has none while `datesKnown` is false): the run made the device, or
    // walked its reports.
    bool allKnown = false;
  };

  // The progress dialog's cursor (while it exists).
  void SetCursor(Controls::TCursor cursor);

  // The run's values of the current device, for the steps that use them.
  void SetDeviceClasses(std::int32_t protectionClass, std::int32_t insulationType, bool medical) {
    protectionClass_ = protectionClass;
    insulationType_ = insulationType;
    medical_ = medical;
  }
  ZQRO::AwCDatabase& Database() { return db_; }
  // The writer's settings; each run reads them from the file again when it starts.
  CIniFile& Settings() { return settings_; }

  // The step texts, from the add-in's text table.
  enum StepText : int {
    txtFindCustomer = 33,
    txtCreateCustomer = 34,
    txtFindLocation = 35,
    txtCreateLocation = 36,
    txtFindManufacturer = 37,
    txtCreateManufacturer = 38,
    txtFindDeviceKind = 39,
    txtCreateDeviceKind = 38,
    txtCreateDevType = 40,
    txtFindDevice = 41,
    txtCreateDevice = 42,
  };

 private:
  // Runs a step; a run-time exception inside it leaves as a new one whose
  // message is "AddIn-Version: " + version + "\n\n" + the step's text + its own.
  template <class F>
  auto Step(StepText text, F&& step) -> decltype(step());
  void WriteEntry(CImportDev& entry, std::int64_t taskKindId, bool useImportTable);
  // The imported texts a found customer takes, and a new one gets.
  void WriteContactTexts(ZQRO::AwCCustomer& record, const CStr_CUSTOMER& customer, bool onlyNonEmpty);
  // The tester question in the mode; false (after the warning) on Cancel.
  bool AskTester(UnicodeString& name, UnicodeString& serial, int mode, bool mayEdit);

  UnicodeString testEquipmentSerial_;
  ZQRO::AwCDatabase db_;
  CSTRMap textMap_;
  std::int32_t importKind_;
  bool noCustomerAsked_ = false;
  bool medical_ = false;
  std::int64_t chosenCustomerId_ = -1;
  // The short names that two or more customers of the file have.
  std::set<std::string> sharedCustomerNames_;
  std::int32_t protectionClass_ = 0;
  std::int32_t insulationType_ = 0;
  CImpVisualCheckVec visualChecks_;
  AW::CTesterInfo testerInfo_;
  UnicodeString testerName_;
  std::unique_ptr<TDLG_TesterInfo> testerDialog_;
  CIniFile settings_;
  std::int32_t devTypeTestInterval_ = 0;
  std::int32_t testIntervals_[8] = {};
  std::int32_t testIntervalUnits_[7] = {};
  std::unique_ptr<TDLG_PROGBAR> progress_;
  bool serviceProviderActive_ = false;
  UnicodeString serviceProviderNo_;
  UnicodeString serviceProviderName_;
  UnicodeString serviceProviderStreet_;
  UnicodeString serviceProviderZipCode_;
  UnicodeString serviceProviderCity_;
  // Inside a run: what the run knows of each device's reports.
  bool inRun_ = false;
  std::map<std::int64_t, CDeviceReports> runReports_;
  CDeviceReports* RunReports(std::int64_t deviceId) { return inRun_ ? &runReports_[deviceId] : nullptr; }
  // "DefaultReportProtection" as "zq.ini" held it when the run started.
  bool defaultReportProtection_ = false;
  // The files a run reads, read once at its start: the writer's settings
  // and the host's options. A change counts from the next run on.
  void ReadRunFiles();
  // The tests of the latest run that got no report; the current entry's
  // device number, which names them.
  std::vector<CTestNotWritten> notWritten_;
  UnicodeString entryDeviceNo_;
  // The merges told of. Per kind and host record: the words the file gave
  // the fields that the record holds otherwise (characters its code page
  // lacks, a text longer than it keeps, a customer number it gave another),
  // as the entry that made or last wrote the record in the committed runs on
  // this writer (and the running one) had them; and the entries told of
  // already, so that an entry that reaches its record again (the editor
  // writes one test per run), or another that would be told the same, is
  // told once.
  struct CMergeMemory {
    std::map<std::int64_t, CSaidOfRecord> said[CMerged::kKinds];
    std::set<std::pair<std::int64_t, const void*>> told[CMerged::kKinds];
    std::set<std::pair<std::int64_t, std::u16string>> toldTexts[CMerged::kKinds];
  };
  CMergeMemory mergeMemory_;
  std::vector<CMerged> merged_;
  // Customers of the file made under another number than the file gives
  // them, one line each.
  std::vector<UnicodeString> renumbered_;
  // Types of the file that the host holds under a numbered name, one line
  // each, and the host types told of so.
  std::vector<UnicodeString> renamed_;
  std::set<std::int64_t> renamedTypes_;
  // The entry reached a cost centre, department, manufacturer, device kind
  // or type (`made` when the entry made it); `said` is what the file says of
  // its name. Tells of it where the record holds the words of the entry that
  // made it and they are others (or words this writer does not know, where
  // the host cannot keep the entry's whole), unless the entry's own device
  // held the record already (the device's note tells of that); and, for a
  // type, where it holds another protection class than the entry gives.
  // `recordText` names the record as the host holds it (made only for a
  // note); `heldClass` and `givenClass` are a type's protection class before
  // the entry reached it and in the entry.
  void NoteMaster(CMerged::EKind kind, std::int64_t id, bool made, const CSaid& said,
                  const std::function<UnicodeString()>& recordText, std::int32_t heldClass = 0,
                  std::int32_t givenClass = 0);
  // Whether the host device of the current entry holds the record already.
  bool EntryDeviceHolds(CMerged::EKind kind, std::int64_t id);
  // The host customer the current entry's device belongs to.
  std::int64_t entryCustomerId_ = -1;
  // The entry being written, whose steps tell of its merges; null outside
  // a run's entry (a step called on its own tells of nothing).
  const CImportDev* entry_ = nullptr;
  // The device, location and type the record editor assigned to the entry.
  bool entryDeviceAssigned_ = false, entryLocationAssigned_ = false, entryTypeAssigned_ = false;
  // The type the current entry's device gets holds a numbered name that lost
  // the end of the file's name.
  bool entryTypeCut_ = false;
  // The run did not commit: nothing it noted stands.
  void ForgetRun(const CMergeMemory& before);
  // What this writer knows of the words in a record's fields; null when
  // nothing (the record holds the words it was given, or this writer did
  // not write it).
  const CSaidOfRecord* SaidOf(CMerged::EKind kind, std::int64_t hostId) const;
  // Inside an entry: the words of a record the entry made or writes, kept.
  CSaidOfRecord* SaidFor(CMerged::EKind kind, std::int64_t hostId);
  // The entry reached a record that was there before it; `differs` when the
  // record holds other values in fields the entry gives, or holds them in
  // other words than the entry's (or in words this writer does not know,
  // where the host cannot hold the entry's whole). Tells of it then, once
  // per entry; `describe` names the record as it stands and the entry,
  // before the refresh writes anything.
  template <class Describe>
  void NoteFound(CMerged::EKind kind, std::int64_t hostId, bool differs, Describe&& describe);
  // The host record as the user finds it in the host.
  UnicodeString HostRecordName(CMerged::EKind kind, std::int64_t hostId);
  // A host customer by its short name and number, as „Muster GmbH“ (Nr. 17):
  // as the host holds them, or in the words that this writer knows the file
  // gave them.
  UnicodeString HostCustomerName(std::int64_t customerId, bool asSaid = false);
  void NotWritten(const CMeasurementObject& test, CTestNotWritten::EReason reason);
  // Inside a run: the device record of the current entry, the one its device
  // step found or made, else loaded once for all its reports; and every
  // report and device type record the run loaded or wrote, by id. The record
  // objects stay valid until the run clears the host caches.
  std::int64_t entryDeviceId_ = 0;
  ZQRO::AwCDevice* entryDevice_ = nullptr;
  ZQRO::AwCDevice* DeviceRecord(std::int64_t id);
  void SetEntryDevice(std::int64_t id, ZQRO::AwCDevice* device);
  // Inside a run: every report, device type, location and customer record
  // the run loaded or wrote, by id; the run writes these records through
  // no other object, so each holds what its row holds.
  struct CRunRecords {
    std::map<std::int64_t, ZQRO::AwCTestReport*> reports;
    std::map<std::int64_t, ZQRO::AwCDevType*> types;
    std::map<std::int64_t, ZQRO::AwCLocation*> locations;
    std::map<std::int64_t, ZQRO::AwCCustomer*> customers;
  };
  CRunRecords runRecords_;
  // The record of the class with the id: in a run the one it has, else loaded.
  template <class T>
  T* RunRecord(std::map<std::int64_t, T*>& known, std::int32_t classNo, std::int64_t id);
  // A record the run made or found, kept for the run.
  template <class T>
  T* KeepForRun(std::map<std::int64_t, T*>& known, std::int64_t id, T* record) {
    if (!inRun_ || !record) return record;
    return known.emplace(id, record).first->second;
  }
  ZQRO::AwCTestReport* ReportRecord(std::int64_t id);
  ZQRO::AwCDevType* TypeRecord(std::int64_t id);
  void ForgetRunRecords();
  // Inside a run, between two entries: has the host drop the record objects
  // it handed out (it keeps each one until its caches are cleared, so a run
  // over many entries would hold every record it wrote) after forgetting
  // every record object the run kept; what the run knows by id and name
  // stays. Every record the entries changed is saved by then.
  void ReleaseRunRecords();
  // As HostCustomerOf, asking the host.
  ZQRO::AwCCustomer* HostCustomerFound(const CStr_CUSTOMER& customer);
  // The device of the number under the customer, as FindDeviceByNumber
  // without its message.
  ZQRO::AwCDevice* DeviceOfNumber(const UnicodeString& number, std::int64_t customerId);
  // The keys of what a run found are kept by hash: a run asks for each
  // device's type, customer and location, and a walk through an ordered tree
  // of thousands of names costs more than one hash.
  struct CRunKeyHash {
    // A key of several parts folds each part's hash into the key's: xor,
    // then a multiply by an odd constant that spreads the bits.
    template <class... Parts>
    static std::size_t Folded(const Parts&... parts) {
      constexpr auto kSpread = static_cast<std::size_t>(0x9E3779B97F4A7C15ull);
      std::size_t h = 0;
      ((h = (h ^ std::hash<Parts>()(parts)) * kSpread), ...);
      return h;
    }
    std::size_t operator()(const std::u16string& s) const { return std::hash<std::u16string>()(s); }
    template <class A, class B>
    std::size_t operator()(const std::pair<A, B>& k) const { return Folded(k.first, k.second); }
    template <class... Parts>
    std::size_t operator()(const std::tuple<Parts...>& k) const {
      return std::apply([](const auto&... parts) { return Folded(parts...); }, k);
    }
  };
  template <class Key, class Found>
  using CRunMap = std::unordered_map<Key, Found, CRunKeyHash>;
  template <class Key>
  using CRunSet = std::unordered_set<Key, CRunKeyHash>;
  // What a found customer is refreshed from: the file's customer, and
  // whether the entry's merge memory learns of it.
  struct CCustomerSource {
    const CStr_CUSTOMER* customer = nullptr;
    bool ofEntry = false;
    bool operator==(const CCustomerSource&) const = default;
  };
  // What a found location is refreshed from: the levels, and whether the
  // merge memory learns of it, from the entry's level records (their texts
  // as read).
  struct CLocationSource {
    AnsiString property, building, floor, room;
    bool ofEntry = false;
    const CStr_DBBase* levels[4] = {};
    bool operator==(const CLocationSource& o) const {
      return ofEntry == o.ofEntry && std::equal(std::begin(levels), std::end(levels), std::begin(o.levels)) &&
             property == o.property && building == o.building && floor == o.floor && room == o.room;
    }
  };
  using CTypeKey = std::tuple<std::u16string, std::int64_t, std::int64_t>;
  using CNameOf = std::pair<std::u16string, std::int64_t>;
  // Inside a run: what the host found by a name, for the later entries that
  // look for the same (the run writes no other names into these records
  // while its transaction is open, and the host finds the first record of a
  // name, which a record made later does not change): device types by name,
  // manufacturer and device kind, and by name and manufacturer; ids of
  // manufacturers and device kinds, cost centres and departments, devices
  // by number and customer.
  struct CRunNames {
    CRunMap<CTypeKey, std::int64_t> types;
    CRunMap<CNameOf, std::int64_t> typesByName;
    // Device types not found since the run last made one, and device
    // numbers of a customer not found since the run last made a device.
    CRunSet<CTypeKey> typesMissing;
    CRunSet<CNameOf> typesByNameMissing;
    CRunMap<CNameOf, ZQRO::AwCDevice*> devices;
    CRunSet<CNameOf> devicesMissing;
    CRunMap<std::u16string, std::int64_t> manufacturers, devKinds;
    CRunMap<std::u16string, ZQRO::AwCCostCentre*> costCentres;
    CRunMap<std::u16string, ZQRO::AwCDepartment*> departments;
    // Locations by name and customer; customers by number and short name.
    CRunMap<CNameOf, std::int64_t> locations;
    CRunMap<std::pair<std::string, std::string>, std::int64_t> customers;
    // The customers and locations the run refreshed, by host id, with what
    // each was refreshed from last. A refresh from that again would write
    // the values the record has held since that refresh saved them, so it is
    // left out; a refresh from anything else is not.
    std::unordered_map<std::int64_t, CCustomerSource> customersRefreshed;
    std::unordered_map<std::int64_t, CLocationSource> locationsRefreshed;
  };
  CRunNames runNames_;
  // Whether a found record is refreshed from `source`: outside a run
  // always, inside unless the run refreshed it from the same last.
  template <class Source>
  bool RefreshesAgain(const std::unordered_map<std::int64_t, Source>& refreshed, std::int64_t id,
                      const Source& source) const {
    if (!inRun_) return true;
    const auto it = refreshed.find(id);
    return it == refreshed.end() || !(it->second == source);
  }
  template <class Source>
  void Refreshed(std::unordered_map<std::int64_t, Source>& refreshed, std::int64_t id, Source source) {
    if (inRun_) refreshed.insert_or_assign(id, std::move(source));
  }
  // What `find` gives for the key, asked once in a run where it finds a
  // record; a name not found is asked again (a later entry may have made
  // it), unless `missing` keeps the names not found until the run makes
  // such a record.
  template <class Key, class Found, class Find>
  Found FoundInRun(CRunMap<Key, Found>& known, const std::type_identity_t<Key>& key, Find&& find,
                   CRunSet<Key>* missing = nullptr) {
    if (!inRun_) return find();
    if (const auto it = known.find(key); it != known.end()) return it->second;
    if (missing && missing->count(key)) return Found();
    const Found found = find();
    if (found) known.emplace(key, found);
    else if (missing) missing->insert(key);
    return found;
  }
  // Inside a run: the dates and due date that the entry's reports gave the
  // entry's device record and that are not saved yet; the entry saves them
  // once, after its last report.
  bool entryDeviceUnsaved_ = false;
  void SaveEntryDevice(ZQRO::AwCDevice& device);
  void SaveEntryDeviceNow();
  // The device's dates after a report was added; without what the run knows
  // of the device, from all its reports.
  void UpdateDeviceTestDates(std::int64_t deviceId, const CReportDate& added);
  void WriteDeviceTestDates(ZQRO::AwCDevice& device, const CDeviceReports& reports);
};

// A step's text followed by the reason it failed, on a line of its own
// unless the text ends with a line break already.
UnicodeString WithReason(const UnicodeString& text, const UnicodeString& reason);

// Raises the run-time exception of a failed step: "AddIn-Version: " + the
// add-in version + "\n\n" + the step's text and, on the next line, the message.
[[noreturn]] void RaiseStepError(int textPosition, const UnicodeString& message);

}  // namespace VARD
