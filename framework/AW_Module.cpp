/*
 * Registers two functions under "AObject" through a namespace-scope constant, so no explicit call
 * is needed; class ids come from the host's callback table.
 */
#include "AW_Module.h"

namespace AW {

AObject::~AObject() { ReleaseLink(link_, "AObject"); }

namespace {
void AWCALL Ex_DelObject(AObject* o) { ExportDelObject(o); }
std::int32_t AWCALL Ex_GetAddInCID(AObject* o) {
  HostLinkRecord* r = GetLinkRecord();
  if (!r || !r->Callbacks || !r->Callbacks->GetCID) ThrowMissingHostFunction("callbacks", "GetCID");
  // A null object gets the id of the base class name.
  return r->Callbacks->GetCID(r, o ? o->TypeName() : "AW::AObject");
}

using KW::Fn;
const KW::CExportRegistration g_exports("AObject", {{"DelObject", Fn(Ex_DelObject)},
                                                    {"GetAddInCID", Fn(Ex_GetAddInCID)}});
}  // namespace

}  // namespace AW
