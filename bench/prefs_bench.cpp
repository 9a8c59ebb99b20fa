// Preference store speed: one durable write and one read, on a real database file.
// Run: build/data-rel/bench/bench_prefs  (medians over repetitions are reported)
#include <benchmark/benchmark.h>

#include <filesystem>

#include "platform/core/Debug.h"
#include "platform/prefs/PlayerPrefs.h"
#include "platform/prefs/ProtectedPrefs.h"
#include <unistd.h>

using namespace Engine;

namespace {
// Every benchmark function builds its own, so each repetition starts from new stores. The process
// id keeps parallel runs apart, but within one process the path is the same, so two must not be
// alive at once.
struct Scratch {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("gr-prefs-bench-" + std::to_string(::getpid()));
    Scratch() {
        Debug::SetStderrEnabled(false);
        PlayerPrefs::Open(dir);
        ProtectedPrefs::Open(dir);
        // Filled here, ahead of the timed loops, so the inserts don't count.
        for (int i = 0; i < 30; ++i) PlayerPrefs::SetInt("key" + std::to_string(i), i); // a realistic key count
    }
    ~Scratch() {
        // Both stores close before their directory goes, so no database file is deleted while
        // still open.
        PlayerPrefs::Close();
        ProtectedPrefs::Close();
        std::filesystem::remove_all(dir);
    }
};

void BM_PlayerPrefsSetInt(benchmark::State& state) {
    Scratch s;
    int i = 0;
    // The value changes on every pass, so no write repeats what is stored, while the single key
    // keeps the store from growing.
    for (auto _ : state) PlayerPrefs::SetInt("gmSessionDuration", ++i);
}
BENCHMARK(BM_PlayerPrefsSetInt)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PlayerPrefsSetString(benchmark::State& state) {
    Scratch s;
    std::string json(600, 'x'); // about the size of a progress record dictionary
    for (auto _ : state) {
        // Steps the first letter round the alphabet: x, y, z, then (25 + 1) % 26 = 0 gives a.
        // Successive values differ at a constant 600 bytes.
        json[0] = static_cast<char>('a' + (json[0] - 'a' + 1) % 26);
        PlayerPrefs::SetString("gmPlayerProgress", json);
    }
}
BENCHMARK(BM_PlayerPrefsSetString)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PlayerPrefsGetInt(benchmark::State& state) {
    Scratch s;
    // Stored first, so the loop times a hit and not the -1 fallback.
    PlayerPrefs::SetInt("qualitySetting", 7);
    for (auto _ : state) benchmark::DoNotOptimize(PlayerPrefs::GetInt("qualitySetting", -1));
}
BENCHMARK(BM_PlayerPrefsGetInt)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ProtectedPrefsSetInt(benchmark::State& state) {
    Scratch s;
    int i = 0;
    for (auto _ : state) ProtectedPrefs::SetInt("CurrencyAmount", ++i);
}
BENCHMARK(BM_ProtectedPrefsSetInt)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ProtectedPrefsGetInt(benchmark::State& state) {
    Scratch s;
    ProtectedPrefs::SetInt("CurrencyAmount", 7);
    for (auto _ : state) benchmark::DoNotOptimize(ProtectedPrefs::GetInt("CurrencyAmount"));
}
BENCHMARK(BM_ProtectedPrefsGetInt)->Repetitions(5)->ReportAggregatesOnly(true);
} // namespace
