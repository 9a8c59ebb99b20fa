#pragma once
// Player progress: time spent per step of the game (each level, and the first start to the first
// level) and its outcome, uploaded to "updatePlayerProgress".
//
// Made by ZalGm's constructor with the host's persistent-progress switch, after which it is
// reached as ZalGm::PlayerProgress.
#include "util/ZalLog.h"

namespace ZaltroGM {

class ZalGmPlayerProgress {
public:
    explicit ZalGmPlayerProgress(bool persistentProgressEnabled);
    virtual ~ZalGmPlayerProgress() = default;
    ZalGmPlayerProgress(const ZalGmPlayerProgress&) = delete;
    ZalGmPlayerProgress& operator=(const ZalGmPlayerProgress&) = delete;

    // Whether running steps are kept across restarts (the host's PersistentProgressEnabled).
    bool IsPersistent() const { return _isPersistent; }

protected:
    ZaltroLog::ZalLog Log;
    bool _isPersistent = false;
};

} // namespace ZaltroGM
