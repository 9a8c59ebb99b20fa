/*
 * Decides whether a server response reports success, and converts between JSON values, text and
 * numbers. GetServerResult turns the return code into text with ValueText and reads it back with
 * TryParseInt32, so the number 0 and the text "0" count alike. The readers trim their input and
 * return nothing for text that does not fit, while numbers with a fraction are written through
 * std::to_chars, independent of the process locale.
 */
#include "gm/ZalGmHelper.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "util/ZalLog.h"

namespace ZaltroGM {

namespace {

// Built on first use, so logging does not depend on the order in which static objects are
// constructed.
ZaltroLog::ZalLog& Log() {
    static ZaltroLog::ZalLog log("ZalGmHelper", ZaltroLog::DebugLevels::Info);
    return log;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n\f\v");
    // Text made only of blanks becomes empty, which the readers below treat as unreadable.
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n\f\v");
    return s.substr(b, e - b + 1);
}

// to_chars writes "1e+20"; the platform writes "1E+20" and pads the exponent to two digits.
std::string PlatformExponent(std::string s) {
    // For example "1.5e-07" splits into "1.5" and "-07", the sign is taken off, and the parts are
    // joined as "1.5E-07".
    auto e = s.find('e');
    if (e == std::string::npos) return s;
    std::string mant = s.substr(0, e);
    std::string exp = s.substr(e + 1);
    char sign = '+';
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) { sign = exp[0]; exp = exp.substr(1); }
    if (exp.size() < 2) exp = std::string(2 - exp.size(), '0') + exp;
    return mant + "E" + sign + exp;
}

template <class F>
std::string FormatShortest(F v) {
    // to_chars would write "nan" and "inf"; these spellings are the ones TryParseFloat accepts.
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    // Without a precision argument to_chars writes the fewest digits that read back as the same
    // value of type F, so a float is not padded with the digits of a double.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec != std::errc()) return "0";
    return PlatformExponent(std::string(buf, end));
}

} // namespace

bool ZalGmHelper::GetServerResult(const std::string& response, Engine::Json& result) {
    // The reader never throws: text that is not JSON reads as no result, and fails with code -1.
    auto parsed = Engine::JsonReader::Parse(response);
    // Anything but an object resets `result` to null, so the caller cannot mistake an earlier
    // value or a list for this answer.
    result = parsed && parsed->is_object() ? std::move(*parsed) : Engine::Json(nullptr);
    int32_t code = -1;
    const Engine::Json* raw = result.is_object() ? Engine::JsonReader::Find(result, "ServerReturnCode") : nullptr;
    if (raw) {
        // Going through text lets "0" and " 0 " pass like the number 0, while true becomes "True"
        // and fails.
        auto parsedCode = TryParseInt32(ValueText(*raw));
        code = parsedCode.value_or(0); // a value that does not read leaves 0 but still fails
        if (parsedCode && code == 0) return true;
    }
    std::string line = "Server Error! ServerReturnCode: " + std::to_string(code);
    if (raw) line += " result[\"ServerReturnCode\"] = " + ValueText(*raw);
    Log().Error(line);
    return false;
}

std::string ZalGmHelper::ValueText(const Engine::Json& v) {
    switch (Engine::JsonReader::KindOf(v)) {
    case Engine::JsonKind::String: return v.get<std::string>();
    case Engine::JsonKind::Bool: return v.get<bool>() ? "True" : "False";
    case Engine::JsonKind::Integer:
        // Unsigned values are read separately because those above the int64_t maximum would not
        // fit the signed type.
        return v.is_number_unsigned() ? std::to_string(v.get<uint64_t>()) : std::to_string(v.get<int64_t>());
    case Engine::JsonKind::Double: return FormatDouble(v.get<double>());
    case Engine::JsonKind::Null: return "";
    default: return Engine::JsonWriter::Write(v);
    }
}

std::optional<int64_t> ZalGmHelper::TryParseInt64(const std::string& text) {
    std::string s = Trim(text);
    if (s.empty()) return std::nullopt;
    const char* b = s.data();
    const char* e = s.data() + s.size();
    if (*b == '+') ++b; // from_chars takes '-' but not '+'
    if (b == e || (*b == '-' && b + 1 == e)) return std::nullopt;
    int64_t out = 0;
    auto [p, ec] = std::from_chars(b, e, out);
    // Both tests are needed: the error code reports overflow, and the end pointer catches
    // leftovers, so "12a" and "1.5" are refused instead of read as 12 and 1.
    if (ec != std::errc() || p != e) return std::nullopt;
    return out;
}

std::optional<int32_t> ZalGmHelper::TryParseInt32(const std::string& text) {
    auto v = TryParseInt64(text);
    // Parsing wide first lets 3000000000 be recognised as a number and then refused by range.
    if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(*v);
}

std::optional<float> ZalGmHelper::TryParseFloat(const std::string& text) {
    std::string s = Trim(text);
    if (s.empty()) return std::nullopt;
    if (s == "NaN") return std::numeric_limits<float>::quiet_NaN();
    if (s == "Infinity" || s == "+Infinity") return std::numeric_limits<float>::infinity();
    if (s == "-Infinity") return -std::numeric_limits<float>::infinity();
    // Thousands separators are allowed before the decimal point.
    std::string clean;
    bool seenPoint = false, seenDigit = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        // Group sizes are not checked: "1,234.5" becomes "1234.5" and "1,2" reads as 12. A comma
        // before the first digit or after the point is refused.
        if (c == ',' && !seenPoint && seenDigit) continue;
        if (c == '.') seenPoint = true;
        if (std::isdigit(static_cast<unsigned char>(c))) seenDigit = true;
        // This filter also stops words such as "inf" and "nan", which from_chars would accept;
        // only the exact spellings tested above get through.
        bool ok = std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E' ||
                  ((c == '+' || c == '-') && (i == 0 || s[i - 1] == 'e' || s[i - 1] == 'E'));
        if (!ok) return std::nullopt;
        clean += c;
    }
    if (!seenDigit) return std::nullopt;
    const char* b = clean.c_str();
    if (*b == '+') ++b;
    float out = 0;
    auto [p, ec] = std::from_chars(b, clean.c_str() + clean.size(), out);
    // The end pointer is tested before the error code because an out-of-range number is still
    // consumed whole: "1e50" goes on to the next branch, while "1e50.2" is refused here.
    if (p != clean.c_str() + clean.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // overflow reads as infinity, underflow as zero, like the platform's reader
        double d = std::strtod(b, nullptr);
        return static_cast<float>(d);
    }
    if (ec != std::errc()) return std::nullopt;
    return out;
}

std::optional<bool> ZalGmHelper::TryParseBool(const std::string& text) {
    std::string s = Trim(text);
    // tolower is undefined for negative values, so a char is made unsigned before the call.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (s == "true") return true;
    if (s == "false") return false;
    return std::nullopt;
}

std::string ZalGmHelper::FormatFloat(float value) { return FormatShortest(value); }
std::string ZalGmHelper::FormatDouble(double value) { return FormatShortest(value); }

} // namespace ZaltroGM
