#include "gm/ZalGmPlayerProgress.h"

namespace ZaltroGM {

ZalGmPlayerProgress::ZalGmPlayerProgress(bool persistentProgressEnabled)
    : Log("ZalGm", ZaltroLog::DebugLevels::Debug), _isPersistent(persistentProgressEnabled) {}

} // namespace ZaltroGM
