/*
 * Turns tick counts into date text and type ids into short names for messages. ToString cuts the
 * ticks down to whole seconds, splits those into days and time of day, and has CivilFromDays find
 * the calendar date by integer arithmetic alone.
 */
#include "game/stats/BaseStat.h"

#include <cstdio>

#include "util/TypeName.h"

namespace Kelmora::Plugins::KelStats::Models {
namespace {

// Days since 0001-01-01 to a proleptic Gregorian civil date.
void CivilFromDays(int64_t days, int& year, int& month, int& day) {
    // Shift to the 0000-03-01 based era arithmetic (days from 1970-01-01 form).
    int64_t z = days - 719162 + 719468; // 719162: days from 0001-01-01 to 1970-01-01
    // An era is 400 years, or 146097 days; the offset makes the division round down for negative
    // z.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Years here begin on March 1, so the leap day comes last. For days = 719162, z is 719468, era
    // 4, doe 135080, yoe 369, doy 306 and mp 10, which gives 01/01/1970.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

} // namespace

std::string DateTime::ToString() const {
    constexpr int64_t TicksPerSecond = 10000000;
    constexpr int64_t SecondsPerDay = 86400;
    // Integer division drops the fraction of a second.
    const int64_t seconds = Ticks / TicksPerSecond;
    int year, month, day;
    CivilFromDays(seconds / SecondsPerDay, year, month, day);
    const int64_t s = seconds % SecondsPerDay;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", month, day, year, static_cast<int>(s / 3600),
                  static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
    return buf;
}

std::string StatTypeName(const std::type_index& type) {
    if (type == typeid(bool)) return "bool";
    if (type == typeid(int32_t)) return "int";
    if (type == typeid(float)) return "float";
    if (type == typeid(int64_t)) return "long";
    if (type == typeid(double)) return "double";
    if (type == typeid(std::string)) return "string";
    if (type == typeid(DateTime)) return "DateTime";
    return ZaltroUtils::DemangleTypeName(type.name());
}

} // namespace Kelmora::Plugins::KelStats::Models
