/*
 * Parses text into Json values, reads typed values out of them and writes them back as text. A
 * keyed getter locates the member with Find and hands it to the matching As function or kind test,
 * so an absent key and a wrong kind look the same to the caller: nullopt or null. No state is kept
 * between calls.
 */
#include "platform/json/Json.h"

#include <limits>

namespace Engine {

const char* JsonKindName(JsonKind kind) {
    switch (kind) {
    case JsonKind::Null: return "null";
    case JsonKind::Bool: return "bool";
    case JsonKind::Integer: return "integer";
    case JsonKind::Double: return "double";
    case JsonKind::String: return "string";
    case JsonKind::List: return "list";
    case JsonKind::Dictionary: return "dictionary";
    case JsonKind::Invalid: return "invalid";
    }
    // Reached only by a value outside the enumerators, since the switch has no default.
    return "invalid";
}

// `error` is written only on failure, so after a success it still holds whatever the caller had in
// it.
std::optional<Json> JsonReader::Parse(std::string_view text, std::string* error) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        if (error) *error = e.what();
    } catch (const std::exception& e) { // allocation failure on hostile input
        if (error) *error = e.what();
    }
    return std::nullopt;
}

JsonKind JsonReader::KindOf(const Json& v) {
    switch (v.type()) {
    case Json::value_t::null: return JsonKind::Null;
    case Json::value_t::boolean: return JsonKind::Bool;
    case Json::value_t::number_integer: return JsonKind::Integer;
    // For example 9223372036854775807 is an Integer, while 9223372036854775808 is a Double.
    case Json::value_t::number_unsigned:
        // The parser keeps non-negative integers unsigned; only those that fit 64-bit signed are
        // integers to the reader.
        return v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? JsonKind::Integer
                                                                                              : JsonKind::Double;
    case Json::value_t::number_float: return JsonKind::Double;
    case Json::value_t::string: return JsonKind::String;
    case Json::value_t::array: return JsonKind::List;
    case Json::value_t::object: return JsonKind::Dictionary;
    // Binary and discarded values end up here.
    default: return JsonKind::Invalid;
    }
}

std::optional<int64_t> JsonReader::AsInt(const Json& v) {
    if (KindOf(v) != JsonKind::Integer) return std::nullopt;
    // The cast cannot overflow: KindOf has already turned away unsigned values above the signed
    // maximum.
    if (v.is_number_unsigned()) return static_cast<int64_t>(v.get<uint64_t>());
    return v.get<int64_t>();
}

std::optional<double> JsonReader::AsDouble(const Json& v) {
    if (!v.is_number()) return std::nullopt;
    // Must come before the next test, because is_number_integer() is also true for unsigned values
    // and reading a large one as int64_t would turn it negative. Integers beyond 2^53 may be
    // rounded: 9007199254740993 becomes 9007199254740992.
    if (v.is_number_unsigned()) return static_cast<double>(v.get<uint64_t>());
    if (v.is_number_integer()) return static_cast<double>(v.get<int64_t>());
    return v.get<double>();
}

std::optional<std::string> JsonReader::AsString(const Json& v) {
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}

std::optional<bool> JsonReader::AsBool(const Json& v) {
    if (!v.is_boolean()) return std::nullopt;
    return v.get<bool>();
}

// The result points into `dict`, so it must not outlive it or be kept across changes to its
// members.
const Json* JsonReader::Find(const Json& dict, std::string_view key) {
    if (!dict.is_object()) return nullptr;
    auto it = dict.find(key);
    return it == dict.end() ? nullptr : &*it;
}

// A number written as 2.0 is a Double and gives nullopt here, while GetDouble accepts both 2 and
// 2.0.
std::optional<int64_t> JsonReader::GetInt(const Json& d, std::string_view k) {
    auto* v = Find(d, k);
    return v ? AsInt(*v) : std::nullopt;
}
std::optional<double> JsonReader::GetDouble(const Json& d, std::string_view k) {
    auto* v = Find(d, k);
    return v ? AsDouble(*v) : std::nullopt;
}
std::optional<std::string> JsonReader::GetString(const Json& d, std::string_view k) {
    auto* v = Find(d, k);
    return v ? AsString(*v) : std::nullopt;
}
std::optional<bool> JsonReader::GetBool(const Json& d, std::string_view k) {
    auto* v = Find(d, k);
    return v ? AsBool(*v) : std::nullopt;
}
const Json* JsonReader::GetDictionary(const Json& d, std::string_view k) {
    auto* v = Find(d, k);
    return v && v->is_object() ? v : nullptr;
}
const Json* JsonReader::GetList(const Json& d, std::string_view k) {
    auto* v = Find(d, k);
    return v && v->is_array() ? v : nullptr;
}

std::string JsonWriter::Write(const Json& value) {
    // Indent -1 selects the one-line form, and `false` leaves non-ASCII characters as UTF-8
    // instead of escaping them. The library's default error handler would throw on invalid UTF-8.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string JsonWriter::WritePretty(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

} // namespace Engine
