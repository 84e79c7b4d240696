/*
 * Answers whether device task kinds are available, from the linked host's version information.
 */
#include "VARD_HostInfo.h"

#include "AW_AddIn.h"

namespace VARD {

bool HostOffersTaskKinds() {
  AW::AAddIn* addIn = AW::AAddIn::Instance();
  if (!addIn || !AW::GetLinkRecord()) return false;
  AW::CAppVersionInfo info;
  addIn->GetAppVersionInfo(info);
  return info.SupportsTaskKinds();
}

}  // namespace VARD
