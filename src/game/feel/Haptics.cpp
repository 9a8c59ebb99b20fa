/*
 * Passes a rumble pulse to the input layer once stats are loaded, vibration is on and a controller
 * is connected.
 */
#include "game/feel/Haptics.h"

#include "game/PlayerData.h"
#include "game/PlayerStats.h"
#include "platform/input/Input.h"

namespace CpiTemplate::Game::Scripts {

int Haptics::Play(const HapticPulse& pulse) {
    // Initialization is tested first, so the switch isn't read before the stats exist.
    if (!::Plugins::KelStats::PlayerStats::IsInitialized() || !::Game::Scripts::Models::PlayerData::Vibration()) return 0;
    if (Engine::Input::gamepadCount() == 0) return 0;
    return Engine::Input::RumbleGamepads(pulse.lowFrequency, pulse.highFrequency, pulse.seconds);
}

} // namespace CpiTemplate::Game::Scripts
