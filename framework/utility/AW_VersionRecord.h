// The add-in's version record, registered for its own module at load.
#pragma once

namespace AW {
// Any address inside the add-in's module, for reading its version record.
const void* AddInModuleAddress();
}  // namespace AW
