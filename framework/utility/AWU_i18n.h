// The framework's text table: "AWU_German.ids" in the IDS folder, read
// straight from the file for every lookup.
#pragma once
#include "BTL_IDS.h"

namespace AWU {

// The framework's text ids.
enum EIDS : int {
  idsReadMeFileMissing = 100001001,
  idsFirstUseOk = 600000003,
  idsFirstUseDontShowAgain = 600000004,
  idsSettingsWriteFailed = 600007304,
  idsDisplayCountdown = 600009001,
  idsDisplayMeasuring = 600009002,
  idsInfoFillFailed = 600010002,
  idsInfoCaption = 600010003,
  idsInfoCompatible = 600010004,
  idsInfoWebHint = 600010005,
  idsInfoMailHint = 600010006,
  idsInfoCaptionWord = 600010007,
  idsInfoMailSubjectWord = 600010008,
  idsInfoAddInFor = 600010009,
  idsSupportMailSubjectWord = 600010010,
  idsSupportMailBody = 600010011,
  idsSupportMailInfo = 600010012,
  idsSupportFileFailed = 600010013,
};

class Ci18n : public BTL::Gi18nIniFile<EIDS> {
 public:
  Ci18n();
};

}  // namespace AWU
