// The endpoint tables and their validator, without sockets: what is accepted, what is refused
// and with which answer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Endpoints.h"
#include "gm/ZalGmHelper.h"

using namespace GmService;
using nlohmann::json;

namespace {

// Keeps letters, digits and three marks and writes the other bytes as %XX. The plus in "1E+05"
// becomes %2B, since a bare plus would be read back as a space. The unsigned loop variable keeps
// bytes from 0x80 up valid for isalnum and two digits long in hex.
std::string Escape(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') out += static_cast<char>(c);
        else {
            // Room for the percent sign, two digits and the closing zero.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

using Fields = std::vector<std::pair<std::string, std::string>>;

// Puts the three fields common to all requests in front, so a case lists just the fields of its
// own endpoint. Tests that need to change or drop a common field write the whole body themselves.
std::string Form(const Fields& fields) {
    std::string out = "clientApiVersion=1&secretKey=k&gameId=1001";
    for (auto& [k, v] : fields) out += "&" + Escape(k) + "=" + Escape(v);
    return out;
}

// Runs the same lookup and validation for each case, with no socket. The endpoint has to be a name
// from the table, because its spec is used right after the lookup.
Validation Check(const std::string& endpoint, const Fields& fields) {
    const EndpointSpec* spec = FindEndpoint(endpoint);
    EXPECT_NE(spec, nullptr) << endpoint;
    return ParseAndValidate(*spec, Form(fields));
}

// A valid payment. It has no price, which is optional: the receipt tests below pass without one.
const Fields kPayment = {{"playerId", "5"}, {"isSubscription", "0"}, {"receipt", "r"}, {"userInitiated", "1"}};
const Fields kPerformance = {{"deviceModel", "PC"}, {"deviceOs", "Linux"}, {"qualitySetting", "6"},
                             {"initialFps", "30"}, {"finalFps", "58"}};

// Replaces a field that is already there and appends a new one. Simply appending would send the
// name twice, and the validator would answer with "duplicate field" instead of the error under
// test. The base is taken by value, so the shared constants stay as they are.
Fields With(Fields base, const std::string& name, const std::string& value) {
    for (auto& [k, v] : base)
        if (k == name) {
            v = value;
            return base;
        }
    base.emplace_back(name, value);
    return base;
}

// Repeats one record `n` times in a JSON array and returns it as text, the form in which the
// `progress` field carries it.
std::string ProgressOf(const json& record, size_t n = 1) {
    json list = json::array();
    for (size_t i = 0; i < n; ++i) list.push_back(record);
    return list.dump();
}

// A valid record; the refusal cases change one key at a time, so the error can only be about that
// key.
const json kRecord = {{"stepName", "L0011"}, {"stepCount", 1}, {"stepDuration", 31}, {"status", 1}};

std::string SessionOf(const json& entry) { return json{{"impressionDataList", {entry}}}.dump(); }

// `i` holds JSON as a text, not as an object, so its limit applies to the length of the string.
const json kEntry = {{"k", "5_1766400000"}, {"d", 30}, {"i", "{}"}};

// A null value removes the key, which is how a case leaves out `stepName`. It follows that this
// helper cannot produce a key that holds null.
json Patched(json base, const std::string& key, const json& value) {
    if (value.is_null()) base.erase(key);
    else base[key] = value;
    return base;
}

} // namespace

// Every number the client formats itself is read back as the same value.
TEST(EndpointsTest, ReadsNumbersAsTheClientWritesThem) {
    // The values include very small, very large and zero prices, so that plain and exponent
    // notation both have to be read back.
    for (double price : {0.99, 100000.0, 1e-7, 123456789.0, 1.5e300, 0.0, 2.5e15}) {
        std::string text = ZaltroGM::ZalGmHelper::FormatDouble(price);
        SCOPED_TRACE(text);
        auto v = Check("payment", With(kPayment, "price", text));
        ASSERT_TRUE(v.ok()) << v.error;
        // Compares exactly, with no tolerance: the text must carry enough digits to give the same
        // double again.
        EXPECT_EQ(v.request.Find("price")->real, price);
        EXPECT_EQ(v.request.Text("price"), text);  // kept as sent
    }
    EXPECT_EQ(ZaltroGM::ZalGmHelper::FormatDouble(100000.0), "1E+05");
    for (float version : {1.7f, 2.0f, 1e6f}) {
        std::string text = ZaltroGM::ZalGmHelper::FormatFloat(version);
        SCOPED_TRACE(text);
        auto v = Check("initialize", {{"deviceId", "d"}, {"clientVersion", text}});
        ASSERT_TRUE(v.ok()) << v.error;
        // The validator reads a double, and the double nearest to 1.7 is not the same number as
        // 1.7f. Both sides are therefore compared as floats.
        EXPECT_FLOAT_EQ(static_cast<float>(v.request.Find("clientVersion")->real), version);
    }
    // Written by hand because Form always sends version 1. %2B is the plus of the exponent.
    auto api = ParseAndValidate(*FindEndpoint("initialize"), "clientApiVersion=1E%2B05&secretKey=k&gameId=1&deviceId=d");
    EXPECT_TRUE(api.ok()) << api.error;
}

TEST(EndpointsTest, RefusesValuesOutsideTheirRulesNamingTheField) {
    // The expected text is a part of the message, so a row can check just the field's name or the
    // whole rule. No row sets `status`, so each one expects 400.
    struct Case { std::string name, endpoint; Fields fields; std::string errorHas; int status = 400; };
    // 65537 bytes, one above the limit. A receipt of exactly 65536 bytes is accepted in a later
    // test, so the two together fix the boundary.
    const std::string big64 = std::string(64 * 1024 + 1, 'r');
    // Each row breaks one rule of an otherwise valid request. The numeric rows sit next to their
    // limits where they can: 9223372036854775808 is one past the largest int64, 256 is one past
    // 255, and -2 is one below the -1 that a frame rate may have.
    const Case cases[] = {
        {"price with a comma", "payment", With(kPayment, "price", "1,5"), "'price'"},
        {"price not finite", "payment", With(kPayment, "price", "1e999"), "'price'"},
        {"price NaN", "payment", With(kPayment, "price", "NaN"), "'price'"},
        {"price negative", "payment", With(kPayment, "price", "-1"), "'price' must be a number >= 0"},
        {"price with plus", "payment", With(kPayment, "price", "+1"), "'price'"},
        {"flag 2", "payment", With(kPayment, "isSubscription", "2"), "'isSubscription' must be 0 or 1"},
        {"receipt over 64 KiB", "payment", With(kPayment, "receipt", big64), "'receipt' is too long"},
        {"receipt empty", "payment", With(kPayment, "receipt", ""), "'receipt' is empty"},
        {"player id past int64", "payment", With(kPayment, "playerId", "9223372036854775808"), "64-bit"},
        {"player id far past int64", "payment", With(kPayment, "playerId", "99999999999999999999999"), "64-bit"},
        {"player id 0", "payment", With(kPayment, "playerId", "0"), "'playerId' must be an integer >= 1"},
        {"player id with space", "payment", With(kPayment, "playerId", " 5"), "'playerId'"},
        {"player id in exponent", "payment", With(kPayment, "playerId", "5E+00"), "'playerId'"},
        {"quality 99", "performance", With(kPerformance, "qualitySetting", "99"), "from 1 to 10"},
        {"quality 0", "performance", With(kPerformance, "qualitySetting", "0"), "from 1 to 10"},
        {"fps below -1", "performance", With(kPerformance, "finalFps", "-2"), "'finalFps'"},
        {"negative duration", "updateSession",
         {{"playerId", "5"}, {"duration", "-5"}, {"rewardedWatched", "0"}, {"interstitialWatched", "0"}, {"bannerWatched", "0"}},
         "'duration' must be an integer >= 0"},
        {"negative count", "updateSession",
         {{"playerId", "5"}, {"duration", "5"}, {"rewardedWatched", "-1"}, {"interstitialWatched", "0"}, {"bannerWatched", "0"}},
         "'rewardedWatched'"},
        {"status 7", "updatePlayerProgress", {{"playerId", "5"}, {"progress", ProgressOf(Patched(kRecord, "status", 7))}},
         "progress record 0 'status' must be an integer from 0 to 1"},
        {"negative step count", "updatePlayerProgress",
         {{"playerId", "5"}, {"progress", ProgressOf(Patched(kRecord, "stepCount", -1))}}, "'stepCount'"},
        {"negative step duration", "updatePlayerProgress",
         {{"playerId", "5"}, {"progress", ProgressOf(Patched(kRecord, "stepDuration", -0.5))}}, "'stepDuration'"},
        {"step count past int64", "updatePlayerProgress",
         {{"playerId", "5"}, {"progress", R"([{"stepName":"L1","stepCount":1E+20,"stepDuration":1,"status":1}])"}}, "64-bit"},
        {"step count past int64 as unsigned", "updatePlayerProgress",
         {{"playerId", "5"}, {"progress", R"([{"stepName":"L1","stepCount":18446744073709551615,"stepDuration":1,"status":1}])"}}, "64-bit"},
        {"step count not integral", "updatePlayerProgress",
         {{"playerId", "5"}, {"progress", ProgressOf(Patched(kRecord, "stepCount", 1.5))}}, "'stepCount' must be an integer"},
        {"step name missing", "updatePlayerProgress",
         {{"playerId", "5"}, {"progress", ProgressOf(Patched(kRecord, "stepName", nullptr))}}, "needs 'stepName'"},
        {"step name a number", "updatePlayerProgress",
         {{"playerId", "5"}, {"progress", ProgressOf(Patched(kRecord, "stepName", 3))}}, "must be a text"},
        {"progress not an array", "updatePlayerProgress", {{"playerId", "5"}, {"progress", "{}"}}, "JSON array"},
        {"progress nested deeply", "updatePlayerProgress",
         {{"playerId", "5"}, {"progress", std::string(5000, '[') + std::string(5000, ']')}}, "nested"},
        {"negative entry duration", "updateSessionData",
         {{"playerId", "5"}, {"sessionData", SessionOf(Patched(kEntry, "d", -3))}}, "session entry 0 'd'"},
        {"impressions over 64 KiB", "updateSessionData",
         {{"playerId", "5"}, {"sessionData", SessionOf(Patched(kEntry, "i", big64))}}, "'i' is too long"},
        {"session data without list", "updateSessionData", {{"playerId", "5"}, {"sessionData", "{}"}}, "impressionDataList"},
        {"no keys", "updateSessionDataSuccess", {{"keys", ",,"}}, "holds no key"},
        {"too many keys", "updateSessionDataSuccess", {{"keys", [] {
             std::string k;
             // The end is inclusive, so this builds 10001 keys, one more than is allowed.
             for (int i = 0; i <= 10'000; ++i) k += "5_" + std::to_string(i) + ",";
             return k;
         }()}}, "more than 10000 keys"},
        {"missing device id", "initialize", {}, "missing field 'deviceId'"},
        {"empty device id", "initialize", {{"deviceId", ""}}, "'deviceId' is empty"},
        {"device id over 256 bytes", "initialize", {{"deviceId", std::string(257, 'd')}}, "'deviceId' is too long"},
        {"unknown field over 256 bytes", "initialize", {{"deviceId", "d"}, {"future", std::string(300, 'f')}}, "unknown field"},
        {"environment past 255", "initialize", {{"deviceId", "d"}, {"environment", "256"}}, "'environment'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto v = Check(c.endpoint, c.fields);
        EXPECT_EQ(v.status, c.status);
        EXPECT_EQ(v.code, 1);
        EXPECT_NE(v.error.find(c.errorHas), std::string::npos) << v.error;
        // A refused request must hand over no values, not even the fields that were read before
        // the error, so a caller cannot act on half a request.
        EXPECT_TRUE(v.request.values.empty());
    }
}

TEST(EndpointsTest, RefusesInvalidUtf8AnywhereAndAcceptsValidText) {
    const std::pair<std::string, bool> texts[] = {
        {"plain", true}, {"caf\xC3\xA9", true}, {"\xE2\x82\xAC 5", true}, {"\xF0\x9F\x98\x80", true},
        {"\xC0\xAF", false},              // overlong '/'
        {"\xE0\x80\xAF", false},          // overlong, three bytes
        {"\xED\xA0\x80", false},          // a surrogate
        {"\xF4\x90\x80\x80", false},      // past U+10FFFF
        {"\xF5\x80\x80\x80", false},      // no such lead byte
        {"\xE2\x82", false},              // cut short
        {"\x80", false},                  // a lone continuation byte
        {"ok\xFF", false},
    };
    for (const auto& [text, valid] : texts) {
        // Traces the escaped form, since the broken byte sequences would not print legibly.
        SCOPED_TRACE(Escape(text));
        // Checks the function alone first and then through the validator, which shows whether a
        // failure lies in the byte rules or in where they are applied.
        EXPECT_EQ(IsValidUtf8(text), valid);
        // As a form value, as a field name, and inside a JSON record (escaped raw bytes).
        EXPECT_EQ(Check("initialize", {{"deviceId", "d"}, {"lang", text}}).ok(), valid);
        // The leading x makes a name that no endpoint knows. Unknown fields are accepted, but
        // their names have to be valid text as well.
        EXPECT_EQ(Check("initialize", {{"deviceId", "d"}, {"x" + text, "1"}}).ok(), valid);
        // Put together by hand because the JSON library's dump() throws on invalid UTF-8. None of
        // the texts holds a quote or a backslash, so the JSON around them stays well formed.
        std::string progress = R"([{"stepName":")" + text + R"(","stepCount":1,"stepDuration":1,"status":1}])";
        auto v = Check("updatePlayerProgress", {{"playerId", "5"}, {"progress", progress}});
        EXPECT_EQ(v.ok(), valid) << v.error;
    }
}

TEST(EndpointsTest, TakesLargeValidPayloadsWhole) {
    // A 150-record upload and a 12 KB receipt, as the client sends them.
    json record = kRecord;
    auto p = Check("updatePlayerProgress", {{"playerId", "5"}, {"progress", ProgressOf(record, 150)}});
    ASSERT_TRUE(p.ok()) << p.error;
    ASSERT_EQ(p.request.Find("progress")->records.size(), 150u);
    // Looks at the last of the 150 records, which would be the first to suffer if the list were
    // cut short.
    const FieldSet& r = p.request.Find("progress")->records[149];
    EXPECT_EQ(r.Text("stepName"), "L0011");
    EXPECT_EQ(r.Integer("status"), 1);
    // The record holds 31 as an integer, and a real field must accept that too.
    EXPECT_EQ(r.Real("stepDuration"), 31);
    // Integral counts written with a point or an exponent are integers too.
    auto e = Check("updatePlayerProgress",
                   {{"playerId", "5"}, {"progress", R"([{"stepName":"L","stepCount":2.0,"stepDuration":1E+02,"status":1}])"}});
    ASSERT_TRUE(e.ok()) << e.error;
    // 2.0 has no fractional part and so counts as the integer 2, while 1.5 is refused in the table
    // above.
    EXPECT_EQ(e.request.Find("progress")->records[0].Integer("stepCount"), 2);

    std::string receipt(12 * 1024, 'R');
    auto pay = Check("payment", With(kPayment, "receipt", receipt));
    ASSERT_TRUE(pay.ok()) << pay.error;
    EXPECT_EQ(pay.request.Text("receipt"), receipt);
    // Exactly 65536 bytes, so the limit itself is still allowed.
    auto limit = Check("payment", With(kPayment, "receipt", std::string(64 * 1024, 'R')));
    EXPECT_TRUE(limit.ok()) << limit.error;

    auto keys = Check("updateSessionDataSuccess", {{"keys", "5_1,,5_2,"}});
    ASSERT_TRUE(keys.ok()) << keys.error;
    // The empty items between and after the commas are dropped and the order is kept. A list with
    // nothing but commas is refused instead, as the cases above show.
    EXPECT_EQ(keys.request.Find("keys")->keys, (std::vector<std::string>{"5_1", "5_2"}));
    // Both ends of the int64 range are read without overflow. The parser takes negative numbers;
    // the lower bounds, such as 1 for `playerId`, belong to the individual fields.
    EXPECT_EQ(ParseInteger("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(ParseInteger("-9223372036854775808"), INT64_MIN);
}

TEST(EndpointsTest, RefusesBrokenFormEncoding) {
    // Whole bodies, not built by Form, because the damage is in the encoding or in the common
    // fields. In %G1 the first digit is not hexadecimal, and %4 ends before its second digit.
    const std::pair<std::string, std::string> cases[] = {
        {"clientApiVersion=1&secretKey=k&gameId=1&deviceId=%G1", "malformed form encoding"},
        {"clientApiVersion=1&secretKey=k&gameId=1&deviceId=%4", "malformed form encoding"},
        {"clientApiVersion=1&secretKey=k&gameId=1&deviceId=a&deviceId=b", "duplicate field"},
        {"clientApiVersion=1&secretKey=k&deviceId=a", "missing field 'gameId'"},
        {"clientApiVersion=x&secretKey=k&gameId=1&deviceId=a", "'clientApiVersion'"},
    };
    for (const auto& [body, error] : cases) {
        SCOPED_TRACE(body);
        auto v = ParseAndValidate(*FindEndpoint("initialize"), body);
        EXPECT_EQ(v.status, 400);
        EXPECT_NE(v.error.find(error), std::string::npos) << v.error;
    }
    // '+' is a space, an empty pair is skipped, a name without '=' is an empty value.
    auto v = ParseAndValidate(*FindEndpoint("initialize"), "clientApiVersion=1&&secretKey=k&gameId=1&deviceId=a+b&lang");
    ASSERT_TRUE(v.ok()) << v.error;
    EXPECT_EQ(v.request.Text("deviceId"), "a b");
    // `lang` arrives without a value and still counts as present. An empty value is allowed here,
    // unlike for `deviceId`.
    EXPECT_TRUE(v.request.Has("lang"));
    // The size has to be judged before the content: read as a form, these 2 MiB would be one long
    // name without the required fields, which would give 400 and not 413.
    auto big = ParseAndValidate(*FindEndpoint("initialize"), std::string(2 * 1024 * 1024, 'a'));
    EXPECT_EQ(big.status, 413);
}
