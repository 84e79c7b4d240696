/*
 * Passes questions about the current user and their privileges to the host object behind link_,
 * which is taken in the constructor and released in the destructor. The registrations at the end
 * let the host create and delete such objects itself.
 */
#include "AW_UserRights.h"

namespace AW {

namespace {
constexpr const char* kHostClass = "CUserRights";
}

CUserRights::CUserRights(TLink handle, int mode)
    : link_(LinkToHost(this, mode, handle, kHostClass)) {}

CUserRights::~CUserRights() { ReleaseLink(link_, kHostClass); }

bool CUserRights::GetUserInfo(CUserInfo* info) {
  static HostFunction<bool, TLink, CUserInfo*> fn(kHostClass, "GetUserInfo");
  // True means only that the host offers this function, not that info was filled, so callers
  // should set up the record beforehand.
  if (!fn.Available()) return false;
  // The host's own answer says nothing about the record.
  fn(link_, info);
  return true;
}

bool CUserRights::HasPrivilege(const UnicodeString& area, const UnicodeString& topic,
                               std::int32_t right, std::int32_t further) {
  static HostFunction<bool, TLink, const UnicodeString*, const UnicodeString*, std::int32_t,
                      std::int32_t>
      fn(kHostClass, "HasPrivilege");
  // Both texts go by address and need to live only for this call.
  return fn(link_, &area, &topic, right, further);
}

namespace {
void* AWCALL Ex_NewObject(TLink handle) { return ExportNewObject<CUserRights>(handle); }
void AWCALL Ex_DelObject(CUserRights* rights) { ExportDelObject(rights); }

using KW::Fn;
const KW::CExportRegistration g_exports(kHostClass, {{"NewObject", Fn<Ex_NewObject>()},
                                                     {"DelObject", Fn<Ex_DelObject>()}});
const ClassRegistration g_registration(CUserRights::kTypeName, &ClassFactory<CUserRights>);
}  // namespace

}  // namespace AW
