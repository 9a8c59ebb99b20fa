#pragma once
// The controller's rumble for the player's "Vibration" switch: a short, light pulse on an obstacle
// hit, a gate's world switch and the win. Nothing when the switch is off or no controller is
// connected. GameFeel plays them on the game's events.
namespace CpiTemplate::Game::Scripts {

struct HapticPulse {
    float lowFrequency;  // heavy motor, 0..1
    float highFrequency; // light motor, 0..1
    float seconds;       // on the unscaled clock
};

class Haptics {
public:
    static constexpr HapticPulse Hit{0.5f, 0.3f, 0.15f};
    static constexpr HapticPulse GateSwitch{0.15f, 0.35f, 0.08f};
    static constexpr HapticPulse Win{0.3f, 0.45f, 0.3f};

    // Plays `pulse` on every connected controller when the switch is on (no stats loaded yet counts
    // as off). Returns how many controllers took it.
    static int Play(const HapticPulse& pulse);
};

} // namespace CpiTemplate::Game::Scripts
