/*
 * Answers questions about the program and its machine (platform, language, device, network) and
 * holds the run's settings. Settings sit in one State, reached through St and Mutate, where an
 * override wins over detection from environment variables, system files and system calls.
 * Advertising id requests wait in that state until a PreUpdate hook answers them in a later frame.
 * Spawned URL handlers and the fallback device id are kept per process instead, so they outlast a
 * run.
 */
#include "platform/app/Application.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <vector>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/core/Debug.h"
#include "platform/core/Runtime.h"
#include "platform/time/Time.h"

extern char** environ;

namespace Engine {

namespace {

struct PendingAdId {
    long requestedFrame;
    Application::AdvertisingIdCallback callback;
};

struct State {
    // An empty optional here, or in the two overrides below, means the getter works out the value
    // itself.
    std::optional<RuntimePlatform> platformOverride;
    std::string identifier = "com.zaltro.gaterunner";
    std::string version = "1.0";
    std::optional<std::string> languageOverride;
    std::optional<NetworkReachability> reachabilityOverride;
    std::string lastOpenedUrl;
    bool openExternally = false;
    int targetFrameRate = -1;
    int vSyncCount = 1;
    std::filesystem::path dataPath;
    bool debugLog = false;
    std::vector<PendingAdId> pendingAdIds;
    // Handle of the installed PreUpdate hook, 0 while none is installed.
    int adIdHook = 0;
};

// Settings are state of the run (Engine::RunState): made under a Runtime, they end with it.
State& St() { return RunState<State>(); }
State& Mutate() { return St(); }

// URL handlers not yet reaped: processes of this process, whatever run started them.
std::vector<pid_t>& Children() {
    static std::vector<pid_t> children;
    return children;
}

// Strips white space at both ends. The unsigned char parameter matters because isspace is
// undefined for negative values; base() turns the reverse iterator into the position just past the
// last kept character.
std::string Trim(std::string s) {
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

// A missing or unreadable file gives an empty string, which callers treat the same as an empty
// first line.
std::string ReadFirstLine(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::string line;
    if (in) std::getline(in, line);
    return Trim(line);
}

// Writes the high half of a byte before the low one, so 0x3f becomes "3f". The 32-byte digest
// gives 64 characters, a length deviceUniqueIdentifier checks for.
std::string Sha256Hex(const std::string& data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out += digits[md[i] >> 4];
        out += digits[md[i] & 15];
    }
    return out;
}

std::optional<std::filesystem::path> g_machineIdFile; // tests point this elsewhere

void ReapChildren() {
    auto& c = Children();
    // With WNOHANG, waitpid returns 0 for a handler still running, which stays listed. A pid
    // (exited and now reaped) or -1 (nothing to wait for) removes the entry. Without this,
    // finished handlers would remain as zombies.
    c.erase(std::remove_if(c.begin(), c.end(), [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; }),
            c.end());
}

// A URL scheme: a letter, then letters, digits, '+', '-' or '.', then ':'.
bool HasScheme(const std::string& url) {
    if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return false;
    for (size_t i = 1; i < url.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        // Something must follow the colon: "mailto:" is refused, "mailto:a" accepted.
        if (c == ':') return i + 1 < url.size();
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

void DeliverAdIds() {
    auto& s = St();
    std::vector<PendingAdId> due;
    auto& p = s.pendingAdIds;
    for (auto it = p.begin(); it != p.end();) {
        // The strict comparison keeps a callback out of the frame that asked for it: a request
        // made in frame 10 is due from frame 11 on.
        if (it->requestedFrame < Time::frameCount()) {
            due.push_back(std::move(*it));
            it = p.erase(it);
        } else {
            ++it;
        }
    }
    // The hook goes once the list is empty, and its handle is cleared before the callbacks run, so
    // a callback that makes a new request installs a new hook.
    if (p.empty() && s.adIdHook && Runtime::Current()) {
        Runtime::Current()->RemoveHook(s.adIdHook);
        s.adIdHook = 0;
    }
    // Callbacks run from a separate list because they may add to pendingAdIds, which would
    // invalidate iterators into it. The answer is the zero id whatever the platform.
    for (auto& d : due) d.callback(Application::ZeroAdvertisingId, false, "");
}

} // namespace

const char* RuntimePlatformName(RuntimePlatform p) {
    switch (p) {
    case RuntimePlatform::LinuxPlayer: return "LinuxPlayer";
    case RuntimePlatform::LinuxEditor: return "LinuxEditor";
    case RuntimePlatform::WindowsPlayer: return "WindowsPlayer";
    case RuntimePlatform::OSXPlayer: return "OSXPlayer";
    case RuntimePlatform::IPhonePlayer: return "IPhonePlayer";
    case RuntimePlatform::Android: return "Android";
    }
    // Reached when the value matches none of the enumerators, for example after a cast from an
    // integer.
    return "LinuxPlayer";
}

RuntimePlatform Application::platform() { return St().platformOverride.value_or(RuntimePlatform::LinuxPlayer); }
void Application::SetPlatformOverride(std::optional<RuntimePlatform> p) { Mutate().platformOverride = p; }
bool Application::isMobilePlatform() {
    auto p = platform();
    return p == RuntimePlatform::IPhonePlayer || p == RuntimePlatform::Android;
}

const std::string& Application::identifier() { return St().identifier; }
void Application::SetIdentifier(const std::string& id) { Mutate().identifier = id; }
const std::string& Application::version() { return St().version; }
void Application::SetVersion(const std::string& v) { Mutate().version = v; }

// Letter case does not matter, since the language is lowered and the territory raised: "ZH-tw"
// gives "zh" and "TW", hence "ChineseTraditional". Parsing stops at the first character that fits
// neither part, so an encoding suffix is ignored.
std::string Application::LanguageNameFromLocale(const std::string& locale) {
    // "de_DE.UTF-8@euro" → language "de", territory "DE".
    std::string lang, territory;
    size_t i = 0;
    while (i < locale.size() && std::isalpha(static_cast<unsigned char>(locale[i])))
        lang += static_cast<char>(std::tolower(static_cast<unsigned char>(locale[i++])));
    if (i < locale.size() && (locale[i] == '_' || locale[i] == '-')) {
        ++i;
        while (i < locale.size() && std::isalnum(static_cast<unsigned char>(locale[i])))
            territory += static_cast<char>(std::toupper(static_cast<unsigned char>(locale[i++])));
    }
    // Covers "C" and "C.UTF-8" as well as "POSIX"; otherwise these would fall through to
    // "Unknown".
    if (locale == "POSIX" || (lang == "c" && (i == locale.size() || locale[i] == '.'))) return "English";
    // The second part may also be a script: "zh-Hant" is traditional, while "zh_CN", "zh-Hans" and
    // plain "zh" are simplified.
    if (lang == "zh")
        return territory == "TW" || territory == "HK" || territory == "MO" || territory == "HANT" ? "ChineseTraditional"
                                                                                                : "ChineseSimplified";
    // Several codes may share a name: "iw" and "in" are older codes for "he" and "id", and three
    // codes map to "Norwegian".
    static const std::map<std::string, const char*> names = {
        {"af", "Afrikaans"}, {"ar", "Arabic"},     {"eu", "Basque"},      {"be", "Belarusian"}, {"bg", "Bulgarian"},
        {"ca", "Catalan"},   {"cs", "Czech"},      {"da", "Danish"},      {"nl", "Dutch"},      {"en", "English"},
        {"et", "Estonian"},  {"fo", "Faroese"},    {"fi", "Finnish"},     {"fr", "French"},     {"de", "German"},
        {"el", "Greek"},     {"he", "Hebrew"},     {"iw", "Hebrew"},      {"hi", "Hindi"},      {"hu", "Hungarian"},
        {"is", "Icelandic"}, {"id", "Indonesian"}, {"in", "Indonesian"},  {"it", "Italian"},    {"ja", "Japanese"},
        {"ko", "Korean"},    {"lv", "Latvian"},    {"lt", "Lithuanian"},  {"nb", "Norwegian"},  {"nn", "Norwegian"},
        {"no", "Norwegian"}, {"pl", "Polish"},     {"pt", "Portuguese"},  {"ro", "Romanian"},   {"ru", "Russian"},
        {"sr", "SerboCroatian"}, {"hr", "SerboCroatian"}, {"bs", "SerboCroatian"}, {"sk", "Slovak"},
        {"sl", "Slovenian"}, {"es", "Spanish"},    {"sv", "Swedish"},     {"th", "Thai"},       {"tr", "Turkish"},
        {"uk", "Ukrainian"}, {"vi", "Vietnamese"},
    };
    auto it = names.find(lang);
    return it == names.end() ? "Unknown" : it->second;
}

std::string Application::systemLanguage() {
    if (St().languageOverride) return *St().languageOverride;
    // The locale that decides the language of messages, in POSIX precedence.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        // An empty variable counts as unset. The first non-empty one decides even when its
        // language is not in the table, so LC_ALL="xx" gives "Unknown" without a look at LANG.
        if (v && *v) return LanguageNameFromLocale(v);
    }
    return "English"; // no locale set: the C locale
}
void Application::SetSystemLanguageOverride(std::optional<std::string> name) { Mutate().languageOverride = std::move(name); }

std::string Application::deviceModel() {
    std::string vendor = ReadFirstLine("/sys/devices/virtual/dmi/id/sys_vendor");
    std::string product = ReadFirstLine("/sys/devices/virtual/dmi/id/product_name");
    // Trimming the joined text removes the stray space when one of the two files is missing, and
    // leaves nothing when both are.
    std::string model = Trim(vendor + " " + product);
    if (!model.empty()) return model;
    struct utsname u {};
    if (::uname(&u) == 0) return std::string("PC (") + u.machine + ")";
    return "PC";
}

std::string Application::operatingSystem() {
    std::string out = "Linux";
    struct utsname u {};
    if (::uname(&u) == 0) {
        // Kernel major.minor: "6.1.0-18-amd64" → "6.1".
        std::string rel = u.release;
        size_t dot = rel.find('.');
        // Finds the end of the minor number: in "6.1.0-18-amd64" the search starts after the first
        // dot and stops at the second, index 3. With no dot, or nothing after the minor number,
        // end is npos and substr keeps the whole release.
        size_t end = dot == std::string::npos ? std::string::npos : rel.find_first_not_of("0123456789", dot + 1);
        out = std::string(u.sysname) + " " + rel.substr(0, end);
    }
    std::ifstream in("/etc/os-release");
    std::string line, name, versionId;
    auto unquote = [](std::string v) {
        // Removes one matching pair of quotes; the size check keeps a lone quote character from
        // counting as both ends.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
        return v;
    };
    while (std::getline(in, line)) {
        // rfind at position 0 matches at the start of the line only, so "PRETTY_NAME=" is not
        // taken for "NAME=". If the file cannot be opened, the loop never runs and the kernel part
        // is returned alone.
        if (line.rfind("NAME=", 0) == 0) name = unquote(line.substr(5));
        else if (line.rfind("VERSION_ID=", 0) == 0) versionId = unquote(line.substr(11));
    }
    if (!name.empty()) out += " " + name;
    if (!versionId.empty()) out += " " + versionId;
    return out;
}

void Application::SetMachineIdFileForTests(std::optional<std::filesystem::path> p) { g_machineIdFile = std::move(p); }

std::string Application::deviceUniqueIdentifier() {
    std::vector<std::filesystem::path> sources;
    if (g_machineIdFile) sources.push_back(*g_machineIdFile);
    else sources = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
    for (auto& src : sources) {
        std::string id = ReadFirstLine(src);
        // The machine id itself is not returned, just a hash of it with a fixed prefix. The result
        // stays the same across runs while the id does, so changing the prefix would change the
        // identifier of every device that has one.
        if (!id.empty()) return Sha256Hex("gaterunner device id\n" + id);
    }
    // No machine id: a random id made once and kept in the data directory.
    static std::string processId;
    // Without a data path the random id lasts for this process and is not written anywhere.
    auto file = St().dataPath.empty() ? std::filesystem::path() : St().dataPath / "device-id";
    if (!file.empty()) {
        std::string stored = ReadFirstLine(file);
        // A stored value of another length, such as a truncated one, is ignored and overwritten
        // below.
        if (stored.size() == 64) return stored;
    }
    // Made once per process, so repeated calls agree even when there is no file or it cannot be
    // written.
    if (processId.empty()) {
        unsigned char raw[32];
        if (RAND_bytes(raw, sizeof raw) != 1)
            for (auto& b : raw) b = static_cast<unsigned char>(std::rand());
        processId = Sha256Hex(std::string(reinterpret_cast<const char*>(raw), sizeof raw));
    }
    if (!file.empty()) std::ofstream(file) << processId << "\n";
    return processId;
}

NetworkReachability Application::internetReachability() {
    if (St().reachabilityOverride) return *St().reachabilityOverride;
    struct ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return NetworkReachability::NotReachable;
    bool up = false;
    for (auto* a = list; a && !up; a = a->ifa_next) {
        // An entry may have no address, so that test must come before sa_family is read below.
        // Loopback is skipped because it is normally up even on a machine with no network.
        if (!a->ifa_addr || (a->ifa_flags & IFF_LOOPBACK) || !(a->ifa_flags & IFF_UP) || !(a->ifa_flags & IFF_RUNNING))
            continue;
        up = a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6;
    }
    ::freeifaddrs(list);
    // This reflects local interfaces only: no host is contacted, and wired and wireless links are
    // reported alike.
    return up ? NetworkReachability::ReachableViaLocalAreaNetwork : NetworkReachability::NotReachable;
}
void Application::SetReachabilityOverride(std::optional<NetworkReachability> r) { Mutate().reachabilityOverride = r; }

void Application::OpenURL(const std::string& url) {
    if (!HasScheme(url)) {
        Debug::LogWarning("Application.OpenURL: not a URL, ignored: " + url);
        return;
    }
    auto& s = Mutate();
    // Recorded before the switch is checked, so lastOpenedUrl changes even when no handler is
    // started. A refused URL leaves the earlier value in place.
    s.lastOpenedUrl = url;
    if (!s.openExternally) return;
    ReapChildren();
    // The URL is the handler's one argument: no shell ever sees it.
    std::string prog = "xdg-open";
    // The argument list needs mutable pointers and a null at the end. It borrows from prog and
    // url, which both outlive the spawn call.
    std::vector<char*> argv = {prog.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv.data(), environ);
    // posix_spawnp returns the error number itself, so any nonzero result means there is no child
    // to record.
    if (rc != 0) Debug::LogWarning("Application.OpenURL: cannot start xdg-open");
    else Children().push_back(pid);
}
// Blocks until the recorded handlers have exited, unlike ReapChildren, which does not wait.
void Application::WaitForUrlHandlersForTests() {
    for (pid_t pid : Children()) ::waitpid(pid, nullptr, 0);
    Children().clear();
}

const std::string& Application::lastOpenedUrl() { return St().lastOpenedUrl; }
void Application::SetOpenUrlExternally(bool on) { Mutate().openExternally = on; }

void Application::Quit() { Runtime::Get().RequestQuit(); }

int Application::targetFrameRate() { return St().targetFrameRate; }
// Zero and negative rates are all stored as -1, the same value a new State starts with.
void Application::SetTargetFrameRate(int fps) { Mutate().targetFrameRate = fps <= 0 ? -1 : fps; }
int Application::vSyncCount() { return St().vSyncCount; }
// Out-of-range counts are pulled to the nearest limit: 7 becomes 4, -1 becomes 0.
void Application::SetVSyncCount(int n) { Mutate().vSyncCount = std::clamp(n, 0, 4); }

const std::filesystem::path& Application::persistentDataPath() { return St().dataPath; }
void Application::SetPersistentDataPath(const std::filesystem::path& p) { Mutate().dataPath = p; }

bool Application::RequestAdvertisingIdentifierAsync(AdvertisingIdCallback callback) {
    auto* rt = Runtime::Current();
    // On false the callback is dropped and will not be called, so the caller must not wait for it.
    if (!rt || !callback) return false;
    auto& s = Mutate();
    s.pendingAdIds.push_back({Time::frameCount(), std::move(callback)});
    // One hook serves all pending requests; DeliverAdIds removes it when none are left.
    if (!s.adIdHook) s.adIdHook = rt->AddHook(Phase::PreUpdate, DeliverAdIds);
    return true;
}

bool Application::debugLogRequested() { return St().debugLog; }
void Application::SetDebugLogRequested(bool on) { Mutate().debugLog = on; }

} // namespace Engine
