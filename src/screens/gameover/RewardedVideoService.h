#pragma once
// The rewarded-video call of the advertising layout. There is no advertising SDK on the desktop:
// the stand-in installed by default logs the request and grants the reward at once. A real network
// plugs in through SetService.
#include <functional>
#include <memory>

namespace Game::Scripts::Controllers {

class IRewardedVideoService {
public:
    virtual ~IRewardedVideoService() = default;
    virtual bool IsRewardedVideoReady() const = 0;
    // Shows a video; `onResult(true)` when the player watched it to the reward, false otherwise.
    // The call may answer inside Show (the stand-in does) or frames later.
    virtual void ShowRewardedVideo(std::function<void(bool isRewardedWatched)> onResult) = 0;
};

// Logs "RewardedVideo: no advertising SDK on this platform, reward granted" and answers true.
class DesktopRewardedVideoService final : public IRewardedVideoService {
public:
    bool IsRewardedVideoReady() const override { return true; }
    void ShowRewardedVideo(std::function<void(bool)> onResult) override;
};

struct RewardedVideos {
    // The service in use (the desktop stand-in unless one was set); back to the stand-in when the
    // engine runtime shuts down.
    static IRewardedVideoService& Service();
    static void SetService(std::shared_ptr<IRewardedVideoService> service);
};

} // namespace Game::Scripts::Controllers
