/*
 * Keeps one rewarded-video service per engine run and creates the desktop one on first use.
 */
#include "screens/gameover/RewardedVideoService.h"

#include "platform/core/Debug.h"
#include "platform/core/Runtime.h"

namespace Game::Scripts::Controllers {

namespace {
// The run's service (the desktop one unless set).
struct ServiceState {
    std::shared_ptr<IRewardedVideoService> service;
};
std::shared_ptr<IRewardedVideoService>& Current() { return Engine::RunState<ServiceState>().service; }
} // namespace

// The callback runs before this call returns, so callers must have their state ready beforehand;
// an empty callback is skipped.
void DesktopRewardedVideoService::ShowRewardedVideo(std::function<void(bool)> onResult) {
    Engine::Debug::Log("RewardedVideo: no advertising SDK on this platform, reward granted");
    if (onResult) onResult(true);
}

// Setting a null service makes the next call create the desktop one again.
IRewardedVideoService& RewardedVideos::Service() {
    auto& s = Current();
    if (!s) s = std::make_shared<DesktopRewardedVideoService>();
    return *s;
}

void RewardedVideos::SetService(std::shared_ptr<IRewardedVideoService> service) {
    Current() = std::move(service);
}

} // namespace Game::Scripts::Controllers
