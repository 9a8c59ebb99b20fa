/*
 * Plays a level without a person by driving a simulated pointer. Each Update finds the level, taps
 * until it has started, then keeps the pointer held and drags it sideways towards a chosen x. That
 * x comes from ChooseX, which puts an approaching gate ahead of coins, obstacles and boosts;
 * CarelessX delays and blurs the choice at lower skill, and SteerTowards turns it into pixels. The
 * request made for the run sets the skill when Install creates the bot.
 */
#include "game/autoplay/AutoplayBot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/track/TrackObjects.h"
#include "game/vehicles/MultiPlayerController.h"
#include "game/worlds/DualPortalController.h"
#include "game/worlds/MultiWorldController.h"
#include "game/worlds/WorldController.h"
#include "platform/app/Random.h"
#include "platform/core/GameObject.h"
#include "platform/core/Runtime.h"
#include "platform/input/Screen.h"
#include "platform/spline/SplineFollower.h"
#include "platform/time/Time.h"
#include "portals/Portal.h"

namespace CpiTemplate::Game::Scripts {

using namespace Engine;

namespace {
constexpr float LookAhead = 32.f;
constexpr float GateApproach = 22.f;
const float Lanes[] = {-1.8f, -1.2f, -0.6f, 0.f, 0.6f, 1.2f, 1.8f};

Vector2 Centre() { return {Screen::width() * 0.5f, Screen::height() * 0.35f}; }
} // namespace

namespace {
// The run's request (Engine::RunState): no bot unless the app asks for one.
struct Request {
    bool autoplay = false;
    // Empty means not given, which differs from 0: a skill of 0 still asks for a bot.
    std::optional<double> skill;
};
Request& RunRequest() { return RunState<Request>(); }
} // namespace

void AutoplayBot::RequestForRun(bool autoplay, std::optional<double> skill) { RunRequest() = {autoplay, skill}; }

bool AutoplayBot::RequestedOnCommandLine() { return RunRequest().autoplay || RunRequest().skill.has_value(); }

float AutoplayBot::SkillFromCommandLine() {
    const auto& given = RunRequest().skill;
    // Clamping would let NaN through, so a non-finite skill counts as full skill.
    if (!given || !std::isfinite(*given)) return 1.f;
    return static_cast<float>(std::clamp(*given, 0.0, 1.0));
}

void AutoplayBot::SetSkill(float skill) { _skill = std::isfinite(skill) ? std::clamp(skill, 0.f, 1.f) : 1.f; }

AutoplayBot* AutoplayBot::Install() {
    if (auto* bot = FindObjectOfType<AutoplayBot>(true)) return bot;
    GameObject* go = CreateGameObject("AutoplayBot");
    go->DontDestroyOnLoad();
    auto* bot = go->AddComponent<AutoplayBot>();
    bot->SetSkill(SkillFromCommandLine());
    return bot;
}

void AutoplayBot::Press(Vector2 at) {
    if (_pointer.pressed()) return;
    _pointer.PressAt(at);
}

void AutoplayBot::Release() {
    if (_pointer.pressed()) _pointer.Release();
}

float AutoplayBot::ChooseX(WorldController* world, float playerDistance, float currentX) {
    // The gate ahead decides the side first: the portal towards a world not yet visited.
    for (auto& g : world->PortalsOnWorld) {
        if (!g || !g->IsScanning() || g->IsPortalStarted()) continue;
        float ahead = g->GateDistance() - playerDistance;
        if (ahead <= 0 || ahead > GateApproach) continue;
        // The side is settled once per gate; deciding again each frame could flip the random pick
        // and make the bot swerve.
        if (_decidedGate.Get() != g.Get()) {
            _decidedGate = g;
            auto worldBehind = [](Core::Portal* p) -> WorldController* {
                return p && p->LinkedPortal() ? dynamic_cast<WorldController*>(p->LinkedPortal()->PortalWorld.Get()) : nullptr;
            };
            const auto& seen = _level->PassedWorlds();
            auto fresh = [&](WorldController* w) { return w && std::find(seen.begin(), seen.end(), w->Name) == seen.end(); };
            bool leftFresh = fresh(worldBehind(g->LeftPortal())), rightFresh = fresh(worldBehind(g->RightPortal()));
            // A single unvisited world wins outright; with both or neither unvisited, chance picks
            // the side.
            if (leftFresh != rightFresh) _gateSide = rightFresh ? 1.f : -1.f;
            else _gateSide = Random::Range(0, 2) == 0 ? -1.f : 1.f;
        }
        return _gateSide * 1.4f;
    }

    if (_itemsWorld.Get() != world || (_itemsAge += Time::deltaTime()) > 0.5f) Gather(world);
    struct Near { float x, ahead, reach, value; };
    std::vector<Near> items;
    for (auto& it : _items) {
        auto* o = it.object.Get();
        if (!o || !o->gameObject()->activeInHierarchy()) continue;
        if (auto* c = dynamic_cast<MoneyController*>(o); c && c->Collected()) continue;
        if (auto* c = dynamic_cast<ObstacleController*>(o); c && c->IsCollided()) continue;
        float ahead = o->TrackDistance() - playerDistance;
        // Things up to 0.5 behind still count, at full weight because their distance is raised to
        // 0.
        if (ahead >= -0.5f && ahead <= LookAhead) items.push_back({o->XAxis(), std::max(ahead, 0.f), it.reach, it.value});
    }
    float best = currentX, bestScore = -1e9f;
    for (float lane : Lanes) {
        // Moving costs 0.15 per unit, and an item's value fades with distance. From x 0, a coin at
        // x 0.6 and 10 ahead gives lane 0.6 a score of 1 / 1.8 - 0.09, about 0.47, against 0 for
        // staying; an obstacle there instead would contribute about -6.7.
        float score = -0.15f * std::abs(lane - currentX);
        for (auto& it : items)
            if (std::abs(it.x - lane) <= it.reach) score += it.value / (1.f + 0.08f * it.ahead);
        if (score > bestScore) { bestScore = score; best = lane; }
    }
    return best;
}

float AutoplayBot::CarelessX(WorldController* world, float playerDistance, float currentX) {
    if (_skill >= 1.f) return ChooseX(world, playerDistance, currentX);
    if ((_lookWait -= Time::deltaTime()) > 0) return _plannedX;
    _lookWait = (1.f - _skill) * 0.6f;
    const float careless = 1.f - _skill;
    if (Random::value() < careless * 0.6f) return _plannedX; // looked, but not at what matters
    _plannedX = std::clamp(ChooseX(world, playerDistance, currentX) + Random::Range(-1.f, 1.f) * careless * 0.9f, -2.f, 2.f);
    return _plannedX;
}

void AutoplayBot::Gather(WorldController* world) {
    _itemsWorld = Ref<WorldController>(world);
    _itemsAge = 0;
    _items.clear();
    for (auto* c : world->GetComponentsInChildren<MoneyController>()) _items.push_back({Ref<TrackObject>(c), 0.55f, 1.f});
    // At equal distance one obstacle outweighs eleven coins, and its wider reach also lowers the
    // score of neighbouring lanes.
    for (auto* o : world->GetComponentsInChildren<ObstacleController>()) _items.push_back({Ref<TrackObject>(o), 1.15f, -12.f});
    for (auto* p : world->GetComponentsInChildren<SpeedBoostIndicatorController>()) {
        float b = 0;
        // A zero or negative boost is something to avoid; one for which BoostOf returns false is
        // left out.
        if (BoostOf(p->Coefficient(), b)) _items.push_back({Ref<TrackObject>(p), 0.8f, b > 0 ? 2.5f : -5.f});
    }
}

void AutoplayBot::SteerTowards(float wantedX, float currentTarget, float speedRatio) {
    float dt = Time::deltaTime();
    // These checks also keep perPixel above zero for the division below.
    if (!_pointer.pressed() || dt <= 0 || speedRatio < 0.05f) return;
    // A drag of dx pixels moves the steering target by dt x 200 x ratio x dx / width.
    float perPixel = dt * 200.f * speedRatio / static_cast<float>(Screen::width());
    // With dt 0.02, ratio 1 and width 1000, a pixel is worth 0.004, so a gap of 0.6 asks for 150
    // pixels; the cap of 30 covers 0.12 now and leaves the rest to later frames.
    float dx = std::clamp((wantedX - currentTarget) / perPixel, -30.f, 30.f);
    if (std::abs(dx) < 0.5f) return;
    Vector2 next = _pointer.position() + Vector2(dx, 0);
    if (next.x < 20 || next.x > static_cast<float>(Screen::width()) - 20) {
        // Out of room: lift and press again in the middle (a short coast, as a person would).
        Release();
        return;
    }
    _pointer.DragTo(next);
}

void AutoplayBot::Update() {
    // Looking the level up is a scene search: four times a second while there is none.
    MultiWorldController* level = _level.Get();
    if (!level && (_searchWait -= Time::unscaledDeltaTime()) <= 0) {
        _searchWait = 0.25f;
        level = FindObjectOfType<MultiWorldController>();
    }
    if (level != _level.Get()) {
        _level = Ref<MultiWorldController>(level);
        _waitBeforeTap = 1.0f; // let the curtain clear, as a person would
        _decidedGate.Reset();
        _lookWait = 0;
        _plannedX = 0;
        Release();
    }
    if (!level) {
        Release();
        return;
    }
    // This comes before the Started check, so the pointer is lifted even when the tap has just
    // started the level.
    if (_tapPending) { // second half of a tap
        Release();
        _tapPending = false;
        return;
    }
    if (!level->Started()) {
        _waitBeforeTap -= Time::unscaledDeltaTime();
        if (_waitBeforeTap <= 0 && !_pointer.pressed()) {
            Press(Centre());
            _tapPending = true;
            ++_taps;
            _waitBeforeTap = 0.5f;
        }
        return;
    }
    WorldController* world = level->CurrentActiveWorld();
    MultiPlayerController* player = world ? world->GetMultiPlayerController() : nullptr;
    if (!player || player->EndReached()) {
        Release();
        return;
    }
    // Also presses again after SteerTowards ran out of room; dragging waits for the next Update.
    if (!_pointer.pressed()) {
        Press(Centre());
        return;
    }
    if (_skill <= 0.f) return; // holds on and never steers
    float distance = player->SplineController() ? player->SplineController()->distance : 0.f;
    _wantedX = CarelessX(world, distance, player->TargetX());
    // Without a positive movement speed the ratio is 0, which makes SteerTowards do nothing.
    float ratio = player->MovementSpeed() > 0 ? player->CurrentSpeed() / player->MovementSpeed() : 0.f;
    SteerTowards(_wantedX, player->TargetX(), ratio);
}

} // namespace CpiTemplate::Game::Scripts
