/*
 * Turns game events into sound cues and keeps an engine hum in step with the vehicle. The
 * constructor loads the cues into the output, subscribes to the events and adds two frame hooks.
 * FrameStart moves the output clock first, then applies pause and mute, so cues raised later in
 * the frame use the new time. FollowEngine runs in LateUpdate and starts, retunes or stops the
 * single hum voice. The destructor undoes the subscriptions and hooks, since they all capture this
 * object.
 */
#include "screens/sound/SoundController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/LevelBehaviour.h"
#include "game/PlayerData.h"
#include "game/PlayerStats.h"
#include "game/track/FinishLineController.h"
#include "game/track/TrackObjects.h"
#include "game/vehicles/MultiPlayerController.h"
#include "game/worlds/DualPortalController.h"
#include "game/worlds/MultiWorldController.h"
#include "game/worlds/WorldController.h"
#include "platform/core/Runtime.h"
#include "platform/time/Time.h"
#include "platform/ui/Button.h"
#include "screens/gameover/GameOverPanel.h"
#include "screens/rewards/MovingCoinAnimator.h"

namespace Game::Scripts::Controllers {

namespace Track = CpiTemplate::Game::Scripts;
using Engine::Time;

namespace {
// The finish fanfare climbs a major arpeggio, one note per block.
constexpr int ParadeSemitones[] = {0, 4, 7, 12, 16, 19, 24};
// Playback ratio for a shift of n semitones: 12 gives 2, 7 gives about 1.498.
float Semitones(double n) { return static_cast<float>(std::pow(2.0, n / 12.0)); }

// snprintf cuts the text at 31 characters, so a huge value is shortened and does not overrun the
// buffer.
std::string Fixed(double v, int places) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", places, v);
    return text;
}
} // namespace

// A negative speed counts as standing still, so the pitch does not fall below EngineBaseHz.
float SoundController::EngineHz(float speed) { return EngineBaseHz + EngineHzPerSpeed * std::max(0.f, speed); }

// A whole tone per coin: step 0 plays at 1, step 1 at about 1.122, step 3 at about 1.414. Steps
// past CoinRunSteps keep the top pitch.
float SoundController::CoinPitch(int stepInRun) { return Semitones(2.0 * std::clamp(stepInRun, 0, CoinRunSteps)); }

SoundController::SoundController(std::unique_ptr<Engine::Audio::Output> output)
    : _output(std::move(output)), _bank(MakeGameSounds()) {
    auto& o = *_output;
    // Filled by position, so the order here must match the fields of _s.
    _s = {o.Add(_bank.coin),       o.Add(_bank.padUp),      o.Add(_bank.padDown),
          o.Add(_bank.obstacle),   o.Add(_bank.gate),       o.Add(_bank.paradeNote),
          o.Add(_bank.rewardTick), o.Add(_bank.coinLand),   o.Add(_bank.tap)};

    auto subscribe = [this](auto& event, auto handler) {
        Engine::EventToken token = event.Subscribe(handler);
        // The token is copied but the event is held by reference, so the event must still exist
        // when the destructor runs these closures.
        _unsubscribe.push_back([&event, token] { event.Unsubscribe(token); });
    };
    subscribe(Track::MoneyController::PickedUp, [this] { OnCoin(); });
    subscribe(Track::SpeedBoostIndicatorController::Hit, [this](float boost) { OnPad(boost); });
    subscribe(Track::ObstacleController::Hit, [this](Track::ObstacleType) { OnObstacle(); });
    subscribe(Track::DualPortalController::PassTroughPortal, [this] { OnGate(); });
    subscribe(Track::FinishLineController::ParadeStep, [this](int block) { OnParadeStep(block); });
    subscribe(Views::GameOverPanel::RewardCounted, [this](int value) { OnRewardCounted(value); });
    subscribe(Views::MovingCoinAnimator::CoinLanded, [this] { OnCoinLanded(); });
    subscribe(Engine::Button::AnyClick(), [this](Engine::Button&) { OnTap(); });
    // A lost level keeps its vehicle until the end panel is done; the hum ends with the level.
    subscribe(LevelBehaviour::Started, [this] { _levelOver = false; });
    subscribe(LevelBehaviour::Completed, [this](bool) { _levelOver = true; });

    auto& rt = Engine::Runtime::Get();
    subscribe(rt.PauseChanged, [this](bool paused) {
        _appPaused = paused;
        UpdatePause();
    });
    subscribe(rt.FocusChanged, [this](bool focused) {
        _focused = focused;
        UpdatePause();
    });
    // Before the window's event pump (-2000), so that the frame's cues start at the frame's time.
    _hooks.push_back(rt.AddHook(Engine::Phase::Input, [this] { FrameStart(); }, -3000));
    _hooks.push_back(rt.AddHook(Engine::Phase::LateUpdate, [this] { FollowEngine(); }, 500));
    // The start of the sound is the clock now (before the first frame).
    _output->AdvanceTo(Time::unscaledTimeAsDouble());
    _log.Info("Sound on " + _output->DeviceName() + (_output->clocking() == Engine::Audio::Clocking::GameTime
                                                          ? ", by game time from " + Fixed(Time::unscaledTimeAsDouble(), 4) + " s"
                                                          : ", real time"));
}

SoundController::~SoundController() {
    for (auto& off : _unsubscribe) off();
    // Current may return null, and then there is no runtime to take the hooks from.
    if (auto* rt = Engine::Runtime::Current())
        for (int id : _hooks) rt->RemoveHook(id);
    _output->StopAll();
}

// The cues pass priorities from 0 (reward tick, landing coin) up to 5 (button tap).
void SoundController::Play(const Engine::Audio::Sound& s, float gain, float pitch, uint8_t priority) {
    _output->Play(&s, gain, pitch, false, priority);
}

void SoundController::OnCoin() {
    const double now = Time::unscaledTimeAsDouble();
    // A coin within the gap of the previous one moves the run up a step; a later one starts again
    // at the base pitch. The gap is measured from the last coin, so a long run can go on at the
    // top step.
    _coinStep = now - _lastCoinAt <= CoinRunGapSeconds ? std::min(_coinStep + 1, CoinRunSteps) : 0;
    _lastCoinAt = now;
    Play(*_s.coin, 0.8f, CoinPitch(_coinStep), 3);
}

// True while the same cue is too recent to repeat. A rejected hit leaves `lastAt` alone, so the
// window runs from the last cue played and a steady stream of hits still sounds at intervals. Pads
// and obstacles keep separate times and do not silence each other.
bool SoundController::Again(double& lastAt) {
    const double now = Time::unscaledTimeAsDouble();
    if (now - lastAt < SameCueSeconds) return true;
    lastAt = now;
    return false;
}

void SoundController::OnPad(float boost) {
    // A boost of exactly 0 takes the rising sound.
    if (!Again(_lastPadAt)) Play(boost >= 0 ? *_s.padUp : *_s.padDown, 0.8f, 1, 2);
}

void SoundController::OnObstacle() {
    if (!Again(_lastObstacleAt)) Play(*_s.obstacle, 0.8f, 1, 4); // with the hum at full speed, still under the limiter
}

void SoundController::OnGate() { Play(*_s.gate, 0.8f, 1, 4); }

void SoundController::OnParadeStep(int block) {
    const int n = static_cast<int>(std::size(ParadeSemitones));
    // Blocks past the seventh stay on the top note, 24 semitones up, which is four times the base
    // pitch.
    const int semis = ParadeSemitones[std::clamp(block, 0, n - 1)];
    Play(*_s.paradeNote, 0.8f, Semitones(semis), 3);
    if (block == 0) Play(*_s.paradeNote, 0.5f, Semitones(semis + 7), 3); // the fanfare opens on a fifth
}

void SoundController::OnRewardCounted(int) {
    // The count changes every frame; a tick every RewardTickSeconds keeps it a rattle, not a buzz.
    const double now = Time::unscaledTimeAsDouble();
    if (now - _lastTickAt < RewardTickSeconds) return;
    _lastTickAt = now;
    Play(*_s.rewardTick, 0.7f, 1, 0);
}

void SoundController::OnCoinLanded() {
    // Three pitches in turn, so a stream of coins does not drone on one note.
    static constexpr float Pitches[] = {1.f, 1.122f, 1.26f};
    // The second and third pitches are about two and four semitones above the first.
    Play(*_s.coinLand, 0.6f, Pitches[_landed++ % 3], 0);
}

void SoundController::OnTap() { Play(*_s.tap, 0.8f, 1, 5); }

void SoundController::UpdatePause() {
    // The time scale is polled here through FrameStart, while pause and focus changes also call
    // this at once. Any one of the three is enough to pause, so regaining focus does not resume a
    // paused app.
    const bool paused = _appPaused || !_focused || Time::timeScale() <= 0;
    if (paused == _paused) return;
    _paused = paused;
    _output->SetPaused(paused);
    _log.Info(paused ? "Sound paused" : "Sound resumed");
}

void SoundController::FrameStart() {
    _output->AdvanceTo(Time::unscaledTimeAsDouble());
    UpdatePause();
    // The setting is read only once the stats are initialised and hold a Sound entry; until then
    // the sound stays on.
    const bool muted = Plugins::KelStats::PlayerStats::IsInitialized() &&
                       Plugins::KelStats::PlayerStats::HasStat(Models::StatKeys::Sound) && !Models::PlayerData::Sound();
    if (muted != _muted) {
        _muted = muted;
        _output->SetMasterGain(muted ? 0.f : 1.f);
        _log.Info(muted ? "Sound switched off" : "Sound switched on");
    }
}

// The hum runs from the start tap to the finish (or the level's end), at the pitch of the speed the
// vehicle's label shows.
void SoundController::FollowEngine() {
    // Searching the scene is limited to once in ten frames: a failed search at frame 120 is
    // repeated at 130 at the earliest. An emptied reference starts the search again.
    if (!_level && Time::frameCount() - _levelSearchFrame >= 10) {
        _levelSearchFrame = Time::frameCount();
        _level = Engine::Ref<Track::MultiWorldController>(Engine::FindObjectOfType<Track::MultiWorldController>());
    }
    Track::MultiPlayerController* vehicle = nullptr;
    if (auto* level = _level.Get(); level && level->Started())
        if (auto* world = level->CurrentActiveWorld()) vehicle = world->GetMultiPlayerController();
    // A missing level, an unstarted one, a missing world or a missing vehicle all leave `vehicle`
    // null and so end the hum.
    const bool running = vehicle && !vehicle->EndReached() && !_levelOver;
    if (!running) {
        // Voice 0 means no hum, so the stop and its log line happen once.
        if (_engineVoice) {
            _output->Stop(_engineVoice);
            _engineVoice = 0;
            _log.Info("Engine off at " + Fixed(Time::unscaledTimeAsDouble(), 4) + " s");
        }
        return;
    }
    const float speed = vehicle->CurrentSpeed() * (1 + vehicle->BoostPer());
    const float hz = EngineHz(speed);
    // Full speed is twice the movement speed, and at least 1 so that the division below is
    // defined. With a movement speed of 10 and a boosted speed of 15, the gain is 1.75 ×
    // EngineGain; it tops out at 2 × EngineGain.
    const float fullSpeed = std::max(1.f, vehicle->MovementSpeed() * 2);
    const float gain = EngineGain * (1 + std::clamp(speed / fullSpeed, 0.f, 1.f));
    if (!_engineVoice) {
        _engineVoice = _output->PlayTone(hz, gain);
        // Makes the first log line due in this same frame.
        _engineLogAt = 0;
    } else {
        // The running voice is adjusted in place; a new tone per frame would pile up voices.
        _output->SetPitch(_engineVoice, hz);
        _output->SetGain(_engineVoice, gain);
    }
    _engineHz = hz;
    const double now = Time::unscaledTimeAsDouble();
    if (now >= _engineLogAt) {
        _engineLogAt = now + EngineLogSeconds;
        _log.Info("Engine " + Fixed(hz, 1) + " Hz at speed " + Fixed(speed, 2) + " at " + Fixed(now, 4) + " s");
    }
}

} // namespace Game::Scripts::Controllers
