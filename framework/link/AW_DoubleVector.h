// Growable array of doubles exchanged with the host.
#pragma once
#include "UTL_SimpleVector.h"

namespace AW {

class CDoubleVector : public UTL::GSimpleVector<double> {};

}  // namespace AW
