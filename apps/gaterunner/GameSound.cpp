/*
 * Picks an audio device from the options, wraps it in an output and gives that to a sound
 * controller kept in the run's state. A device that cannot be opened costs the sound, not the
 * start.
 */
#include "GameSound.h"

#include <memory>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/Output.h"
#include "platform/core/Debug.h"
#include "platform/core/Runtime.h"
#include "screens/sound/SoundController.h"

namespace GateRunner {

namespace {

struct SoundOfRun {
    // Before the run's other states go: the controller unsubscribes from them and closes the device.
    static constexpr Engine::StateEnd End = Engine::StateEnd::First;
    std::unique_ptr<Game::Scripts::Controllers::SoundController> controller;
};

void StartSound(const Options& options) {
    using namespace Engine::Audio;
    // A fixed time step ties the mixing to game time, because such a run does not keep pace with
    // the real clock.
    const Clocking clocking = options.fixedDt ? Clocking::GameTime : Clocking::Realtime;
    std::unique_ptr<AudioDevice> device;
    if (options.headless || options.mute) device = std::make_unique<NullAudioDevice>();
    else device = CreatePlatformAudioDevice();
    auto output = std::make_unique<Output>(std::move(device), clocking);
    std::string why;
    // The failed output is replaced as a whole, with the same clocking, so the controller gets an
    // output either way.
    if (!output->Open(&why)) {
        Engine::Debug::LogWarning("gaterunner: playing without sound (" + why + ")");
        output = std::make_unique<Output>(std::make_unique<NullAudioDevice>(), clocking);
        output->Open(nullptr);
    }
    Engine::RunState<SoundOfRun>().controller =
        std::make_unique<Game::Scripts::Controllers::SoundController>(std::move(output));
}

} // namespace

// Order 5 falls between the scene steps at 0 and the screen controllers from 10 on.
void AddSoundStep(GameApp& app) { app.AddStep("sound", [](const Options& options) { StartSound(options); }, 5); }

} // namespace GateRunner
