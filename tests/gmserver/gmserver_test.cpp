/*
 * Runs the whole GM service on a loopback port and checks what clients get back, what lands in the
 * database and what is logged. The fixture makes a test database, starts the server on it, and
 * sends form posts through a raw socket client; tests then compare the JSON answer with the rows
 * read back through the server fixture. Two tests send their uploads through the engine's own HTTP
 * client and frame loop instead, and one checks configuration parsing without a server. Tests may
 * restart the server in the middle, and the same database then carries players and groups over.
 * The server has to go down before its database does.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "GmServer.h"
#include "RawClient.h"
#include "StoreTestSupport.h"
#include "platform/http/Http.h"
#include "support/GmServiceFixture.h"
#include "support/TestWorld.h"

using namespace GmService;
using nlohmann::json;
using Fields = std::vector<std::pair<std::string, std::string>>;

namespace {

// The secret of game 1001 in the test configuration. A few bodies in the malformed request test
// spell the same key out by hand, so a change here must be made there too; otherwise those cases
// would no longer carry a valid key beside the one fault they are about.
const char* kSecret = "s3cr3t-key";

// Sets up two games. The game that Envelope names by default has settings, A/B test 7 and a
// quality setting; game 2002 has just an id and a key, so that answers can be checked for the keys
// it must leave out. The weights belong to groups 0 and 1 of the test: (1, 1) draws evenly, and
// (0, 1) sends each new player to group 1.
Engine::Testing::GmConfigBuilder TestConfig(double weight0 = 1, double weight1 = 1) {
    return Engine::Testing::GmConfigBuilder()
        .Secret(kSecret)
        .MinClientVersion(1.5)
        .GameSettings({{"trackProgress", true}, {"liveTuneEnabled", true}, {"appStoreId", "123"}})
        .Settings({{"carSpeed", 12}, {"title", "Hi"}})
        .AbTest(7, {{0, weight0}, {1, weight1}})
        .Field("qualitySetting", 8)
        .AddGame({{"gameId", 2002}, {"secretKey", "other-key"}});
}

std::string Encode(const Fields& fields) { return GmTest::FormEncode(fields); }

// The three fields the service expects with each form post. The defaults match the first game of
// TestConfig; the rejection tests pass other pairs of game and key.
Fields Envelope(int64_t gameId = 1001, const std::string& secret = kSecret) {
    return {{"clientApiVersion", "1.2"}, {"secretKey", secret}, {"gameId", std::to_string(gameId)}};
}

// Appends without looking for names already in the base. A field given twice is therefore sent
// twice, which the server refuses with 400, so to change an envelope value pass it to Envelope and
// not here.
Fields With(Fields base, const Fields& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// Every service test runs on both stores: a SQLite file and a fresh database on the test
// PostgreSQL cluster.
class GmServerTest : public ::testing::TestWithParam<std::string> {
protected:
    // The database comes first because its spec must be known to the server fixture before the
    // start. The spec is set once and stays in force, so a later StartServer in a test opens the
    // same data again.
    void SetUp() override {
        _db = GmService::Testing::MakeTestDb(GetParam());
        ASSERT_TRUE(_db);
        _server.UseDatabase(_db->spec);
        StartServer(TestConfig());
    }
    // Stops the server while its database still exists, then lets the database go. The reverse
    // order would pull the store away from a running server.
    void TearDown() override {
        _server.Reset();
        _db.reset();
    }
    // Also called inside tests to restart with another configuration on the same data. The body
    // limit of 64 KiB is 65,536 bytes, which the 70,000 and 100,000 byte uploads further down
    // exceed to get their 413; raising it would break those cases.
    void StartServer(const Engine::Testing::GmConfigBuilder& config) {
        _server.Start(config, [this](GmServerOptions& o) {
            o.maxBodyBytes = 64 * 1024;
            o.log = [this](const std::string& line) { _log.push_back(line); };
        });
        ASSERT_GT(_server->Port(), 0);
    }
    // A status of 0 with a null body means that no answer came back, so a plain check of the
    // status also catches a lost connection.
    struct Answer { int status; json body; };
    // Opens a new connection for each call, so no state of an earlier connection can leak into the
    // next request. Parsing runs without exceptions: a body that is not JSON becomes a discarded
    // value, for which is_object() is false. That is why tests check is_object() before they look
    // into the body.
    Answer Post(const std::string& endpoint, const std::string& body) {
        GmTest::RawClient client(_server->Port());
        auto res = client.Exchange(GmTest::PostText("/" + endpoint, body));
        if (!res) return {0, nullptr};
        return {res->status, json::parse(res->body, nullptr, false)};
    }
    Answer Post(const std::string& endpoint, const Fields& fields) { return Post(endpoint, Encode(fields)); }
    // Performs a full handshake and returns the player id, or 0 if the answer has none. It uses
    // EXPECT because the ASSERT macros need a function that returns void. The first call for a
    // device stores rows, so tests that compare row totals take their starting count after it.
    int64_t Init(const std::string& device, int64_t gameId = 1001, const std::string& secret = kSecret) {
        auto a = Post("initialize", With(Envelope(gameId, secret), {{"platform", "0"}, {"environment", "3"},
                                                                   {"deviceId", device}, {"userAge", "2"},
                                                                   {"lang", "English"}, {"deviceModel", "PC"},
                                                                   {"deviceOs", "Linux"}, {"clientVersion", "1.7"},
                                                                   {"refSource", "NotIntegrated"},
                                                                   {"adjustId", "NotIntegrated"}}));
        EXPECT_EQ(a.status, 200);
        return a.body.value("playerId", int64_t{0});
    }

    std::unique_ptr<GmService::Testing::TestDb> _db;
    Engine::Testing::GmServiceFixture _server;
    // Filled by the log callback that StartServer installs. Being the last member it is destroyed
    // first, before the server, so the callback is only sure to have a live vector because
    // TearDown resets the server earlier.
    std::vector<std::string> _log;
};

} // namespace

TEST_P(GmServerTest, HandshakeAnswersWhatTheClientReads) {
    // Read before the request is sent. The server runs on the same machine and clock, so its
    // serverTime cannot be lower, and the upper bound leaves a minute for a slow run.
    auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch()).count();
    auto a = Post("initialize", With(Envelope(), {{"deviceId", "dev-1"}, {"clientVersion", "1.7"}}));
    ASSERT_EQ(a.status, 200);
    ASSERT_TRUE(a.body.is_object());
    EXPECT_EQ(a.body["ServerReturnCode"], 0);
    ASSERT_TRUE(a.body["playerId"].is_number_integer());
    EXPECT_GT(a.body["playerId"].get<int64_t>(), int64_t{1} << 32);  // a real 64-bit value
    // The settings travel as a string that itself holds JSON, not as a nested object, so they need
    // a second parse. An answer with a real object here would fail this check.
    ASSERT_TRUE(a.body["gameSettings"].is_string());
    json settings = json::parse(a.body["gameSettings"].get<std::string>());
    EXPECT_EQ(settings["trackProgress"], true);
    EXPECT_EQ(settings["appStoreId"], "123");
    // The minimum version has its own call in the builder, yet it reaches the client inside
    // gameSettings beside the free-form entries.
    EXPECT_DOUBLE_EQ(settings["minClientVersion"].get<double>(), 1.5);
    ASSERT_TRUE(a.body["settings"].is_string());
    EXPECT_EQ(json::parse(a.body["settings"].get<std::string>()), (json{{"carSpeed", 12}, {"title", "Hi"}}));
    EXPECT_GE(a.body["serverTime"].get<int64_t>(), before);
    EXPECT_LT(a.body["serverTime"].get<int64_t>(), before + 60000);
    EXPECT_EQ(a.body["abTestId"], 7);
    // The weights are even and the draw is random, so either group is right here.
    EXPECT_TRUE(a.body["abTestGroup"] == 0 || a.body["abTestGroup"] == 1);
    EXPECT_EQ(a.body["qualitySetting"], 8);

    // A game without tests or quality setting leaves those keys out.
    auto b = Post("initialize", With(Envelope(2002, "other-key"), {{"deviceId", "dev-1"}}));
    ASSERT_EQ(b.status, 200);
    EXPECT_FALSE(b.body.contains("abTestId"));
    EXPECT_FALSE(b.body.contains("qualitySetting"));
    // Missing settings still arrive as a string holding an empty object, unlike the A/B test and
    // quality keys, which are absent altogether.
    EXPECT_EQ(json::parse(b.body["settings"].get<std::string>()), json::object());
    EXPECT_NE(b.body["playerId"], a.body["playerId"]);  // same device, other game: other player
}

TEST_P(GmServerTest, DeviceKeepsItsPlayerIdAcrossRestarts) {
    int64_t first = Init("device-A");
    int64_t other = Init("device-B");
    ASSERT_NE(first, 0);
    EXPECT_NE(first, other);
    StartServer(TestConfig());  // same database file
    EXPECT_EQ(Init("device-A"), first);
    EXPECT_EQ(Init("device-B"), other);
    auto players = _server->Rows("players");
    ASSERT_EQ(players.size(), 2u);
    // One handshake before the restart and one after it give 2. The check relies on device-A,
    // which was stored first, being the first row.
    EXPECT_EQ(players[0]["init_count"], 2);
    EXPECT_EQ(players[0]["device_model"], "PC");
    EXPECT_EQ(_server->PlayerIdFor(1001, "device-A"), first);
}

// Goes through three stages on one database: an even draw for 40 devices, a restart with weights
// that would put each of them in group 1 if drawn again, and a change of group reported by the
// client.
TEST_P(GmServerTest, AbGroupIsDrawnByWeightAndSticky) {
    std::map<int64_t, int> groupOf;
    std::set<int> seen;
    for (int i = 0; i < 40; ++i) {
        auto a = Post("initialize", With(Envelope(), {{"deviceId", "d" + std::to_string(i)}}));
        groupOf[a.body["playerId"].get<int64_t>()] = a.body["abTestGroup"].get<int>();
        seen.insert(a.body["abTestGroup"].get<int>());
    }
    EXPECT_EQ(seen, (std::set<int>{0, 1}));  // 40 even draws: both groups (chance of failure 2^-39)
    // New weights send every new player to group 1; known players keep theirs.
    StartServer(TestConfig(0, 1));
    for (int i = 0; i < 40; ++i) {
        auto a = Post("initialize", With(Envelope(), {{"deviceId", "d" + std::to_string(i)}}));
        // The lookup covers a lost player id as well as a redrawn group. An id not seen before
        // would be added to the map with group 0, while a new player under the weights (0, 1) gets
        // group 1, so the two would differ.
        EXPECT_EQ(a.body["abTestGroup"].get<int>(), groupOf[a.body["playerId"].get<int64_t>()]);
    }
    for (int i = 0; i < 10; ++i) {
        auto a = Post("initialize", With(Envelope(), {{"deviceId", "new" + std::to_string(i)}}));
        EXPECT_EQ(a.body["abTestGroup"], 1);
    }
    // A change reported by the client becomes the sticky group.
    int64_t p = Init("d0");
    // Flips the group, 0 to 1 or 1 to 0, so the report is a real change whichever group d0 had
    // drawn.
    int next = 1 - groupOf[p];
    auto c = Post("updatePlayerAbTestAttributes",
                  With(Envelope(), {{"playerId", std::to_string(p)}, {"abTestId", "7"}, {"abTestGroup", std::to_string(next)}}));
    EXPECT_EQ(c.status, 200);
    EXPECT_EQ(Post("initialize", With(Envelope(), {{"deviceId", "d0"}})).body["abTestGroup"], next);
    // The draws and repeated handshakes above leave nothing in this table; the single row comes
    // from the report.
    ASSERT_EQ(_server->Rows("ab_changes").size(), 1u);
}

// Posts one report at a time and compares the newest row of its table. Form values are text, while
// most expected values are typed: qualitySetting "6" must come back as the number 6. The price is
// the exception and stays text, so "0.99" is not rounded on its way.
TEST_P(GmServerTest, ReportingEndpointsStoreWhatTheyReceive) {
    int64_t p = Init("dev");
    std::string pid = std::to_string(p);
    struct Case { std::string endpoint; Fields fields; std::string table; json expect; };
    const Case cases[] = {
        {"performance", {{"deviceModel", "PC"}, {"deviceOs", "Linux"}, {"qualitySetting", "6"}, {"initialFps", "30"}, {"finalFps", "58"}},
         "performance_reports", {{"device_model", "PC"}, {"quality_setting", 6}, {"initial_fps", 30}, {"final_fps", 58}}},
        {"updatePlayerProgress", {{"playerId", pid}, {"progress", R"([{"stepName":"L0011","stepCount":2,"stepDuration":31.5,"status":1}])"}},
         "progress", {{"player_id", p}, {"step_name", "L0011"}, {"step_count", 2}, {"step_duration", 31.5}, {"status", 1}}},
        {"updateSession", {{"playerId", pid}, {"duration", "95"}, {"rewardedWatched", "1"}, {"interstitialWatched", "2"}, {"bannerWatched", "3"}},
         "legacy_sessions", {{"duration", 95}, {"rewarded_watched", 1}, {"interstitial_watched", 2}, {"banner_watched", 3}}},
        {"payment", {{"playerId", pid}, {"isSubscription", "0"}, {"receipt", "r{\"x\":1}"}, {"price", "0.99"}, {"currency", "USD"}, {"userInitiated", "1"}},
         "payments", {{"receipt", "r{\"x\":1}"}, {"price", "0.99"}, {"currency", "USD"}, {"user_initiated", 1}, {"is_subscription", 0}}},
        {"payment", {{"playerId", pid}, {"isSubscription", "1"}, {"receipt", "r2"}, {"userInitiated", "0"}},
         "payments", {{"receipt", "r2"}, {"price", nullptr}, {"currency", nullptr}}},
        {"updatePlayerPushAttributes", {{"playerId", pid}, {"pushToken", "tok"}}, "push_tokens", {{"push_token", "tok"}}},
        {"updatePlayerAdvertiserId", {{"playerId", pid}, {"advertiserId", "ad-1"}}, "advertiser_ids", {{"advertiser_id", "ad-1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endpoint);
        auto a = Post(c.endpoint, With(Envelope(), c.fields));
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.body["ServerReturnCode"], 0);
        auto rows = _server->Rows(c.table);
        ASSERT_FALSE(rows.empty());
        // Looks at the last row because the two payment cases share a table: the second one must
        // find receipt r2 there, with null for the price and currency it did not send. Columns
        // that a case does not list go unchecked, apart from game_id.
        for (auto& [k, v] : c.expect.items()) EXPECT_EQ(rows.back()[k], v) << k;
        EXPECT_EQ(rows.back()["game_id"], 1001);
        if (c.endpoint == "payment") {
            EXPECT_TRUE(a.body["paymentId"].is_number_integer());
        }
    }
    // The advertiser id is kept twice, as a row of its own table and on the player, so both places
    // have to be updated together.
    EXPECT_EQ(_server->Rows("players")[0]["advertiser_id"], "ad-1");
}

TEST_P(GmServerTest, ResentSessionEntryIsStoredOnceAndConfirmed) {
    int64_t p = Init("dev");
    std::string pid = std::to_string(p);
    std::string k1 = pid + "_1766400000", k2 = pid + "_1766400030";
    // Builds one entry whose "i" is a string of JSON, not an object. The whole document is then
    // dumped into the sessionData field, so the impression data is encoded twice, and the check on
    // impression_data below parses it once more after reading the row.
    auto entry = [](const std::string& k, int d) {
        return json{{"k", k}, {"d", d}, {"i", R"({"impressionDataList":[{"n":"net","f":"banner","c":2,"r":0.5}]})"}};
    };
    json first = {{"impressionDataList", {entry(k1, 30)}}};
    json again = {{"impressionDataList", {entry(k1, 999), entry(k2, 12)}}};  // k1 resent (changed d ignored)
    auto a = Post("updateSessionData", With(Envelope(), {{"playerId", pid}, {"sessionData", first.dump()}}));
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.body["Keys"], json::array({k1}));
    auto b = Post("updateSessionData", With(Envelope(), {{"playerId", pid}, {"sessionData", again.dump()}}));
    ASSERT_EQ(b.status, 200);
    // The repeat is acknowledged just like the new entry, so the answer lists both keys although
    // k2 alone was added. An answer without k1 would leave the client with no sign that the server
    // has it.
    EXPECT_EQ(b.body["Keys"], json::array({k1, k2}));
    auto rows = _server->Rows("session_entries");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["entry_key"], k1);
    // The first upload said 30 and the repeat 999; the stored entry keeps the first value.
    EXPECT_EQ(rows[0]["duration"], 30);
    EXPECT_EQ(json::parse(rows[0]["impression_data"].get<std::string>())["impressionDataList"][0]["c"], 2);
    EXPECT_TRUE(rows[0]["confirmed_ms"].is_null());

    auto c = Post("updateSessionDataSuccess", With(Envelope(), {{"keys", k1 + "," + k2 + ",unknown_1"}}));
    ASSERT_EQ(c.status, 200);
    // Counts the entries this call confirmed and not the keys it was sent: of three keys,
    // unknown_1 matches nothing and is passed over without an error. Confirming k1 again below
    // therefore yields 0.
    EXPECT_EQ(c.body["confirmed"], 2);
    for (auto& r : _server->Rows("session_entries")) EXPECT_TRUE(r["confirmed_ms"].is_number_integer());
    EXPECT_EQ(Post("updateSessionDataSuccess", With(Envelope(), {{"keys", k1}})).body["confirmed"], 0);
}

// Crosses ten endpoints with five bad envelopes, 50 requests in all, and each must give 403 with
// code 2. The secret is checked before the fields: the session entry here has the key "x", which
// is not a valid entry key, yet the answer is still 403 and not 400.
TEST_P(GmServerTest, UnknownGameAndWrongSecretAreRejectedOnEveryEndpoint) {
    int64_t p = Init("dev");
    size_t stored = _server->TotalRows();
    std::string pid = std::to_string(p);
    const std::pair<std::string, Fields> endpoints[] = {
        {"initialize", {{"deviceId", "intruder"}}},
        {"performance", {{"deviceModel", "m"}, {"deviceOs", "o"}, {"qualitySetting", "5"}, {"initialFps", "1"}, {"finalFps", "2"}}},
        {"updatePlayerProgress", {{"playerId", pid}, {"progress", "[]"}}},
        {"updateSession", {{"playerId", pid}, {"duration", "1"}, {"rewardedWatched", "0"}, {"interstitialWatched", "0"}, {"bannerWatched", "0"}}},
        {"updateSessionData", {{"playerId", pid}, {"sessionData", R"({"impressionDataList":[{"k":"x","d":1,"i":"{}"}]})"}}},
        {"updateSessionDataSuccess", {{"keys", "x"}}},
        {"payment", {{"playerId", pid}, {"isSubscription", "0"}, {"receipt", "r"}, {"userInitiated", "1"}}},
        {"updatePlayerPushAttributes", {{"playerId", pid}, {"pushToken", "t"}}},
        {"updatePlayerAbTestAttributes", {{"playerId", pid}, {"abTestId", "7"}, {"abTestGroup", "1"}}},
        {"updatePlayerAdvertiserId", {{"playerId", pid}, {"advertiserId", "a"}}},
    };
    // Apart from a plainly wrong key, these cover an empty key, the right key with one character
    // added, which a comparison by prefix would accept, the key of one existing game used for
    // another, and a game that does not exist.
    const std::pair<int64_t, std::string> envelopes[] = {
        {1001, "wrong"}, {1001, ""}, {1001, std::string(kSecret) + "x"}, {2002, kSecret}, {9999, kSecret}};
    for (const auto& [endpoint, fields] : endpoints)
        for (const auto& [game, secret] : envelopes) {
            SCOPED_TRACE(endpoint + " game " + std::to_string(game) + " key '" + secret + "'");
            auto a = Post(endpoint, With(Envelope(game, secret), fields));
            EXPECT_EQ(a.status, 403);
            ASSERT_TRUE(a.body.is_object());
            EXPECT_EQ(a.body["ServerReturnCode"], 2);
        }
    EXPECT_EQ(_server->TotalRows(), stored);
    // One of the envelopes sends the real key with an extra letter, so a log line that quoted the
    // key it received would contain the secret and fail here.
    for (const auto& line : _log) EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
}

TEST_P(GmServerTest, MalformedAndOversizedRequestsGetAClearRejection) {
    int64_t p = Init("dev");
    size_t stored = _server->TotalRows();
    std::string pid = std::to_string(p);
    // The envelope is encoded once and the rest of each body is written by hand. Passing these
    // through Encode would repair some of the faults: it would escape the percent sign of "%G1"
    // and turn a broken escape into valid text.
    std::string env = Encode(Envelope());
    // The code tells the kinds of refusal apart. Malformed input has code 1, also when it comes
    // with status 413, while a well-formed request for a player that does not exist has code 3.
    struct Case { std::string name, endpoint, body; int status, code; };
    const Case cases[] = {
        {"no envelope", "initialize", "deviceId=x", 400, 1},
        {"gameId not a number", "initialize", "clientApiVersion=1.2&secretKey=s3cr3t-key&gameId=10x&deviceId=x", 400, 1},
        {"apiVersion not a number", "initialize", "clientApiVersion=abc&secretKey=s3cr3t-key&gameId=1001&deviceId=x", 400, 1},
        {"duplicate field", "initialize", env + "&deviceId=a&deviceId=b", 400, 1},
        {"broken escape", "initialize", env + "&deviceId=%G1", 400, 1},
        {"no device id", "initialize", env, 400, 1},
        {"field too long", "initialize", env + "&deviceId=" + std::string(300, 'd'), 400, 1},
        {"body too large", "updatePlayerProgress", env + "&playerId=" + pid + "&progress=" + std::string(70000, 'x'), 413, 1},
        {"progress not JSON", "updatePlayerProgress", env + "&playerId=" + pid + "&progress=nope", 400, 1},
        {"progress record incomplete", "updatePlayerProgress", env + "&playerId=" + pid + "&progress=" +
             GmTest::FormEscape(R"([{"stepName":"L1","stepCount":1,"status":1}])"), 400, 1},
        {"unknown player", "updatePlayerProgress", env + "&playerId=12345&progress=%5B%5D", 400, 3},
        {"player id not a number", "updateSession", env + "&playerId=abc&duration=1&rewardedWatched=0&interstitialWatched=0&bannerWatched=0", 400, 1},
        {"negative duration", "updateSession", env + "&playerId=" + pid + "&duration=-5&rewardedWatched=0&interstitialWatched=0&bannerWatched=0", 400, 1},
        {"bool out of range", "payment", env + "&playerId=" + pid + "&isSubscription=2&receipt=r&userInitiated=1", 400, 1},
        {"price not decimal", "payment", env + "&playerId=" + pid + "&isSubscription=0&receipt=r&price=1e999&userInitiated=1", 400, 1},
        {"empty receipt", "payment", env + "&playerId=" + pid + "&isSubscription=0&receipt=&userInitiated=1", 400, 1},
        {"session data not an object", "updateSessionData", env + "&playerId=" + pid + "&sessionData=%5B%5D", 400, 1},
        {"no keys", "updateSessionDataSuccess", env + "&keys=,,", 400, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = Post(c.endpoint, c.body);
        EXPECT_EQ(a.status, c.status);
        ASSERT_TRUE(a.body.is_object());
        EXPECT_EQ(a.body["ServerReturnCode"], c.code);
        EXPECT_TRUE(a.body["error"].is_string());
    }
    // Compared with the count taken after Init, so a case that was refused but had already written
    // part of its data would show up here.
    EXPECT_EQ(_server->TotalRows(), stored);
    // A wrong method gets 405 with Allow, an unknown path 404, both as JSON; /healthz answers.
    GmTest::RawClient client(_server->Port());
    // These four exchanges share one client, where Post makes a new one for each request. A 404 or
    // 405 must therefore leave the client able to send the next request.
    auto r = client.Exchange(GmTest::GetText("/initialize"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 405);
    EXPECT_EQ(r->Header("Allow"), "POST");
    EXPECT_EQ(json::parse(r->body)["ServerReturnCode"], 1);
    auto m = client.Exchange(GmTest::PostText("/healthz", ""));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->status, 405);
    EXPECT_EQ(m->Header("Allow"), "GET");
    auto u = client.Exchange(GmTest::PostText("/nowhere", "a=1"));
    ASSERT_TRUE(u);
    EXPECT_EQ(u->status, 404);
    EXPECT_EQ(json::parse(u->body)["ServerReturnCode"], 1);
    auto h = client.Exchange(GmTest::GetText("/healthz"));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->status, 200);
}

TEST_P(GmServerTest, LogsOneLinePerRequestWithoutSecrets) {
    _log.clear();
    Init("dev");
    Post("initialize", With(Envelope(1001, "bad"), {{"deviceId", "x"}}));
    ASSERT_EQ(_log.size(), 2u);
    EXPECT_NE(_log[0].find("initialize game=1001 result=ok code=0 http=200"), std::string::npos) << _log[0];
    EXPECT_NE(_log[0].find(" ms"), std::string::npos);
    EXPECT_NE(_log[1].find("result=rejected code=2 http=403 (wrong secret key)"), std::string::npos) << _log[1];
    for (const auto& line : _log) {
        EXPECT_EQ(line.find(kSecret), std::string::npos);
        // The rejected request sent "bad" as its key, so that word must not turn up in the log. It
        // also means that no wording of these log lines may contain "bad", or the test fails
        // without any leak.
        EXPECT_EQ(line.find("bad"), std::string::npos);
    }
}

TEST(GmConfigTest, RejectsUnusableConfigs) {
    // Each configuration breaks one rule, and the word beside it must occur in the error, so that
    // the person editing the file is told where to look. Weight 0 is refused here because it is
    // the sole group and leaves nothing to draw from; TestConfig(0, 1) shows that a zero beside a
    // positive weight is accepted.
    const std::pair<json, std::string> cases[] = {
        {json::object(), "games"},
        {{{"games", {{{"gameId", 0}, {"secretKey", "k"}}}}}, "gameId"},
        {{{"games", {{{"gameId", 1}, {"secretKey", ""}}}}}, "secretKey"},
        {{{"games", {{{"gameId", 1}, {"secretKey", "k"}}, {{"gameId", 1}, {"secretKey", "j"}}}}}, "duplicate"},
        {{{"games", {{{"gameId", 1}, {"secretKey", "k"}, {"qualitySetting", 11}}}}}, "qualitySetting"},
        {{{"games", {{{"gameId", 1}, {"secretKey", "k"}, {"abTests", {{{"abTestId", 1}, {"groups", {{{"group", 0}, {"weight", 0}}}}}}}}}}}, "weight"},
        {{{"basePath", "/a b"}, {"games", {{{"gameId", 1}, {"secretKey", "k"}}}}}, "basePath"},
    };
    for (const auto& [j, word] : cases) {
        std::string error;
        EXPECT_FALSE(GmConfig::FromJson(j, error)) << j.dump();
        EXPECT_NE(error.find(word), std::string::npos) << error;
    }
    std::string error;
    auto sample = GmConfig::Load(GM_SERVER_SAMPLE_CONFIG, error);
    ASSERT_TRUE(sample) << error;
    // The game's own config names a game of the sample with the same secret key.
    std::ifstream in(GR_SOURCE_ASSETS_DIR "/gm/gm-config.json");
    json game = json::parse(in);
    // The pointer leads into the loaded sample, which has to stay alive while it is used. The
    // check ties the two shipped files together: changing the id or key in one of them without the
    // other fails here.
    const GameConfig* g = sample->Find(game["gameId"].get<int64_t>());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->secretKey, game["secretKey"]);
    EXPECT_EQ(game["baseUrl"], "http://127.0.0.1:8787");
}

TEST_P(GmServerTest, EngineClientTalksToTheServerThroughTheFrameLoop) {
    Engine::Testing::TestWorld world;
    // Chunked and plain uploads both arrive whole; the body limit holds for chunked uploads too.
    for (bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "plain");
        // The request makes progress as the test world runs its frames, so RunUntil has to drive
        // the loop until isDone() is true. Result, status and body are read after that.
        auto init = Engine::Http::PostForm(_server->BaseUrl() + "/initialize", With(Envelope(), {{"deviceId", "engine"}}),
                                           {.timeoutSeconds = 5, .chunkedTransfer = chunked});
        ASSERT_TRUE(world.RunUntil([&] { return init->isDone(); }));
        ASSERT_EQ(init->result(), Engine::HttpResult::Success) << init->error();
        EXPECT_EQ(init->status(), 200);
        EXPECT_EQ(json::parse(init->body())["playerId"].get<int64_t>(), _server->PlayerIdFor(1001, "engine"));

        // Player 1 was not created here, but the request does not get as far as that check: a body
        // of over 100,000 bytes passes the limit first and is answered with 413.
        auto big = Engine::Http::PostForm(_server->BaseUrl() + "/updatePlayerProgress",
                                          With(Envelope(), {{"playerId", "1"}, {"progress", std::string(100000, 'x')}}),
                                          {.timeoutSeconds = 5, .chunkedTransfer = chunked});
        ASSERT_TRUE(world.RunUntil([&] { return big->isDone(); }));
        // An answer with an error status counts as a failed request for the engine's client, yet
        // the status and the JSON body stay readable, so the caller can still see the server's
        // code.
        EXPECT_EQ(big->result(), Engine::HttpResult::ProtocolError);
        EXPECT_EQ(big->status(), 413);
        EXPECT_EQ(json::parse(big->body(), nullptr, false).value("ServerReturnCode", 0), 1);
    }
    EXPECT_EQ(_server->Count("progress"), 0u);
}

// --- input rules, ownership and concurrency, end to end over loopback ---

TEST_P(GmServerTest, LargeReceiptsAndLongUploadsFromTheClientArriveWhole) {
    Engine::Testing::TestWorld world;
    int64_t p = Init("dev");
    std::string pid = std::to_string(p);
    std::string receipt(12 * 1024, 'R');
    json progress = json::array();
    for (int i = 0; i < 150; ++i)
        progress.push_back({{"stepName", "L" + std::to_string(1000 + i)}, {"stepCount", 1}, {"stepDuration", i}, {"status", i % 2}});
    // Through the game's own HTTP client, both framings.
    for (bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "plain");
        auto pay = Engine::Http::PostForm(_server->BaseUrl() + "/payment",
                                          With(Envelope(), {{"playerId", pid}, {"isSubscription", "0"}, {"receipt", receipt},
                                                            {"price", "1E+05"}, {"userInitiated", "1"}}),
                                          {.timeoutSeconds = 5, .chunkedTransfer = chunked});
        // Started while the payment is still under way, so both requests are in flight together
        // and the wait below covers the two of them.
        auto up = Engine::Http::PostForm(_server->BaseUrl() + "/updatePlayerProgress",
                                         With(Envelope(), {{"playerId", pid}, {"progress", progress.dump()}}),
                                         {.timeoutSeconds = 5, .chunkedTransfer = chunked});
        ASSERT_TRUE(world.RunUntil([&] { return pay->isDone() && up->isDone(); }));
        EXPECT_EQ(pay->status(), 200) << pay->body();
        EXPECT_EQ(up->status(), 200) << up->body();
        EXPECT_EQ(json::parse(up->body())["ServerReturnCode"], 0);
    }
    auto payments = _server->Rows("payments");
    // Both rounds send the same receipt and both are stored: payments are not merged by receipt.
    ASSERT_EQ(payments.size(), 2u);
    EXPECT_EQ(payments[0]["receipt"], receipt);
    EXPECT_EQ(payments[0]["price"], "1E+05");  // as the client wrote it
    auto rows = _server->Rows("progress");
    // Two rounds of 150 records. The batches carry no upload key, so the second identical one is
    // stored as well. Row 149 is the last record of the first batch: its name is "L" with 1000 +
    // 149, and its status is 149 % 2 = 1.
    ASSERT_EQ(rows.size(), 300u);
    EXPECT_EQ(rows[149]["step_name"], "L1149");
    EXPECT_EQ(rows[149]["status"], 1);
}

TEST_P(GmServerTest, OutOfRangeValuesAndInvalidTextAreRefusedWithNothingStored) {
    int64_t p = Init("dev");
    std::string pid = std::to_string(p);
    size_t stored = _server->TotalRows();
    auto record = [](const std::string& fields) { return "[{" + fields + "}]"; };
    struct Case { std::string name, endpoint; Fields fields; std::string errorHas; };
    // Each request has one fault, and the error must name the field or the rule that was broken.
    // The player id is 2^64 + 1, which would wrap round to 1 if it were cut to 64 bits. The entry
    // with -30 seconds has a key that belongs to the player, so the duration is the sole reason to
    // refuse it.
    const Case cases[] = {
        {"progress status 7", "updatePlayerProgress",
         {{"playerId", pid}, {"progress", record(R"("stepName":"L1","stepCount":1,"stepDuration":3,"status":7)")}}, "'status'"},
        {"negative step count", "updatePlayerProgress",
         {{"playerId", pid}, {"progress", record(R"("stepName":"L1","stepCount":-4,"stepDuration":3,"status":1)")}}, "'stepCount'"},
        {"quality 99", "performance",
         {{"deviceModel", "PC"}, {"deviceOs", "L"}, {"qualitySetting", "99"}, {"initialFps", "30"}, {"finalFps", "30"}}, "'qualitySetting'"},
        {"negative session seconds", "updateSession",
         {{"playerId", pid}, {"duration", "-1"}, {"rewardedWatched", "0"}, {"interstitialWatched", "0"}, {"bannerWatched", "0"}}, "'duration'"},
        {"negative entry seconds", "updateSessionData",
         {{"playerId", pid}, {"sessionData", R"({"impressionDataList":[{"k":")" + pid + R"(_1","d":-30,"i":"{}"}]})"}}, "'d'"},
        {"player id past int64", "updatePlayerPushAttributes", {{"playerId", "18446744073709551617"}, {"pushToken", "t"}}, "64-bit"},
        {"invalid UTF-8 device id", "initialize", {{"deviceId", "dev\xC3\x28"}}, "UTF-8"},
        {"invalid UTF-8 receipt", "payment",
         {{"playerId", pid}, {"isSubscription", "0"}, {"receipt", "r\xED\xA0\x80"}, {"userInitiated", "1"}}, "UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = Post(c.endpoint, With(Envelope(), c.fields));
        EXPECT_EQ(a.status, 400);
        ASSERT_TRUE(a.body.is_object());
        EXPECT_EQ(a.body["ServerReturnCode"], 1);
        EXPECT_NE(a.body["error"].get<std::string>().find(c.errorHas), std::string::npos) << a.body;
    }
    EXPECT_EQ(_server->TotalRows(), stored);
}

TEST_P(GmServerTest, SessionEntriesBelongToTheRequestingPlayer) {
    int64_t a = Init("device-a"), b = Init("device-b");
    std::string pa = std::to_string(a), pb = std::to_string(b);
    // Takes the sending player and the entry key separately, so that a player can be made to send
    // a key that carries someone else's id.
    auto upload = [&](const std::string& player, const std::string& key, int d) {
        json data = {{"impressionDataList", {{{"k", key}, {"d", d}, {"i", "{}"}}}}};
        return Post("updateSessionData", With(Envelope(), {{"playerId", player}, {"sessionData", data.dump()}}));
    };
    // B cannot pre-claim A's next key, nor confirm A's entries under its own id.
    std::string keyA = pa + "_1766400000";
    auto claim = upload(pb, keyA, 999);
    EXPECT_EQ(claim.status, 400);
    EXPECT_EQ(claim.body["ServerReturnCode"], 1);
    // The refused claim must leave nothing behind. If it were stored, A's own upload of that key
    // would count as a repeat, and B's 999 seconds would stay in place of A's 30.
    EXPECT_EQ(_server->Count("session_entries"), 0u);
    EXPECT_EQ(upload(pb, pb + "_x1", 5).status, 400);  // not <playerId>_<seconds>
    auto own = upload(pa, keyA, 30);
    ASSERT_EQ(own.status, 200);
    EXPECT_EQ(upload(pb, pb + "_1766400000", 12).status, 200);
    // With a playerId in the request, a key of another player makes the whole confirmation fail.
    // Without one, as in the last call of this test, each key is confirmed for the player named in
    // it.
    auto foreignConfirm = Post("updateSessionDataSuccess", With(Envelope(), {{"playerId", pb}, {"keys", keyA}}));
    EXPECT_EQ(foreignConfirm.status, 400);
    auto rows = _server->Rows("session_entries");
    ASSERT_EQ(rows.size(), 2u);
    for (auto& r : rows) {
        // Tells the rows apart by key, so the check does not depend on the order in which they
        // come back.
        bool ofA = r["entry_key"] == keyA;
        EXPECT_EQ(r["player_id"], ofA ? a : b);
        EXPECT_EQ(r["duration"], ofA ? 30 : 12);
        EXPECT_TRUE(r["confirmed_ms"].is_null());
    }
    // A confirmation naming many players is not a client's: refused before a look-up per key.
    std::string many;
    for (int i = 1; i <= 17; ++i) many += std::to_string(i) + "_1766400000,";
    EXPECT_EQ(Post("updateSessionDataSuccess", With(Envelope(), {{"keys", many}})).status, 400);
    // The client confirms by keys alone: each for the player it belongs to.
    auto c = Post("updateSessionDataSuccess", With(Envelope(), {{"keys", keyA + "," + pb + "_1766400000"}}));
    ASSERT_EQ(c.status, 200);
    EXPECT_EQ(c.body["confirmed"], 2);
    for (auto& r : _server->Rows("session_entries")) EXPECT_TRUE(r["confirmed_ms"].is_number_integer());
}

// Twelve callers send the first handshake of the same device at the same moment, for six devices
// in turn. Whichever request creates the player, the others must be given that player and its
// group, not an error or a second row.
TEST_P(GmServerTest, SimultaneousFirstHandshakesOfOneDeviceGetOnePlayerAndOneGroup) {
    constexpr int kDevices = 6, kCallers = 12;
    for (int d = 0; d < kDevices; ++d) {
        SCOPED_TRACE(d);
        std::string device = "race-device-" + std::to_string(d);
        std::mutex m;
        std::condition_variable cv;
        int ready = 0;
        // Sized before the threads start, and each thread writes just its own slot, so no lock is
        // needed; the joins come before the first read. A caller without an answer leaves a null,
        // which the is_object() check catches.
        std::vector<json> answers(kCallers);
        std::vector<std::thread> callers;
        for (int i = 0; i < kCallers; ++i)
            callers.emplace_back([&, i] {
                GmTest::RawClient client(_server->Port());  // connected before the start line
                {
                    std::unique_lock lock(m);
                    ++ready;
                    cv.notify_all();
                    // Holds the callers until the last one has arrived and raised the count to 12,
                    // so that the requests go out as close together as possible. The count is
                    // tested under the lock, so a caller that comes late to the wait does not miss
                    // the signal.
                    cv.wait(lock, [&] { return ready >= kCallers; });
                }
                auto r = client.Exchange(GmTest::PostText("/initialize", Encode(With(Envelope(), {{"deviceId", device}}))));
                if (r) answers[i] = json::parse(r->body, nullptr, false);
            });
        for (auto& t : callers) t.join();
        for (const auto& a : answers) {
            ASSERT_TRUE(a.is_object());
            EXPECT_EQ(a["ServerReturnCode"], 0);
            EXPECT_EQ(a["playerId"], answers[0]["playerId"]);
            EXPECT_EQ(a["abTestGroup"], answers[0]["abTestGroup"]);
        }
        int64_t player = answers[0]["playerId"].get<int64_t>();
        EXPECT_EQ(_server->PlayerIdFor(1001, device), player);
        int assignments = 0;
        // Adds 1 for each row of this player, since the comparison counts as 0 or 1. Two callers
        // that each drew a group would give 2.
        for (auto& r : _server->Rows("ab_assignments")) assignments += r["player_id"] == player;
        EXPECT_EQ(assignments, 1);
    }
    EXPECT_EQ(_server->Count("players"), static_cast<size_t>(kDevices));
}

// Eight threads send 15 payments each over a connection of their own, 120 in all. The receipts all
// differ, so a row whose id was answered to another payment is found by comparing receipts.
TEST_P(GmServerTest, EveryPaymentAnswerCarriesItsOwnStoredId) {
    std::string pid = std::to_string(Init("payer"));
    std::mutex m;
    std::map<int64_t, std::string> receiptOf;
    std::vector<std::thread> payers;
    for (int t = 0; t < 8; ++t)
        payers.emplace_back([&, t] {
            GmTest::RawClient client(_server->Port());
            for (int n = 0; n < 15; ++n) {
                std::string receipt = "receipt-" + std::to_string(t) + "-" + std::to_string(n);
                auto r = client.Exchange(GmTest::PostText(
                    "/payment", Encode(With(Envelope(), {{"playerId", pid}, {"isSubscription", "0"},
                                                         {"receipt", receipt}, {"userInitiated", "1"}}))));
                // Inside a thread's function a failed ASSERT ends just that function. The payments
                // it did not send then also show up as a row count below 120.
                ASSERT_TRUE(r);
                int64_t id = json::parse(r->body)["paymentId"].get<int64_t>();
                std::lock_guard lock(m);
                // The insertion fails if the id is already in the map, which means that two
                // payments were answered with the same id.
                EXPECT_TRUE(receiptOf.emplace(id, receipt).second) << "id " << id << " answered twice";
            }
        });
    for (auto& t : payers) t.join();
    auto rows = _server->Rows("payments");
    ASSERT_EQ(rows.size(), 120u);
    for (auto& r : rows) EXPECT_EQ(receiptOf[r["id"].get<int64_t>()], r["receipt"]);
}

TEST_P(GmServerTest, HealthAndMetricsDescribeTheService) {
    GmTest::RawClient client(_server->Port());
    auto h = client.Exchange(GmTest::GetText("/healthz"));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->status, 200);
    EXPECT_EQ(json::parse(h->body)["status"], "ok");
    // Together with the wrong key below this makes 4 requests and 1 error for initialize. The
    // payment lacks most of its fields and counts as 1 request and 1 error.
    for (int i = 0; i < 3; ++i) Init("m" + std::to_string(i));
    Post("initialize", With(Envelope(1001, "wrong"), {{"deviceId", "x"}}));
    Post("payment", With(Envelope(), {{"playerId", "1"}}));
    // Two requests refused for their framing, one with 400 and one with 415. They are addressed to
    // /initialize but must not be counted there: its total stays at 4, and they appear under the
    // front's refusals by status.
    for (const char* framing : {"Content-Length: 1\r\nContent-Length: 1\r\n\r\na", "Content-Encoding: gzip\r\nContent-Length: 0\r\n\r\n"}) {
        GmTest::RawClient refused(_server->Port());
        refused.Exchange(std::string("POST /initialize HTTP/1.1\r\nHost: t\r\n") + framing);
    }
    auto m = client.Exchange(GmTest::GetText("/metrics"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->status, 200);
    EXPECT_EQ(m->Header("Content-Type").rfind("text/plain", 0), 0u);
    const std::string& text = m->body;
    for (const char* line : {"gm_requests_total{endpoint=\"initialize\"} 4\n", "gm_request_errors_total{endpoint=\"initialize\"} 1\n",
                             "gm_requests_total{endpoint=\"payment\"} 1\n", "gm_request_errors_total{endpoint=\"payment\"} 1\n",
                             "gm_requests_total{endpoint=\"healthz\"} 1\n", "gm_request_duration_seconds_count{endpoint=\"initialize\"} 4\n",
                             "# TYPE gm_request_duration_seconds summary\n", "gm_front_refusals_total{status=\"400\"} 1\n",
                             "gm_front_refusals_total{status=\"415\"} 1\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // The SQLite writer's own figures: the three handshakes were written and flushed.
    auto figure = [&](const std::string& name) {
        // Searches with the line break before the name and the space after it, so a longer metric
        // name or a comment line does not match. The value starts after those two characters and
        // the name, hence the + 2. A missing metric gives -1, which fails the checks for 0 as well
        // as those for a minimum.
        auto at = text.find("\n" + name + " ");
        return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + name.size() + 2);
    };
    if (GetParam() == "sqlite") {
        EXPECT_GE(figure("gm_store_writes_total"), 3);
        EXPECT_GE(figure("gm_store_batches_total"), 1);
        EXPECT_GE(figure("gm_store_log_flushes_total"), 1);
        EXPECT_EQ(figure("gm_store_queued"), 0);
        EXPECT_EQ(figure("gm_store_log_failed"), 0);
    } else {
        EXPECT_EQ(text.find("gm_store_"), std::string::npos);
    }
    for (const char* q : {"0.5", "0.9", "0.99"}) {
        std::string key = std::string("gm_request_duration_seconds{endpoint=\"initialize\",quantile=\"") + q + "\"} ";
        auto at = text.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        double v = std::atof(text.c_str() + at + key.size());
        EXPECT_GT(v, 0);
        EXPECT_LT(v, 30);
    }
}

// A progress batch carries the client's upload key: a repeat (its answer was lost) stores nothing
// and is answered as the first was, also when the repeats arrive at the same time; a client
// without the key is served as before, and a key that is not 16 to 64 hex digits is refused.
TEST_P(GmServerTest, ProgressBatchIsStoredOncePerUploadKey) {
    std::string pid = std::to_string(Init("dev"));
    std::string other = std::to_string(Init("dev-other"));
    const std::string batch = R"([{"stepName":"L001","stepCount":1,"stepDuration":12,"status":1},)"
                              R"({"stepName":"L002","stepCount":2,"stepDuration":40,"status":0}])";
    // An empty key leaves the field out, as a client without upload keys does. That differs from
    // sending uploadId with an empty value, which the loop over bad keys below does and which is
    // refused.
    auto upload = [&](const std::string& player, const std::string& key) {
        Fields f = {{"playerId", player}, {"progress", batch}};
        if (!key.empty()) f.push_back({"uploadId", key});
        return Post("updatePlayerProgress", With(Envelope(), f));
    };
    auto rowsOf = [&](const std::string& player) {
        size_t n = 0;
        for (auto& r : _server->Rows("progress")) n += std::to_string(r["player_id"].get<int64_t>()) == player;
        return n;
    };
    const std::string key = "0123456789abcdef0123456789abcdef";
    // The row count is that of the first player throughout. In the last case another player uses
    // the same key: the count stays at 8 here, and the two new rows are found under the other
    // player, so a key holds per player and not for the whole game.
    struct Case { const char* what; std::string player, key; size_t rowsAfter; };
    const Case cases[] = {
        {"first upload", pid, key, 2},
        {"same key again", pid, key, 2},
        {"another key", pid, "fedcba9876543210fedcba9876543210", 4},
        {"no key (an older client)", pid, "", 6},
        {"no key again", pid, "", 8},
        {"the first key of another player", other, key, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto a = upload(c.player, c.key);
        EXPECT_EQ(a.status, 200);
        // Compares the whole body, so a repeat may not differ from a first upload even by an extra
        // field.
        EXPECT_EQ(a.body, (json{{"ServerReturnCode", 0}}));
        EXPECT_EQ(rowsOf(pid), c.rowsAfter);
    }
    EXPECT_EQ(rowsOf(other), 2u);
    // Two keys of the first player and one of the other. The repeat adds no entry, and the uploads
    // without a key are not recorded here.
    EXPECT_EQ(_server->Count("progress_uploads"), 3u);

    for (const char* bad : {"0123456789abcdeg0123", "0123456789abcde", "short", "", "0123456789abcdef-123",
                            "00000000000000000000000000000000000000000000000000000000000000001"}) {
        SCOPED_TRACE(bad);
        auto a = Post("updatePlayerProgress", With(Envelope(), {{"playerId", pid}, {"progress", batch}, {"uploadId", bad}}));
        EXPECT_EQ(a.status, 400);
        EXPECT_EQ(a.body["ServerReturnCode"], 1);
        EXPECT_NE(a.body["error"].get<std::string>().find("'uploadId'"), std::string::npos) << a.body;
    }
    EXPECT_EQ(rowsOf(pid), 8u);

    // Repeats of one key at the same moment (a client's retry racing its first try): one stores.
    constexpr int kKeys = 4, kCallers = 8;
    for (int k = 0; k < kKeys; ++k) {
        // 31 zeros, one digit for k and "aa" make 34 hex digits, within the allowed length. The
        // digit gives each round a key that has not been used yet.
        std::string raceKey = std::string(31, '0') + std::to_string(k) + "aa";
        std::mutex m;
        std::condition_variable cv;
        int ready = 0;
        std::vector<int> statuses(kCallers, 0);
        std::vector<std::thread> callers;
        for (int i = 0; i < kCallers; ++i)
            callers.emplace_back([&, i] {
                GmTest::RawClient client(_server->Port());
                {
                    std::unique_lock lock(m);
                    ++ready;
                    cv.notify_all();
                    cv.wait(lock, [&] { return ready >= kCallers; });
                }
                auto r = client.Exchange(GmTest::PostText(
                    "/updatePlayerProgress",
                    Encode(With(Envelope(), {{"playerId", pid}, {"progress", batch}, {"uploadId", raceKey}}))));
                if (r) statuses[i] = r->status;
            });
        for (auto& t : callers) t.join();
        // The callers that lost the race must also get 200. An error for them would tell a client
        // that its batch was not stored, although it was.
        for (int st : statuses) EXPECT_EQ(st, 200);
    }
    // Four keys with two records each add 8 rows to the 8 from before, although 32 requests were
    // sent.
    EXPECT_EQ(rowsOf(pid), 8u + 2u * kKeys);
    EXPECT_EQ(_server->Count("progress_uploads"), 3u + kKeys);
}

// Each name goes to MakeTestDb to choose the store and also serves as the suffix of the test name,
// where just letters, digits and underscores are allowed. The metrics test compares it with
// "sqlite", so a renamed value has to be changed there too.
INSTANTIATE_TEST_SUITE_P(Engines, GmServerTest, ::testing::Values(std::string("sqlite"), std::string("postgresql")),
                         [](const auto& info) { return info.param; });
