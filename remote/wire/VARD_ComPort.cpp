#include "VARD_ComPort.h"

namespace VARD {

CCom_Port::CCom_Port(WIN::ECom index, AWU::CFileLogStream* log, WIN::EBaud baud)
    : AWU::CComPort(index, log) {
  SetSettings(WIN::CComSettings(baud, WIN::bits8, WIN::parNone, WIN::stop1));
  SetTimeoutsNormal();
}

CCom_Port::~CCom_Port() { Close(false); }

bool CCom_Port::ApplyTimeouts(const CTimeoutSet& set) { return SetTimeouts(&set.timeouts); }

}  // namespace VARD
