// Customers and locations of the imported devices.
#include "AW_HostLists.h"
#include "AW_RoCursor.h"
#include "Dialogs.h"
#include "UTL_STR_Utilities.h"
#include "VARD_DBImportSteps.h"

namespace VARD {

namespace {

// Customer key fields: 0 the id, 1 the name, 2 the number.
constexpr std::int32_t kCustId = 0, kCustName = 1, kCustNo = 2;
// Location key fields: 0 the id, 3 the name.
constexpr std::int32_t kLocationId = 0, kLocationName = 3;
constexpr int kLocationNameLength = 100;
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

void CDBImport::WriteContactTexts(ZQRO::AwCCustomer& record, const CStr_CUSTOMER& customer,
                                  bool onlyNonEmpty) {
  auto put = [&](void (ZQRO::AwCCustomer::*set)(const UnicodeString&), const AnsiString& text) {
    if (!onlyNonEmpty || !text.IsEmpty()) (record.*set)(W(text));
  };
  put(&ZQRO::AwCCustomer::SetFirstName, customer.firstname);
  put(&ZQRO::AwCCustomer::SetLastName, customer.lastname);
  put(&ZQRO::AwCCustomer::SetAddressLine1, customer.street);
  put(&ZQRO::AwCCustomer::SetCity, customer.city);
  put(&ZQRO::AwCCustomer::SetZip, customer.zip);
  put(&ZQRO::AwCCustomer::SetCountry, customer.country);
  put(&ZQRO::AwCCustomer::SetPhoneNo, customer.phone);
  put(&ZQRO::AwCCustomer::SetMobilePhone, customer.handy);
  put(&ZQRO::AwCCustomer::SetFaxNo, customer.fax);
  put(&ZQRO::AwCCustomer::SetEMail, customer.mail);
  put(&ZQRO::AwCCustomer::SetUrl, customer.homepage);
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

std::int64_t CDBImport::FindLocation(const UnicodeString& name, std::int64_t customerId,
                                     const CLocation& location) {
  return Step(txtFindLocation, [&]() -> std::int64_t {
    const std::int64_t id = LocationOfCustomer(db_, name, customerId);
    if (id == 0 || !settings_.RefreshImportData) return id;
    auto* found = Load<ZQRO::AwCLocation>(db_, HostClass::Location, AW::CRoKey(id), Fields({kLocationId}));
    if (!found) return id;
    if (!location.Building.IsEmpty()) found->SetBuilding(W(location.Building));
    if (!location.Floor.IsEmpty()) found->SetFloor(W(location.Floor));
    if (!location.Room.IsEmpty()) found->SetRoom(W(location.Room));
    if (!location.Property.IsEmpty())
      for (int i = 0; i < kUserDefCount; ++i) {
        const UnicodeString text = found->GetUserDef(i);
        if (text.IsEmpty() || text.Pos(UnicodeString(kPropertyTag)) > 0) {
          found->SetUserDef(i, kPropertyTag + W(location.Property));
          break;
        }
      }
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
