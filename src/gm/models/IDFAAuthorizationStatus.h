#pragma once
#include <cstdint>

namespace ZaltroGM::Models {

// The user's permission to use the advertising id for tracking.
enum class IDFAAuthorizationStatus : int32_t {
    NotNecessary = -1,
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    Authorized = 3,
};

} // namespace ZaltroGM::Models
