#pragma once
// Calendar date-times for the GM client: UTC timestamps, server time, first-launch dates.
//
// A DateTime counts 100-ns ticks from 0001-01-01 00:00:00 and carries a kind (UTC or unspecified),
// so "the minimum date-time" (year 1, not UTC) and "the epoch as UTC" stay distinguishable.
// The current date-time comes from the engine clock (a manual clock in tests), never the OS.
#include <cstdint>
#include <optional>
#include <string>

namespace ZaltroUtils {

class TimeSpan {
public:
    static constexpr int64_t TicksPerMillisecond = 10'000;
    static constexpr int64_t TicksPerSecond = 10'000'000;
    static constexpr int64_t TicksPerDay = 864'000'000'000;

    constexpr TimeSpan() = default;
    constexpr explicit TimeSpan(int64_t ticks) : _ticks(ticks) {}
    static TimeSpan FromSeconds(double s);
    static TimeSpan FromMilliseconds(double ms);

    constexpr int64_t Ticks() const { return _ticks; }
    double TotalSeconds() const { return static_cast<double>(_ticks) / TicksPerSecond; }
    double TotalMilliseconds() const { return static_cast<double>(_ticks) / TicksPerMillisecond; }
    double TotalDays() const { return static_cast<double>(_ticks) / TicksPerDay; }
    // Whole days, truncated toward zero.
    constexpr int64_t Days() const { return _ticks / TicksPerDay; }

    constexpr TimeSpan operator-() const { return TimeSpan(-_ticks); }
    constexpr auto operator<=>(const TimeSpan&) const = default;

private:
    int64_t _ticks = 0;
};

enum class DateTimeKind { Unspecified, Utc };

class DateTime {
public:
    // The minimum date-time: 0001-01-01 00:00:00, unspecified kind.
    constexpr DateTime() = default;
    constexpr DateTime(int64_t ticks, DateTimeKind kind) : _ticks(ticks), _kind(kind) {}
    // Midnight (or the given time) of a calendar date. Out-of-range parts give MinValue.
    static DateTime FromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                              DateTimeKind kind = DateTimeKind::Unspecified);

    static constexpr DateTime MinValue() { return DateTime(); }
    static constexpr DateTime UnixEpoch() { return DateTime(EpochTicks, DateTimeKind::Utc); }
    // Now, from the engine clock, as UTC.
    static DateTime UtcNow();

    constexpr int64_t Ticks() const { return _ticks; }
    constexpr DateTimeKind Kind() const { return _kind; }
    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    int Millisecond() const;
    // The same instant's date at midnight, same kind.
    DateTime Date() const;

    // Unix time of this value read as UTC.
    int64_t ToUnixTimeMilliseconds() const;
    int64_t ToUnixTimeSeconds() const;

    // Values are clamped to the representable range (year 1 to 9999).
    DateTime AddTicks(int64_t ticks) const;
    DateTime AddSeconds(double s) const { return AddTicks(TimeSpan::FromSeconds(s).Ticks()); }
    DateTime AddMilliseconds(double ms) const { return AddTicks(TimeSpan::FromMilliseconds(ms).Ticks()); }
    DateTime operator+(TimeSpan d) const { return AddTicks(d.Ticks()); }
    DateTime operator-(TimeSpan d) const { return AddTicks(-d.Ticks()); }
    TimeSpan operator-(const DateTime& o) const { return TimeSpan(_ticks - o._ticks); }
    // Instants compare by ticks only, whatever the kind.
    bool operator==(const DateTime& o) const { return _ticks == o._ticks; }
    auto operator<=>(const DateTime& o) const { return _ticks <=> o._ticks; }

    // General format of the invariant culture: "MM/dd/yyyy HH:mm:ss".
    std::string ToInvariantString() const;
    // Long date of British English: "dd MMMM yyyy" (for example "07 March 2024").
    std::string ToLongDateStringEnGb() const;
    // Reads a date as the invariant culture does for the forms this client writes or meets:
    // "07 March 2024" (day, English month name or abbreviation, year), "03/07/2024[ HH:mm:ss]"
    // (month first) and ISO "2024-03-07[THH:mm:ss]". The result has the unspecified kind.
    static std::optional<DateTime> ParseInvariant(const std::string& text);

    static constexpr int64_t EpochTicks = 621'355'968'000'000'000; // 1970-01-01 in ticks
    static constexpr int64_t MaxTicks = 3'155'378'975'999'999'999;  // 9999-12-31 23:59:59.9999999

private:
    int64_t _ticks = 0;
    DateTimeKind _kind = DateTimeKind::Unspecified;
};

class DateTimeExtensions {
public:
    // Seconds since 1970-01-01 UTC. 0 or less gives DateTime::MinValue().
    static DateTime FromUnixTimestamp(int32_t timestamp);
    // Milliseconds since 1970-01-01 UTC. 0 or less gives DateTime::MinValue().
    static DateTime FromUnixTimestamp(int64_t timestamp);
};

} // namespace ZaltroUtils
