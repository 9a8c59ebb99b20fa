#pragma once
// One step of the player's progress (a level, or the first start up to the first level): how
// often it ended with an outcome and the whole seconds it took. Only the first four fields are
// stored and sent; the stopwatch times the running step.
#include <cstdint>
#include <string>

#include "platform/json/Json.h"
#include "platform/time/Stopwatch.h"

namespace ZaltroGM::Models {

struct PlayerProgress {
    std::string stepName;  // levels: "L" + level with at least three digits (L001, L042, L1234)
    int32_t stepCount = 0; // 0 while running, 1 when stopped, summed when records merge
    int32_t stepDuration = 0;
    int32_t status = 0;    // 0 while running; when stopped 1 success, 0 otherwise
    Engine::Stopwatch _stopwatch; // running time since the last save; not serialized

    // Timer created, not running.
    PlayerProgress() = default;
    // Timer started.
    explicit PlayerProgress(std::string name) : stepName(std::move(name)), _stopwatch(Engine::Stopwatch::StartNew()) {}

    // stepName followed by status in decimal (L0011, GameStart1): records merge by this.
    std::string Key() const { return stepName + std::to_string(status); }

    void Pause() { _stopwatch.Stop(); }
    void Resume() { _stopwatch.Start(); }
    // Adds the timer's whole seconds (halves to even) and leaves it stopped at zero.
    void SaveDuration();
    void Finalize(int32_t targetStatus) {
        stepCount = 1;
        status = targetStatus;
        SaveDuration();
    }

    bool operator==(const PlayerProgress& o) const {
        return stepName == o.stepName && stepCount == o.stepCount && stepDuration == o.stepDuration && status == o.status;
    }
};

GR_JSON_RECORD(PlayerProgress, stepName, stepCount, stepDuration, status)

// "Level 7" → "L007".
std::string LevelStepName(int level);

} // namespace ZaltroGM::Models
