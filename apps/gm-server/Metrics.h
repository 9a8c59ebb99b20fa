#pragma once
// Request metrics of the GM service in the Prometheus text format: per endpoint, the number of
// requests, of error answers (ServerReturnCode not 0), and latency quantiles estimated from a
// fixed set of log-spaced buckets. Recording is a few relaxed atomic increments (no lock), safe
// from any thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace GmService {

class RequestMetrics {
public:
    // `names` are the endpoint labels; anything else is recorded under "other".
    explicit RequestMetrics(std::vector<std::string> names);

    void Record(std::string_view endpoint, bool error, double seconds);
    // A request the HTTP front refused before any endpoint saw it (bad framing, limits, deadlines).
    void RecordRefusal(int status);
    // The text for GET /metrics.
    std::string Prometheus() const;

    static constexpr size_t kBuckets = 48;        // upper bounds 50 µs × 1.3^i, the last is +Inf
    static double BucketBound(size_t i);
    // The q-quantile of one endpoint's latencies in seconds (0 with no requests), for tests.
    double Quantile(std::string_view endpoint, double q) const;

private:
    struct Series {
        std::atomic<uint64_t> requests{0}, errors{0}, micros{0};
        std::array<std::atomic<uint64_t>, kBuckets> buckets{};
    };
    size_t IndexOf(std::string_view endpoint) const;
    static double QuantileOf(const Series& s, double q);

    std::vector<std::string> _names;                 // the last is "other"
    std::unique_ptr<Series[]> _series;
    static constexpr int kRefusalStatuses[] = {400, 408, 413, 415, 431, 500};
    std::array<std::atomic<uint64_t>, std::size(kRefusalStatuses) + 1> _refusals{};  // the last: any other
};

} // namespace GmService
