// Customers and locations of the imported devices.
#include "AW_HostLists.h"
#include "AW_RoCursor.h"
#include "Dialogs.h"
#include "UTL_STR_Utilities.h"
#include "VARD_DBImportRefresh.h"

#include <type_traits>

namespace VARD {

namespace {

// Customer key fields: 1 the name, 2 the number.
constexpr std::int32_t kCustName = 1, kCustNo = 2;
// Location key field: 3 the name.
constexpr std::int32_t kLocationName = 3;
constexpr int kUserDefCount = 10;
const char16_t kPropertyTag[] = u"[PROPERTY]";

UnicodeString W(const AnsiString& s) { return UnicodeString(s); }

}  // namespace

// --- customers ---------------------------------------------------------------------------

std::int64_t CDBImport::ImportCustomer(CStr_CUSTOMER* customer) {
  if (!GivesCustomer(customer)) {
    if (!noCustomerAsked_) {
      noCustomerAsked_ = true;
      return AskForCustomer();
    }
    return chosenCustomerId_;
  }
  const std::int64_t found = FindCustomer(*customer);
  if (found != 0) return found;
  return CreateCustomer(*customer);
}

std::int64_t CDBImport::AskForCustomer() {
  const int answer = Dialogs::MessageDlg(GetIDSText(59), Platform::mtInformation,
                                         Platform::MsgDlgButton(Platform::mbYes) |
                                             Platform::MsgDlgButton(Platform::mbNo));
  if (answer == Platform::IDYES) {
    AW::CLST_Customer list(0, 1);
    chosenCustomerId_ = list.ExecuteSelectLST();
  } else {
    chosenCustomerId_ = -1;
  }
  return chosenCustomerId_;
}

namespace {

using C = ZQRO::AwCCustomer;
// The fields of a customer (one object each: the words kept of a field are
// found by it). Its own number and name, which found it, a refresh never
// writes.
const CFieldInfo kCustomerNo{u"Nr.", CFieldInfo::None, false, false, false, true},
    kCustomerName{u"Kunde", CFieldInfo::None, false, true, false, true}, kFirstName{u"Vorname"},
    kLastName{u"Nachname"}, kStreet{u"Straße"}, kCity{u"Ort"}, kZip{u"PLZ"}, kCountry{u"Land"},
    kPhone{u"Telefon"}, kMobile{u"Mobiltelefon"}, kFax{u"Fax"}, kMail{u"E-Mail"}, kUrl{u"Homepage"};

// A customer as a list of fields (VARD_DBImportRefresh.h): its number and
// name, then the contact texts, which a found customer takes and a new one
// gets.
template <class Field>
void CustomerFields(const CStr_CUSTOMER& customer, Field&& field) {
  const auto text = [&](const CFieldInfo& info, UnicodeString (C::*get)(), auto set, const char16_t* attribute,
                        const AnsiString& value) {
    field(info, get, set, W(value), !value.IsEmpty(),
          [&](bool full) { return SaidText(customer, attribute, value, 0, full); });
  };
  text(kCustomerNo, &C::GetCustNo, nullptr, u"id", customer.id);
  text(kCustomerName, &C::GetAcronym, nullptr, u"txt", customer.txt);
  text(kFirstName, &C::GetFirstName, &C::SetFirstName, u"firstname", customer.firstname);
  text(kLastName, &C::GetLastName, &C::SetLastName, u"lastname", customer.lastname);
  text(kStreet, &C::GetAddressLine1, &C::SetAddressLine1, u"street", customer.street);
  text(kCity, &C::GetCity, &C::SetCity, u"city", customer.city);
  text(kZip, &C::GetZip, &C::SetZip, u"zip", customer.zip);
  text(kCountry, &C::GetCountry, &C::SetCountry, u"country", customer.country);
  text(kPhone, &C::GetPhoneNo, &C::SetPhoneNo, u"phone", customer.phone);
  text(kMobile, &C::GetMobilePhone, &C::SetMobilePhone, u"handy", customer.handy);
  text(kFax, &C::GetFaxNo, &C::SetFaxNo, u"fax", customer.fax);
  text(kMail, &C::GetEMail, &C::SetEMail, u"mail", customer.mail);
  text(kUrl, &C::GetUrl, &C::SetUrl, u"homepage", customer.homepage);
}

}  // namespace

void CDBImport::WriteContactTexts(ZQRO::AwCCustomer& record, const CStr_CUSTOMER& customer,
                                  bool onlyNonEmpty) {
  CustomerFields(customer, [&](const CFieldInfo&, auto&&, auto set, const UnicodeString& value, bool given, auto&&) {
    if constexpr (!std::is_null_pointer_v<decltype(set)>)
      if (!onlyNonEmpty || given) (record.*set)(value);
  });
}

void CDBImport::SetCustomersOfFile(const std::vector<const CStr_CUSTOMER*>& customers) {
  sharedCustomerNames_.clear();
  std::set<std::string> seen;
  for (const CStr_CUSTOMER* c : customers)
    if (c && !seen.insert(std::string(c->txt.view())).second) sharedCustomerNames_.insert(std::string(c->txt.view()));
}

ZQRO::AwCCustomer* CDBImport::HostCustomerOf(const CStr_CUSTOMER& customer) {
  if (!inRun_) return HostCustomerFound(customer);
  const std::int64_t id = FoundInRun(runNames_.customers, {std::string(customer.id.view()), std::string(customer.txt.view())},
                                     [&]() -> std::int64_t {
                                       ZQRO::AwCCustomer* found = HostCustomerFound(customer);
                                       return found ? KeepForRun(runRecords_.customers, found->GetCustId(), found)->GetCustId() : 0;
                                     });
  return id ? RunRecord(runRecords_.customers, HostClass::Customer, id) : nullptr;
}

ZQRO::AwCCustomer* CDBImport::HostCustomerFound(const CStr_CUSTOMER& customer) {
  if (!customer.id.IsEmpty() && customer.txt.IsEmpty())
    return Load<ZQRO::AwCCustomer>(db_, HostClass::Customer, AW::CRoKey().AddAString(customer.id),
                                   Fields({kCustNo}));
  if (customer.id.IsEmpty())
    return Load<ZQRO::AwCCustomer>(db_, HostClass::Customer, AW::CRoKey().AddAString(customer.txt),
                                   Fields({kCustName}));
  if (auto* found = Load<ZQRO::AwCCustomer>(db_, HostClass::Customer,
                                            AW::CRoKey().AddAString(customer.id).AddAString(customer.txt),
                                            Fields({kCustNo, kCustName})))
    return found;
  // A customer numbered otherwise on the tester is the host's customer of
  // its name, unless another customer of the file has that name too: the
  // name then tells neither apart, and each is the customer of its number
  // (made when the host has none), not the first one of the name.
  if (sharedCustomerNames_.count(std::string(customer.txt.view()))) return nullptr;
  return Load<ZQRO::AwCCustomer>(db_, HostClass::Customer, AW::CRoKey().AddAString(customer.txt),
                                 Fields({kCustName}));
}

std::int64_t CDBImport::FindCustomer(CStr_CUSTOMER& customer) {
  return Step(txtFindCustomer, [&]() -> std::int64_t {
    ZQRO::AwCCustomer* found = HostCustomerOf(customer);
    if (!found) return 0;
    const std::int64_t id = found->GetCustId();
    const bool ofEntry = entry_ && entry_->Customer == &customer;
    if (ofEntry) {
      const CSaidOfRecord* said = SaidOf(CMerged::Customer, id);
      CFieldCompare<ZQRO::AwCCustomer> compare{*found, said};
      CustomerFields(customer, compare);
      NoteFound(CMerged::Customer, id, compare.differs, [&] {
        CFieldDescribe<ZQRO::AwCCustomer> describe{*this, *found, said, {}};
        CustomerFields(customer, describe);
        return std::make_pair(
            NoteSide(u"Kunde " + HostCustomerName(id, true), describe.fields, false, UnicodeString()),
            NoteSide(u"Kunde " + CustomerName(customer), describe.fields, true, UnicodeString()));
      });
    }
    if (settings_.RefreshImportData && RefreshesAgain(runNames_.customersRefreshed, id, {&customer, ofEntry})) {
      CFieldWrite<ZQRO::AwCCustomer> write{*found, false, ofEntry ? SaidFor(CMerged::Customer, id) : nullptr};
      CustomerFields(customer, write);
      AW::SaveOrRaise(*found);
      Refreshed(runNames_.customersRefreshed, id, {&customer, ofEntry});
    }
    return id;
  });
}

std::int64_t CDBImport::CreateCustomer(CStr_CUSTOMER& customer) {
  return Step(txtCreateCustomer, [&]() -> std::int64_t {
    auto* record = Create<ZQRO::AwCCustomer>(db_, HostClass::Customer);
    if (!record) return -1;
    UnicodeString number;
    // The host customer that has the number the file gives, if any.
    ZQRO::AwCCustomer* holder = nullptr;
    if (customer.id.IsEmpty()) {
      number = GetUniqueCustNo(db_.GenCustNo());
    } else if ((holder = Load<ZQRO::AwCCustomer>(db_, HostClass::Customer, AW::CRoKey().AddAString(customer.id),
                                                 Fields({kCustNo}))) ||
               (holder = Load<ZQRO::AwCCustomer>(db_, HostClass::Customer,
                                                 AW::CRoKey().AddAString(customer.id).AddAString(customer.txt),
                                                 Fields({kCustNo, kCustName})))) {
      number = GetUniqueCustNo(W(customer.id));
    } else {
      number = W(customer.id);
    }
    const UnicodeString holderName = holder ? Quoted(holder->GetAcronym()) : UnicodeString();
    record->SetCustNo(number);
    record->SetAcronym(W(customer.txt));
    WriteContactTexts(*record, customer, false);
    AW::SaveOrRaise(*record);
    const std::int64_t id = record->GetCustId();
    KeepForRun(runRecords_.customers, id, record);
    if (entry_ && entry_->Customer == &customer) {
      CustomerFields(customer, CFieldMade<ZQRO::AwCCustomer>{*record, SaidFor(CMerged::Customer, id)});
      if (holder)
        renumbered_.push_back(u"Kunde " + CustomerName(customer) + u" wurde als Kunde " + HostCustomerName(id) +
                              u" angelegt: Die Nr. " + customer.AsRead(u"id", customer.id) +
                              u" hat in der Datenbank der Kunde " + holderName + u".");
    }
    return id == 0 ? -1 : id;
  });
}

UnicodeString CDBImport::GetUniqueCustNo(const UnicodeString& wanted) {
  int n = 0;
  if (UTL::IsInteger(wanted) && UTL::ParseInt(wanted, n)) {
    UnicodeString number = System::Sysutils::IntToStr(n);
    while (IsCustNoUsed(number)) number = System::Sysutils::IntToStr(++n);
    return number;
  }
  if (!IsCustNoUsed(wanted)) return wanted;
  for (n = 0;; ++n) {
    const UnicodeString number = System::Sysutils::IntToStr(n);
    if (!IsCustNoUsed(number)) return number;
  }
}

bool CDBImport::IsCustNoUsed(const UnicodeString& number) {
  try {
    return Load<ZQRO::AwCCustomer>(db_, HostClass::Customer, AW::CRoKey(number), Fields({kCustNo})) !=
           nullptr;
  } catch (const System::Exception& e) {
    throw System::Exception(e.Message);
  }
}

ZQRO::AwCCustomer* CDBImport::FindCustomerByText(const UnicodeString& text) {
  try {
    return Load<ZQRO::AwCCustomer>(db_, HostClass::Customer, AW::CRoKey(text), Fields({kCustName}));
  } catch (const System::Exception& e) {
    throw System::Exception(u"Unknown error while searching customer record:\n" + e.Message);
  }
}

ZQRO::AwCCustomer* CDBImport::FindCustomerById(std::int64_t id) {
  try {
    return RunRecord(runRecords_.customers, HostClass::Customer, id);
  } catch (const System::Exception& e) {
    throw System::Exception(u"Unknown error while searching customer record:\n" + e.Message);
  }
}

UnicodeString CDBImport::HostCustomerName(std::int64_t customerId, bool asSaid) {
  try {
    if (ZQRO::AwCCustomer* c = FindCustomerById(customerId)) {
      const CSaidOfRecord* said = asSaid ? SaidOf(CMerged::Customer, customerId) : nullptr;
      const UnicodeString number = HeldName(said, kCustomerNo, c->GetCustNo());
      return Quoted(HeldName(said, kCustomerName, c->GetAcronym())) +
             (number.IsEmpty() ? UnicodeString() : u" (Nr. " + number + u")");
    }
  } catch (const System::Exception&) {
  }
  return UnicodeString();
}

// --- locations ---------------------------------------------------------------------------

UnicodeString CDBImport::LocationName(const CLocation& location, bool cut) {
  UnicodeString name = W(location.Property);
  for (const AnsiString* level : {&location.Building, &location.Floor, &location.Room}) {
    if (level->IsEmpty()) continue;
    if (!name.IsEmpty()) name += u"/";
    name += W(*level);
  }
  return cut ? Cut(name, kLocationNameLength) : name;
}

std::int64_t CDBImport::ImportLocation(std::int64_t customerId, CLocation location) {
  const UnicodeString name = LocationName(location);
  if (name.IsEmpty()) return -1;
  const std::int64_t found = FindLocation(name, customerId, location);
  return found == 0 ? CreateLocation(customerId, location) : found;
}

namespace {

// Whether a location belongs to the customer; "no customer" (-1) matches a
// location without one.
bool SameCustomer(std::int64_t stored, std::int64_t customerId) {
  return stored == customerId || (stored <= 0 && customerId <= 0);
}

// The id of the first location of that name that belongs to the customer; 0
// for none. Locations of the name under other customers are not the customer's.
std::int64_t LocationOfCustomer(AW::CRoDatabase& db, const UnicodeString& name,
                                std::int64_t customerId) {
  AW::CRoCursor cursor(db, HostClass::Location);
  if (!cursor.Open4(AW::CRoKey(name), Fields({kLocationName}), AW::CRoFieldNos()))
    throw System::Exception(u"Location query failed");
  std::int64_t id = 0;
  for (; !cursor.isEof() && id == 0; cursor.Next())
    if (auto* location = dynamic_cast<ZQRO::AwCLocation*>(cursor.getCurRecord()))
      if (SameCustomer(location->GetInt64(location->GetFieldNo(u"CUST_ID")), customerId))
        id = location->GetLocationId();
  cursor.Close();
  return id;
}

}  // namespace

namespace {

// The user-defined text of a location that takes the property: the first
// that is empty or holds a property already; -1 when none does.
int PropertySlot(ZQRO::AwCLocation& location) {
  for (int i = 0; i < kUserDefCount; ++i) {
    const UnicodeString text = location.GetUserDef(i);
    if (text.IsEmpty() || text.Pos(UnicodeString(kPropertyTag)) > 0) return i;
  }
  return -1;
}

// A location's levels: property, building, floor and room, as the host
// keeps them.
struct CLevels {
  UnicodeString level[4];
  bool operator==(const CLevels& other) const {
    for (int i = 0; i < 4; ++i)
      if (level[i] != other.level[i]) return false;
    return true;
  }
};
bool HoldsValue(const CLevels& levels) {
  for (const UnicodeString& level : levels.level)
    if (!level.IsEmpty()) return true;
  return false;
}

// The user-defined text that holds the location's property; -1 for none.
int HeldPropertySlot(ZQRO::AwCLocation& location) {
  for (int i = 0; i < kUserDefCount; ++i)
    if (location.GetUserDef(i).Pos(UnicodeString(kPropertyTag)) > 0) return i;
  return -1;
}

CLevels HeldLevels(ZQRO::AwCLocation& location) {
  CLevels held{{UnicodeString(), location.GetBuilding(), location.GetFloor(), location.GetRoom()}};
  if (const int slot = HeldPropertySlot(location); slot >= 0) {
    const UnicodeString text = location.GetUserDef(slot), tag(kPropertyTag);
    held.level[0] = text.SubString(text.Pos(tag) + tag.Length(), text.Length());
  }
  return held;
}

// The levels written whole: a level the entry leaves empty is emptied, so
// that the location holds no level that the entry did not give. The property
// goes into its slot (none when every slot holds another text).
void WriteLevels(ZQRO::AwCLocation& location, const CLevels& levels) {
  location.SetBuilding(levels.level[1]);
  location.SetFloor(levels.level[2]);
  location.SetRoom(levels.level[3]);
  if (!levels.level[0].IsEmpty()) {
    if (const int slot = PropertySlot(location); slot >= 0) location.SetUserDef(slot, kPropertyTag + levels.level[0]);
  } else if (const int slot = HeldPropertySlot(location); slot >= 0) {
    location.SetUserDef(slot, UnicodeString());
  }
}

const CFieldInfo kLocationNameField{u"Standort", CFieldInfo::None, false, true, false, true},
    kLevels{u"Ebenen", CFieldInfo::None, false, true, false, true};

// A location as a list of fields (VARD_DBImportRefresh.h): its name, which
// found it, and its levels, which a found location takes. The levels are one
// field: a level given on one side and empty on the other is a difference.
// `entry` is the import entry whose levels they are (null for none).
template <class Field>
void LocationFields(const UnicodeString& name, const CLocation& location, const CImportDev* entry, Field&& field) {
  using L = ZQRO::AwCLocation;
  // Whether a level lost characters on the way to 8-bit.
  bool lost = false;
  if (entry) {
    const CStr_DBBase* const levels[] = {entry->Property, entry->Building, entry->Plane, entry->Room};
    for (const CStr_DBBase* level : levels)
      lost = lost || (level && level->textsAsRead && level->textsAsRead->count(u"txt"));
  }
  // A path longer than the host keeps is cut, but the levels, which the host
  // keeps whole, tell the location apart: the cut alone is no difference.
  field(kLocationNameField, &L::GetLocationName, nullptr, name, true, [&](bool full) {
    if (!entry || (!full && !lost)) return SaidWhole(full, [&] { return name; });
    const UnicodeString path = LocationPathAsRead(*entry);
    return CSaid{path, path, !lost};
  });
  const CLevels levels{{W(location.Property), W(location.Building), W(location.Floor), W(location.Room)}};
  field(kLevels, HeldLevels, WriteLevels, levels, true, [&](bool full) {
    if (!entry || (!full && !lost)) return SaidWhole(full, [&] { return LocationLevels(levels.level); });
    const UnicodeString asRead = LocationLevelsAsRead(*entry);
    return CSaid{asRead, asRead, asRead == LocationLevels(levels.level)};
  });
}

// The levels of a host location as its fields hold them, else its name.
UnicodeString HostLevels(ZQRO::AwCLocation& location) {
  const UnicodeString joined = LocationLevels(HeldLevels(location).level);
  return joined.IsEmpty() ? Quoted(location.GetLocationName()) : joined;
}

}  // namespace

std::int64_t CDBImport::FindLocation(const UnicodeString& name, std::int64_t customerId,
                                     const CLocation& location) {
  return Step(txtFindLocation, [&]() -> std::int64_t {
    const std::int64_t id = FoundInRun(runNames_.locations, {std::u16string(name.view()), customerId},
                                       [&] { return LocationOfCustomer(db_, name, customerId); });
    if (id == 0 || (!settings_.RefreshImportData && !entry_)) return id;
    auto* found = RunRecord(runRecords_.locations, HostClass::Location, id);
    if (!found) return id;
    const auto fields = [&](auto&& visit) { LocationFields(name, location, entry_, visit); };
    if (entry_) {
      const CSaidOfRecord* said = SaidOf(CMerged::Location, id);
      CFieldCompare<ZQRO::AwCLocation> compare{*found, said};
      fields(compare);
      NoteFound(CMerged::Location, id, compare.differs, [&] {
        const std::int64_t heldCustomer = found->GetInt64(found->GetFieldNo(u"CUST_ID"));
        const CStr_CUSTOMER* c = entry_->Customer;
        return std::make_pair(
            u"Standort (" + HeldName(said, kLevels, HostLevels(*found)) + u")" +
                (heldCustomer > 0 ? u" des Kunden " + HostCustomerName(heldCustomer, true) : UnicodeString()),
            u"Standort (" + LocationLevelsAsRead(*entry_) + u")" +
                (GivesCustomer(c) ? u" des Kunden " + CustomerName(*c) : UnicodeString()));
      });
    }
    if (!settings_.RefreshImportData) return id;
    CLocationSource source{location.Property, location.Building, location.Floor, location.Room, entry_ != nullptr, {}};
    if (entry_) {
      const CStr_DBBase* const levels[] = {entry_->Property, entry_->Building, entry_->Plane, entry_->Room};
      std::copy(std::begin(levels), std::end(levels), source.levels);
    }
    if (!RefreshesAgain(runNames_.locationsRefreshed, id, source)) return id;
    CFieldWrite<ZQRO::AwCLocation> write{*found, false, SaidFor(CMerged::Location, id)};
    fields(write);
    AW::SaveOrRaise(*found);
    Refreshed(runNames_.locationsRefreshed, id, std::move(source));
    return id;
  });
}

std::int64_t CDBImport::CreateLocation(std::int64_t customerId, const CLocation& location) {
  return Step(txtCreateLocation, [&]() -> std::int64_t {
    const UnicodeString name = LocationName(location);
    auto* record = Create<ZQRO::AwCLocation>(db_, HostClass::Location);
    if (!record) return -1;
    record->SetLocationName(name);
    record->SetCustId(customerId);
    if (!location.Building.IsEmpty()) record->SetBuilding(W(location.Building));
    if (!location.Floor.IsEmpty()) record->SetFloor(W(location.Floor));
    if (!location.Room.IsEmpty()) record->SetRoom(W(location.Room));
    if (!location.Property.IsEmpty()) record->SetUserDef(0, kPropertyTag + W(location.Property));
    AW::SaveOrRaise(*record);
    const std::int64_t id = record->GetLocationId();
    KeepForRun(runRecords_.locations, id, record);
    if (entry_)
      LocationFields(name, location, entry_, CFieldMade<ZQRO::AwCLocation>{*record, SaidFor(CMerged::Location, id)});
    return id == 0 ? -1 : id;
  });
}

UnicodeString CDBImport::LocationNameAsSaid(ZQRO::AwCLocation& location) {
  return HeldName(SaidOf(CMerged::Location, location.GetLocationId()), kLocationNameField, location.GetLocationName());
}

ZQRO::AwCLocation* CDBImport::FindLocationById(std::int64_t id) {
  try {
    return RunRecord(runRecords_.locations, HostClass::Location, id);
  } catch (const System::Exception&) {
    return nullptr;
  }
}

}  // namespace VARD
