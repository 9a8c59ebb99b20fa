#pragma once
// Measures on recorded sound for the audio tests: the fundamental of a stretch, its level, and
// where sounds begin.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <vector>

namespace Engine::Testing {

// Mono float samples of a raw file (what SDL's disk driver writes for a float mono device).
inline std::vector<float> ReadRawFloats(const std::filesystem::path& file) {
    std::vector<float> out;
    std::ifstream in(file, std::ios::binary);
    float v;
    while (in.read(reinterpret_cast<char*>(&v), sizeof v)) out.push_back(v);
    return out;
}

inline float PeakOf(const float* a, size_t n) {
    float p = 0;
    for (size_t i = 0; i < n; ++i) p = std::max(p, std::abs(a[i]));
    return p;
}

inline double RmsOf(const float* a, size_t n) {
    double s = 0;
    for (size_t i = 0; i < n; ++i) s += static_cast<double>(a[i]) * a[i];
    return n ? std::sqrt(s / static_cast<double>(n)) : 0;
}

// The fundamental frequency (Hz) of a periodic stretch by normalised autocorrelation: the shortest
// lag whose correlation is within 10 % of the best one between minHz and maxHz (so a harmonic-rich
// tone is not taken for its octave). 0 for a silent stretch.
inline double FundamentalHz(const float* a, size_t n, int rate, double minHz = 40, double maxHz = 1000) {
    const size_t minLag = static_cast<size_t>(rate / maxHz), maxLag = static_cast<size_t>(rate / minHz);
    if (n <= maxLag * 2 || RmsOf(a, n) < 1e-5) return 0;
    std::vector<double> r(maxLag + 1, 0);
    double best = 0;
    for (size_t lag = minLag; lag <= maxLag; ++lag) {
        double s = 0, e0 = 0, e1 = 0;
        for (size_t i = 0; i + lag < n; ++i) {
            s += static_cast<double>(a[i]) * a[i + lag];
            e0 += static_cast<double>(a[i]) * a[i];
            e1 += static_cast<double>(a[i + lag]) * a[i + lag];
        }
        r[lag] = e0 > 0 && e1 > 0 ? s / std::sqrt(e0 * e1) : 0;
        best = std::max(best, r[lag]);
    }
    for (size_t lag = minLag; lag <= maxLag; ++lag) {
        if (r[lag] < 0.9 * best) continue;
        // The top of this peak, refined between samples.
        while (lag + 1 <= maxLag && r[lag + 1] > r[lag]) ++lag;
        double y0 = r[lag - 1], y1 = r[lag], y2 = lag + 1 <= maxLag ? r[lag + 1] : r[lag];
        double d = y0 - 2 * y1 + y2;
        double shift = d != 0 ? 0.5 * (y0 - y2) / d : 0;
        return rate / (static_cast<double>(lag) + shift);
    }
    return 0;
}

inline double FundamentalHz(const std::vector<float>& a, int rate) { return FundamentalHz(a.data(), a.size(), rate); }

// Sample indices where the level jumps: the energy of a `window`-frame block is more than `ratio`
// times the mean of the `history` blocks before it, and above `floor` RMS. One onset per jump (the
// next is looked for `holdBlocks` blocks later).
inline std::vector<size_t> Onsets(const std::vector<float>& a, size_t window = 240, double ratio = 2.5, double floor = 0.01,
                                  int history = 8, int holdBlocks = 4) {
    std::vector<double> rms;
    for (size_t i = 0; i + window <= a.size(); i += window) rms.push_back(RmsOf(a.data() + i, window));
    std::vector<size_t> out;
    for (size_t b = static_cast<size_t>(history); b < rms.size(); ++b) {
        double mean = 0;
        for (int h = 1; h <= history; ++h) mean += rms[b - static_cast<size_t>(h)];
        mean /= history;
        if (rms[b] > floor && rms[b] > ratio * mean) {
            out.push_back(b * window);
            b += static_cast<size_t>(holdBlocks);
        }
    }
    return out;
}

} // namespace Engine::Testing
