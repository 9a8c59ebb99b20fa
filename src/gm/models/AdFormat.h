/*
 * Lists the ad formats by number and gives each a readable name for log messages.
 */
#pragma once
#include <cstdint>
#include <string>

namespace ZaltroUtils::Models {

// Ad formats the game counts.
enum class AdFormat : int32_t { None = 0, Banner = 1, Interstitial = 2, RewardedVideo = 3, Native = 4 };

inline std::string AdFormatName(AdFormat f) {
    switch (f) {
    case AdFormat::None: return "None";
    case AdFormat::Banner: return "Banner";
    case AdFormat::Interstitial: return "Interstitial";
    case AdFormat::RewardedVideo: return "RewardedVideo";
    case AdFormat::Native: return "Native";
    }
    // A number outside the enum, such as 9, comes back as "9".
    return std::to_string(static_cast<int32_t>(f));
}

} // namespace ZaltroUtils::Models
