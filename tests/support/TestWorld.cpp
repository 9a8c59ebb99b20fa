/*
 * Gives a test its own Runtime, driven by a manual clock, and a scratch directory that is deleted
 * at the end. Step, RunFor and RunUntil run frames and measure time on that clock, not in real
 * time.
 */
#include "support/TestWorld.h"

#include <atomic>
#include <chrono>
#include <unistd.h>

namespace Engine::Testing {

// The process id separates test processes running side by side; the counter separates calls within
// one.
std::filesystem::path MakeScratchDir(const std::string& prefix) {
    static std::atomic<int> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    auto dir = std::filesystem::temp_directory_path() /
               (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(dir);
    return dir;
}

TestWorld::TestWorld(double frameDt) {
    Debug::SetStderrEnabled(std::getenv("GR_TEST_VERBOSE") != nullptr);
    _dataDir = MakeScratchDir();
    auto clock = std::make_unique<ManualClock>(frameDt);
    // The Runtime takes over the clock below, so this pointer is valid only as long as _runtime
    // lives.
    _clock = clock.get();
    _runtime = std::make_unique<Runtime>(std::move(clock));
}

TestWorld::~TestWorld() {
    _runtime.reset();
    // The error_code form reports failure without throwing, which a destructor must not do.
    std::error_code ec;
    std::filesystem::remove_all(_dataDir, ec);
}

void TestWorld::Step(int frames) {
    for (int i = 0; i < frames; ++i) _runtime->Frame();
}

void TestWorld::RunFor(double seconds) {
    // The slack absorbs rounding: adding 0.1 ten times gives 0.9999999999999999, which would
    // otherwise cost an extra frame for 1.0.
    double end = _clock->Seconds() + seconds - 1e-9;
    while (_clock->Seconds() < end) _runtime->Frame();
}

// The condition is tested before the first frame and again after the last, so a timeout of 0 tests
// it once and runs nothing.
bool TestWorld::RunUntil(const std::function<bool()>& pred, double timeoutSeconds) {
    double end = _clock->Seconds() + timeoutSeconds;
    while (!pred()) {
        if (_clock->Seconds() >= end) return false;
        _runtime->Frame();
    }
    return true;
}

} // namespace Engine::Testing
