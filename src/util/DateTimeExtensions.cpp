/*
 * Converts between tick counts, calendar parts, Unix time and text. Ticks split into whole days,
 * which the chrono calendar types turn into year, month and day, and a remainder that gives the
 * time; both steps rely on ticks not being negative. Parsed text and separate parts meet in
 * FromParts, which answers bad input with MinValue, while date arithmetic meets in AddTicks, which
 * clamps to the calendar's range.
 */
#include "util/DateTimeExtensions.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/time/Time.h"

namespace ZaltroUtils {

namespace {

using namespace std::chrono;

// Days from 0001-01-01 to 1970-01-01.
constexpr int64_t EpochDays = DateTime::EpochTicks / TimeSpan::TicksPerDay;

constexpr std::array<const char*, 12> MonthNames = {"January", "February", "March",     "April",   "May",      "June",
                                                    "July",    "August",   "September", "October", "November", "December"};

year_month_day CivilOf(int64_t ticks) {
    // Chrono counts days from 1970, so the offset is taken off: tick 0 is day -719162, which is
    // 0001-01-01.
    int64_t days = ticks / TimeSpan::TicksPerDay - EpochDays;
    return year_month_day{sys_days{std::chrono::days{days}}};
}

int64_t TicksOfDay(int64_t ticks) { return ticks % TimeSpan::TicksPerDay; }

std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

int MonthFromName(const std::string& name) {
    std::string n = Lower(name);
    for (size_t i = 0; i < MonthNames.size(); ++i) {
        std::string full = Lower(MonthNames[i]);
        // Accepts the full name or exactly its first three letters, in either case: "mar" and
        // "MARCH" give 3, "Sept" gives 0.
        if (n == full || (n.size() == 3 && full.compare(0, 3, n) == 0)) return static_cast<int>(i) + 1;
    }
    return 0;
}

bool ParseTime(const char* s, int& h, int& mi, int& se) {
    // Accepts "HH:mm" or "HH:mm:ss" followed by nothing but spaces or a 'Z'.
    int n = 0;
    h = mi = se = 0;
    // %n stores how many characters were read, and only once everything before it has matched, so
    // the loop below starts right after the time. "10:20:xx" falls back to the short form and is
    // then refused at the second colon. Ranges are left to FromParts.
    if (std::sscanf(s, "%2d:%2d:%2d%n", &h, &mi, &se, &n) == 3 ||
        (se = 0, std::sscanf(s, "%2d:%2d%n", &h, &mi, &n) == 2)) {
        for (const char* p = s + n; *p; ++p)
            if (*p != ' ' && *p != 'Z') return false;
        return true;
    }
    return false;
}

} // namespace

TimeSpan TimeSpan::FromSeconds(double s) { return TimeSpan(static_cast<int64_t>(std::llround(s * TicksPerSecond))); }
TimeSpan TimeSpan::FromMilliseconds(double ms) {
    return TimeSpan(static_cast<int64_t>(std::llround(ms * TicksPerMillisecond)));
}

DateTime DateTime::FromParts(int y, int m, int d, int hour, int minute, int second, DateTimeKind kind) {
    year_month_day ymd{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
    // Checked before any arithmetic; ok() also refuses days the month lacks, such as 30 February.
    // The MinValue returned has the unspecified kind, whatever kind was asked for.
    if (y < 1 || y > 9999 || !ymd.ok() || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 ||
        second > 59)
        return MinValue();
    int64_t days = sys_days{ymd}.time_since_epoch().count() + EpochDays;
    int64_t ticks = days * TimeSpan::TicksPerDay + (hour * 3600LL + minute * 60LL + second) * TimeSpan::TicksPerSecond;
    return DateTime(ticks, kind);
}

DateTime DateTime::UtcNow() {
    return DateTime(EpochTicks, DateTimeKind::Utc).AddTicks(Engine::Time::UtcNowMs() * TimeSpan::TicksPerMillisecond);
}

int DateTime::Year() const { return static_cast<int>(CivilOf(_ticks).year()); }
int DateTime::Month() const { return static_cast<int>(static_cast<unsigned>(CivilOf(_ticks).month())); }
int DateTime::Day() const { return static_cast<int>(static_cast<unsigned>(CivilOf(_ticks).day())); }
int DateTime::Hour() const { return static_cast<int>(TicksOfDay(_ticks) / (3600 * TimeSpan::TicksPerSecond)); }
// For 10:20:30 the day holds 620 whole minutes, and 620 % 60 leaves 20.
int DateTime::Minute() const { return static_cast<int>(TicksOfDay(_ticks) / (60 * TimeSpan::TicksPerSecond) % 60); }
int DateTime::Second() const { return static_cast<int>(TicksOfDay(_ticks) / TimeSpan::TicksPerSecond % 60); }
int DateTime::Millisecond() const {
    return static_cast<int>(TicksOfDay(_ticks) / TimeSpan::TicksPerMillisecond % 1000);
}
DateTime DateTime::Date() const { return DateTime(_ticks - TicksOfDay(_ticks), _kind); }

int64_t DateTime::ToUnixTimeMilliseconds() const {
    int64_t d = _ticks - EpochTicks;
    // Floor division so that instants before 1970 round toward the past, like the platform's.
    return d >= 0 ? d / TimeSpan::TicksPerMillisecond : -((-d + TimeSpan::TicksPerMillisecond - 1) / TimeSpan::TicksPerMillisecond);
}
int64_t DateTime::ToUnixTimeSeconds() const {
    int64_t d = _ticks - EpochTicks;
    // Rounds down as above: one tick before 1970 gives -1, not 0.
    return d >= 0 ? d / TimeSpan::TicksPerSecond : -((-d + TimeSpan::TicksPerSecond - 1) / TimeSpan::TicksPerSecond);
}

DateTime DateTime::AddTicks(int64_t t) const {
    // Saturate instead of overflowing: a far-off server clock must not wrap the calendar.
    int64_t r;
    // On overflow the sign of t tells which end was passed; the clamp then handles sums that fit
    // in 64 bits but leave the calendar.
    if (__builtin_add_overflow(_ticks, t, &r)) r = t > 0 ? MaxTicks : 0;
    return DateTime(std::clamp<int64_t>(r, 0, MaxTicks), _kind);
}

std::string DateTime::ToInvariantString() const {
    char buf[32];
    // Drops fractions of a second and the kind, so reading the text back with ParseInvariant gives
    // an unspecified date-time in whole seconds.
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", Month(), Day(), Year(), Hour(), Minute(), Second());
    return buf;
}

std::string DateTime::ToLongDateStringEnGb() const {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d %s %04d", Day(), MonthNames[static_cast<size_t>(Month() - 1)], Year());
    return buf;
}

std::optional<DateTime> DateTime::ParseInvariant(const std::string& raw) {
    size_t b = raw.find_first_not_of(" \t");
    size_t e = raw.find_last_not_of(" \t");
    if (b == std::string::npos) return std::nullopt;
    std::string s = raw.substr(b, e - b + 1);
    int y = 0, m = 0, d = 0, h = 0, mi = 0, se = 0, n = 0;
    char monthName[16] = {};
    auto build = [&]() -> std::optional<DateTime> {
        DateTime r = FromParts(y, m, d, h, mi, se);
        // Zero ticks is both FromParts' failure value and a real date, so it counts as success
        // only when the parts spell exactly 0001-01-01 00:00:00.
        if (r.Ticks() == 0 && !(y == 1 && m == 1 && d == 1 && h == 0 && mi == 0 && se == 0)) return std::nullopt;
        return r;
    };
    // "07 March 2024" (optionally followed by a time)
    if (std::sscanf(s.c_str(), "%2d %15[A-Za-z] %4d%n", &d, monthName, &y, &n) == 3) {
        m = MonthFromName(monthName);
        if (m == 0) return std::nullopt;
        if (s[static_cast<size_t>(n)] != '\0' && !ParseTime(s.c_str() + n + 1, h, mi, se)) return std::nullopt;
        return build();
    }
    // ISO "2024-03-07" or "2024-03-07T10:20:30"
    if (std::sscanf(s.c_str(), "%4d-%2d-%2d%n", &y, &m, &d, &n) == 3) {
        char sep = s[static_cast<size_t>(n)];
        // n is the index just past the date, so the time starts one character later, after the
        // separator.
        if (sep != '\0' && !((sep == 'T' || sep == ' ') && ParseTime(s.c_str() + n + 1, h, mi, se))) return std::nullopt;
        return build();
    }
    // Invariant general form "03/07/2024 10:20:30" (month first)
    if (std::sscanf(s.c_str(), "%2d/%2d/%4d%n", &m, &d, &y, &n) == 3) {
        if (s[static_cast<size_t>(n)] != '\0' && !ParseTime(s.c_str() + n + 1, h, mi, se)) return std::nullopt;
        return build();
    }
    return std::nullopt;
}

DateTime DateTimeExtensions::FromUnixTimestamp(int32_t timestamp) {
    if (timestamp <= 0) return DateTime::MinValue();
    return DateTime::UnixEpoch().AddSeconds(timestamp);
}

DateTime DateTimeExtensions::FromUnixTimestamp(int64_t timestamp) {
    // The argument's type picks the unit: 1700000000 as int32_t is seconds, in November 2023, but
    // as int64_t it is milliseconds, on 20 January 1970.
    if (timestamp <= 0) return DateTime::MinValue();
    return DateTime::UnixEpoch().AddMilliseconds(static_cast<double>(timestamp));
}

} // namespace ZaltroUtils
