/*
 * Counts requests, errors and time per endpoint in atomic counters and renders them as text for
 * scraping. Record and RecordRefusal only add to the counters; Prometheus and Quantile read them
 * later, estimating latencies from bucket counts since no single duration is kept. Names and
 * series are parallel arrays whose size is fixed by the constructor, which is why they can be read
 * without a lock.
 */
#include "Metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace GmService {

RequestMetrics::RequestMetrics(std::vector<std::string> names) : _names(std::move(names)) {
    _names.push_back("other");
    // Allocated after "other" is added, so that label has a series too.
    _series = std::make_unique<Series[]>(_names.size());
}

// The first bounds are 50, 65 and 84.5 µs, and the last finite one is about 8.7 s.
double RequestMetrics::BucketBound(size_t i) {
    if (i + 1 >= kBuckets) return INFINITY;
    return 50e-6 * std::pow(1.3, static_cast<double>(i));
}

size_t RequestMetrics::IndexOf(std::string_view endpoint) const {
    // The search stops before the last name, which is the fallback for whatever was not found.
    for (size_t i = 0; i + 1 < _names.size(); ++i)
        if (_names[i] == endpoint) return i;
    return _names.size() - 1;
}

// A request of 70 µs passes the bounds of 50 and 65 and lands in bucket 2. A negative duration
// adds zero to the sum and counts in bucket 0.
void RequestMetrics::Record(std::string_view endpoint, bool error, double seconds) {
    Series& s = _series[IndexOf(endpoint)];
    s.requests.fetch_add(1, std::memory_order_relaxed);
    if (error) s.errors.fetch_add(1, std::memory_order_relaxed);
    s.micros.fetch_add(static_cast<uint64_t>(std::max(0.0, seconds) * 1e6), std::memory_order_relaxed);
    size_t b = 0;
    while (b + 1 < kBuckets && seconds > BucketBound(b)) ++b;
    s.buckets[b].fetch_add(1, std::memory_order_relaxed);
}

void RequestMetrics::RecordRefusal(int status) {
    // A status not in the list leaves the index one past its end, which is the extra slot for
    // other statuses.
    size_t i = 0;
    while (i < std::size(kRefusalStatuses) && kRefusalStatuses[i] != status) ++i;
    _refusals[i].fetch_add(1, std::memory_order_relaxed);
}

// Linear within the bucket that holds the quantile's rank; the open last bucket reports its
// lower bound.
double RequestMetrics::QuantileOf(const Series& s, double q) {
    // Copied once, so the total and the walk below agree even while other threads keep recording.
    std::array<uint64_t, kBuckets> counts;
    uint64_t total = 0;
    for (size_t i = 0; i < kBuckets; ++i) total += counts[i] = s.buckets[i].load(std::memory_order_relaxed);
    if (total == 0) return 0;
    double rank = q * static_cast<double>(total);
    uint64_t below = 0;
    for (size_t i = 0; i < kBuckets; ++i) {
        // Empty buckets are skipped, otherwise a rank of 0 would match the first one and divide by
        // zero. With 4 requests in bucket 0 and 6 in bucket 1, the median has rank 5, lies 1/6
        // into bucket 1 and comes out as 52.5 µs.
        if (counts[i] && static_cast<double>(below + counts[i]) >= rank) {
            double lo = i == 0 ? 0 : BucketBound(i - 1);
            // Interpolating towards an infinite bound would give infinity.
            if (i + 1 == kBuckets) return lo;
            double within = (rank - static_cast<double>(below)) / static_cast<double>(counts[i]);
            return lo + (BucketBound(i) - lo) * std::clamp(within, 0.0, 1.0);
        }
        below += counts[i];
    }
    // Reached when no bucket holds the rank, as with a q above 1.
    return BucketBound(kBuckets - 2);
}

double RequestMetrics::Quantile(std::string_view endpoint, double q) const {
    return QuantileOf(_series[IndexOf(endpoint)], q);
}

std::string RequestMetrics::Prometheus() const {
    std::string out;
    char line[256];
    // One counter family: its help and type lines, then one line per labelled value.
    auto counters = [&](const char* name, const char* help, const char* label, size_t n, auto labelOf, auto valueOf) {
        out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " counter\n";
        for (size_t i = 0; i < n; ++i) {
            std::snprintf(line, sizeof line, "%s{%s=\"%s\"} %llu\n", name, label, std::string(labelOf(i)).c_str(),
                          static_cast<unsigned long long>(valueOf(i)));
            out += line;
        }
    };
    auto endpoint = [&](size_t i) { return _names[i]; };
    counters("gm_requests_total", "Requests answered, by endpoint.", "endpoint", _names.size(), endpoint,
             [&](size_t i) { return _series[i].requests.load(std::memory_order_relaxed); });
    counters("gm_request_errors_total", "Answers with a non-zero ServerReturnCode, by endpoint.", "endpoint",
             _names.size(), endpoint, [&](size_t i) { return _series[i].errors.load(std::memory_order_relaxed); });
    counters("gm_front_refusals_total", "Requests refused by the HTTP front (framing, limits, deadlines), by status.",
             "status", _refusals.size(),
             [&](size_t i) {
                 return i < std::size(kRefusalStatuses) ? std::to_string(kRefusalStatuses[i]) : std::string("other");
             },
             [&](size_t i) { return _refusals[i].load(std::memory_order_relaxed); });
    // The counters are never reset, so these quantiles cover everything since the object was
    // built, not a recent window.
    out += "# HELP gm_request_duration_seconds Time from a complete request to its answer, by endpoint.\n"
           "# TYPE gm_request_duration_seconds summary\n";
    for (size_t i = 0; i < _names.size(); ++i) {
        const Series& s = _series[i];
        for (double q : {0.5, 0.9, 0.99}) {
            std::snprintf(line, sizeof line, "gm_request_duration_seconds{endpoint=\"%s\",quantile=\"%g\"} %.6f\n",
                          _names[i].c_str(), q, QuantileOf(s, q));
            out += line;
        }
        std::snprintf(line, sizeof line, "gm_request_duration_seconds_sum{endpoint=\"%s\"} %.6f\n",
                      _names[i].c_str(), static_cast<double>(s.micros.load(std::memory_order_relaxed)) / 1e6);
        out += line;
        // Taken from the request counter, not the buckets; a scrape during a Record may see one
        // updated before the other.
        std::snprintf(line, sizeof line, "gm_request_duration_seconds_count{endpoint=\"%s\"} %llu\n",
                      _names[i].c_str(), static_cast<unsigned long long>(s.requests.load(std::memory_order_relaxed)));
        out += line;
    }
    return out;
}

} // namespace GmService
