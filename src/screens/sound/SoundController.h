#pragma once
// The game's sound: listens to the game's events and plays its synthesised sounds on an output, and
// keeps an engine hum whose pitch and level follow the active vehicle's speed.
//
//   auto sound = std::make_unique<SoundController>(std::move(output));   // after the output opened
//
// The hum runs from the start tap until the finish line is passed or the level completes (a loss).
// Cues: a coin (pitch up a tone per coin along a run of coins, back to the first after a gap of
// CoinRunGapSeconds), a speed pad (rising or falling by its sign), an obstacle hit, the gate's world
// switch, each block of the finish parade (up an arpeggio), the reward count (ticks, at most one per
// RewardTickSeconds), each reward coin reaching the coin bar, and every button tap.
// The output pauses while the app is paused, has lost focus or game time stands still, and is
// silent while the player's "Sound" switch is off (PlayerData::Sound).
// With a game-time output (fixed-step runs) the controller renders the sound up to the clock at the
// start of every frame, so a cue of frame n starts at frame n's time.
// Lives for one run; main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/Output.h"
#include "platform/core/Event.h"
#include "platform/core/Object.h"
#include "screens/sound/GameSounds.h"
#include "util/ZalLog.h"

namespace CpiTemplate::Game::Scripts {
class MultiWorldController;
}

namespace Game::Scripts::Controllers {

class SoundController {
public:
    static constexpr double CoinRunGapSeconds = 1.0;
    static constexpr int CoinRunSteps = 7;          // whole tones up, then it stays at the top
    static constexpr double RewardTickSeconds = 0.045;
    static constexpr double SameCueSeconds = 0.05;  // a wall of obstacles (or pads) hit at once sounds once
    static constexpr float EngineGain = 0.11f;      // the hum at rest; up to twice that at full speed
    static constexpr float EngineBaseHz = 55.f;
    static constexpr float EngineHzPerSpeed = 9.f;  // hum frequency per unit of vehicle speed
    static constexpr double EngineLogSeconds = 0.5; // --debug-log: a line with the hum's pitch this often

    explicit SoundController(std::unique_ptr<Engine::Audio::Output> output);
    ~SoundController();
    SoundController(const SoundController&) = delete;
    SoundController& operator=(const SoundController&) = delete;

    Engine::Audio::Output& output() { return *_output; }
    // The hum's frequency for a vehicle speed.
    static float EngineHz(float speed);
    // The playback rate of the n-th coin of a run (0: the first).
    static float CoinPitch(int stepInRun);

    // For tests.
    int coinStep() const { return _coinStep; }
    bool paused() const { return _paused; }
    bool muted() const { return _muted; }
    float engineHz() const { return _engineHz; }
    bool engineRunning() const { return _engineVoice != 0; }

private:
    void OnCoin();
    void OnPad(float boost);
    void OnObstacle();
    void OnGate();
    void OnParadeStep(int block);
    void OnRewardCounted(int value);
    void OnCoinLanded();
    void OnTap();
    void FrameStart(); // game-time rendering, pause and the sound switch
    void FollowEngine();
    void UpdatePause();
    void Play(const Engine::Audio::Sound& s, float gain, float pitch = 1, uint8_t priority = 1);
    // True when the cue whose last start is `lastAt` started within SameCueSeconds; else notes now.
    static bool Again(double& lastAt);

    std::unique_ptr<Engine::Audio::Output> _output;
    GameSounds _bank;
    struct Bank {
        const Engine::Audio::Sound *coin, *padUp, *padDown, *obstacle, *gate, *paradeNote, *rewardTick, *coinLand, *tap;
    } _s{};
    ZaltroLog::ZalLog _log{"Sound", ZaltroLog::DebugLevels::Info};

    // Subscriptions, removed in the destructor.
    std::vector<std::function<void()>> _unsubscribe;
    std::vector<int> _hooks;

    Engine::Ref<CpiTemplate::Game::Scripts::MultiWorldController> _level;
    long _levelSearchFrame = -1000;
    uint32_t _engineVoice = 0;
    float _engineHz = 0;
    double _engineLogAt = 0;
    int _coinStep = -1;
    double _lastCoinAt = -1e9;
    double _lastTickAt = -1e9;
    double _lastPadAt = -1e9, _lastObstacleAt = -1e9;
    int _landed = 0;
    bool _appPaused = false, _focused = true, _paused = false, _muted = false;
    bool _levelOver = false; // between the level's Completed and the next level's Started
};

} // namespace Game::Scripts::Controllers
