#include "GmServer.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>

#include "GmStore.h"

namespace GmService {

using nlohmann::json;

namespace {

constexpr const char* kEndpoints[] = {
    "initialize", "performance", "updatePlayerProgress", "updateSession", "updateSessionData",
    "updateSessionDataSuccess", "payment", "updatePlayerPushAttributes", "updatePlayerAbTestAttributes",
    "updatePlayerAdvertiserId"};

constexpr const char* kTables[] = {"players", "ab_assignments", "progress", "session_entries", "legacy_sessions",
                                   "payments", "push_tokens", "ab_changes", "advertiser_ids", "performance_reports"};

enum ReturnCode { kOk = 0, kRetry = -1, kMalformed = 1, kRejected = 2, kUnknownPlayer = 3 };

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Equal-time comparison of secrets: compares digests, so neither content nor length shows in timing.
bool SecretEquals(const std::string& given, const std::string& expected) {
    unsigned char a[SHA256_DIGEST_LENGTH], b[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(given.data()), given.size(), a);
    SHA256(reinterpret_cast<const unsigned char*>(expected.data()), expected.size(), b);
    return CRYPTO_memcmp(a, b, sizeof a) == 0;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool DecodeComponent(std::string_view s, std::string& out) {
    out.clear();
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+') out += ' ';
        else if (c == '%') {
            if (i + 2 >= s.size()) return false;
            int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else out += c;
    }
    return true;
}

std::optional<int64_t> ParseInt(const std::string& s) {
    int64_t v = 0;
    if (s.empty()) return std::nullopt;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<double> ParseDecimal(const std::string& s) {
    double v = 0;
    if (s.empty()) return std::nullopt;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The outcome of one request.
struct Outcome {
    int http = 200;
    json body = json::object();
    std::string note;  // for the log line; never holds field values
    static Outcome Fail(int http, int code, std::string error) {
        Outcome o;
        o.http = http;
        o.body = {{"ServerReturnCode", code}, {"error", error}};
        o.note = std::move(error);
        return o;
    }
    static Outcome Ok(json extra = json::object()) {
        Outcome o;
        o.body = {{"ServerReturnCode", kOk}};
        for (auto& [k, v] : extra.items()) o.body[k] = v;
        return o;
    }
};

// Decoded form fields in arrival order with typed, validated reads. The first problem sticks.
class Form {
public:
    std::vector<std::pair<std::string, std::string>> fields;
    std::string error;

    const std::string* Find(const std::string& name) const {
        for (auto& [k, v] : fields)
            if (k == name) return &v;
        return nullptr;
    }
    bool ok() const { return error.empty(); }

    std::string Text(const std::string& name, bool required, bool nonEmpty = false) {
        const std::string* v = Find(name);
        if (!v) {
            if (required) Problem("missing field '" + name + "'");
            return "";
        }
        if (nonEmpty && v->empty()) Problem("field '" + name + "' is empty");
        return *v;
    }
    std::optional<int64_t> Int(const std::string& name, bool required, int64_t lo = INT64_MIN, int64_t hi = INT64_MAX) {
        const std::string* v = Find(name);
        if (!v) {
            if (required) Problem("missing field '" + name + "'");
            return std::nullopt;
        }
        auto n = ParseInt(*v);
        if (!n || *n < lo || *n > hi) {
            Problem("field '" + name + "' must be an integer" +
                    (lo == 0 && hi == 1 ? std::string(" 0 or 1") : lo > INT64_MIN ? " >= " + std::to_string(lo) : ""));
            return std::nullopt;
        }
        return n;
    }
    std::optional<double> Decimal(const std::string& name, bool required) {
        const std::string* v = Find(name);
        if (!v) {
            if (required) Problem("missing field '" + name + "'");
            return std::nullopt;
        }
        auto d = ParseDecimal(*v);
        if (!d) Problem("field '" + name + "' must be a decimal number");
        return d;
    }
    void Problem(std::string text) {
        if (error.empty()) error = std::move(text);
    }
};

// A printable, bounded rendering of outside text for log lines.
std::string ForLog(const std::string& s) {
    std::string out;
    for (char c : s.substr(0, 64)) out += (c >= 0x21 && c <= 0x7e) ? c : '?';
    return out;
}

// Splits and decodes the body; rejects broken escapes, duplicate names and over-long fields.
bool ParseForm(const std::string& body, const GmServerOptions& o, Form& form) {
    std::set<std::string> seen;
    size_t pos = 0;
    while (pos <= body.size() && !body.empty()) {
        size_t amp = body.find('&', pos);
        if (amp == std::string::npos) amp = body.size();
        std::string_view pair(body.data() + pos, amp - pos);
        pos = amp + 1;
        if (pair.empty()) {
            if (amp == body.size()) break;
            continue;
        }
        size_t eq = pair.find('=');
        std::string name, value;
        if (!DecodeComponent(pair.substr(0, eq), name) ||
            !DecodeComponent(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), value)) {
            form.Problem("malformed form encoding");
            return false;
        }
        if (!seen.insert(name).second) {
            form.Problem("duplicate field");
            return false;
        }
        size_t limit = o.maxFieldBytes;
        if (name == "progress" || name == "sessionData" || name == "keys") limit = o.maxBodyBytes;
        else if (name == "receipt" || name == "pushToken") limit = o.maxReceiptBytes;
        if (name.size() > o.maxFieldBytes) {
            form.Problem("field name too long");
            return false;
        }
        if (value.size() > limit) {
            form.Problem("field '" + ForLog(name) + "' is too long (limit " + std::to_string(limit) + " bytes)");
            return false;
        }
        form.fields.emplace_back(std::move(name), std::move(value));
        if (amp == body.size()) break;
    }
    return true;
}

} // namespace

GmServer::GmServer(GmServerOptions options) : _options(std::move(options)) {}

GmServer::~GmServer() { Stop(); }

std::string GmServer::BaseUrl() const {
    return "http://" + _options.bind + ":" + std::to_string(_port) + _options.config.basePath;
}

void GmServer::Log(const std::string& line) const {
    if (_options.log) _options.log(line);
}

bool GmServer::Start(std::string* error) {
    if (running()) return true;
    std::string err;
    _store = std::make_unique<GmStore>();
    if (!_store->Open(_options.dbPath, err)) {
        if (error) *error = err;
        _store.reset();
        return false;
    }
    _http = std::make_unique<httplib::Server>();
    _http->set_payload_max_length(_options.maxBodyBytes);
    _http->set_read_timeout(10, 0);
    _http->set_write_timeout(10, 0);
    _http->set_keep_alive_timeout(_options.keepAliveSeconds);
    _http->set_keep_alive_max_count(_options.keepAliveMaxRequests);
    // Headers and body go out in separate writes; without this, Nagle plus delayed ACK add ~40 ms.
    _http->set_tcp_nodelay(true);
    for (const char* name : kEndpoints) {
        std::string ep = name;
        _http->Post(_options.config.basePath + "/" + ep,
                    [this, ep](const httplib::Request& req, httplib::Response& res) { Handle(ep, req, res); });
    }
    auto health = [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"status":"ok"})", "application/json");
    };
    _http->Get("/healthz", health);
    if (!_options.config.basePath.empty()) _http->Get(_options.config.basePath + "/healthz", health);
    _http->set_error_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty()) return;
        std::string text = res.status == 413 ? "request body too large"
                         : res.status == 404 ? "unknown endpoint or method"
                         : res.status == 400 ? "bad request"
                                             : "request failed";
        res.set_content(json{{"ServerReturnCode", res.status >= 500 ? kRetry : kMalformed}, {"error", text}}.dump(),
                        "application/json");
        Log("gm-server: " + ForLog(req.path) + " game=? result=rejected http=" + std::to_string(res.status) + " (" +
            text + ")");
    });
    _http->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content(json{{"ServerReturnCode", kRetry}, {"error", "internal error"}}.dump(), "application/json");
    });
    if (_options.port == 0) _port = _http->bind_to_any_port(_options.bind);
    else _port = _http->bind_to_port(_options.bind, _options.port) ? _options.port : -1;
    if (_port <= 0) {
        if (error) *error = "cannot bind " + _options.bind + ":" + std::to_string(_options.port);
        _http.reset();
        _store.reset();
        _port = 0;
        return false;
    }
    _thread = std::thread([this] { _http->listen_after_bind(); });
    return true;
}

void GmServer::Stop() {
    if (_http) _http->stop();
    if (_thread.joinable()) _thread.join();
    _http.reset();
    _store.reset();
}

json GmServer::Rows(const std::string& table) const {
    if (!_store) return json::array();
    for (const char* t : kTables)
        if (table == t) {
            // `t` is one of the fixed names above, never outside text.
            const char* order = table == "players" ? "created_ms, rowid" : table == "ab_assignments" ? "assigned_ms, rowid"
                              : table == "session_entries" ? "received_ms, rowid" : "id";
            return _store->Query(std::string("SELECT * FROM ") + t + " ORDER BY " + order);
        }
    return json::array();
}

size_t GmServer::TotalRows() const {
    size_t n = 0;
    for (const char* t : kTables) n += Rows(t).size();
    return n;
}

int64_t GmServer::PlayerIdFor(int64_t gameId, const std::string& deviceId) const {
    if (!_store) return 0;
    auto rows = _store->Query("SELECT player_id FROM players WHERE game_id=?1 AND device_id=?2", {gameId, deviceId});
    return rows.empty() ? 0 : rows[0]["player_id"].get<int64_t>();
}

namespace {

// Draws a group with probability proportional to its weight.
int DrawGroup(const AbTest& test) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    double total = 0;
    for (auto& g : test.groups) total += g.weight;
    double x = std::uniform_real_distribution<double>(0, total)(rng);
    for (auto& g : test.groups) {
        if (x < g.weight) return g.group;
        x -= g.weight;
    }
    for (auto it = test.groups.rbegin(); it != test.groups.rend(); ++it)
        if (it->weight > 0) return it->group;
    return test.groups.front().group;
}

struct Context {
    const GameConfig& game;
    Form& form;
    GmStore& store;
    const GmServerOptions& options;
    int64_t now;
};

Outcome Malformed(const std::string& e) { return Outcome::Fail(400, kMalformed, e); }
Outcome StorageFailed() { return Outcome::Fail(500, kRetry, "storage failure, try again"); }

// Reads "playerId" and checks that it belongs to this game.
std::optional<int64_t> KnownPlayer(Context& c, Outcome& fail) {
    auto id = c.form.Int("playerId", true, 1);
    if (!c.form.ok()) { fail = Malformed(c.form.error); return std::nullopt; }
    if (!c.store.PlayerExists(c.game.gameId, *id)) { fail = Outcome::Fail(400, kUnknownPlayer, "unknown playerId"); return std::nullopt; }
    return id;
}

Outcome Initialize(Context& c) {
    PlayerInfo p;
    p.deviceId = c.form.Text("deviceId", true, true);
    p.platform = c.form.Int("platform", false).value_or(0);
    p.environment = c.form.Int("environment", false).value_or(0);
    p.userAge = c.form.Int("userAge", false).value_or(0);
    p.lang = c.form.Text("lang", false);
    p.deviceModel = c.form.Text("deviceModel", false);
    p.deviceOs = c.form.Text("deviceOs", false);
    if (c.form.Find("clientVersion")) c.form.Decimal("clientVersion", true);
    p.clientVersion = c.form.Text("clientVersion", false);
    p.advertiserId = c.form.Text("advertiserId", false);
    p.refSource = c.form.Text("refSource", false);
    p.adjustId = c.form.Text("adjustId", false);
    if (!c.form.ok()) return Malformed(c.form.error);

    auto playerId = c.store.InitializePlayer(c.game.gameId, p, c.now);
    if (!playerId) return StorageFailed();
    json extra = {{"playerId", *playerId}, {"gameSettings", c.game.gameSettingsText},
                  {"serverTime", c.now}, {"settings", c.game.settingsText}};
    if (!c.game.abTests.empty()) {
        const AbTest& test = c.game.abTests.front();
        auto group = c.store.AbGroup(c.game.gameId, *playerId, test.abTestId);
        if (!group) {
            group = DrawGroup(test);
            if (!c.store.SetAbGroup(c.game.gameId, *playerId, test.abTestId, *group, c.now)) return StorageFailed();
        }
        extra["abTestId"] = test.abTestId;
        extra["abTestGroup"] = *group;
    }
    if (c.game.qualitySetting) extra["qualitySetting"] = *c.game.qualitySetting;
    return Outcome::Ok(std::move(extra));
}

Outcome Performance(Context& c) {
    std::string model = c.form.Text("deviceModel", true);
    std::string os = c.form.Text("deviceOs", true);
    auto q = c.form.Int("qualitySetting", true);
    auto initial = c.form.Int("initialFps", true);
    auto final = c.form.Int("finalFps", true);
    if (!c.form.ok()) return Malformed(c.form.error);
    if (!c.store.Exec("INSERT INTO performance_reports(game_id, device_model, device_os, quality_setting, initial_fps, "
                      "final_fps, received_ms) VALUES(?1,?2,?3,?4,?5,?6,?7)",
                      {c.game.gameId, model, os, *q, *initial, *final, c.now}))
        return StorageFailed();
    return Outcome::Ok();
}

Outcome UpdatePlayerProgress(Context& c) {
    Outcome fail;
    auto player = KnownPlayer(c, fail);
    if (!player) return fail;
    std::string text = c.form.Text("progress", true);
    if (!c.form.ok()) return Malformed(c.form.error);
    json list = json::parse(text, nullptr, false);
    if (list.is_discarded() || !list.is_array()) return Malformed("field 'progress' must be a JSON array");
    std::vector<std::pair<std::string, std::vector<SqlValue>>> rows;
    for (const auto& r : list) {
        if (!r.is_object() || !r.contains("stepName") || !r["stepName"].is_string() ||
            !r.contains("stepCount") || !r["stepCount"].is_number_integer() || !r.contains("stepDuration") ||
            !r["stepDuration"].is_number() || !r.contains("status") || !r["status"].is_number_integer())
            return Malformed("each progress record needs stepName, stepCount, stepDuration and status");
        std::string name = r["stepName"].get<std::string>();
        if (name.empty() || name.size() > c.options.maxFieldBytes) return Malformed("bad progress stepName");
        rows.push_back({"INSERT INTO progress(game_id, player_id, step_name, step_count, step_duration, status, "
                        "received_ms) VALUES(?1,?2,?3,?4,?5,?6,?7)",
                        {c.game.gameId, *player, name, r["stepCount"].get<int64_t>(),
                         r["stepDuration"].get<double>(), r["status"].get<int64_t>(), c.now}});
    }
    if (!c.store.Transaction(rows)) return StorageFailed();
    return Outcome::Ok();
}

Outcome UpdateSession(Context& c) {
    Outcome fail;
    auto player = KnownPlayer(c, fail);
    if (!player) return fail;
    auto duration = c.form.Int("duration", true, 0);
    auto rewarded = c.form.Int("rewardedWatched", true, 0);
    auto interstitial = c.form.Int("interstitialWatched", true, 0);
    auto banner = c.form.Int("bannerWatched", true, 0);
    if (!c.form.ok()) return Malformed(c.form.error);
    if (!c.store.Exec("INSERT INTO legacy_sessions(game_id, player_id, duration, rewarded_watched, "
                      "interstitial_watched, banner_watched, received_ms) VALUES(?1,?2,?3,?4,?5,?6,?7)",
                      {c.game.gameId, *player, *duration, *rewarded, *interstitial, *banner, c.now}))
        return StorageFailed();
    return Outcome::Ok();
}

Outcome UpdateSessionData(Context& c) {
    Outcome fail;
    auto player = KnownPlayer(c, fail);
    if (!player) return fail;
    std::string text = c.form.Text("sessionData", true);
    if (!c.form.ok()) return Malformed(c.form.error);
    json data = json::parse(text, nullptr, false);
    if (data.is_discarded() || !data.is_object() || !data.contains("impressionDataList") ||
        !data["impressionDataList"].is_array())
        return Malformed("field 'sessionData' must be an object with an \"impressionDataList\" array");
    std::vector<std::pair<std::string, std::vector<SqlValue>>> rows;
    json keys = json::array();
    for (const auto& e : data["impressionDataList"]) {
        if (!e.is_object() || !e.contains("k") || !e["k"].is_string() || !e.contains("d") ||
            !e["d"].is_number_integer() || !e.contains("i") || !e["i"].is_string())
            return Malformed("each session entry needs k (text), d (integer) and i (text)");
        std::string key = e["k"].get<std::string>();
        std::string impressions = e["i"].get<std::string>();
        if (key.empty() || key.size() > c.options.maxFieldBytes) return Malformed("bad session entry key");
        if (impressions.size() > c.options.maxReceiptBytes) return Malformed("session entry impressions too long");
        // A re-sent entry (same key) is kept once: the first arrival stands.
        rows.push_back({"INSERT OR IGNORE INTO session_entries(game_id, entry_key, player_id, duration, "
                        "impression_data, received_ms) VALUES(?1,?2,?3,?4,?5,?6)",
                        {c.game.gameId, key, *player, e["d"].get<int64_t>(), impressions, c.now}});
        keys.push_back(key);
    }
    int inserted = 0;
    if (!c.store.Transaction(rows, &inserted)) return StorageFailed();
    Outcome o = Outcome::Ok({{"Keys", keys}});
    o.note = std::to_string(inserted) + " new of " + std::to_string(keys.size());
    return o;
}

Outcome UpdateSessionDataSuccess(Context& c) {
    std::string text = c.form.Text("keys", true, true);
    if (!c.form.ok()) return Malformed(c.form.error);
    std::vector<std::pair<std::string, std::vector<SqlValue>>> rows;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        if (comma == std::string::npos) comma = text.size();
        std::string key = text.substr(pos, comma - pos);
        pos = comma + 1;
        if (key.empty()) continue;
        if (key.size() > c.options.maxFieldBytes) return Malformed("bad session entry key");
        rows.push_back({"UPDATE session_entries SET confirmed_ms=?1 WHERE game_id=?2 AND entry_key=?3 AND "
                        "confirmed_ms IS NULL",
                        {c.now, c.game.gameId, key}});
    }
    if (rows.empty()) return Malformed("field 'keys' holds no key");
    int confirmed = 0;
    if (!c.store.Transaction(rows, &confirmed)) return StorageFailed();
    Outcome o = Outcome::Ok({{"confirmed", confirmed}});
    o.note = std::to_string(confirmed) + " confirmed of " + std::to_string(rows.size());
    return o;
}

Outcome Payment(Context& c) {
    Outcome fail;
    auto player = KnownPlayer(c, fail);
    if (!player) return fail;
    auto subscription = c.form.Int("isSubscription", true, 0, 1);
    std::string receipt = c.form.Text("receipt", true, true);
    SqlValue price = nullptr, currency = nullptr;
    if (c.form.Find("price") && c.form.Decimal("price", true)) price = *c.form.Find("price");
    if (c.form.Find("currency")) currency = *c.form.Find("currency");
    auto userInitiated = c.form.Int("userInitiated", true, 0, 1);
    if (!c.form.ok()) return Malformed(c.form.error);
    if (!c.store.Exec("INSERT INTO payments(game_id, player_id, is_subscription, receipt, price, currency, "
                      "user_initiated, received_ms) VALUES(?1,?2,?3,?4,?5,?6,?7,?8)",
                      {c.game.gameId, *player, *subscription, receipt, price, currency, *userInitiated, c.now}))
        return StorageFailed();
    return Outcome::Ok({{"paymentId", c.store.LastInsertId()}});
}

Outcome UpdatePlayerPushAttributes(Context& c) {
    Outcome fail;
    auto player = KnownPlayer(c, fail);
    if (!player) return fail;
    std::string token = c.form.Text("pushToken", true, true);
    if (!c.form.ok()) return Malformed(c.form.error);
    if (!c.store.Exec("INSERT INTO push_tokens(game_id, player_id, push_token, received_ms) VALUES(?1,?2,?3,?4)",
                      {c.game.gameId, *player, token, c.now}))
        return StorageFailed();
    return Outcome::Ok();
}

Outcome UpdatePlayerAbTestAttributes(Context& c) {
    Outcome fail;
    auto player = KnownPlayer(c, fail);
    if (!player) return fail;
    auto test = c.form.Int("abTestId", true, INT32_MIN, INT32_MAX);
    auto group = c.form.Int("abTestGroup", true, INT32_MIN, INT32_MAX);
    if (!c.form.ok()) return Malformed(c.form.error);
    // The client's new assignment is recorded and becomes the player's sticky group from now on.
    if (!c.store.Transaction(
            {{"INSERT INTO ab_changes(game_id, player_id, ab_test_id, ab_test_group, received_ms) VALUES(?1,?2,?3,?4,?5)",
              {c.game.gameId, *player, *test, *group, c.now}},
             {"INSERT INTO ab_assignments(game_id, player_id, ab_test_id, ab_test_group, assigned_ms) "
              "VALUES(?1,?2,?3,?4,?5) ON CONFLICT(game_id, player_id, ab_test_id) "
              "DO UPDATE SET ab_test_group=excluded.ab_test_group, assigned_ms=excluded.assigned_ms",
              {c.game.gameId, *player, *test, *group, c.now}}}))
        return StorageFailed();
    return Outcome::Ok();
}

Outcome UpdatePlayerAdvertiserId(Context& c) {
    Outcome fail;
    auto player = KnownPlayer(c, fail);
    if (!player) return fail;
    std::string id = c.form.Text("advertiserId", true, true);
    if (!c.form.ok()) return Malformed(c.form.error);
    if (!c.store.Transaction(
            {{"INSERT INTO advertiser_ids(game_id, player_id, advertiser_id, received_ms) VALUES(?1,?2,?3,?4)",
              {c.game.gameId, *player, id, c.now}},
             {"UPDATE players SET advertiser_id=?1 WHERE game_id=?2 AND player_id=?3", {id, c.game.gameId, *player}}}))
        return StorageFailed();
    return Outcome::Ok();
}

} // namespace

void GmServer::Handle(const std::string& endpoint, const httplib::Request& req, httplib::Response& res) {
    auto start = std::chrono::steady_clock::now();
    std::string gameForLog = "?";
    Outcome out;
    Form form;
    [&] {
        if (!ParseForm(req.body, _options, form)) { out = Malformed(form.error); return; }
        // Envelope: every endpoint starts with clientApiVersion, secretKey, gameId.
        form.Decimal("clientApiVersion", true);
        std::string secret = form.Text("secretKey", true);
        auto gameId = form.Int("gameId", true, 1);
        if (!form.ok()) { out = Malformed(form.error); return; }
        gameForLog = std::to_string(*gameId);
        const GameConfig* game = _options.config.Find(*gameId);
        // Unknown game and wrong key get the same answer; only the log tells them apart.
        if (!game) { out = Outcome::Fail(403, kRejected, "unknown game or wrong secret key"); out.note = "unknown game"; return; }
        if (!SecretEquals(secret, game->secretKey)) {
            out = Outcome::Fail(403, kRejected, "unknown game or wrong secret key");
            out.note = "wrong secret key";
            return;
        }
        Context c{*game, form, *_store, _options, NowMs()};
        if (endpoint == "initialize") out = Initialize(c);
        else if (endpoint == "performance") out = Performance(c);
        else if (endpoint == "updatePlayerProgress") out = UpdatePlayerProgress(c);
        else if (endpoint == "updateSession") out = UpdateSession(c);
        else if (endpoint == "updateSessionData") out = UpdateSessionData(c);
        else if (endpoint == "updateSessionDataSuccess") out = UpdateSessionDataSuccess(c);
        else if (endpoint == "payment") out = Payment(c);
        else if (endpoint == "updatePlayerPushAttributes") out = UpdatePlayerPushAttributes(c);
        else if (endpoint == "updatePlayerAbTestAttributes") out = UpdatePlayerAbTestAttributes(c);
        else out = UpdatePlayerAdvertiserId(c);
    }();
    res.status = out.http;
    res.set_content(out.body.dump(), "application/json");
    if (_options.log) {
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        int code = out.body.value("ServerReturnCode", 0);
        char timing[32];
        std::snprintf(timing, sizeof timing, "%.2f ms", ms);
        Log("gm-server: " + endpoint + " game=" + gameForLog + " result=" + (code == 0 ? "ok" : "rejected") +
            " code=" + std::to_string(code) + " http=" + std::to_string(out.http) +
            (out.note.empty() ? "" : " (" + out.note + ")") + " " + timing);
    }
}

} // namespace GmService
