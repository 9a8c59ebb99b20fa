#include "gm/ZalGmReporting.h"

namespace ZaltroGM {

ZalGmReporting::ZalGmReporting() : Log("ZalGm", ZaltroLog::DebugLevels::Debug) {}

} // namespace ZaltroGM
