/*
 * Builds the parameter object of an event and turns single parameter values into the text that
 * event ids carry.
 */
#include "analytics/AnalyticsTypes.h"

#include <charconv>

namespace ZaltroAnalytics {

AnalyticsParameters Params(std::initializer_list<std::pair<std::string, Engine::Json>> entries) {
    AnalyticsParameters p = Engine::Json::object();
    // A key given twice keeps only its last value.
    for (const auto& [key, value] : entries) p[key] = value;
    return p;
}

std::string ValueText(const Engine::Json& value) {
    if (value.is_null()) return "";
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    // Tested before the signed case so that values above the int64_t range keep their value.
    if (value.is_number_unsigned()) return std::to_string(value.get<uint64_t>());
    if (value.is_number_integer()) return std::to_string(value.get<int64_t>());
    if (value.is_number_float()) {
        char buf[64];
        // 0.5 becomes "0.5"; the buffer is not null-terminated, so the end pointer sets the
        // length.
        auto r = std::to_chars(buf, buf + sizeof buf, value.get<double>());
        return std::string(buf, r.ptr);
    }
    return value.dump();
}

} // namespace ZaltroAnalytics
