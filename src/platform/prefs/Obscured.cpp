#include "platform/prefs/Obscured.h"

#include <random>

namespace Engine::ObscuredDetail {

uint64_t NextMask() {
    thread_local std::mt19937_64 gen{[] {
        std::random_device rd;
        return (static_cast<uint64_t>(rd()) << 32) ^ rd();
    }()};
    uint64_t m;
    do m = gen(); while (m == 0); // a zero mask would store the plain bits
    return m;
}

} // namespace Engine::ObscuredDetail
