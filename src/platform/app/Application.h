#pragma once
// Application services: what the game asks the platform about itself and the device.
//
// Settings made while an engine Runtime is current (identifier, overrides, frame rate, data path,
// ...) return to their defaults when that Runtime ends, so tests stay independent; the game sets
// them once at start-up after creating its Runtime. Main thread only.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace Engine {

enum class RuntimePlatform { LinuxPlayer, LinuxEditor, WindowsPlayer, OSXPlayer, IPhonePlayer, Android };

const char* RuntimePlatformName(RuntimePlatform p);

enum class NetworkReachability {
    NotReachable = 0,
    ReachableViaCarrierDataNetwork = 1,
    ReachableViaLocalAreaNetwork = 2,
};

class Application {
public:
    // --- identity ---
    // LinuxPlayer on this build; SetPlatformOverride lets tests take a mobile code path.
    static RuntimePlatform platform();
    static void SetPlatformOverride(std::optional<RuntimePlatform> p);
    static bool isMobilePlatform();
    // "com.zaltro.gaterunner" unless set.
    static const std::string& identifier();
    static void SetIdentifier(const std::string& id);
    // "1.0" unless set.
    static const std::string& version();
    static void SetVersion(const std::string& v);

    // --- device ---
    // English name of the system language ("English", "German", "Turkish", ...) from LC_ALL,
    // LC_MESSAGES or LANG; "Unknown" when the language is not one the engine names. The C/POSIX
    // locale speaks English.
    static std::string systemLanguage();
    static void SetSystemLanguageOverride(std::optional<std::string> name);
    // Language name for a locale text such as "de_DE.UTF-8" (exposed for tests and tools).
    static std::string LanguageNameFromLocale(const std::string& locale);
    // Maker and product of the machine when the firmware says, else the CPU architecture.
    static std::string deviceModel();
    // Kernel and distribution, for example "Linux 6.1 Debian GNU/Linux 12".
    static std::string operatingSystem();
    // A stable id of this machine: SHA-256 (hex) of the system's machine id mixed with a fixed
    // label, never the raw id. Without a machine id, a random id kept in the data directory.
    static std::string deviceUniqueIdentifier();

    // --- network ---
    // The desktop rule: reachable over the local network when a non-loopback interface is up with
    // an address. The override (--offline, tests) wins when set.
    static NetworkReachability internetReachability();
    static void SetReachabilityOverride(std::optional<NetworkReachability> r);

    // --- outside world ---
    // Opens `url` in the desktop's handler (xdg-open, started directly with the url as its one
    // argument, never through a shell) when external opening is on; otherwise only records it.
    // A text without a URL scheme (for example one starting with '-') is refused with a warning.
    static void OpenURL(const std::string& url);
    static const std::string& lastOpenedUrl();
    // Off by default (tests, headless runs); the windowed game turns it on.
    static void SetOpenUrlExternally(bool on);

    // Ends the game at the end of the current frame, through the normal quit path.
    static void Quit();

    // -1 = as fast as the platform presents (the default).
    static int targetFrameRate();
    static void SetTargetFrameRate(int fps);
    // 0 = off, 1 = every vertical blank (the default), 2 = every second one.
    static int vSyncCount();
    static void SetVSyncCount(int n);

    // The data directory (--data-dir).
    static const std::filesystem::path& persistentDataPath();
    static void SetPersistentDataPath(const std::filesystem::path& p);

    // The advertising id request. This platform has no advertising id: the callback receives the
    // all-zero id "00000000-0000-0000-0000-000000000000", tracking off and an empty error, at the
    // start of the next frame. Returns false when no Runtime runs (the callback is never called).
    using AdvertisingIdCallback = std::function<void(const std::string& advertisingId, bool trackingEnabled,
                                                     const std::string& error)>;
    static bool RequestAdvertisingIdentifierAsync(AdvertisingIdCallback callback);
    static constexpr const char* ZeroAdvertisingId = "00000000-0000-0000-0000-000000000000";

    // --- command line: the app hands its options down as typed values, each to the module that
    // reads it; this one is the engine's ---
    // --debug-log: modules with their own logs switch them on when this is set.
    static bool debugLogRequested();
    static void SetDebugLogRequested(bool on);

    // --- tests ---
    // Reads the machine id from `file` instead of the system's (nullopt: the system's again).
    static void SetMachineIdFileForTests(std::optional<std::filesystem::path> file);
    // Waits until every URL handler started by OpenURL has ended.
    static void WaitForUrlHandlersForTests();
};

} // namespace Engine
