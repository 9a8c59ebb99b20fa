/*
 * Describes the service's requests as tables of field rules and uses those tables to turn a raw
 * form body into checked, typed values. FindEndpoint picks a request's rules by name;
 * ParseAndValidate adds the envelope rules, splits and decodes the body, and hands each known
 * field to ValidateFormValue. Fields that hold JSON lists go on to ValidateRecords, which checks
 * each record's members through ValidateMember. One Problems object is passed down the whole way:
 * the first refusal recorded in it ends the work and becomes the answer. The FieldSet getters read
 * accepted values back by name.
 */
#include "Endpoints.h"

#include <charconv>
#include <cmath>
#include <set>

namespace GmService {

using nlohmann::json;

namespace {

constexpr int64_t kInt32Min = INT32_MIN, kInt32Max = INT32_MAX;
// A key list as long as a client's can get (one key per 30 s of play not yet confirmed: 83 hours).
constexpr size_t kMaxKeys = 10'000;

// Designated initializers have to follow the order in which FieldRule declares its members; a
// member left out keeps its default. The endpoint table holds this object by address, so it must
// stay at namespace scope.
const RecordRules kProgressRecord{
    "progress record",
    {
        {.name = "stepName", .type = FieldType::Text, .required = true, .nonEmpty = true},
        {.name = "stepCount", .type = FieldType::Integer, .required = true, .min = 0},
        {.name = "stepDuration", .type = FieldType::Decimal, .required = true, .min = 0},
        {.name = "status", .type = FieldType::Integer, .required = true, .min = 0, .max = 1},
    },
};

const RecordRules kSessionEntry{
    "session entry",
    {
        {.name = "k", .type = FieldType::Text, .required = true, .nonEmpty = true},
        {.name = "d", .type = FieldType::Integer, .required = true, .min = 0},
        {.name = "i", .type = FieldType::Text, .required = true, .size = Size::Long},
    },
};

// The rule shared by the requests that must name a player; 0 and negative ids are refused.
// updateSessionDataSuccess spells out its own rule because the id is optional there.
FieldRule PlayerId() { return {.name = "playerId", .type = FieldType::Integer, .required = true, .min = 1}; }

} // namespace

const std::vector<FieldRule>& EnvelopeRules() {
    static const std::vector<FieldRule> rules{
        {.name = "clientApiVersion", .type = FieldType::Decimal, .required = true, .min = 0},
        // An empty or wrong key is a rejection (403), not a malformed request.
        {.name = "secretKey", .type = FieldType::Text, .required = true},
        {.name = "gameId", .type = FieldType::Integer, .required = true, .min = 1},
    };
    return rules;
}

// The table is built on the first call and lives until the program ends, so pointers to its
// entries and rules stay valid. In each entry the third value is true exactly where the fields
// begin with PlayerId(); keep the two in step when adding a request. The field order does not bind
// the client, since fields are looked up by name.
const std::vector<EndpointSpec>& Endpoints() {
    using T = FieldType;
    static const std::vector<EndpointSpec> endpoints{
        {"initialize", EndpointKind::Initialize, false,
         {
             {.name = "platform", .type = T::Integer, .min = 0, .max = kInt32Max},
             {.name = "environment", .type = T::Integer, .min = 0, .max = 255},
             {.name = "deviceId", .type = T::Text, .required = true, .nonEmpty = true},
             // Days since the first launch; a device clock set back can make it negative.
             {.name = "userAge", .type = T::Integer, .min = kInt32Min, .max = kInt32Max},
             {.name = "lang", .type = T::Text},
             {.name = "deviceModel", .type = T::Text},
             {.name = "deviceOs", .type = T::Text},
             {.name = "clientVersion", .type = T::Decimal, .min = 0},
             {.name = "advertiserId", .type = T::Text},
             {.name = "refSource", .type = T::Text},
             {.name = "adjustId", .type = T::Text},
         }},
        {"performance", EndpointKind::Performance, false,
         {
             {.name = "deviceModel", .type = T::Text, .required = true},
             {.name = "deviceOs", .type = T::Text, .required = true},
             {.name = "qualitySetting", .type = T::Integer, .required = true, .min = 1, .max = 10},
             // -1: the client had no measurement (its initial value).
             {.name = "initialFps", .type = T::Integer, .required = true, .min = -1, .max = 100'000},
             {.name = "finalFps", .type = T::Integer, .required = true, .min = -1, .max = 100'000},
         }},
        {"updatePlayerProgress", EndpointKind::Progress, true,
         {
             PlayerId(),
             {.name = "progress", .type = T::Records, .required = true, .size = Size::Body, .records = &kProgressRecord},
             // The client's key of this batch of records: a repeat of a stored key stores nothing.
             // Optional: a client that does not send it is served as before.
             {.name = "uploadId", .type = T::Text, .hexKey = true},
         }},
        {"updateSession", EndpointKind::Session, true,
         {
             PlayerId(),
             {.name = "duration", .type = T::Integer, .required = true, .min = 0},
             {.name = "rewardedWatched", .type = T::Integer, .required = true, .min = 0},
             {.name = "interstitialWatched", .type = T::Integer, .required = true, .min = 0},
             {.name = "bannerWatched", .type = T::Integer, .required = true, .min = 0},
         }},
        {"updateSessionData", EndpointKind::SessionData, true,
         {
             PlayerId(),
             {.name = "sessionData", .type = T::Records, .required = true, .size = Size::Body,
              .records = &kSessionEntry, .listKey = "impressionDataList"},
         }},
        // The client sends no player id here; keys carry it ("<playerId>_<seconds>").
        {"updateSessionDataSuccess", EndpointKind::SessionDataSuccess, false,
         {
             {.name = "playerId", .type = T::Integer, .min = 1},
             {.name = "keys", .type = T::KeyList, .required = true, .size = Size::Body},
         }},
        {"payment", EndpointKind::Payment, true,
         {
             PlayerId(),
             {.name = "isSubscription", .type = T::Flag, .required = true},
             {.name = "receipt", .type = T::Text, .required = true, .size = Size::Long, .nonEmpty = true},
             {.name = "price", .type = T::Decimal, .min = 0},
             {.name = "currency", .type = T::Text},
             {.name = "userInitiated", .type = T::Flag, .required = true},
         }},
        {"updatePlayerPushAttributes", EndpointKind::PushToken, true,
         {
             PlayerId(),
             {.name = "pushToken", .type = T::Text, .required = true, .size = Size::Long, .nonEmpty = true},
         }},
        {"updatePlayerAbTestAttributes", EndpointKind::AbTest, true,
         {
             PlayerId(),
             {.name = "abTestId", .type = T::Integer, .required = true, .min = kInt32Min, .max = kInt32Max},
             {.name = "abTestGroup", .type = T::Integer, .required = true, .min = kInt32Min, .max = kInt32Max},
         }},
        {"updatePlayerAdvertiserId", EndpointKind::AdvertiserId, true,
         {
             PlayerId(),
             {.name = "advertiserId", .type = T::Text, .required = true, .nonEmpty = true},
         }},
    };
    return endpoints;
}

// The match is exact and case-sensitive; an unknown name gives nullptr, which the caller has to
// test before using the rules.
const EndpointSpec* FindEndpoint(std::string_view name) {
    for (const auto& e : Endpoints())
        if (e.name == name) return &e;
    return nullptr;
}

// A linear search is enough for these short lists. ParseAndValidate refuses repeated names, so the
// first match in a request is the only one.
const FieldValue* FieldSet::Find(std::string_view name) const {
    for (const auto& [k, v] : values)
        if (k == name) return &v;
    return nullptr;
}

// A missing field and an empty one look the same here; OptionalText tells them apart. The
// reference points into this set, or to the static empty string, so it must not outlive the set.
const std::string& FieldSet::Text(std::string_view name) const {
    static const std::string empty;
    const FieldValue* v = Find(name);
    return v ? v->text : empty;
}

// The fallback is used only when the field is missing: a value that was sent but did not parse has
// already caused a refusal. Flags are read here too, as 0 or 1.
int64_t FieldSet::Integer(std::string_view name, int64_t otherwise) const {
    const FieldValue* v = Find(name);
    return v ? v->integer : otherwise;
}

double FieldSet::Real(std::string_view name, double otherwise) const {
    const FieldValue* v = Find(name);
    return v ? v->real : otherwise;
}

std::optional<std::string> FieldSet::OptionalText(std::string_view name) const {
    const FieldValue* v = Find(name);
    if (!v) return std::nullopt;
    return v->text;
}

// Decodes each sequence to its code point, because the form of the bytes alone does not rule out
// overlong encodings or surrogates. For E2 82 AC the lead gives 2, the next byte makes it 0x82 and
// the last one 0x20AC, which is accepted.
bool IsValidUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        unsigned c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int n;
        unsigned cp;
        // n is the number of continuation bytes still to come, and cp starts with the payload bits
        // of the lead byte.
        if (c >= 0xC2 && c <= 0xDF) n = 1, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) n = 2, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) n = 3, cp = c & 0x07;
        else return false;  // continuation byte first, overlong lead C0/C1, or past F4
        // The sequence takes n + 1 bytes, so a text cut off in the middle of a character is
        // refused here, before p[i] could read past the end.
        if (end - p <= n) return false;
        for (int i = 1; i <= n; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Two-byte forms need no check, as leads C0 and C1 are already excluded. E0 80 80 decodes
        // to 0 and is refused as overlong; F4 90 80 80 gives 0x110000, past the last code point.
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF))) return false;
        // ED A0 80 decodes to 0xD800: surrogates belong to UTF-16 and are not characters in UTF-8.
        if (cp >= 0xD800 && cp <= 0xDFFF) return false;
        p += n + 1;
    }
    return true;
}

// Accepts an optional minus and decimal digits, nothing else: "007" is 7, while "", "-", "+5", "
// 5" and "5.0" give nullopt. outOfRange may be null; it is set to true only for a well-formed
// number that does not fit, such as 9223372036854775808, so that the caller can word its refusal.
std::optional<int64_t> ParseInteger(std::string_view s, bool* outOfRange) {
    if (outOfRange) *outOfRange = false;
    size_t digits = !s.empty() && s[0] == '-' ? 1 : 0;
    if (s.size() == digits) return std::nullopt;
    for (size_t i = digits; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
    int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc::result_out_of_range) {
        if (outOfRange) *outOfRange = true;
        return std::nullopt;
    }
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// Gives nullopt unless the whole text is one finite number. "1e5" is 100000; "1.5x" fails on its
// character, "1.5.2" because from_chars stops early, and "1e999" because it is out of range.
std::optional<double> ParseDecimal(std::string_view s) {
    if (s.empty()) return std::nullopt;
    // from_chars also reads "inf" and "nan"; only digits, sign, point and exponent are numbers here.
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')) return std::nullopt;
    // A plus sign is accepted only in the exponent: "1e+5" is read, "+1" is not.
    if (s[0] == '+') return std::nullopt;
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Undoes form encoding for one name or value: "a+b%2Fc" becomes "a b/c", where %2F is 2 * 16 + 15
// = 47, the slash. The result can hold any byte, including zero, so callers check it as UTF-8
// afterwards. On false, out holds only the part decoded so far.
bool DecodeComponent(std::string_view s, std::string& out) {
    out.clear();
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+') out += ' ';
        else if (c == '%') {
            // Both hex digits must be present: "%41" passes with i = 0 and size 3, "%4" does not.
            if (i + 2 >= s.size()) return false;
            int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else out += c;
    }
    return true;
}

size_t LimitOf(Size size, const FieldLimits& l) {
    switch (size) {
    case Size::Short: return l.shortBytes;
    case Size::Long: return l.longBytes;
    case Size::Body: return l.bodyBytes;
    }
    return l.shortBytes;
}

// INT64_MIN and INT64_MAX stand for "no bound" and are left out of the text. The leading space
// lets callers append it directly: bounds 0 and 1 give "must be an integer from 0 to 1", a lower
// bound of 0 alone gives "must be an integer >= 0".
std::string RangeText(const FieldRule& r) {
    if (r.min != INT64_MIN && r.max != INT64_MAX)
        return " from " + std::to_string(r.min) + " to " + std::to_string(r.max);
    if (r.min != INT64_MIN) return " >= " + std::to_string(r.min);
    if (r.max != INT64_MAX) return " <= " + std::to_string(r.max);
    return "";
}

// Where a value sits, for refusals: "field 'name'", "progress record 3" or
// "progress record 3 'status'". Its text is made only when a refusal needs it.
struct Place {
    std::string_view name;        // the form field, or the record's member
    std::string_view record;      // the record kind, when the value is (in) a record
    size_t index = 0;
    bool member = false;          // the value is a member of the record
    std::string Text() const {
        if (record.empty()) return "field '" + std::string(name) + "'";
        std::string text = std::string(record) + " " + std::to_string(index);
        return member ? text + " '" + std::string(name) + "'" : text;
    }
};
std::string operator+(const Place& place, std::string_view more) { return place.Text().append(more); }

// The first problem found; the validation stops there.
struct Problems {
    std::string error;
    int status = 400;
    // Returns false on every call, so a check can record its reason and fail in one statement with
    // `return p.Set(...)`. A later call does not replace the first reason or its status.
    bool Set(std::string e, int s = 400) {
        if (error.empty()) error = std::move(e), status = s;
        return false;
    }
};

// Used for decimals, whose bounds are converted to double for the comparison. Integers are
// compared as int64_t by their callers, since a double cannot hold every value beyond 2^53.
bool CheckRange(const FieldRule& r, double v, const Place& where, Problems& p) {
    if ((r.min != INT64_MIN && v < static_cast<double>(r.min)) || (r.max != INT64_MAX && v > static_cast<double>(r.max)))
        return p.Set(where + " must be" + (r.type == FieldType::Integer ? " an integer" : " a number") + RangeText(r));
    return true;
}

// Runs on the text of every form field, whatever its type, and on text members of records. Length
// comes first, so an oversized value is refused before the scans that read all of it. The limit
// counts bytes, not characters.
bool CheckText(const FieldRule& r, const std::string& text, const Place& where, const FieldLimits& limits,
               Problems& p) {
    size_t limit = LimitOf(r.size, limits);
    if (text.size() > limit) return p.Set(where + " is too long (limit " + std::to_string(limit) + " bytes)");
    if (!IsValidUtf8(text)) return p.Set(where + " is not valid UTF-8");
    if (r.nonEmpty && text.empty()) return p.Set(where + " is empty");
    // An empty text fails here whenever kHexKeyMin is above 0, so an optional key has to be left
    // out of the form rather than sent empty.
    if (r.hexKey) {
        bool hex = text.size() >= kHexKeyMin && text.size() <= kHexKeyMax;
        for (char c : text) hex = hex && HexValue(c) >= 0;
        if (!hex)
            return p.Set(where + " must be " + std::to_string(kHexKeyMin) + " to " + std::to_string(kHexKeyMax) +
                         " hex digits");
    }
    return true;
}

bool ValidateRecords(const FieldRule& rule, const std::string& text, FieldValue& out, const FieldLimits& limits,
                     Problems& p);

// One form value (already decoded) against its rule.
bool ValidateFormValue(const FieldRule& r, std::string text, FieldValue& out, const FieldLimits& limits, Problems& p) {
    // The empty record kind makes refusals read "field 'name'".
    const Place where{r.name, {}};
    if (!CheckText(r, text, where, limits, p)) return false;
    switch (r.type) {
    case FieldType::Text: break;
    case FieldType::Flag:
        if (text != "0" && text != "1") return p.Set(where + " must be 0 or 1");
        out.integer = text == "1";
        break;
    case FieldType::Integer: {
        bool outOfRange = false;
        auto v = ParseInteger(text, &outOfRange);
        // An empty value is not an integer, so "platform=" is refused although platform is
        // optional: optional means that the field may be absent.
        if (!v) return p.Set(where + (outOfRange ? " is outside the 64-bit integer range" : " must be an integer" + RangeText(r)));
        if ((r.min != INT64_MIN && *v < r.min) || (r.max != INT64_MAX && *v > r.max))
            return p.Set(where + " must be an integer" + RangeText(r));
        out.integer = *v;
        // Filling both members lets an integer field be read with Integer() or Real().
        out.real = static_cast<double>(*v);
        break;
    }
    case FieldType::Decimal: {
        auto v = ParseDecimal(text);
        if (!v) return p.Set(where + " must be a finite decimal number");
        if (!CheckRange(r, *v, where, p)) return false;
        out.real = *v;
        break;
    }
    case FieldType::Records:
        if (!ValidateRecords(r, text, out, limits, p)) return false;
        break;
    case FieldType::KeyList: {
        size_t pos = 0;
        // The bound is <= because the last key has no comma after it: at the end of the text comma
        // becomes size() and pos size() + 1, which stops the loop. "a,,b," gives the keys a and b,
        // since empty pieces are skipped. Repeated keys are kept, and they count towards kMaxKeys.
        while (pos <= text.size()) {
            size_t comma = text.find(',', pos);
            if (comma == std::string::npos) comma = text.size();
            std::string key = text.substr(pos, comma - pos);
            pos = comma + 1;
            if (key.empty()) continue;
            if (key.size() > limits.shortBytes)
                return p.Set(where + " holds a key over " + std::to_string(limits.shortBytes) + " bytes");
            out.keys.push_back(std::move(key));
        }
        if (out.keys.empty()) return p.Set(where + " holds no key");
        if (out.keys.size() > kMaxKeys) return p.Set(where + " holds more than " + std::to_string(kMaxKeys) + " keys");
        break;
    }
    }
    // Moved last, because the record and key branches above still read the text. Lists therefore
    // keep their whole decoded text next to the parsed items.
    out.text = std::move(text);
    return true;
}

// One JSON member of a record against its rule.
bool ValidateMember(const FieldRule& r, const json& v, FieldValue& out, const Place& where,
                    const FieldLimits& limits, Problems& p) {
    switch (r.type) {
    case FieldType::Text:
        if (!v.is_string()) return p.Set(where + " must be a text");
        if (!CheckText(r, v.get_ref<const std::string&>(), where, limits, p)) return false;
        out.text = v.get<std::string>();
        return true;
    case FieldType::Integer:
    case FieldType::Flag: {
        int64_t n = 0;
        // is_number_integer() is true for unsigned values as well, and the parser stores
        // non-negative integers as unsigned. They need the branch below, where a value above
        // INT64_MAX is refused instead of wrapping to a negative one.
        if (v.is_number_integer() && !v.is_number_unsigned()) n = v.get<int64_t>();
        else if (v.is_number_unsigned()) {
            if (v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return p.Set(where + " is outside the 64-bit integer range");
            n = static_cast<int64_t>(v.get<uint64_t>());
        } else if (v.is_number_float()) {
            // An integral value written with a point or an exponent ("2.0", "1E+05").
            double d = v.get<double>();
            if (!std::isfinite(d) || std::trunc(d) != d) return p.Set(where + " must be an integer");
            // The constant is 2^63 as a double. -2^63 fits in int64_t but 2^63 does not, hence <
            // on one side and >= on the other; converting a value outside this range would be
            // undefined behaviour.
            if (d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
                return p.Set(where + " is outside the 64-bit integer range");
            n = static_cast<int64_t>(d);
        } else return p.Set(where + " must be an integer");
        // The copy gives a flag the bounds 0 and 1 whatever its rule says, and refusals then print
        // those bounds.
        FieldRule range = r;
        if (r.type == FieldType::Flag) range.min = 0, range.max = 1;
        if ((range.min != INT64_MIN && n < range.min) || (range.max != INT64_MAX && n > range.max))
            return p.Set(where + " must be an integer" + RangeText(range));
        out.integer = n;
        out.real = static_cast<double>(n);
        // The text is rebuilt from the number, so 2.0 reads as "2" and 1E+05 as "100000".
        out.text = std::to_string(n);
        return true;
    }
    case FieldType::Decimal: {
        if (!v.is_number()) return p.Set(where + " must be a number");
        double d = v.get<double>();
        if (!std::isfinite(d)) return p.Set(where + " must be a finite number");
        if (!CheckRange(r, d, where, p)) return false;
        out.real = d;
        out.integer = static_cast<int64_t>(d);
        // dump() writes the parsed number, so the client's own spelling of it is not kept.
        out.text = v.dump();
        return true;
    }
    // Records hold plain values only. A list type inside a record rule reaches the refusal below,
    // so nesting would need code here first.
    case FieldType::Records:
    case FieldType::KeyList: break;
    }
    return p.Set(where + " has an unsupported type");
}

bool ValidateRecords(const FieldRule& rule, const std::string& text, FieldValue& out, const FieldLimits& limits,
                     Problems& p) {
    const Place where{rule.name, {}};
    // The parser is given a depth limit by refusing deep nesting before parsing.
    int depth = 0, maxDepth = 0;
    bool inString = false, escaped = false;
    // Counts brackets outside strings only: [{"i":"[[["}] has depth 2. The escaped flag keeps \"
    // from ending a string, and an escaped backslash from hiding the quote after it. Malformed
    // text may give an odd count, but the parser then refuses it.
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') inString = true;
        else if (c == '[' || c == '{') maxDepth = std::max(maxDepth, ++depth);
        else if (c == ']' || c == '}') --depth;
    }
    // The records in use need little: an array of objects has depth 2, and one more when it sits
    // inside an object under listKey.
    if (maxDepth > 8) return p.Set(where + " is nested too deeply");
    // With exceptions turned off, the parser reports bad JSON as a discarded value, which has to
    // be tested before doc is used.
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) return p.Set(where + " is not valid JSON");
    const json* list = &doc;
    // With a listKey the array sits inside an object, as in {"impressionDataList":[...]}; without
    // one the document itself must be the array. A document that is not an object yields end() and
    // is refused before the iterator is dereferenced.
    if (!rule.listKey.empty()) {
        auto it = doc.is_object() ? doc.find(rule.listKey) : doc.end();
        if (it == doc.end() || !it->is_array())
            return p.Set(where + " must be an object with a \"" + std::string(rule.listKey) + "\" array");
        list = &*it;
    } else if (!doc.is_array())
        return p.Set(where + " must be a JSON array");
    // A rule of type Records must set its records pointer, as it is followed here without a test.
    const RecordRules& rr = *rule.records;
    if (list->size() > rr.maxRecords)
        return p.Set(where + " holds more than " + std::to_string(rr.maxRecords) + " records");
    size_t index = 0;
    for (const auto& rec : *list) {
        // Numbering starts at 0, so a fault in the first record is reported as "progress record
        // 0".
        const Place at{{}, rr.what, index++};
        if (!rec.is_object()) return p.Set(at + " must be an object");
        FieldSet set;
        for (const auto& m : rr.fields) {
            const Place member{m.name, rr.what, at.index, true};
            auto it = rec.find(m.name);
            // A null member counts as absent: refused when required, otherwise skipped. Members
            // without a rule are not looked at, so clients may send extra ones.
            if (it == rec.end() || it->is_null()) {
                if (m.required) return p.Set(at + " needs '" + std::string(m.name) + "'");
                continue;
            }
            FieldValue v;
            if (!ValidateMember(m, *it, v, member, limits, p)) return false;
            set.values.emplace_back(m.name, std::move(v));
        }
        out.records.push_back(std::move(set));
    }
    return true;
}

// The field names of one form, to refuse a repeated one: a short list while the form is as
// small as every client's, a tree beyond (a body may hold very many unknown fields).
class SeenNames {
public:
    // False when the name was there already.
    bool Insert(std::string name) {
        // The 33rd new name moves the first 32 into the set, and from then on _many is not empty
        // and takes every name. The moved-from strings stay in _few, whose contents are not read
        // again.
        if (!_many.empty() || _few.size() == kFew) {
            if (_many.empty()) _many.insert(std::make_move_iterator(_few.begin()), std::make_move_iterator(_few.end()));
            return _many.insert(std::move(name)).second;
        }
        for (const auto& n : _few)
            if (n == name) return false;
        _few.push_back(std::move(name));
        return true;
    }

private:
    static constexpr size_t kFew = 32;
    std::vector<std::string> _few;
    std::set<std::string> _many;
};

// The envelope list is passed first, so its rule would win if an endpoint declared a field of the
// same name.
const FieldRule* RuleFor(const std::vector<FieldRule>& a, const std::vector<FieldRule>& b, std::string_view name) {
    for (const auto& r : a)
        if (r.name == name) return &r;
    for (const auto& r : b)
        if (r.name == name) return &r;
    return nullptr;
}

} // namespace

// Reads the form pair by pair in the order sent, and looks for missing fields only once the whole
// body has passed. limits supplies the byte sizes that the rules name as Short, Long and Body.
// Whether the secret key is the right one is not decided here.
Validation ParseAndValidate(const EndpointSpec& endpoint, std::string_view body, const FieldLimits& limits) {
    Validation v;
    Problems p;
    // Drops the values gathered so far, so a refused request carries no partly checked fields.
    auto refuse = [&] {
        v.status = p.status;
        v.code = 1;
        v.error = p.error;
        v.request.values.clear();
        return v;
    };
    // Comes before any decoding so that an oversized body costs no parsing. It is the only refusal
    // with status 413; the others use the default 400.
    if (body.size() > limits.bodyBytes) {
        p.Set("request body too large", 413);
        return refuse();
    }
    const auto& envelope = EnvelopeRules();
    SeenNames seen;
    v.request.values.reserve(envelope.size() + endpoint.fields.size());
    size_t pos = 0;
    while (pos < body.size()) {
        size_t amp = body.find('&', pos);
        if (amp == std::string_view::npos) amp = body.size();
        std::string_view pair = body.substr(pos, amp - pos);
        pos = amp + 1;
        if (pair.empty()) continue;
        // Splitting comes before decoding, so %26 and %3D inside a value do not act as separators.
        // Only the first '=' counts: "a=b=c" has the value "b=c", and a pair without '=' is a name
        // with an empty value.
        size_t eq = pair.find('=');
        std::string name, value;
        if (!DecodeComponent(pair.substr(0, eq), name) ||
            !DecodeComponent(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), value)) {
            p.Set("malformed form encoding");
            return refuse();
        }
        if (name.size() > limits.shortBytes || !IsValidUtf8(name)) {
            p.Set("bad field name");
            return refuse();
        }
        // Must run before Insert, which moves name away. The rule is found in the static tables
        // and does not depend on that string.
        const FieldRule* rule = RuleFor(envelope, endpoint.fields, name);
        // Unknown names are recorded too, so repeating one is refused just like repeating a known
        // field. Names are compared after decoding: "%61" and "a" are the same field.
        if (!seen.Insert(std::move(name))) {
            p.Set("duplicate field");
            return refuse();
        }
        if (!rule) {
            // Ignored, but held to the short limit so unknown fields cannot carry bulk.
            if (value.size() > limits.shortBytes) {
                p.Set("unknown field is too long (limit " + std::to_string(limits.shortBytes) + " bytes)");
                return refuse();
            }
            continue;
        }
        FieldValue fv;
        if (!ValidateFormValue(*rule, std::move(value), fv, limits, p)) return refuse();
        v.request.values.emplace_back(rule->name, std::move(fv));
    }
    // Envelope fields are tested first, in table order, so an empty body is refused for the
    // missing clientApiVersion. A required field sent empty counts as present here; its own rule
    // has already judged the value.
    for (const auto* rules : {&envelope, &endpoint.fields})
        for (const auto& r : *rules)
            if (r.required && !v.request.Has(r.name)) {
                p.Set("missing field '" + std::string(r.name) + "'");
                return refuse();
            }
    return v;
}

} // namespace GmService
