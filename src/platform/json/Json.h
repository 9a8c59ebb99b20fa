#pragma once
// JSON for the engine and everything above it.
//
// `Json` keeps object members in insertion order, so a record written field by field comes out in
// declaration order. `JsonReader` parses outside text without throwing and reads values by kind:
// objects are string-keyed dictionaries, arrays are lists, numbers without a fraction or exponent
// are 64-bit integers, every other number is a double; strings, booleans and null as they are.
//
// Plain records:
//   struct Score { std::string name; int points = 0; };
//   GR_JSON_RECORD(Score, name, points)          // at namespace scope, next to the struct
//   std::string text = Engine::JsonWriter::Write(Score{"a", 3});   // {"name":"a","points":3}
//   std::optional<Score> s = Engine::JsonReader::ReadRecord<Score>(text);
// Reading a record is lenient, as the engine's serializer is: a member that is missing or of the
// wrong kind keeps the field's default, unknown members are ignored.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace Engine {

using Json = nlohmann::ordered_json;

enum class JsonKind { Null, Bool, Integer, Double, String, List, Dictionary, Invalid };

const char* JsonKindName(JsonKind kind);

class JsonReader {
public:
    // Parses `text`. On failure returns nullopt and, when `error` is given, a one-line reason.
    // Never throws.
    static std::optional<Json> Parse(std::string_view text, std::string* error = nullptr);

    // The reader's kind of a value. An integer beyond the signed 64-bit range reads as Double.
    static JsonKind KindOf(const Json& value);
    static bool IsDictionary(const Json& v) { return v.is_object(); }
    static bool IsList(const Json& v) { return v.is_array(); }

    // Typed views of one value: nullopt when the value is of another kind.
    static std::optional<int64_t> AsInt(const Json& v);
    // Integers are numbers too: AsDouble accepts both kinds.
    static std::optional<double> AsDouble(const Json& v);
    static std::optional<std::string> AsString(const Json& v);
    static std::optional<bool> AsBool(const Json& v);

    // Members of a dictionary: null when `dict` is not a dictionary, the key is absent, or the
    // member is of another kind.
    static const Json* Find(const Json& dict, std::string_view key);
    static std::optional<int64_t> GetInt(const Json& dict, std::string_view key);
    static std::optional<double> GetDouble(const Json& dict, std::string_view key);
    static std::optional<std::string> GetString(const Json& dict, std::string_view key);
    static std::optional<bool> GetBool(const Json& dict, std::string_view key);
    static const Json* GetDictionary(const Json& dict, std::string_view key);
    static const Json* GetList(const Json& dict, std::string_view key);

    // Shorthands with a fallback.
    static int64_t GetInt(const Json& dict, std::string_view key, int64_t fallback) { return GetInt(dict, key).value_or(fallback); }
    static double GetDouble(const Json& dict, std::string_view key, double fallback) { return GetDouble(dict, key).value_or(fallback); }
    static std::string GetString(const Json& dict, std::string_view key, const std::string& fallback) { return GetString(dict, key).value_or(fallback); }
    static bool GetBool(const Json& dict, std::string_view key, bool fallback) { return GetBool(dict, key).value_or(fallback); }

    // Parses `text` into a record registered with GR_JSON_RECORD. nullopt when the text is not
    // JSON or not an object.
    template <class T> static std::optional<T> ReadRecord(std::string_view text, std::string* error = nullptr) {
        auto j = Parse(text, error);
        if (!j) return std::nullopt;
        if (!j->is_object()) {
            if (error) *error = "not a JSON object";
            return std::nullopt;
        }
        T out{};
        try {
            j->get_to(out);
        } catch (const nlohmann::json::exception& e) {
            if (error) *error = e.what();
            return std::nullopt;
        }
        return out;
    }
};

class JsonWriter {
public:
    // Compact text ("{"a":1}", no blanks). Invalid UTF-8 in strings is replaced, never thrown.
    static std::string Write(const Json& value);
    // Indented text for people (--dump-prefs and logs).
    static std::string WritePretty(const Json& value, int indent = 2);
    template <class T> static std::string Write(const T& record) { return Write(Json(record)); }
};

namespace JsonDetail {
// Whether a JSON number can be held by the arithmetic type F: a conversion out of range is
// undefined behaviour, never a value, so such a number reads as the wrong kind.
template <class F, class J> bool NumberFits(const J& v) {
    if constexpr (std::is_same_v<F, bool>) {
        return v.is_boolean();
    } else {
        if (!v.is_number()) return false;
        if constexpr (std::is_integral_v<F>) {
            using Lim = std::numeric_limits<F>;
            if (v.is_number_unsigned()) return v.template get<uint64_t>() <= static_cast<uint64_t>(Lim::max());
            if (v.is_number_integer()) {
                auto i = v.template get<int64_t>();
                return (Lim::is_signed || i >= 0) && (!Lim::is_signed || (i >= static_cast<int64_t>(Lim::min()) &&
                                                                          i <= static_cast<int64_t>(Lim::max())));
            }
            // A fraction converts towards zero, as the JSON library does, when the result fits.
            double d = v.template get<double>();
            return d > static_cast<double>(Lim::min()) - 1.0 && d < static_cast<double>(Lim::max()) + 1.0;
        } else {
            double d = v.template get<double>();
            return d >= -static_cast<double>(std::numeric_limits<F>::max()) &&
                   d <= static_cast<double>(std::numeric_limits<F>::max());
        }
    }
}

// Assigns member `key` of `j` to `field` when it converts; otherwise leaves `field` as it is.
template <class J, class F> void ReadField(const J& j, const char* key, F& field) {
    auto it = j.find(key);
    if (it == j.end()) return;
    if constexpr (std::is_arithmetic_v<F>) {
        if (!NumberFits<F>(*it)) return; // wrong kind or out of range: the default stays
    }
    try {
        F tmp = field;
        it->get_to(tmp);
        field = std::move(tmp);
    } catch (const nlohmann::json::exception&) {
        // wrong kind: the field keeps its default, as the engine's serializer does
    }
}
} // namespace JsonDetail

} // namespace Engine

#define GR_JSON_DETAIL_TO(f) gr_json_j[#f] = gr_json_t.f;
#define GR_JSON_DETAIL_FROM(f) ::Engine::JsonDetail::ReadField(gr_json_j, #f, gr_json_t.f);

// Declares to_json/from_json for a plain struct with public fields, members in the order listed
// (list them in declaration order). Use at the struct's namespace scope.
#define GR_JSON_RECORD(Type, ...)                                                                      \
    template <class GrJson, std::enable_if_t<nlohmann::detail::is_basic_json<GrJson>::value, int> = 0> \
    inline void to_json(GrJson& gr_json_j, const Type& gr_json_t) {                                  \
        gr_json_j = GrJson::object();                                                                 \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(GR_JSON_DETAIL_TO, __VA_ARGS__))                     \
    }                                                                                                 \
    template <class GrJson, std::enable_if_t<nlohmann::detail::is_basic_json<GrJson>::value, int> = 0> \
    inline void from_json(const GrJson& gr_json_j, Type& gr_json_t) {                                \
        if (!gr_json_j.is_object()) return;                                                           \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(GR_JSON_DETAIL_FROM, __VA_ARGS__))                   \
    }

// The same inside the class body, for records with private fields.
#define GR_JSON_RECORD_INTRUSIVE(Type, ...)                                                            \
    template <class GrJson, std::enable_if_t<nlohmann::detail::is_basic_json<GrJson>::value, int> = 0> \
    friend void to_json(GrJson& gr_json_j, const Type& gr_json_t) {                                  \
        gr_json_j = GrJson::object();                                                                 \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(GR_JSON_DETAIL_TO, __VA_ARGS__))                     \
    }                                                                                                 \
    template <class GrJson, std::enable_if_t<nlohmann::detail::is_basic_json<GrJson>::value, int> = 0> \
    friend void from_json(const GrJson& gr_json_j, Type& gr_json_t) {                                \
        if (!gr_json_j.is_object()) return;                                                           \
        NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(GR_JSON_DETAIL_FROM, __VA_ARGS__))                   \
    }
