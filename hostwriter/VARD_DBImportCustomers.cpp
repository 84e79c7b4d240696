// Customers and locations of the imported devices.
#include "AW_HostLists.h"
#include "AW_RoCursor.h"
#include "Dialogs.h"
#include "UTL_STR_Utilities.h"
#include "VARD_DBImportRefresh.h"

namespace VARD {

namespace {

// Customer key fields: 0 the id, 1 the name, 2 the number.
constexpr std::int32_t kCustId = 0, kCustName = 1, kCustNo = 2;
// Location key fields: 0 the id, 3 the name.
constexpr std::int32_t kLocationId = 0, kLocationName = 3;
constexpr int kUserDefCount = 10;
const char16_t kPropertyTag[] = u"[PROPERTY]";

UnicodeString W(const AnsiString& s) { return UnicodeString(s); }

}  // namespace

// --- customers ---------------------------------------------------------------------------

std::int64_t CDBImport::ImportCustomer(CStr_CUSTOMER* customer) {
  if (!customer || (customer->id.IsEmpty() && customer->txt.IsEmpty())) {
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

// The contact texts of a customer, as a list of fields (VARD_DBImportRefresh.h):
// what a found customer takes, and a new one gets.
template <class Field>
void ContactFields(const CStr_CUSTOMER& customer, Field&& field) {
  using C = ZQRO::AwCCustomer;
  static const CFieldInfo kFirstName{u"Vorname"}, kLastName{u"Nachname"}, kStreet{u"Straße"}, kCity{u"Ort"},
      kZip{u"PLZ"}, kCountry{u"Land"}, kPhone{u"Telefon"}, kMobile{u"Mobiltelefon"}, kFax{u"Fax"},
      kMail{u"E-Mail"}, kUrl{u"Homepage"};
  const auto text = [&](const CFieldInfo& info, UnicodeString (C::*get)(), void (C::*set)(const UnicodeString&),
                        const char16_t* attribute, const AnsiString& value) {
    field(info, get, set, W(value), !value.IsEmpty(), [&] { return customer.AsRead(attribute, value); });
  };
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
  ContactFields(customer, [&](const CFieldInfo&, auto&&, auto&& set, const UnicodeString& value, bool given, auto&&) {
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
    if (entry_ && entry_->Customer == &customer) {
      CFieldCompare<ZQRO::AwCCustomer> compare{*found};
      ContactFields(customer, compare);
      NoteFound(CMerged::Customer, id, compare.differs, [&] {
        CFieldDescribe<ZQRO::AwCCustomer> describe{*this, *found, {}};
        ContactFields(customer, describe);
        return std::make_pair(NoteSide(u"Kunde " + HostCustomerName(id), describe.fields, false, UnicodeString()),
                              NoteSide(u"Kunde " + CustomerName(customer), describe.fields, true, UnicodeString()));
      });
    }
    if (settings_.RefreshImportData) {
      WriteContactTexts(*found, customer, true);
      AW::SaveOrRaise(*found);
    }
    return id;
  });
}

std::int64_t CDBImport::CreateCustomer(CStr_CUSTOMER& customer) {
  return Step(txtCreateCustomer, [&]() -> std::int64_t {
    auto* record = Create<ZQRO::AwCCustomer>(db_, HostClass::Customer);
    if (!record) return -1;
    UnicodeString number;
    if (customer.id.IsEmpty()) {
      number = GetUniqueCustNo(db_.GenCustNo());
    } else if (Load<ZQRO::AwCCustomer>(db_, HostClass::Customer, AW::CRoKey().AddAString(customer.id),
                                       Fields({kCustNo})) ||
               Load<ZQRO::AwCCustomer>(db_, HostClass::Customer,
                                       AW::CRoKey().AddAString(customer.id).AddAString(customer.txt),
                                       Fields({kCustNo, kCustName}))) {
      number = GetUniqueCustNo(W(customer.id));
    } else {
      number = W(customer.id);
    }
    record->SetCustNo(number);
    record->SetAcronym(W(customer.txt));
    WriteContactTexts(*record, customer, false);
    AW::SaveOrRaise(*record);
    const std::int64_t id = record->GetCustId();
    if (entry_ && entry_->Customer == &customer) NoteMade(CMerged::Customer, id);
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
    return Load<ZQRO::AwCCustomer>(db_, HostClass::Customer, AW::CRoKey(id), Fields({kCustId}));
  } catch (const System::Exception& e) {
    throw System::Exception(u"Unknown error while searching customer record:\n" + e.Message);
  }
}

// --- locations ---------------------------------------------------------------------------

UnicodeString CDBImport::LocationName(const CLocation& location) {
  UnicodeString name = W(location.Property);
  for (const AnsiString* level : {&location.Building, &location.Floor, &location.Room}) {
    if (level->IsEmpty()) continue;
    if (!name.IsEmpty()) name += u"/";
    name += W(*level);
  }
  return Cut(name, kLocationNameLength);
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

// What a found location takes, as a list of fields (VARD_DBImportRefresh.h):
// its building, floor and room, and the property in its slot.
template <class Field>
void LocationFields(const CLocation& location, int propertySlot, Field&& field) {
  using L = ZQRO::AwCLocation;
  static const CFieldInfo kBuilding{u"Gebäude"}, kFloor{u"Etage"}, kRoom{u"Raum"}, kProperty{u"Liegenschaft"};
  const auto level = [&](const CFieldInfo& info, UnicodeString (L::*get)(), void (L::*set)(const UnicodeString&),
                         const AnsiString& value) {
    field(info, get, set, W(value), !value.IsEmpty(), [&] { return W(value); });
  };
  level(kBuilding, &L::GetBuilding, &L::SetBuilding, location.Building);
  level(kFloor, &L::GetFloor, &L::SetFloor, location.Floor);
  level(kRoom, &L::GetRoom, &L::SetRoom, location.Room);
  const int slot = propertySlot < 0 ? 0 : propertySlot;
  field(
      kProperty, [slot](L& l) { return l.GetUserDef(slot); },
      [slot](L& l, const UnicodeString& text) { l.SetUserDef(slot, text); }, kPropertyTag + W(location.Property),
      !location.Property.IsEmpty() && propertySlot >= 0, [&] { return W(location.Property); });
}

// The levels of a host location as its fields hold them.
UnicodeString HostLevels(ZQRO::AwCLocation& location) {
  UnicodeString levels[4] = {UnicodeString(), location.GetBuilding(), location.GetFloor(), location.GetRoom()};
  const UnicodeString tag(kPropertyTag);
  for (int i = 0; i < kUserDefCount && levels[0].IsEmpty(); ++i) {
    const UnicodeString text = location.GetUserDef(i);
    if (const int at = text.Pos(tag); at > 0) levels[0] = text.SubString(at + tag.Length(), text.Length());
  }
  const UnicodeString joined = LocationLevels(levels);
  return joined.IsEmpty() ? u"„" + location.GetLocationName() + u"“" : joined;
}

}  // namespace

std::int64_t CDBImport::FindLocation(const UnicodeString& name, std::int64_t customerId,
                                     const CLocation& location) {
  return Step(txtFindLocation, [&]() -> std::int64_t {
    const std::int64_t id = LocationOfCustomer(db_, name, customerId);
    if (id == 0 || (!settings_.RefreshImportData && !entry_)) return id;
    auto* found = Load<ZQRO::AwCLocation>(db_, HostClass::Location, AW::CRoKey(id), Fields({kLocationId}));
    if (!found) return id;
    const int slot = PropertySlot(*found);
    if (entry_) {
      CFieldCompare<ZQRO::AwCLocation> compare{*found};
      LocationFields(location, slot, compare);
      NoteFound(CMerged::Location, id, compare.differs, [&] {
        const std::int64_t heldCustomer = found->GetInt64(found->GetFieldNo(u"CUST_ID"));
        const CStr_CUSTOMER* c = entry_->Customer;
        const bool customerGiven = c && (!c->id.IsEmpty() || !c->txt.IsEmpty());
        return std::make_pair(
            u"Standort (" + HostLevels(*found) + u")" +
                (heldCustomer > 0 ? u" des Kunden " + HostCustomerName(heldCustomer) : UnicodeString()),
            u"Standort (" + LocationLevelsAsRead(*entry_) + u")" +
                (customerGiven ? u" des Kunden " + CustomerName(*c) : UnicodeString()));
      });
    }
    if (!settings_.RefreshImportData) return id;
    CFieldWrite<ZQRO::AwCLocation> write{*found, false};
    LocationFields(location, slot, write);
    AW::SaveOrRaise(*found);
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
    NoteMade(CMerged::Location, id);
    return id == 0 ? -1 : id;
  });
}

ZQRO::AwCLocation* CDBImport::FindLocationById(std::int64_t id) {
  try {
    return Load<ZQRO::AwCLocation>(db_, HostClass::Location, AW::CRoKey(id), Fields({kLocationId}));
  } catch (const System::Exception&) {
    return nullptr;
  }
}

}  // namespace VARD
