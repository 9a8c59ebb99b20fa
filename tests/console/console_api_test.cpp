// The console's JSON API over real HTTP on loopback, on every store engine (one suite,
// parameterised by engine): access (roles, sessions, CSRF, slowed-down logins), settings
// validation and live settings, the figures over date ranges and an empty game, player export and
// deletion. Times come from a manual clock, so day boundaries and delays are exact.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <set>

#include "ConsoleQueries.h"
#include "ConsoleServer.h"
#include "ConsoleTables.h"
#include "LiveSettings.h"
#include "gmstore/StoreTestSupport.h"
#include "support/GmServiceFixture.h"

using namespace GmService;
using namespace GmService::Testing;
using nlohmann::json;

namespace {

// Times here are milliseconds since the Unix epoch, so a day number times kDay is that day's
// midnight in UTC.
constexpr int64_t kDay = 86'400'000;
constexpr int64_t kHour = 3'600'000;
// 2026-06-15 00:00 UTC: "today" of every test, D below.
constexpr int64_t kToday = 20619;
// The tests also search cookies, log lines and the audit trail for these two strings, so each must
// be too distinctive to turn up there by chance.
const char* kAdmin = "admin-Qx7c2a1b9e";
const char* kViewer = "viewer-Zr4f8d3c6a";

// One HTTP answer. status stays 0 when the server gave no answer, which matches no status a test
// expects.
struct Reply {
    int status = 0;
    std::string body;
    json data;
    httplib::Headers headers;
    // An absent header and an empty one both come back as "", so a test that needs the header must
    // look for some text in it.
    std::string Header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? "" : it->second;
    }
};

// What a later request must present to act in a session: the cookie names the session, and the
// CSRF token goes in its own header.
struct Login {
    std::string cookie;   // "gm_console=<id>"
    std::string csrf;
};

// The shipped game, and a second one that never gets any data.
GmConfig TwoGames() {
    std::string error;
    // The sample game keeps its id 1001; game 2002 is configured too, so asking for its figures
    // gives empty results rather than a 404.
    auto config = GmConfig::FromJson(
        Engine::Testing::GmConfigBuilder::Sample().AddGame({{"gameId", 2002}, {"name", "empty"}, {"secretKey", "k2002"}}).Json(),
        error);
    EXPECT_TRUE(config) << error;
    return *config;
}

// Gives each test a database of its own engine, a store on it, the live settings and a running
// console, all reading the one manual clock. Tests change data through the store or over HTTP and
// move `_now` when time has to pass.
class ConsoleApiTest : public ::testing::TestWithParam<std::string> {
protected:
    // Built from the bottom up: the live settings read the store, and the console holds references
    // to both. Load comes before Start so the console has settings to serve from its first
    // request. An ASSERT here ends only this function, so a derived SetUp has to check for failure
    // itself.
    void SetUp() override {
        _db = MakeTestDb(GetParam());
        ASSERT_TRUE(_db);
        _store = OpenOrFail(*_db);
        ASSERT_TRUE(_store);
        _config = TwoGames();
        _live = MakeLive();
        std::string error;
        ASSERT_TRUE(_live->Load(error)) << error;
        _console = MakeConsole({kAdmin, kViewer}, *_live);
        ASSERT_TRUE(_console->Start(&error)) << error;
    }
    // Takes things down in the reverse order of SetUp. The console goes first because it uses the
    // live settings, the store and the log callback; the database goes last because the store sits
    // on it.
    void TearDown() override {
        _console.reset();
        _live.reset();
        _store.reset();
        _db.reset();
    }

    // Each call gives a separate snapshot over the same store, config and clock. A second one
    // therefore plays another replica, or the same service after a restart. The tests that wait
    // for a refresh move the clock by exactly the default 2000 ms.
    std::unique_ptr<LiveSettings> MakeLive(int64_t refreshMs = 2000) {
        return std::make_unique<LiveSettings>(*_store, _config, [this] { return _now.load(); }, refreshMs);
    }
    // The caller must keep `live` alive for as long as the returned server, which refers to it and
    // does not own it.
    std::unique_ptr<ConsoleServer> MakeConsole(ConsoleTokens tokens, LiveSettings& live) {
        ConsoleOptions o;
        // Port 0 lets the system pick a free port, so a second console can run beside the first;
        // Call asks the server for the port it got.
        o.port = 0;
        o.auth.tokens = std::move(tokens);
        o.nowMs = [this] { return _now.load(); };
        // The lock lets the server log from its own threads while the test copies the lines with
        // LogLines.
        o.log = [this](const std::string& line) {
            std::lock_guard lock(_logMutex);
            _log.push_back(line);
        };
        return std::make_unique<ConsoleServer>(o, *_store, live);
    }

    // Sends one request to `server`, or to the fixture's console when it is null. Nothing is
    // remembered between calls: without a `login` the request carries no cookie, and with
    // `withCsrf` false it carries the cookie alone, which is how the tests tell a missing session
    // from a missing token.
    Reply Call(const std::string& method, const std::string& path, const std::string& body = "",
               const Login* login = nullptr, bool withCsrf = true, const std::string& contentType = "application/json",
               ConsoleServer* server = nullptr) {
        httplib::Client cli("127.0.0.1", (server ? server : _console.get())->Port());
        httplib::Request req;
        req.method = method;
        req.path = path;
        req.body = body;
        // A request with no body, such as an export or a deletion, goes out without a content
        // type.
        if (!body.empty()) req.headers.emplace("Content-Type", contentType);
        if (login) {
            req.headers.emplace("Cookie", login->cookie);
            if (withCsrf) req.headers.emplace("X-CSRF-Token", login->csrf);
        }
        auto res = cli.send(req);
        Reply r;
        // With no answer the failure is recorded but the test goes on, with a Reply whose status
        // is 0 and whose data is null.
        if (!res) {
            ADD_FAILURE() << method << " " << path << ": no answer";
            return r;
        }
        r.status = res->status;
        r.body = res->body;
        r.headers = res->headers;
        // The last argument turns parse exceptions off: a body that is not JSON gives a discarded
        // value, and the test can still check the status.
        r.data = json::parse(res->body, nullptr, false);
        return r;
    }
    // The token goes into the form body as it is, without URL encoding, so it may hold only
    // characters that need none, such as letters, digits and hyphens.
    Reply PostLogin(const std::string& token, ConsoleServer* server = nullptr) {
        return Call("POST", "/login", "token=" + token, nullptr, false, "application/x-www-form-urlencoded", server);
    }
    // Logs in the way a browser page would: post the token, keep the cookie, then ask the session
    // for its CSRF token. Each call opens a session of its own, even for the same token.
    Login LogIn(const std::string& token) {
        Reply r = PostLogin(token);
        EXPECT_EQ(r.status, 200) << r.body;
        Login l;
        std::string set = r.Header("Set-Cookie");
        // Keeps only the name and value: "gm_console=ab; Path=/" becomes "gm_console=ab". The
        // attributes after the first semicolon are for the browser and are not sent back.
        l.cookie = set.substr(0, set.find(';'));
        Reply s = Call("GET", "/api/session", "", &l);
        EXPECT_EQ(s.status, 200) << s.body;
        // A refused session has no "csrf" text, and reading it would throw; the token is then left
        // empty and the failed check above tells why.
        if (s.status == 200) l.csrf = s.data["csrf"].get<std::string>();
        return l;
    }
    int64_t Count(const std::string& table, int64_t gameId, int64_t playerId) {
        // `table` is one of the store's fixed table names.
        auto r = _store->Query("SELECT COUNT(*) AS n FROM " + table + " WHERE game_id = ?1 AND player_id = ?2",
                               {gameId, playerId});
        // The ids are bound as parameters, but a table name cannot be, so it is joined into the
        // query text; pass only names from the store's own lists.
        EXPECT_TRUE(r.ok());
        return r.value[0]["n"].get<int64_t>();
    }
    // Entries come newest first: callers read index 0 as the latest action and the highest index
    // as the oldest.
    json Audit(const Login& admin, int64_t gameId = 1001) {
        Reply r = Call("GET", "/api/audit?gameId=" + std::to_string(gameId), "", &admin);
        EXPECT_EQ(r.status, 200) << r.body;
        return r.data["entries"];
    }
    // Returns a copy made under the lock, so the caller can loop over it while the server goes on
    // logging.
    std::vector<std::string> LogLines() {
        std::lock_guard lock(_logMutex);
        return _log;
    }

    // A player's handshake at `atMs`, with A/B group `group` for test 1.
    int64_t Install(const std::string& device, int64_t atMs, int group = 0, const std::string& model = "Pixel 7") {
        // Handshake takes a function that picks the group; this one always picks the group the
        // test asked for, so membership is fixed rather than drawn by weight.
        AbTestChoice ab{1, [group] { return group; }};
        auto r = _store->Handshake(1001, Device(device, model), &ab, atMs);
        EXPECT_TRUE(r.ok());
        return r.value.playerId;
    }
    void Entry(int64_t player, int64_t atMs, int64_t seconds, const std::string& impressions = "{}") {
        // The entry id is the player and the time in whole seconds, so two entries of one player
        // need times in different seconds to have different ids.
        SessionEntry e{std::to_string(player) + "_" + std::to_string(atMs / 1000), seconds, impressions};
        EXPECT_TRUE(_store->AddSessionEntries(1001, player, {e}, atMs).ok());
    }
    // `count` is the number of attempts merged into the report and `seconds` their total time;
    // status 1 is a win and 0 a loss.
    void Progress(int64_t player, int64_t atMs, const std::string& step, int64_t count, double seconds, int status) {
        EXPECT_TRUE(_store->AddProgress(1001, player, {{step, count, seconds, status}}, atMs).ok());
    }

    // Starts at noon, so data placed in the morning hours of "today" already lies in the past. It
    // is atomic because the server reads it from its own threads while a test moves it.
    std::atomic<int64_t> _now{kToday * kDay + 12 * kHour};
    std::unique_ptr<TestDb> _db;
    std::unique_ptr<Store> _store;
    GmConfig _config;
    std::unique_ptr<LiveSettings> _live;
    std::unique_ptr<ConsoleServer> _console;
    // Declared after `_console`, so on their own these would be destroyed before it. TearDown
    // resets the console first because its log callback writes here.
    std::mutex _logMutex;
    std::vector<std::string> _log;
};

// Tries each kind of write with every wrong set of credentials, checks that nothing changed, then
// sends one of the same writes with the right ones.
TEST_P(ConsoleApiTest, EveryWriteNeedsTheAdminRoleAndTheSessionsCsrfToken) {
    const int64_t player = Install("dev-a", kToday * kDay);
    EXPECT_EQ(Call("GET", "/api/overview?gameId=1001").status, 401);
    EXPECT_EQ(PostLogin("wrong").status, 401);

    Reply viewerLogin = PostLogin(kViewer);
    ASSERT_EQ(viewerLogin.status, 200);
    const std::string cookie = viewerLogin.Header("Set-Cookie");
    for (const char* attribute : {"HttpOnly", "SameSite=Strict", "Path=/"})
        EXPECT_NE(cookie.find(attribute), std::string::npos) << cookie;
    // The cookie must carry a session id, not the login token itself.
    EXPECT_EQ(cookie.find(kViewer), std::string::npos);

    // `otherAdmin` uses the same login token as `admin` but is a second session, so its CSRF token
    // is genuine and yet belongs elsewhere.
    Login viewer = LogIn(kViewer), admin = LogIn(kAdmin), otherAdmin = LogIn(kAdmin);
    EXPECT_EQ(Call("GET", "/api/session", "", &viewer).data["role"], "viewer");
    EXPECT_EQ(Call("GET", "/api/session", "", &admin).data["role"], "admin");
    EXPECT_EQ(Call("GET", "/api/overview?gameId=1001", "", &viewer).status, 200);

    const std::string id = std::to_string(player);
    struct Write { const char* method; std::string path; std::string body; };
    const std::vector<Write> writes = {
        {"PUT", "/api/games/1001/settings", R"({"settings": {"x": 1}})"},
        {"POST", "/api/players/" + id + "/export?gameId=1001", ""},
        {"DELETE", "/api/players/" + id + "?gameId=1001", ""},
    };
    Login wrongCsrf = admin, foreignCsrf = admin;
    // The false token has the real one's length, so it has to be refused for its content and not
    // for its size.
    wrongCsrf.csrf = std::string(admin.csrf.size(), '0');
    foreignCsrf.csrf = otherAdmin.csrf;
    for (const auto& w : writes) {
        SCOPED_TRACE(std::string(w.method) + " " + w.path);
        // No session at all is 401; a session that lacks the role or the right CSRF token is 403.
        EXPECT_EQ(Call(w.method, w.path, w.body).status, 401);
        EXPECT_EQ(Call(w.method, w.path, w.body, &viewer).status, 403);          // viewer, with its CSRF token
        EXPECT_EQ(Call(w.method, w.path, w.body, &admin, false).status, 403);    // no CSRF token
        EXPECT_EQ(Call(w.method, w.path, w.body, &wrongCsrf).status, 403);
        EXPECT_EQ(Call(w.method, w.path, w.body, &foreignCsrf).status, 403);     // another session's token
    }
    // After all the refusals the player is still there, nothing was audited and the settings in
    // force are still those of the config.
    EXPECT_EQ(Count("players", 1001, player), 1);
    EXPECT_TRUE(Audit(admin).empty());
    EXPECT_EQ(_live->CurrentGame(1001)->settingsText, _config.Find(1001)->settingsText);

    // The same body that was refused above is accepted here, which shows the refusals came from
    // the credentials and not from the request.
    EXPECT_EQ(Call("PUT", "/api/games/1001/settings", writes[0].body, &admin).status, 200);
    EXPECT_EQ(Call("POST", "/logout", "", &admin).status, 200);
    // The old cookie is sent again after the logout: the session must have ended on the server,
    // not just in the browser.
    EXPECT_EQ(Call("GET", "/api/session", "", &admin).status, 401);
    // Sessions end after their lifetime, on the server's clock.
    _now += ConsoleAuthOptions{}.sessionMs;
    // The clock has moved by exactly the lifetime since this session was opened, so a session of
    // that age already counts as ended.
    EXPECT_EQ(Call("GET", "/api/session", "", &viewer).status, 401);

    for (const auto& line : LogLines()) {
        EXPECT_EQ(line.find(kAdmin), std::string::npos) << line;
        EXPECT_EQ(line.find(kViewer), std::string::npos) << line;
        // "gm_console=" is 11 characters long, so this searches the log for the bare session id.
        EXPECT_EQ(line.find(admin.cookie.substr(11)), std::string::npos) << line;
    }
}

// The wait is an answer (429 with Retry-After), so the test moves the clock instead of sleeping.
// Three failures bring a wait of 1 second, and a fourth one after it brings 2.
TEST_P(ConsoleApiTest, FailedLoginsAreAnsweredWithAGrowingWaitInsteadOfASleep) {
    EXPECT_EQ(PostLogin("guess1").status, 401);
    EXPECT_EQ(PostLogin("guess2").status, 401);
    EXPECT_EQ(PostLogin("guess3").status, 401);
    Reply r = PostLogin(kAdmin);   // even the right token waits
    EXPECT_EQ(r.status, 429);
    EXPECT_EQ(r.Header("Retry-After"), "1");
    _now += 1000;
    // Once the second has passed a guess is judged again, hence 401 and not 429; as the fourth
    // failure it starts the longer wait.
    EXPECT_EQ(PostLogin("guess4").status, 401);
    r = PostLogin(kAdmin);
    EXPECT_EQ(r.status, 429);
    EXPECT_EQ(r.Header("Retry-After"), "2");
    _now += 2000;
    // Exactly 2000 ms later the wait is over: the limit itself already lets a login through.
    EXPECT_EQ(PostLogin(kAdmin).status, 200);
    EXPECT_EQ(PostLogin("guess5").status, 401);   // a success starts the count afresh
    EXPECT_EQ(PostLogin(kViewer).status, 200);

    // The count is per remote address.
    ConsoleAuth auth({.tokens = {kAdmin, ""}}, [this] { return _now.load(); });
    // Calls ConsoleAuth directly, because every request over loopback comes from the same address
    // and could not show two counts.
    for (int i = 0; i < 5; ++i) auth.Login("guess", "192.0.2.1");
    EXPECT_EQ(auth.Login(kAdmin, "192.0.2.1").kind, ConsoleAuth::LoginResult::Kind::Throttled);
    EXPECT_EQ(auth.Login(kAdmin, "192.0.2.2").kind, ConsoleAuth::LoginResult::Kind::Ok);
}

TEST_P(ConsoleApiTest, WithNoTokenConfiguredEveryLoginIsRefused) {
    // A second server beside the fixture's, with both tokens empty; it writes to the same `_log`.
    auto closed = MakeConsole({}, *_live);
    std::string error;
    ASSERT_TRUE(closed->Start(&error)) << error;
    // The empty token matters most: it equals the unset tokens, and a plain comparison would let
    // it in.
    for (const std::string token : {"", kAdmin, "anything"})
        EXPECT_EQ(PostLogin(token, closed.get()).status, 403) << token;
    bool said = false;
    for (const auto& line : LogLines()) said = said || line.find("every login is refused") != std::string::npos;
    EXPECT_TRUE(said);
}

TEST_P(ConsoleApiTest, BadSettingsAreRefusedWithAClearMessageAndNothingIsSaved) {
    Login admin = LogIn(kAdmin);
    // Kept whole, version included, so the comparison at the end shows that not even the version
    // moved.
    const json before = Call("GET", "/api/games/1001/settings", "", &admin).data;
    // Seeded from the config file on first start.
    EXPECT_EQ(before["settings"]["settings"], _config.Find(1001)->settings);
    EXPECT_EQ(before["settings"]["minClientVersion"], 1.0);

    // Wraps a list of groups in a body with one A/B test, so that only the groups are wrong in
    // these cases.
    auto groups = [](json g) { return json{{"abTests", {{{"abTestId", 1}, {"groups", g}}}}}.dump(); };
    // "settings" may be sent as a string holding JSON. In the second and third cases the body
    // itself parses, and it is the text inside the string that is broken or not an object.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{not json", "not valid JSON"},
        {R"({"settings": "{\"a\": "})", "settings is not valid JSON"},
        {R"({"settings": "[1, 2]"})", "settings must be a JSON object"},
        {R"({"gameSettings": [1]})", "gameSettings must be a JSON object"},
        {groups({{{"group", 0}, {"weight", 0}}, {{"group", 1}, {"weight", 0}}}), "weight > 0"},
        {groups({{{"group", 0}, {"weight", -5}}, {{"group", 1}, {"weight", 10}}}), "must not be negative"},
        {groups({{{"group", 0}, {"weight", "50"}}}), "numeric weight"},
        {groups({{{"group", 0}, {"weight", 1}}, {{"group", 0}, {"weight", 2}}}), "listed twice"},
        {R"({"minClientVersion": "1.2a"})", "minClientVersion must be a number"},
        {R"({"colour": "red"})", "unknown field"},
    };
    for (const auto& [body, message] : cases) {
        Reply r = Call("PUT", "/api/games/1001/settings", body, &admin);
        EXPECT_EQ(r.status, 400) << body;
        EXPECT_NE(r.data.value("error", "").find(message), std::string::npos) << body << " -> " << r.body;
    }
    EXPECT_EQ(Call("PUT", "/api/games/999/settings", "{}", &admin).status, 404);
    EXPECT_EQ(Call("GET", "/api/games/1001/settings", "", &admin).data, before);
    EXPECT_EQ(_live->CurrentGame(1001)->settingsText, _config.Find(1001)->settingsText);
    EXPECT_TRUE(Audit(admin).empty());
}

TEST_P(ConsoleApiTest, SavedSettingsServeTheNextHandshakeSurviveARestartAndReachOtherReplicas) {
    // Loaded before the change, so it holds the seeded values and can show later when the new ones
    // reach it.
    auto replica = MakeLive();
    std::string error;
    ASSERT_TRUE(replica->Load(error)) << error;
    Login admin = LogIn(kAdmin);
    const int64_t savedAt = _now;
    // Sends "settings" as text and leaves out the other game settings and the version, so it also
    // shows that a partial change without a version is accepted.
    const json change = {
        {"settings", R"({"idfaAuthorizationInterval": 9, "newKey": "on"})"},
        {"minClientVersion", 1.5},
        {"abTests", {{{"abTestId", 1}, {"groups", {{{"group", 0}, {"weight", 10}}, {{"group", 1}, {"weight", 90}}}}}}},
    };
    Reply r = Call("PUT", "/api/games/1001/settings", change.dump(), &admin);
    ASSERT_EQ(r.status, 200) << r.body;

    // Run on the console's own settings, on a restarted instance and on the replica, which must
    // all agree. The size is asserted first because the next line indexes the list.
    auto check = [](const GameConfig& g) {
        EXPECT_EQ(json::parse(g.settingsText), json::parse(R"({"idfaAuthorizationInterval": 9, "newKey": "on"})"));
        EXPECT_EQ(json::parse(g.gameSettingsText)["minClientVersion"], 1.5);
        EXPECT_EQ(json::parse(g.gameSettingsText)["trackProgress"], true);   // untouched keys stay
        ASSERT_EQ(g.abTests.size(), 1u);
        EXPECT_EQ(g.abTests[0].groups[1].weight, 90);
        EXPECT_EQ(g.secretKey, "27aef4d4ff726444121048838dfbdaae");        // from the config, never stored
    };
    check(*_live->CurrentGame(1001));
    // A restart reads the stored values, not the config file's.
    auto restarted = MakeLive();
    ASSERT_TRUE(restarted->Load(error)) << error;
    check(*restarted->CurrentGame(1001));
    // Another replica sharing the database keeps its snapshot until its refresh interval has passed.
    EXPECT_EQ(replica->CurrentGame(1001)->settingsText, _config.Find(1001)->settingsText);
    // Exactly the replica's refresh interval, so the very next read must already see the stored
    // change.
    _now += 2000;
    check(*replica->CurrentGame(1001));

    // An editor that loaded the settings before that change cannot overwrite it unseen, and
    // neither can a replica whose snapshot is older than the stored row.
    Reply stale = Call("PUT", "/api/games/1001/settings", json{{"settings", {{"x", 1}}}, {"version", 1}}.dump(), &admin);
    // Version 1 is older than the stored row, so the write is answered with 409; the next two
    // lines show that it left the version as it was.
    EXPECT_EQ(stale.status, 409) << stale.body;
    const int64_t version = Call("GET", "/api/games/1001/settings", "", &admin).data["version"];
    EXPECT_EQ(version, r.data["version"]);
    LiveSettings::UpdateResult raced;
    {
        // The clock never moves by 1,000,000 ms in this test, so this snapshot stays behind the
        // row that `_live` writes next.
        auto behind = MakeLive(1'000'000);   // loaded now, never refreshed on its own
        ASSERT_TRUE(behind->Load(error)) << error;
        ASSERT_EQ(_live->Update(1001, {{"settings", {{"first", 1}}}}, "admin test").status, LiveSettings::UpdateStatus::Ok);
        raced = behind->Update(1001, {{"settings", {{"second", 2}}}}, "admin test");
    }
    EXPECT_EQ(raced.status, LiveSettings::UpdateStatus::Ok);   // it read the stored row first
    // The second update names only "settings"; the weight of 90 comes from the first change and
    // must live on through both updates.
    EXPECT_EQ(raced.editable["abTests"][0]["groups"][1]["weight"], 90);  // and kept what it did not change
    // The last write went through the other instance, so `_live` needs its refresh interval before
    // it shows it.
    _now += 2000;
    EXPECT_EQ(json::parse(_live->CurrentGame(1001)->settingsText)["second"], 2);

    json audit = Audit(admin);
    // Three accepted updates, three entries: the PUT, "first" and "second". The 409 left none.
    ASSERT_EQ(audit.size(), 3u);
    audit = json::array({audit[2]});   // the first change
    EXPECT_EQ(audit[0]["action"], "settings");
    EXPECT_NEAR(audit[0]["atMs"].get<int64_t>(), savedAt, 1);   // kept strictly after the seed
    EXPECT_EQ(audit[0]["actor"], "admin " + TokenFingerprint(kAdmin));
    EXPECT_EQ(audit[0]["before"]["settings"], _config.Find(1001)->settings);
    EXPECT_EQ(audit[0]["after"]["settings"]["newKey"], "on");
    EXPECT_EQ(audit.dump().find(kAdmin), std::string::npos);
    // Reads the raw row, because a GameConfig from the live settings has the secret key filled in
    // and could not show whether it was stored.
    auto stored = _store->Query("SELECT body FROM console_game_settings WHERE game_id = 1001");
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored.value.dump().find("2749e2bd"), std::string::npos);
}

// Adds three players with a small, hand-countable history to the console fixture. The figures in
// the tests below all follow from the rows written here, so a changed row means working out those
// numbers again.
class ConsoleFiguresTest : public ConsoleApiTest {
protected:
    void SetUp() override {
        ConsoleApiTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function; without this check
        // the next lines would use a store that may be null.
        if (HasFatalFailure()) return;
        const int64_t d = kToday * kDay;
        // A installs 7 days ago and comes back on day 1 and day 7; B installs yesterday and plays
        // today; C installs today. Sessions: A 60 s + 20 s (a gap over 30 minutes), A 15 s on day 1,
        // A 10 s today, B 40 s yesterday.
        _a = Install("dev-a", d - 7 * kDay + 10 * kHour, 0, "Pixel 7");
        _b = Install("dev-b", d - 1 * kDay + 9 * kHour, 1, "Pixel 7");
        _c = Install("dev-c", d + 8 * kHour, 1, "Moto G");
        // The times mark the end of each stretch: 30 s ending at 10:00:30 and 30 s ending at
        // 10:01:00 join into one session of 60 s, while the entry at 12:00 starts a new one.
        Entry(_a, d - 7 * kDay + 10 * kHour + 30'000, 30);
        Entry(_a, d - 7 * kDay + 10 * kHour + 60'000, 30);
        Entry(_a, d - 7 * kDay + 12 * kHour, 20);
        Entry(_a, d - 6 * kDay + 10 * kHour, 15);
        Entry(_a, d + 9 * kHour, 10);
        // These come back in the overview as 2 impressions with revenue 0.5 and 1 with 0.25, so
        // the revenue is a total and is not multiplied by the count.
        Entry(_b, d - 1 * kDay + 9 * kHour + 40'000, 40,
              R"({"impressionDataList":[{"n":"NetA","f":"Interstitial","c":2,"r":0.5},{"n":"NetB","f":"RewardedVideo","c":1,"r":0.25}]})");
        Progress(_a, d - 7 * kDay + 10 * kHour + 50'000, "L001", 1, 40, 1);
        Progress(_a, d - 7 * kDay + 10 * kHour + 55'000, "L002", 1, 70, 0);
        // A loses L002 in 70 s on the first day and wins it in 50 s on the next, which gives that
        // level two attempts and a median of 60.
        Progress(_a, d - 6 * kDay + 10 * kHour, "L002", 1, 50, 1);
        Progress(_a, d + 9 * kHour, "L003", 2, 100, 0);   // two attempts merged: 50 s each
        // B has progress but no session entry today, so B counts as active today without adding a
        // session.
        Progress(_b, d + 10 * kHour, "L001", 1, 30, 0);
        Progress(_c, d + 8 * kHour + 10'000, "GameStart", 1, 5, 1);
        Progress(_c, d + 8 * kHour + 20'000, "L001", 1, 20, 1);
        EXPECT_TRUE(_store->AddPayment(1001, _b, {false, "r1", "0.99", "USD", true}, d - kDay + 10 * kHour).ok());
        EXPECT_TRUE(_store->AddPayment(1001, _b, {false, "r2", "1.99", "USD", true}, d - kDay + 11 * kHour).ok());
        // The loop takes its type from the first row, the only one that names std::tuple; the
        // other rows must convert to that type.
        for (auto [model, q, before, after] : {std::tuple{"Pixel 7", 5, 30, 45}, {"Pixel 7", 7, 40, 55}, {"Moto G", 3, 20, 28}})
            EXPECT_TRUE(_store->AddPerformance(1001, {model, "Android 14", q, before, after}, d + kHour).ok());
        _viewer = LogIn(kViewer);
    }
    // Figures are read as the viewer, which also shows that reading them needs no admin role.
    json Get(const std::string& path) {
        Reply r = Call("GET", path, "", &_viewer);
        EXPECT_EQ(r.status, 200) << path << " -> " << r.body;
        return r.data;
    }
    int64_t _a = 0, _b = 0, _c = 0;
    Login _viewer;
};

TEST_P(ConsoleFiguresTest, OverviewCountsEachDayOfTheRange) {
    json o = Get("/api/overview?gameId=1001&from=2026-06-08&to=2026-06-15");
    // Both ends of the range are included: 8 to 15 June is eight days.
    EXPECT_EQ(o["days"].size(), 8u);
    EXPECT_EQ(o["installs"]["total"], 3);
    EXPECT_EQ(o["installs"]["byDay"], json::parse("[1,0,0,0,0,0,1,1]"));
    EXPECT_EQ(o["dailyActive"]["byDay"], json::parse("[1,1,0,0,0,0,1,3]"));
    // A player counts once over the whole range: the daily numbers add up to 6, but there are
    // three players.
    EXPECT_EQ(o["dailyActive"]["distinct"], 3);
    EXPECT_EQ(o["sessions"]["total"], 5);
    EXPECT_EQ(o["sessions"]["byDay"], json::parse("[2,1,0,0,0,0,1,1]"));
    // 145 seconds over 5 sessions, so 29.
    EXPECT_DOUBLE_EQ(o["sessionLength"]["meanSeconds"].get<double>(), (60 + 20 + 15 + 40 + 10) / 5.0);
    // Sorted, the lengths are 10, 15, 20, 40 and 60, and the middle one is 20. With an even
    // number, as on the first day below, it is the mean of the middle two.
    EXPECT_DOUBLE_EQ(o["sessionLength"]["medianSeconds"].get<double>(), 20);
    EXPECT_DOUBLE_EQ(o["sessionLength"]["medianByDay"][0].get<double>(), 40);   // 20 and 60
    EXPECT_EQ(o["adImpressions"], json::parse(R"([{"format":"Interstitial","impressions":2,"revenue":0.5},
                                                  {"format":"RewardedVideo","impressions":1,"revenue":0.25}])"));
    ASSERT_EQ(o["payments"].size(), 1u);
    EXPECT_EQ(o["payments"][0]["currency"], "USD");
    EXPECT_EQ(o["payments"][0]["count"], 2);
    EXPECT_NEAR(o["payments"][0]["amount"].get<double>(), 2.98, 1e-9);

    // A legacy report is one session of its duration, and its counters are impressions.
    ASSERT_TRUE(_store->AddLegacySession(1001, _c, {50, 1, 0, 3}, kToday * kDay + 9 * kHour).ok());
    json legacy = Get("/api/overview?gameId=1001&from=2026-06-15&to=2026-06-15");
    EXPECT_EQ(legacy["sessions"]["byDay"], json::parse("[2]"));
    EXPECT_DOUBLE_EQ(legacy["sessionLength"]["meanSeconds"].get<double>(), 30);   // 10 and 50
    // The report's zero counter gives no row at all, and the counters carry no money, so the
    // revenue is 0.
    EXPECT_EQ(legacy["adImpressions"], json::parse(R"([{"format":"Banner","impressions":3,"revenue":0.0},
                                                       {"format":"RewardedVideo","impressions":1,"revenue":0.0}])"));

    // One day inside the range: only what happened on it.
    json one = Get("/api/overview?gameId=1001&from=2026-06-09&to=2026-06-09");
    // On 9 June only A was there, for one session, and A had been installed the day before.
    EXPECT_EQ(one["installs"]["total"], 0);
    EXPECT_EQ(one["sessions"]["total"], 1);
    EXPECT_EQ(one["dailyActive"]["byDay"], json::parse("[1]"));
    // Without a range: the 30 days up to today.
    json dflt = Get("/api/overview?gameId=1001");
    EXPECT_EQ(dflt["to"], "2026-06-15");
    // Today counts as one of the 30 days, so the range starts on 17 May.
    EXPECT_EQ(dflt["days"].size(), 30u);
    EXPECT_EQ(dflt["installs"]["total"], 3);

    // A game with no data at all answers zeros, not an error.
    json empty = Get("/api/overview?gameId=2002&from=2026-06-13&to=2026-06-15");
    EXPECT_EQ(empty["installs"]["byDay"], json::parse("[0,0,0]"));
    EXPECT_EQ(empty["sessions"]["total"], 0);
    // The median of no sessions is given as 0, so a page can show it without a special case.
    EXPECT_EQ(empty["sessionLength"]["medianSeconds"], 0.0);
    EXPECT_TRUE(empty["adImpressions"].empty() && empty["payments"].empty());
    // Each page names its list differently, so the loop checks whichever of the four names the
    // answer holds; Get has already required status 200.
    for (const char* page : {"levels", "retention", "abtests", "devices"}) {
        json e = Get(std::string("/api/") + page + "?gameId=2002");
        for (const char* list : {"levels", "cohorts", "groups", "devices"})
            if (e.contains(list)) {
                EXPECT_TRUE(e[list].empty()) << page;
            }
    }

    // 30 February has the right form but is no real day, so the dates must be checked against the
    // calendar and not just by pattern.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"gameId=1001&from=2026-13-01", "from must be a date"},
        {"gameId=1001&from=2026-02-30", "from must be a date"},
        {"gameId=1001&to=15.06.2026", "to must be a date"},
        {"gameId=1001&from=2026-06-15&to=2026-06-14", "from is after to"},
        {"gameId=1001&from=2025-01-01&to=2026-06-15", "longer than"},
        {"from=2026-06-01", "gameId is required"},
        {"gameId=abc", "gameId must be"},
    };
    for (const auto& [query, message] : bad) {
        Reply r = Call("GET", "/api/overview?" + query, "", &_viewer);
        EXPECT_EQ(r.status, 400) << query;
        EXPECT_NE(r.data.value("error", "").find(message), std::string::npos) << query << " -> " << r.body;
    }
    // An unknown game is 404, unlike game 2002, which is known and merely empty.
    EXPECT_EQ(Call("GET", "/api/overview?gameId=999", "", &_viewer).status, 404);
}

TEST_P(ConsoleFiguresTest, LevelsRetentionGroupsAndDevices) {
    json l = Get("/api/levels?gameId=1001&from=2026-06-01&to=2026-06-15")["levels"];
    ASSERT_EQ(l.size(), 4u);
    std::vector<std::string> order;
    for (const auto& s : l) order.push_back(s["step"]);
    EXPECT_EQ(order, (std::vector<std::string>{"GameStart", "L001", "L002", "L003"}));
    EXPECT_EQ(l[1]["players"], 3);
    EXPECT_EQ(l[1]["attempts"], 3);
    // L001 was won by A and C and lost by B.
    EXPECT_NEAR(l[1]["winRate"].get<double>(), 2.0 / 3.0, 1e-9);
    EXPECT_DOUBLE_EQ(l[1]["medianSeconds"].get<double>(), 30);   // 40, 30, 20
    EXPECT_DOUBLE_EQ(l[2]["medianSeconds"].get<double>(), 60);   // 70 and 50
    EXPECT_EQ(l[3]["attempts"], 2);
    EXPECT_DOUBLE_EQ(l[3]["medianSeconds"].get<double>(), 50);
    // Today has GameStart, L001 and L003; L002 was last played on 9 June.
    EXPECT_EQ(Get("/api/levels?gameId=1001&from=2026-06-15&to=2026-06-15")["levels"].size(), 3u);

    json c = Get("/api/retention?gameId=1001&from=2026-06-08&to=2026-06-15")["cohorts"];
    // Days without installs get no cohort: of the eight days only 8, 14 and 15 June appear.
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0]["day"], "2026-06-08");
    EXPECT_EQ(c[0]["d1"]["players"], 1);
    // Zero, not null: the third day has passed and nobody came back, while null further down means
    // the day is still to come.
    EXPECT_EQ(c[0]["d3"]["players"], 0);
    EXPECT_EQ(c[0]["d7"]["rate"], 1.0);
    EXPECT_EQ(c[1]["d1"]["players"], 1);   // B came back today
    EXPECT_TRUE(c[1]["d3"].is_null());     // that day has not come yet
    EXPECT_TRUE(c[2]["d1"].is_null());

    json g = Get("/api/abtests?gameId=1001&from=2026-06-08&to=2026-06-15")["groups"];
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[0]["group"], 0);
    EXPECT_EQ(g[0]["players"], 1);
    // A's sessions of 60, 20, 15 and 10 seconds. Group 1 has only B's session, since C has
    // progress but no session entry.
    EXPECT_EQ(g[0]["sessions"], 4);
    EXPECT_EQ(g[1]["players"], 2);
    EXPECT_EQ(g[1]["sessions"], 1);
    EXPECT_EQ(g[1]["payments"], 2);
    EXPECT_NEAR(g[1]["winRate"].get<double>(), 2.0 / 3.0, 1e-9);   // B lost L001; C won GameStart, L001

    json dv = Get("/api/devices?gameId=1001")["devices"];
    // Pixel 7 comes before Moto G, with two reports against one. Its figures are plain means:
    // quality 5 and 7 give 6, and 30 and 40 frames give 35.
    ASSERT_EQ(dv.size(), 2u);
    EXPECT_EQ(dv[0]["model"], "Pixel 7");
    EXPECT_EQ(dv[0]["reports"], 2);
    EXPECT_DOUBLE_EQ(dv[0]["quality"].get<double>(), 6);
    EXPECT_DOUBLE_EQ(dv[0]["fpsBefore"].get<double>(), 35);
    EXPECT_DOUBLE_EQ(dv[0]["fpsAfter"].get<double>(), 50);
}

TEST_P(ConsoleFiguresTest, ExportAndDeletionCoverEveryPlayerTableAndAreAudited) {
    // Every table of the store is either a player table (exported, deleted) or known to hold none.
    std::set<std::string> known;
    // A table added to the store fails this check until it is listed on one side or the other, so
    // it cannot be left out of export and deletion unnoticed.
    for (const auto& t : PlayerTables()) known.insert(t.name);
    for (const auto& t : NonPlayerTables()) known.insert(t);
    for (const auto& t : StoreTables()) EXPECT_TRUE(known.count(t)) << "table " << t << " is neither";

    const int64_t d = kToday * kDay;
    // Together with the rows from SetUp, these give A at least one row in every player table. The
    // checks below that no table is empty rely on it, so a new player table needs a row here too.
    ASSERT_TRUE(_store->AddLegacySession(1001, _a, {30, 1, 1, 0}, d).ok());
    ASSERT_TRUE(_store->AddPayment(1001, _a, {false, "ra", "4.99", "EUR", true}, d).ok());
    ASSERT_TRUE(_store->AddPushToken(1001, _a, "push-a", d).ok());
    ASSERT_TRUE(_store->ChangeAbGroup(1001, _a, 1, 1, d).ok());
    ASSERT_TRUE(_store->SetAdvertiserId(1001, _a, "adid-a", d).ok());
    ASSERT_TRUE(_store->AddProgressUpload(1001, _a, "0123456789abcdef", {}, d).ok()); // an upload key only
    Login admin = LogIn(kAdmin);
    const std::string a = std::to_string(_a);

    EXPECT_EQ(Get("/api/players?gameId=1001&q=dev-a")["players"][0]["player_id"], a);   // text: 63-bit ids
    // The same search field finds a player by device id and by player id.
    EXPECT_EQ(Get("/api/players?gameId=1001&q=" + a)["players"][0]["device_id"], "dev-a");
    EXPECT_TRUE(Get("/api/players?gameId=1001&q=nobody")["players"].empty());
    json page = Get("/api/players/" + a);
    std::set<std::string> seen;
    int64_t last = 0;
    // The records of all tables are merged into one timeline, oldest first; equal times are
    // allowed.
    for (const auto& r : page["records"]) {
        seen.insert(r["table"]);
        EXPECT_GE(r["atMs"].get<int64_t>(), last);
        last = r["atMs"].get<int64_t>();
    }
    EXPECT_EQ(seen.size(), PlayerTables().size());

    // The export has to come before the deletion, because its row counts are what the deletion is
    // measured against.
    Reply exported = Call("POST", "/api/players/" + a + "/export?gameId=1001", "", &admin);
    ASSERT_EQ(exported.status, 200) << exported.body;
    EXPECT_NE(exported.Header("Content-Disposition").find("attachment"), std::string::npos);
    for (const auto& t : PlayerTables()) EXPECT_FALSE(exported.data["tables"][t.name].empty()) << t.name;

    Reply deleted = Call("DELETE", "/api/players/" + a + "?gameId=1001", "", &admin);
    ASSERT_EQ(deleted.status, 200) << deleted.body;
    for (const auto& t : PlayerTables()) {
        EXPECT_EQ(Count(t.name, 1001, _a), 0) << t.name;
        // The deletion must report exactly as many rows as were exported, table by table; a
        // difference would mean the two do not cover the same data.
        EXPECT_EQ(deleted.data["deletedRows"][t.name], exported.data["tables"][t.name].size()) << t.name;
    }
    // B belongs to the same game, so this shows the deletion is limited to one player.
    EXPECT_EQ(Count("players", 1001, _b), 1);
    EXPECT_EQ(Count("progress", 1001, _b), 1);
    EXPECT_EQ(Call("GET", "/api/players/" + a + "?gameId=1001", "", &admin).status, 404);
    EXPECT_EQ(Call("DELETE", "/api/players/" + a + "?gameId=1001", "", &admin).status, 404);

    json audit = Audit(admin);
    // Only the export and the deletion are recorded; the searches, the page view and the second
    // deletion, answered with 404, add nothing.
    ASSERT_EQ(audit.size(), 2u);
    EXPECT_EQ(audit[0]["action"], "delete");
    EXPECT_EQ(audit[1]["action"], "export");
    for (const auto& e : audit) EXPECT_EQ(e["target"], "player " + a);
    // A's four progress rows are L001, L002 twice and L003; the upload that held only a key added
    // none.
    EXPECT_EQ(audit[0]["before"]["rows"]["progress"], 4);
    // The log keeps how much went, never what: the deleted device id is nowhere in it.
    EXPECT_EQ(audit.dump().find("dev-a"), std::string::npos);
}

TEST(ConsoleTokens, TheEnvironmentOverridesTheConfigFileTokenByToken) {
    const json file = {{"adminToken", "file-admin"}, {"viewerToken", "file-viewer"}};
    // A null pointer stands for a variable that is not set, "" for one that is set but empty.
    struct Case { json block; const char* envAdmin; const char* envViewer; std::string admin, viewer; };
    const std::vector<Case> cases = {
        {file, nullptr, nullptr, "file-admin", "file-viewer"},
        {file, "env-admin", nullptr, "env-admin", "file-viewer"},
        {file, "", "env-viewer", "file-admin", "env-viewer"},   // an empty variable is not a token
        {json(), nullptr, nullptr, "", ""},
        {json{{"adminToken", 42}}, nullptr, nullptr, "", ""},
    };
    for (const auto& c : cases) {
        // A token that is missing or not a string, like the number 42, comes out empty, and a
        // console with both tokens empty refuses every login.
        ConsoleTokens t = ConsoleTokensFrom(c.block, c.envAdmin, c.envViewer);
        EXPECT_EQ(t.admin, c.admin) << c.block.dump();
        EXPECT_EQ(t.viewer, c.viewer) << c.block.dump();
    }
}

// Runs each test once per engine and puts the engine's name in the test's name, so a failure shows
// which store it came from.
INSTANTIATE_TEST_SUITE_P(Engines, ConsoleApiTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });
// The derived suite needs its own line: instantiating the base suite does not run the tests
// written for this one.
INSTANTIATE_TEST_SUITE_P(Engines, ConsoleFiguresTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

} // namespace
