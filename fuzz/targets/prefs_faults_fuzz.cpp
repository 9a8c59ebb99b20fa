// The preference stores under injected write faults, driven by the input as a sequence of
// operations against a real SQLite file, with a model of what the player must see:
//   - reads always equal the model (a refused write is never lost from memory);
//   - whenever Save() reports every kept write stored, closing and opening the stores again reads
//     exactly the model back from disk.
#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <map>
#include <string>

#include "FuzzSupport.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/prefs/ProtectedPrefs.h"

using namespace Engine;

namespace {

// The stores' folder for this process, removed when the process ends.
struct ScratchDir {
    std::filesystem::path path;
    ScratchDir() : path(std::filesystem::temp_directory_path() / ("gr-fuzz-prefs-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::filesystem::path& Dir() {
    static ScratchDir dir;
    return dir.path;
}

struct Model {
    std::map<std::string, int> plain, guarded;
};

void CheckReads(const Model& m) {
    auto plain = PlayerPrefs::Entries();
    auto guarded = ProtectedPrefs::Entries();
    GrFuzz::Check(plain.size() == m.plain.size() && guarded.size() == m.guarded.size(), "a store holds other keys than set");
    for (auto& [k, v] : m.plain) GrFuzz::Check(PlayerPrefs::GetInt(k, -1) == v, "a plain value is not what was set");
    for (auto& [k, v] : m.guarded) GrFuzz::Check(ProtectedPrefs::GetInt(k, -1) == v, "a protected value is not what was set");
}

// Faults are cleared before every open, so an open fails only for the machine's own reasons (a
// full disk); a store the faults had damaged would open as moved aside and fail the model instead.
// The reason is printed, so that a run that skips inputs shows why.
bool Open() {
    std::string why;
    if (PlayerPrefs::Open(Dir(), PrefsDurability::ProcessCrash, &why) &&
        ProtectedPrefs::Open(Dir(), PrefsDurability::ProcessCrash, &why))
        return true;
    std::fprintf(stderr, "prefs_faults: input skipped, the stores do not open: %s\n", why.c_str());
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GrFuzz::QuietConsole();
    PrefsFaults::Clear();
    std::filesystem::remove_all(Dir());
    std::filesystem::create_directories(Dir());
    GrFuzz::ScopedRuntime rt;
    if (!Open()) return 0;
    Model m;
    const PrefsFault faults[] = {PrefsFault::DiskFull, PrefsFault::ReadOnly, PrefsFault::Busy, PrefsFault::IoError};
    for (size_t i = 0; i + 1 < size && i < 400; i += 2) {
        const uint8_t op = data[i], arg = data[i + 1];
        const std::string key = "k" + std::to_string(arg % 8);
        const bool guarded = op & 1;
        switch ((op >> 1) % 8) {
        case 0:
        case 1:
            if (guarded) ProtectedPrefs::SetInt(key, arg), m.guarded[key] = arg;
            else PlayerPrefs::SetInt(key, arg), m.plain[key] = arg;
            break;
        case 2:
            if (guarded) ProtectedPrefs::DeleteKey(key), m.guarded.erase(key);
            else PlayerPrefs::DeleteKey(key), m.plain.erase(key);
            break;
        case 3:
            if (arg < 32) {
                if (guarded) ProtectedPrefs::DeleteAll(), m.guarded.clear();
                else PlayerPrefs::DeleteAll(), m.plain.clear();
            }
            break;
        case 4: // a fault at one of the next writes, once or from then on, on one store or both
            PrefsFaults::Arm({faults[arg % 4], 1 + (arg >> 2) % 4, (arg & 0x40) != 0,
                              (arg & 0x80) ? "" : (guarded ? "protected-prefs.sqlite" : "prefs.sqlite")});
            break;
        case 5: // the fault clears; the retry timer gets its second
            PrefsFaults::Clear();
            for (int f = 0; f < 60; ++f) rt.runtime().Frame();
            break;
        case 6:
        case 7: { // save, and when everything is stored, a fresh start reads the same
            const bool plainStored = PlayerPrefs::Save();
            const bool stored = ProtectedPrefs::Save() && plainStored; // both are asked to store
            if (stored) {
                PlayerPrefs::Close();
                ProtectedPrefs::Close();
                PrefsFaults::Clear();
                if (!Open()) return 0;
            }
            break;
        }
        }
        CheckReads(m);
    }
    PrefsFaults::Clear();
    PlayerPrefs::Close();
    ProtectedPrefs::Close();
    return 0;
}
