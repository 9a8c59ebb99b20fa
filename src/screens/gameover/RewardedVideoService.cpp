#include "screens/gameover/RewardedVideoService.h"

#include "platform/core/Debug.h"
#include "util/RuntimeReset.h"

namespace Game::Scripts::Controllers {

namespace {
std::shared_ptr<IRewardedVideoService>& Current() {
    static std::shared_ptr<IRewardedVideoService> service;
    return service;
}
bool g_armed = false;
} // namespace

void DesktopRewardedVideoService::ShowRewardedVideo(std::function<void(bool)> onResult) {
    Engine::Debug::Log("RewardedVideo: no advertising SDK on this platform, reward granted");
    if (onResult) onResult(true);
}

IRewardedVideoService& RewardedVideos::Service() {
    auto& s = Current();
    if (!s) s = std::make_shared<DesktopRewardedVideoService>();
    return *s;
}

void RewardedVideos::SetService(std::shared_ptr<IRewardedVideoService> service) {
    ZaltroUtils::ResetOnShutdown(g_armed, [] { Current().reset(); });
    Current() = std::move(service);
}

} // namespace Game::Scripts::Controllers
