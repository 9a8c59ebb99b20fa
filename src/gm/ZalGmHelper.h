#pragma once
// Response check shared by every GM endpoint, and the text conversions of answer values.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/json/Json.h"

namespace ZaltroGM {

class ZalGmHelper {
public:
    // Parses `response`. `result` becomes the parsed object when it is one, else null. True exactly
    // when "ServerReturnCode" is present and its text form reads as the integer 0 (a JSON number or
    // numeric text). Failures are logged as "Server Error! ServerReturnCode: <code>" followed, when
    // the key is present, by " result[\"ServerReturnCode\"] = <raw>"; a body that is not a JSON object
    // fails with code -1 and a null result.
    static bool GetServerResult(const std::string& response, Engine::Json& result);

    // The text form of a value as the service's values are compared and converted: strings as they
    // are, booleans "True"/"False", integers in decimal, doubles in their shortest round-trip form
    // ("1.5", "1E+20"), null as "", objects and lists as compact JSON.
    static std::string ValueText(const Engine::Json& value);

    // Number and boolean readers of the invariant culture. Leading and trailing blanks are allowed.
    // Int32: optional sign and decimal digits only, in range. Float: decimal or exponent notation
    // (thousands separators before the point are ignored). Bool: "true"/"false" in any case.
    static std::optional<int32_t> TryParseInt32(const std::string& text);
    static std::optional<int64_t> TryParseInt64(const std::string& text);
    static std::optional<float> TryParseFloat(const std::string& text);
    static std::optional<bool> TryParseBool(const std::string& text);

    // Shortest round-trip text of a float or double with the invariant culture ("1", "1.5", "0.7222222").
    static std::string FormatFloat(float value);
    static std::string FormatDouble(double value);
};

} // namespace ZaltroGM
