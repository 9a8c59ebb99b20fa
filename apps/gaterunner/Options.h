#pragma once
// The command line of gaterunner. ParseOptions never exits or prints: main decides what to do
// with the result, so tests can check every rule in-process.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace GateRunner {

struct Options {
    bool help = false;
    bool headless = false;       // no window, no GL: simulation with the null renderer
    bool offscreen = false;      // real GL without a display
    int width = 540;             // --size WxH: window or render size
    int height = 960;
    std::filesystem::path dataDir;                      // --data-dir, else the default (DefaultDataDir)
    std::string gmUrl = "http://127.0.0.1:8787";        // --gm-url: replaces the baseUrl of assets/gm/gm-config.json
    std::optional<double> fixedDt;                      // --fixed-dt: manual clock step in seconds
    std::optional<long> frames;                         // --frames: quit after this many frames
    std::optional<double> seconds;                      // --seconds: quit after this much clock time
    bool autoplay = false;                              // --autoplay: the built-in bot plays
    std::optional<double> autoplaySkill;                // --autoplay-skill: the bot's skill, 0..1 (implies --autoplay)
    std::optional<uint64_t> seed;                       // --seed: seed of every random draw
    std::optional<std::filesystem::path> screenshot;    // --screenshot: PNG of the last frame
    bool debugLog = false;                              // --debug-log: component log on
    bool offline = false;                               // --offline: report no reachability
    bool dumpPrefs = false;                             // --dump-prefs: print the stores and exit
    bool demo = false;                                  // --demo: developers' demo scene
    bool mute = false;                                  // --mute: no sound (no audio device is opened)
    std::optional<std::string> deviceId;                // --device-id: this install's device id (default: the machine's)
};

struct ParseResult {
    Options options;
    // -1: go on and run. Otherwise exit at once with this code after printing `message`
    // (to stdout for 0, --help; to stderr otherwise, one line).
    int exitCode = -1;
    std::string message;
};

// Parses argv (argv[0] is the program). Both "--opt value" and "--opt=value" are accepted.
// An unknown option or a bad value gives exit code 2 and a one-line reason.
ParseResult ParseOptions(const std::vector<std::string>& args);
ParseResult ParseOptions(int argc, const char* const* argv);

std::string UsageText();

// $XDG_DATA_HOME/gaterunner, else ~/.local/share/gaterunner.
std::filesystem::path DefaultDataDir();

} // namespace GateRunner
