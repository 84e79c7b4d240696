#include "VARD_Importer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "AW_HostLists.h"
#include "Dialogs.h"
#include "FileQueries.h"
#include "FileReplacement.h"
#include "SysUtils.h"
#include "U_VARD_DLG_PCust.h"
#include "U_VARD_Filter.h"
#include "VARD2_XmlConvert.h"
#include "VARD_AddIn.h"
#include "VARD_DBImport.h"
#include "VARD_EntryNames.h"
#include "VARD_FileXML.h"
#include "VARD_Helpers.h"
#include "VARD_ImportRecords.h"
#include "VARD_IniFile.h"
#include "VARD_ProgressDLG.h"
#include "VARD_XmlSupport.h"
#include "VARD_i18n.h"
#include "ZQRO_Database.h"
#include "AW_HostClasses.h"
#include "ZQRO_RecordClasses.h"

namespace VARD {

namespace {

constexpr int txtBuilding = 24;
constexpr int txtBuildFailed = 61;
constexpr int txtAskCustomer = 64;
constexpr int txtNoData = 103;
constexpr std::int32_t kHostCustomerClass = AW::HostClass::Customer;
// The host customer's key field of its number.
constexpr std::int32_t kHostCustomerNumberField = 2;
const AnsiString kFallbackKey = "999";
// The customer map's keys of host customers named by a device's reference:
// after every record number, and apart from them.
const AnsiString kHostCustomerKeyPrefix = "host:";

void Box(const UnicodeString& text, Platform::TMsgDlgType type) {
  Dialogs::MessageDlg(text, type, Platform::MsgDlgButton(Platform::mbOK));
}

// Copies a file over the target for the import. A failure is shown with the
// file it lies in: the file that cannot be read, or the copy that cannot be
// written. False then.
bool CopyForImport(const UnicodeString& from, const UnicodeString& to) {
  const Platform::FileCopy copy = Platform::CopyFile(from.ToUtf8(), to.ToUtf8());
  if (copy) return true;
  const UnicodeString what =
      copy.inSource ? u"Die Datei kann nicht gelesen werden:\n" + from
                    : u"Die Datei kann nicht für den Import kopiert werden:\n" + from + u"\nnach\n" + to;
  Box(what + u"\n\n" + copy.reason, Platform::mtError);
  return false;
}

// The parent of a record when it has the kind; else null.
template <class R>
R* ParentAs(const CStr_DBBase* record, int typeCode) {
  CStr_DBBase* p = record->GetParent();
  return p && p->GetTypeCode() == typeCode ? static_cast<R*>(p) : nullptr;
}

// A record's number as a text, compared byte by byte. A short one (every
// number the reader gives) is held in place: putting the numbers in order
// and finding one reads no other memory.
class CNumberText {
 public:
  explicit CNumberText(std::string_view text) : length_(static_cast<std::uint32_t>(text.size())) {
    if (text.size() <= sizeof short_) std::memcpy(short_, text.data(), text.size());
    else long_ = text.data();
  }
  std::string_view View() const {
    return {length_ <= sizeof short_ ? short_ : long_, static_cast<std::size_t>(length_)};
  }
  friend bool operator<(const CNumberText& a, const CNumberText& b) { return a.View() < b.View(); }
  friend bool operator==(const CNumberText& a, const CNumberText& b) { return a.View() == b.View(); }
  friend bool operator!=(const CNumberText& a, const CNumberText& b) { return !(a == b); }

 private:
  union {
    char short_[16];
    const char* long_;
  };
  std::uint32_t length_;
};

// The records of one kind by their number, in the order of the numbers (as
// texts: byte by byte, "1" < "10" < "2"; as numbers where the key is one);
// of two records of one number the later one counts. Filled once, with the
// records of the kind in the order of the file. Records the reader numbered
// 1 to n in that order stay as they were given, each found by its number
// (its place); others are put in order.
template <class R, class Key = CNumberText>
class CByNumber {
  using Item = std::pair<Key, R*>;

 public:
  // `keyOf` makes a record's key of its number; `foundByParent`: the
  // records are looked up through their children's parents (Find(parent)),
  // which then finds one put in order by its text's address.
  template <class KeyOf>
  void Fill(std::vector<CStr_DBBase*> records, bool foundByParent, KeyOf keyOf) {
    if (NumberedFromOne(records)) {
      numbered_ = std::move(records);
      return;
    }
    items_.reserve(records.size());
    for (CStr_DBBase* record : records) items_.emplace_back(keyOf(record->recordKey), static_cast<R*>(record));
    records = {};  // keyed: the list goes before the keys are sorted
    const auto before = [](const Item& a, const Item& b) { return a.first < b.first; };
    if (!std::is_sorted(items_.begin(), items_.end(), before)) std::stable_sort(items_.begin(), items_.end(), before);
    auto kept = items_.begin();
    for (auto it = items_.begin(); it != items_.end(); ++it)
      if (std::next(it) == items_.end() || std::next(it)->first != it->first) *kept++ = *it;
    items_.erase(kept, items_.end());
    if constexpr (std::is_same_v<Key, CNumberText>)
      if (foundByParent) IndexKeyTexts();
  }
  // Gives the index's memory back.
  void Clear() {
    numbered_ = {};
    items_ = {};
    byText_ = {};
  }
  // The record of the number; null for none.
  R* Find(const Key& key) const {
    if (!numbered_.empty()) {
      std::size_t number = 0;
      if constexpr (std::is_same_v<Key, CNumberText>) number = PlaceOf(key.View());
      else if (key > 0 && static_cast<std::uint64_t>(key) <= numbered_.size()) number = static_cast<std::size_t>(key);
      return number != 0 ? static_cast<R*>(numbered_[number - 1]) : nullptr;
    }
    const auto it = std::lower_bound(items_.begin(), items_.end(), key,
                                     [](const Item& a, const Key& k) { return a.first < k; });
    return it != items_.end() && it->first == key ? it->second : nullptr;
  }
  // The record stored under the number of a parent record. The reader gives
  // all records of one number one text of it: a record stored under the
  // parent's very text is found by the text's address.
  R* Find(const CStr_DBBase* parent) const {
    const std::string_view key = parent->recordKey.view();
    if (const char* text = parent->recordKey.data(); text && !byText_.empty())
      for (std::size_t slot = SlotByAddress(text, byText_.size());; slot = (slot + 1) % byText_.size()) {
        const auto& [at, index] = byText_[slot];
        if (!at) break;
        if (at == text && items_[index].first.View() == key) return items_[index].second;
      }
    return Find(CNumberText(key));
  }

  // The records in the order of their numbers. Those numbered 1 to n are
  // read where they stand, under texts in the order of the texts (1, 10,
  // 11, ..., 2, 20, ...), without being compared or moved.
  class const_iterator {
   public:
    R* operator*() const {
      return index_->numbered_.empty() ? index_->items_[at_].second : static_cast<R*>(index_->numbered_[at_]);
    }
    const_iterator& operator++() {
      ++done_;
      at_ = std::is_same_v<Key, CNumberText> && !index_->numbered_.empty()
                ? NextInWalk(at_ + 1, index_->numbered_.size()) - 1
                : done_;
      return *this;
    }
    bool operator==(const const_iterator& other) const { return done_ == other.done_; }

   private:
    friend class CByNumber;
    const_iterator(const CByNumber* index, std::size_t done) : index_(index), at_(done), done_(done) {}
    const CByNumber* index_;
    std::size_t at_, done_;  // the place of the record, and the records passed
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }
  std::size_t size() const { return numbered_.empty() ? items_.size() : numbered_.size(); }

 private:
  // Whether the records came numbered 1, 2, 3 and so on (the reader numbers
  // each kind's records so, in the order of the file).
  static bool NumberedFromOne(const std::vector<CStr_DBBase*>& records) {
    char digits[24] = {'0'};
    std::size_t length = 1;
    for (const CStr_DBBase* record : records) {
      // The next number's digits.
      std::size_t at = length;
      while (at > 0 && digits[at - 1] == '9') digits[--at] = '0';
      if (at == 0) {
        if (length == sizeof digits) return false;
        std::memmove(digits + 1, digits, length++);
        digits[0] = '1';
      } else {
        ++digits[at - 1];
      }
      if (record->recordKey.view() != std::string_view(digits, length)) return false;
    }
    return true;
  }
  // The number after `number` among 1 to n in the order of their texts.
  static std::size_t NextInWalk(std::size_t number, std::size_t n) {
    if (number <= n / 10) return number * 10;
    if (number >= n) number /= 10;
    ++number;
    while (number % 10 == 0) number /= 10;
    return number;
  }
  // The number a text is, when it is one of the records' numbers 1 to n
  // (written as they are: digits without a leading zero); 0 otherwise.
  std::size_t PlaceOf(std::string_view text) const {
    // Nineteen digits and fewer fit in 64 bits.
    if (text.empty() || text.size() > 19 || text[0] == '0') return 0;
    std::uint64_t number = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return 0;
      number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return number <= numbered_.size() ? static_cast<std::size_t>(number) : 0;
  }
  // The place of each record by the address of its own number's text.
  void IndexKeyTexts() {
    byText_.assign(items_.empty() ? 0 : 2 * items_.size(), {nullptr, 0});
    for (std::size_t i = 0; i < items_.size(); ++i) {
      const AnsiString& own = items_[i].second->recordKey;
      if (own.IsEmpty() || own.view() != items_[i].first.View()) continue;
      std::size_t slot = SlotByAddress(own.data(), byText_.size());
      while (byText_[slot].first && byText_[slot].first != own.data()) slot = (slot + 1) % byText_.size();
      byText_[slot] = {own.data(), i};
    }
  }
  std::vector<CStr_DBBase*> numbered_;  // the records numbered 1 to n, by number
  std::vector<Item> items_;             // the others, in the order of their keys
  std::vector<std::pair<const char*, std::size_t>> byText_;
};

// Appends each child (in the children's order) to the list listOf gives it,
// null for none; `each` is called for every child. The children of one list
// mostly follow each other: a list is given room for such a run of its
// children once, before the first of them goes in (its whole room where all
// its children are one run), and at least twice its room where it needs more.
template <class List, class Children, class ListOf, class Each>
void LinkChildren(const Children& children, ListOf listOf, Each each) {
  std::vector<List*> to;
  to.reserve(children.size());
  for (const auto* child : children) to.push_back(listOf(child));
  std::size_t i = 0, runEnd = 0;
  for (auto* child : children) {
    each();
    List* const list = to[i];
    if (list && i >= runEnd) {
      runEnd = i + 1;
      while (runEnd < to.size() && to[runEnd] == list) ++runEnd;
      const std::size_t needed = list->size() + (runEnd - i);
      if (needed > list->capacity()) list->reserve(std::max(needed, 2 * list->capacity()));
    }
    if (list) list->push_back(child);
    ++i;
  }
}

// The number of a step: its text as a number, 0 when it is none.
int StepNumber(const AnsiString& key) {
  const std::string_view v = key.view();
  // The reader's numbers, read here; any other text as the run time reads it.
  if (!v.empty() && v.size() <= 9 && v[0] != '0' &&
      std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    int n = 0;
    for (char c : v) n = n * 10 + (c - '0');
    return n;
  }
  return System::Sysutils::StrToIntDef(UnicodeString(key), 0);
}

}  // namespace

CStagingHandOver& StagingHandOver() {
  static CStagingHandOver handOver;
  return handOver;
}

UnicodeString BuildFailureMessage() {
  return UnicodeString(u"AddIn-Version: ") + kAddInVersion + u"\n\n" + GetIDSText(txtBuildFailed);
}

CImporter::CImporter() = default;
CImporter::~CImporter() = default;

UnicodeString CImporter::TempImportFileName() {
  return BTL::GetTempFolder() + u"VARDOLIN_R8_Temp_Import.xml";
}

UnicodeString CImporter::TempImportOrigFileName() {
  return BTL::GetTempFolder() + u"VARDOLIN_R8_Temp_Import_orig.xml";
}

TDLG_PROGBAR& CImporter::Progress() { return *progress_; }

UnicodeString& ImportNote() {
  static UnicodeString note;
  return note;
}

UnicodeString& ImportWarnings() {
  static UnicodeString note;
  return note;
}

namespace {

// How many devices the customer filter left out, and why.
UnicodeString FilteredDevices(std::size_t n, const char16_t* what) {
  return System::Sysutils::IntToStr(static_cast<int>(n)) + (n == 1 ? u" Prüfling " : u" Prüflinge ") + what +
         (n == 1 ? u" wurde nicht importiert" : u" wurden nicht importiert");
}

// The note on the devices without customer that the customer filter left
// out, each by name; empty when there are none.
UnicodeString WithoutCustomerNote(const CImportDevVec& entries) {
  std::vector<UnicodeString> names;
  for (const CImportDev& entry : entries)
    if (!entry.Customer && entry.TestedDevice) names.push_back(DeviceName(*entry.TestedDevice));
  if (names.empty()) return UnicodeString();
  return ListNote(FilteredDevices(names.size(), u"ohne Kunden") +
                      u": Mit der Einstellung „Daten nach Kunden filtern“ werden nur Prüflinge der ausgewählten "
                      u"Kunden importiert.",
                  names, names.size());
}

// The note on the devices of the customers the user did not choose.
UnicodeString NotChosenNote(std::size_t notChosen) {
  return notChosen == 0 ? UnicodeString() : FilteredDevices(notChosen, u"nicht ausgewählter Kunden") + u".";
}

// The note on the tests of the file that belong to no entry: tests outside
// every device, and those of a device with neither number nor designation.
// Empty when there are none.
UnicodeString TestsOutsideEntriesNote(const CObjectPtrVec& records, const CImportDevVec& entries) {
  std::vector<const CStr_DBBase*> placed;
  for (const CImportDev& entry : entries) {
    if (!entry.TestedDevice) continue;
    placed.insert(placed.end(), entry.TestedDevice->measurements.begin(), entry.TestedDevice->measurements.end());
    for (const CStr_GROUP* group : entry.TestedDevice->groups)
      if (group) placed.insert(placed.end(), group->measurements.begin(), group->measurements.end());
  }
  std::sort(placed.begin(), placed.end());
  std::size_t n = 0;
  for (const CStr_DBBase* record : records)
    if (record && record->GetTypeCode() == rtMeasurement && !std::binary_search(placed.begin(), placed.end(), record))
      ++n;
  if (n == 0) return UnicodeString();
  return System::Sysutils::IntToStr(static_cast<int>(n)) +
         (n == 1 ? u" Prüfung gehört zu keinem Prüfling mit Inventar-Nr. oder Bezeichnung und wurde nicht "
                   u"importiert."
                 : u" Prüfungen gehören zu keinem Prüfling mit Inventar-Nr. oder Bezeichnung und wurden nicht "
                   u"importiert.");
}

}  // namespace

bool CImporter::Import(const UnicodeString& path, std::int32_t kind, CIniFile& settings) {
  ImportNote() = UnicodeString();
  ImportWarnings() = UnicodeString();
  // The records of this run (and its fallback customer) are freed when it ends.
  struct FreeRecords {
    std::vector<std::unique_ptr<CStr_DBBase>>& keep;
    ~FreeRecords() { keep.clear(); }
  } freeRecords{keep_};
  try {
    Progress().BeginImport(0);
    CCompleteXMLObject target;
    CImportDevVec entries;
    CStr_CUSTOMERMap customers;
    const int read = ConvertImportFile(path, target);
    if (Progress().Cancellable()) {
      Progress().Finish();
      Progress().CheckUserCancel();
    }
    // The copy, the conversion or the reading failed and has said why: no
    // other message follows (nothing of the file was read).
    if (read != 0) {
      Progress().Finish();
      return false;
    }
    if (target.database.records.empty()) {
      Progress().Finish();
      Box(GetIDSText(txtNoData), Platform::mtWarning);
      return false;
    }

    Progress().SetLabel2Text(GetIDSText(txtBuilding));
    const bool built = BuildImportRecords(target, entries, customers);
    Progress().Step();
    Progress().Finish();
    if (!built) return false;
    // What of the file does not reach the host as the file has it.
    UnicodeString fileWarnings =
        JoinLines({ReferencesNote(), TestsOutsideEntriesNote(target.database.records, entries)});
    // Nothing to write: the user reads what was left out, and why.
    auto nothingToWrite = [&] {
      Box(JoinLines({GetIDSText(txtNoData), fileWarnings, ImportNote()}), Platform::mtWarning);
      return false;
    };
    if (entries.empty()) return nothingToWrite();
    settings.Load();

    CImportDevVec working;
    if (settings.FilterDataByCustomer && !customers.empty()) {
      CStr_CUSTOMERMap chosen;
      BTL::GAuto_FormPtr<TU_DLG_Filter> filter;
      if (!filter->Execute(customers, chosen)) return false;
      // Each chosen customer takes the entries of the customers of its
      // number and name (its name in any case), in the entries' order; a
      // customer without number takes its own: an empty number is no number
      // two customers share. The entries are indexed by customer once.
      std::map<const CStr_CUSTOMER*, std::vector<std::size_t>> entriesOf;
      std::multimap<AnsiString, const CStr_CUSTOMER*> numbered;
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const CStr_CUSTOMER* customer = entries[i].Customer;
        if (!customer) continue;
        const auto [at, added] = entriesOf.try_emplace(customer);
        if (added && !customer->id.IsEmpty()) numbered.emplace(customer->id, customer);
        at->second.push_back(i);
      }
      std::vector<std::size_t> picked;
      for (const auto& [id, customer] : chosen) {
        picked.clear();
        if (customer->id.IsEmpty()) {
          const auto own = entriesOf.find(customer);
          if (own != entriesOf.end()) picked = own->second;
        } else {
          const UnicodeString name(customer->txt);
          std::size_t groups = 0;
          for (auto [it, end] = numbered.equal_range(customer->id); it != end; ++it)
            if (System::Sysutils::SameText(UnicodeString(it->second->txt), name)) {
              const std::vector<std::size_t>& of = entriesOf[it->second];
              picked.insert(picked.end(), of.begin(), of.end());
              ++groups;
            }
          if (groups > 1) std::sort(picked.begin(), picked.end());
        }
        for (std::size_t i : picked) working.push_back(entries[i]);
      }
      // Say what the filter left out, and why: entries without a customer
      // never pass (each is named); the rest belong to customers not chosen.
      std::size_t withoutCustomer = 0;
      for (const CImportDev& entry : entries)
        if (!entry.Customer) ++withoutCustomer;
      fileWarnings = JoinLines({WithoutCustomerNote(entries), fileWarnings});
      ImportNote() = NotChosenNote(entries.size() - working.size() - withoutCustomer);
    } else {
      working = std::move(entries);
    }

    // The entries point into the records: they stay until the run ends.
    keep_.reserve(keep_.size() + target.database.records.size());
    for (CStr_DBBase* record : target.database.records)
      if (record) keep_.emplace_back(record);
    target.database.records.clear();

    bool anyTests = false;
    for (const CImportDev& entry : working)
      if (entry.TestedDevice && !entry.TestedDevice->measurements.empty()) anyTests = true;
    if (!anyTests) return nothingToWrite();

    CDBImport writer(kind);
    writer.SetTesterInfo(TesterInfo);
    writer.SetCustomersOfFile(fileCustomers_);
    if (settings.UseImportTable) {
      Progress().Finish();
      // The record editor shows the outcome of its own: what was left out comes first.
      if (!fileWarnings.IsEmpty()) Box(fileWarnings, Platform::mtWarning);
      if (!ImportNote().IsEmpty()) Box(ImportNote(), Platform::mtInformation);
      if (!StagingHandOver())
        throw System::Exception(u"Die Zwischenschicht für den Datenimport ist in diesem Stand "
                                u"des Add-ins noch nicht enthalten.");
      StagingHandOver()(working, writer);
      return true;
    }
    if (!writer.ImportDevices(working, settings)) return false;
    ImportWarnings() = JoinLines({fileWarnings, writer.NotWrittenNote(), writer.MergedNote()});
    return true;
  } catch (EProgressException) {
    Progress().Finish();
    throw EProgressException(epUserCancel);
  } catch (const System::Exception& e) {
    Progress().Finish();
    Box(e.Message, Platform::mtError);
    return false;
  } catch (...) {
    Progress().Finish();
    return false;
  }
}

int CImporter::ConvertImportFile(const UnicodeString& path, CCompleteXMLObject& target) {
  const UnicodeString temp = TempImportFileName();
  const UnicodeString orig = TempImportOrigFileName();
  // The working copy is the file as given (a read from the tester imports
  // the temporary file itself). It must arrive whole, or the previous run's
  // file would be imported.
  std::remove(orig.ToUtf8().c_str());
  if (!CopyForImport(path, orig)) return kNotConverted;
  // The copies are the user's file to the user.
  VARD2::CXml_Convert converter;
  converter.shownName = path;
  // The reader takes the converted document as the converter writes it: the
  // converted file stays for the user to see, and is not parsed again.
  CFileXML reader;
  reader.shownName = path;
  CFileXML::CHandOver converted(reader);
  // Where no converted file takes its place (the conversion failed after
  // its box, or was cancelled), the temporary import file is the file as
  // given.
  auto keepTheFileAsGiven = [&] {
    if (!Platform::SameFile(path.ToUtf8(), temp.ToUtf8())) Platform::CopyFile(orig.ToUtf8(), temp.ToUtf8());
  };
  bool written = false;
  try {
    written = converter.Convert(orig, temp, Progress(), &converted);
  } catch (...) {
    keepTheFileAsGiven();
    throw;
  }
  if (!written) {
    keepTheFileAsGiven();
    return kNotConverted;
  }
  return converted.Finish(target);
}

bool CImporter::AskHostCustomer(AnsiString& number, AnsiString& acronym) {
  const int answer = Dialogs::MessageDlg(
      GetIDSText(txtAskCustomer), Platform::mtInformation,
      Platform::MsgDlgButton(Platform::mbYes) | Platform::MsgDlgButton(Platform::mbNo));
  if (answer != Platform::IDYES) return false;
  AW::CLST_Customer list(0, 1);
  const std::int64_t key = list.ExecuteSelectLST();
  if (key == 0) return false;
  ZQRO::AwCDatabase db(0);
  AW::CRoFieldNos fields;
  fields.Add(0);
  auto* customer = dynamic_cast<ZQRO::AwCCustomer*>(
      db.LoadRecord(kHostCustomerClass, AW::CRoKey(key), fields));
  if (!customer) return false;
  number = AnsiString(customer->GetCustNo());
  acronym = AnsiString(customer->GetAcronym());
  return true;
}

UnicodeString CImporter::ReferencesNote() const {
  return unknownReferences_.empty()
             ? UnicodeString()
             : ListNote(u"Verweise auf unbekannte Kunden:", unknownReferences_, unknownReferences_.size());
}

CStr_CUSTOMER* CImporter::HostCustomerNumbered(const AnsiString& number) {
  const auto [it, added] = hostCustomers_.try_emplace(number, nullptr);
  if (!added) return it->second;
  ZQRO::AwCDatabase db(0);
  AW::CRoFieldNos fields;
  fields.Add(kHostCustomerNumberField);
  auto* host = dynamic_cast<ZQRO::AwCCustomer*>(
      db.LoadRecord(kHostCustomerClass, AW::CRoKey().AddAString(number), fields));
  if (!host) return nullptr;
  auto owned = std::make_unique<CStr_CUSTOMER>(nullptr);
  owned->id = AnsiString(host->GetCustNo());
  owned->txt = AnsiString(host->GetAcronym());
  it->second = owned.get();
  keep_.push_back(std::move(owned));
  return it->second;
}

bool CImporter::BuildImportRecords(CCompleteXMLObject& target, CImportDevVec& entries,
                                   CStr_CUSTOMERMap& customers) {
  fileCustomers_.clear();
  hostCustomers_.clear();
  unknownReferences_.clear();
  const CObjectPtrVec& records = target.database.records;
  if (records.empty()) return false;
  try {
    TDLG_PROGBAR& progress = Progress();
    progress.SetMax(static_cast<int>(records.size()));

    CStr_CUSTOMERMap customerMap;
    // The records of each kind that is linked, in the order of the file,
    // taken in this one pass over all records: the passes of the kinds read
    // no record of another kind.
    std::vector<CStr_DBBase*> ofKind[rtValue + 1];
    int index = 0;
    for (CStr_DBBase* record : records) {
      progress.StepByCount(index++);
      if (!record) continue;
      const int type = record->GetTypeCode();
      if (type >= rtTestedDevice && type <= rtValue) ofKind[type].push_back(record);
      if (type != rtCustomer) continue;
      auto* customer = static_cast<CStr_CUSTOMER*>(record);
      if (customer->txt.IsEmpty()) {
        AnsiString number, acronym;
        if (!AskHostCustomer(number, acronym)) return false;
        customer->id = number;
        customer->txt = acronym;
      }
      customerMap[record->recordKey] = customer;
    }

    progress.Hide();
    if (!MatchCustomers(customerMap)) return false;
    progress.Show();
    customers = customerMap;
    for (const auto& [key, customer] : customerMap) fileCustomers_.push_back(customer);

    // Each kind is linked to the records its parents are stored as, in the
    // order of its numbers. Each kind's index (by the number of each of its
    // records) is made when it is first needed and given back as soon as no
    // later kind needs it: of the many records of the tests, no more than two
    // kinds are indexed at once. The location levels are found by climbing
    // from their devices.
    auto byText = [](const AnsiString& key) { return CNumberText(key.view()); };
    CByNumber<CStr_TESTEDDEVICE> devices;
    CByNumber<CStr_GROUP> groups;
    CByNumber<CMeasurementObject> measurements;
    CByNumber<CImpMeasurementStep, int> steps;
    CByNumber<CImpTuple> tuples;
    CByNumber<CImpValue> values;
    int count = 0;
    auto step = [&] { progress.StepByCount(++count); };
    auto none = [] {};
    tuples.Fill(std::move(ofKind[rtTuple]), true, byText);
    values.Fill(std::move(ofKind[rtValue]), false, byText);
    LinkChildren<std::vector<const CImpValue*>>(
        values,
        [&](const CImpValue* value) -> std::vector<const CImpValue*>* {
          auto* parent = ParentAs<CImpTuple>(value, rtTuple);
          CImpTuple* tuple = parent ? tuples.Find(parent) : nullptr;
          return tuple ? &tuple->values : nullptr;
        },
        step);
    values.Clear();
    steps.Fill(std::move(ofKind[rtMeasurementStep]), false, StepNumber);
    LinkChildren<std::vector<CImpTuple*>>(
        tuples,
        [&](const CImpTuple* tuple) -> std::vector<CImpTuple*>* {
          auto* parent = ParentAs<CImpMeasurementStep>(tuple, rtMeasurementStep);
          CImpMeasurementStep* s = parent ? steps.Find(StepNumber(parent->recordKey)) : nullptr;
          return s ? &s->tuples : nullptr;
        },
        none);
    tuples.Clear();
    measurements.Fill(std::move(ofKind[rtMeasurement]), true, byText);
    LinkChildren<std::vector<CImpMeasurementStep*>>(
        steps,
        [&](const CImpMeasurementStep* s) -> std::vector<CImpMeasurementStep*>* {
          auto* parent = ParentAs<CMeasurementObject>(s, rtMeasurement);
          CMeasurementObject* m = parent ? measurements.Find(parent) : nullptr;
          return m ? &m->steps : nullptr;
        },
        none);
    steps.Clear();
    groups.Fill(std::move(ofKind[rtGroup]), true, byText);
    devices.Fill(std::move(ofKind[rtTestedDevice]), true, byText);
    count = 0;
    LinkChildren<CMeasurementObjectVec>(
        measurements,
        [&](const CMeasurementObject* m) -> CMeasurementObjectVec* {
          if (auto* group = ParentAs<CStr_GROUP>(m, rtGroup)) {
            CStr_GROUP* g = groups.Find(group);
            return g ? &g->measurements : nullptr;
          }
          auto* device = ParentAs<CStr_TESTEDDEVICE>(m, rtTestedDevice);
          CStr_TESTEDDEVICE* d = device ? devices.Find(device) : nullptr;
          return d ? &d->measurements : nullptr;
        },
        step);
    measurements.Clear();
    LinkChildren<CCStr_GROUPVec>(
        groups,
        [&](const CStr_GROUP* group) -> CCStr_GROUPVec* {
          auto* device = ParentAs<CStr_TESTEDDEVICE>(group, rtTestedDevice);
          CStr_TESTEDDEVICE* d = device ? devices.Find(device) : nullptr;
          return d ? &d->groups : nullptr;
        },
        none);
    groups.Clear();

    // Where a walk over the customers in the order of their numbers stops
    // for a device's reference: at the first customer of that number, at
    // the fallback customer for none; at the last customer when none is.
    std::map<AnsiString, const AnsiString*> firstOfNumber;
    auto indexCustomers = [&] {
      firstOfNumber.clear();
      for (const auto& [number, customer] : customerMap) firstOfNumber.try_emplace(customer->id, &number);
    };
    auto stopOf = [&](const AnsiString& ref) -> const AnsiString* {
      if (customerMap.empty()) return nullptr;
      if (ref.IsEmpty()) {
        const auto it = customerMap.find(kFallbackKey);
        return it != customerMap.end() ? &it->first : &customerMap.rbegin()->first;
      }
      const auto it = firstOfNumber.find(ref);
      return it != firstOfNumber.end() ? it->second : &customerMap.rbegin()->first;
    };
    indexCustomers();

    CStr_CUSTOMER* fallback = nullptr;
    count = 0;
    for (CStr_TESTEDDEVICE* device : devices) {
      progress.StepByCount(++count);
      CImportDev entry;
      entry.TestedDevice = device;

      const CStr_DBBase* parent = device->GetParent();
      if (parent && parent->GetTypeCode() != rtTestedDevice && parent->GetTypeCode() != 0 &&
          parent->GetTypeCode() != 16) {
        for (const CStr_DBBase* at = device; at->GetParent();) {
          CStr_DBBase* up = at->GetParent();
          const int type = up->GetTypeCode();
          if (type == rtRoom) entry.Room = static_cast<CStr_ROOM*>(up);
          else if (type == rtPlane) entry.Plane = static_cast<CStr_PLANE*>(up);
          else if (type == rtBuilding) {
            // The export's stand-in above a floor without building is no level.
            auto* building = static_cast<CStr_BUILDING*>(up);
            if (building->txt != kPlaceholderBuilding) entry.Building = building;
          }
          else if (type == rtProperty) entry.Property = static_cast<CStr_PROPERTY*>(up);
          else {
            if (type == rtCustomer) {
              const auto it = customerMap.find(up->recordKey);
              entry.Customer = it == customerMap.end() ? nullptr : it->second;
            }
            break;
          }
          at = up;
        }
      }

      if (device->id.IsEmpty() && device->txt.IsEmpty()) continue;

      const bool ask = customerMap.empty() ||
                       (!fallback && device->customerref.IsEmpty() && !entry.Customer && !parent);
      if (ask) {
        AnsiString number, acronym;
        if (!AskHostCustomer(number, acronym)) return false;
        auto owned = std::make_unique<CStr_CUSTOMER>(nullptr);
        fallback = owned.get();
        keep_.push_back(std::move(owned));
        fallback->id = number;
        fallback->txt = acronym;
        fallback->recordKey = kFallbackKey;
        customerMap[kFallbackKey] = fallback;
        customers[kFallbackKey] = fallback;
        indexCustomers();
      }

      const AnsiString& ref = device->customerref;
      const AnsiString* last = stopOf(ref);
      bool referenced = false;
      if (last) {
        CStr_CUSTOMER* found = customerMap[*last];
        referenced = !found->id.IsEmpty() && found->id == ref;
        if (referenced) entry.Customer = found;
        else if (*last == kFallbackKey && fallback) entry.Customer = fallback;
      }
      // A reference to no customer of the file that is the number of a host
      // customer brings the device home to that customer (a file of an
      // export that left the customer out, for one); a reference to nobody
      // is told.
      if (!referenced && !ref.IsEmpty()) {
        if (CStr_CUSTOMER* host = HostCustomerNumbered(ref)) {
          entry.Customer = host;
          customers[kHostCustomerKeyPrefix + ref] = host;
        } else {
          unknownReferences_.push_back(u"Prüfling " + DeviceName(*device) + u": Den Kunden „" +
                                       device->AsRead(u"customerref", ref) +
                                       u"“, auf den er verweist, gibt es weder in der Datei noch in der "
                                       u"Datenbank.");
        }
      }
      entries.push_back(entry);
    }
    return true;
  } catch (...) {
    throw System::Exception(BuildFailureMessage());
  }
}

}  // namespace VARD
