#pragma once
// The GM endpoints as data: each endpoint declares its form fields once (name, type, required,
// byte limit, range), nested JSON payloads declare their record fields the same way, and one
// parser/validator applies the tables. Handlers only read validated values.
//
// Rules the validator applies to every request:
// - The body is application/x-www-form-urlencoded ('+' and %XX escapes); a broken escape, a
//   duplicate field name, invalid UTF-8 in a name or value, or a field over its byte limit
//   (counted after decoding) refuses the request.
// - Integers are plain decimal ("-12", "42") within the field's range; values outside int64
//   are refused, never wrapped. Decimals take fixed and exponent notation ("0.99", "1E+05",
//   "1e-3") and must be finite and within range. Flags are "0" or "1".
// - Fields not in the table are ignored (within the short-field limit), so a newer client's
//   extra fields do not break an older service.
// - A refusal names the field and the rule; it never echoes a field's value.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace GmService {

enum class FieldType {
    Text,      // UTF-8 text
    Integer,   // 64-bit signed, plain decimal
    Decimal,   // finite double in fixed or exponent notation; the text is kept as sent
    Flag,      // 0 or 1
    Records,   // JSON text: an array of records (FieldRule::records), possibly under FieldRule::listKey
    KeyList,   // comma-separated non-empty keys (at most 10 000); empty items are skipped
};

struct RecordRules;

// Byte limits, by class of field. The body limit of the front bounds the whole body.
struct FieldLimits {
    size_t shortBytes = 256;          // ids, names, device strings, session keys
    size_t longBytes = 64 * 1024;     // receipt, push token, impression texts
    size_t bodyBytes = 1024 * 1024;   // JSON payloads and key lists
};

enum class Size { Short, Long, Body };

struct FieldRule {
    std::string_view name;
    FieldType type = FieldType::Text;
    bool required = false;
    Size size = Size::Short;
    int64_t min = INT64_MIN;          // Integer and Decimal: inclusive range
    int64_t max = INT64_MAX;
    bool nonEmpty = false;            // Text: the empty text is refused
    const RecordRules* records = nullptr;  // Records: the record shape
    std::string_view listKey = {};    // Records: the array lives under this key of a JSON object
    bool hexKey = false;              // Text: a key of 16 to 64 hex digits (kHexKeyMin/Max)
};

constexpr size_t kHexKeyMin = 16, kHexKeyMax = 64;

struct RecordRules {
    std::string_view what;            // "progress record", for refusals
    std::vector<FieldRule> fields;    // JSON members; Text wants a string, numbers a JSON number
    size_t maxRecords = 10'000;
};

class FieldSet;

// One validated value. `text` is the decoded form text (for Decimal: as sent).
struct FieldValue {
    std::string text;
    int64_t integer = 0;
    double real = 0;
    std::vector<FieldSet> records;    // Records: one set per record
    std::vector<std::string> keys;    // KeyList

    // Defined below FieldSet: the two types hold each other, and clang instantiates the
    // (constexpr) member functions of a vector as soon as a class's special members are declared.
    FieldValue();
    FieldValue(const FieldValue&);
    FieldValue(FieldValue&&) noexcept;
    FieldValue& operator=(const FieldValue&);
    FieldValue& operator=(FieldValue&&) noexcept;
    ~FieldValue();
};

// Validated values by field name (a request's fields, or one record's members).
class FieldSet {
public:
    const FieldValue* Find(std::string_view name) const;
    bool Has(std::string_view name) const { return Find(name) != nullptr; }
    const std::string& Text(std::string_view name) const;      // "" when absent
    int64_t Integer(std::string_view name, int64_t otherwise = 0) const;
    double Real(std::string_view name, double otherwise = 0) const;
    std::optional<std::string> OptionalText(std::string_view name) const;

    std::vector<std::pair<std::string_view, FieldValue>> values;
};

inline FieldValue::FieldValue() = default;
inline FieldValue::FieldValue(const FieldValue&) = default;
inline FieldValue::FieldValue(FieldValue&&) noexcept = default;
inline FieldValue& FieldValue::operator=(const FieldValue&) = default;
inline FieldValue& FieldValue::operator=(FieldValue&&) noexcept = default;
inline FieldValue::~FieldValue() = default;

enum class EndpointKind {
    Initialize, Performance, Progress, Session, SessionData, SessionDataSuccess, Payment, PushToken,
    AbTest, AdvertiserId,
};

struct EndpointSpec {
    std::string_view name;            // the path segment after the base path
    EndpointKind kind;
    bool player = false;              // carries "playerId" of a known player of the game
    std::vector<FieldRule> fields;    // after the envelope
};

// The envelope every endpoint starts with, then the table of every endpoint.
const std::vector<FieldRule>& EnvelopeRules();
const std::vector<EndpointSpec>& Endpoints();
const EndpointSpec* FindEndpoint(std::string_view name);

struct Validation {
    bool ok() const { return status == 0; }
    int status = 0;           // 0, or the HTTP status of the refusal (400 / 413)
    int code = 0;             // ServerReturnCode of the refusal (1)
    std::string error;        // what was wrong, naming the field
    FieldSet request;         // envelope and endpoint fields
};

// Splits, decodes and validates a form body for `endpoint` (envelope included). Pure: no store,
// no sockets; the fuzz target calls it directly.
Validation ParseAndValidate(const EndpointSpec& endpoint, std::string_view body, const FieldLimits& limits = {});

// True when `s` is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool IsValidUtf8(std::string_view s);
// Plain decimal int64; nothing when malformed or out of range (`outOfRange` tells which).
std::optional<int64_t> ParseInteger(std::string_view s, bool* outOfRange = nullptr);
// Finite double in fixed or exponent notation.
std::optional<double> ParseDecimal(std::string_view s);

} // namespace GmService
