#pragma once
// The test harness: a fresh engine runtime on a manual clock, a scratch data directory and helpers
// to step frames. Timing rules are checked by stepping this clock, never by sleeping.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "platform/time/Time.h"

namespace Engine::Testing {

class TestWorld {
public:
    // `frameDt`: seconds of clock time per frame.
    explicit TestWorld(double frameDt = 0.02);
    ~TestWorld();

    Runtime& runtime() { return *_runtime; }
    ManualClock& clock() { return *_clock; }
    double frameDt() const { return _clock->frameDt(); }

    void Step(int frames = 1);
    // Steps until `seconds` of clock time have passed (rounded to whole frames).
    void RunFor(double seconds);
    // Steps until `pred` holds or `timeoutSeconds` of clock time pass; returns whether it held.
    bool RunUntil(const std::function<bool()>& pred, double timeoutSeconds = 10.0);

    // A fresh directory removed at the end of the test.
    const std::filesystem::path& dataDir() const { return _dataDir; }

    GameObject* Create(const std::string& name = "GameObject", Transform* parent = nullptr) {
        return CreateGameObject(name, parent);
    }

private:
    std::filesystem::path _dataDir;
    ManualClock* _clock = nullptr;
    std::unique_ptr<Runtime> _runtime;
};

// Creates a unique scratch directory under the system temp directory.
std::filesystem::path MakeScratchDir(const std::string& prefix = "gr-test");

} // namespace Engine::Testing
