// What the device add-in asks of the host application as a whole.
#pragma once

namespace VARD {

// Whether the host offers device task kinds (its application information);
// false while no host is linked.
bool HostOffersTaskKinds();

}  // namespace VARD
