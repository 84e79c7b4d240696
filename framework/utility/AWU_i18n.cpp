/*
 * Ties the framework's text ids to their file at construction.
 */
#include "AWU_i18n.h"

#include "BTL_Paths.h"

namespace AWU {

Ci18n::Ci18n() : Gi18nIniFile("AWU", nullptr) {
  Init(u"IDS", u"AWU_German.ids", nullptr, BTL::GetIDSPath());
}

}  // namespace AWU
