#include "GmServer.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <random>

#include "Endpoints.h"
#include "HttpFront.h"
#include "Metrics.h"
#include "Schema.h"

namespace GmService {

using nlohmann::json;

namespace {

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

Outcome Malformed(const std::string& e) { return Outcome::Fail(400, kMalformed, e); }
Outcome Unavailable() { return Outcome::Fail(503, kRetry, "storage unavailable, try again later"); }

// A request's outcome, given once, on the request's I/O thread.
using Next = std::function<void(Outcome)>;

// A store completion that hands its result over to `f` on the request's I/O thread (a store's
// own thread only posts).
template <typename T, typename F>
StoreDone<T> Then(const HttpReply& reply, F f) {
    return [reply, f = std::move(f)](StoreResult<T> r) mutable {
        reply.Post([f = std::move(f), r = std::move(r)]() mutable { f(std::move(r)); });
    };
}

// One validated request of a known game, with its player when the endpoint carries one. `form`
// is valid during the endpoint's call only; what a completion needs is copied into it.
struct Context {
    std::shared_ptr<const GameConfig> gamePtr;
    const GameConfig& game;
    const FieldSet& form;
    Store& store;
    int64_t player;
    int64_t now;
    HttpReply reply;
    Next next;
};

// The completion of a write whose answer is Ok or Unavailable.
template <typename T>
StoreDone<T> OkOrUnavailable(const Context& c) {
    return Then<T>(c.reply, [next = c.next](StoreResult<T> r) { next(r.ok() ? Outcome::Ok() : Unavailable()); });
}

void Initialize(Context& c) {
    const FieldSet& f = c.form;
    PlayerInfo p;
    p.deviceId = f.Text("deviceId");
    p.platform = f.Integer("platform");
    p.environment = f.Integer("environment");
    p.userAge = f.Integer("userAge");
    p.lang = f.Text("lang");
    p.deviceModel = f.Text("deviceModel");
    p.deviceOs = f.Text("deviceOs");
    p.clientVersion = f.Text("clientVersion");
    p.advertiserId = f.Text("advertiserId");
    p.refSource = f.Text("refSource");
    p.adjustId = f.Text("adjustId");
    std::optional<AbTestChoice> choice;
    if (!c.game.abTests.empty()) {
        const AbTest& test = c.game.abTests.front();
        // The draw may run later, on the writer: it keeps the game's settings alive.
        choice = AbTestChoice{test.abTestId, [game = c.gamePtr, &test] { return DrawGroup(test); }};
    }
    std::optional<int> abTestId;
    if (choice) abTestId = choice->abTestId;
    c.store.HandshakeAsync(
        c.game.gameId, p, std::move(choice), c.now,
        Then<HandshakeResult>(c.reply, [next = c.next, game = c.gamePtr, now = c.now, abTestId](StoreResult<HandshakeResult> r) {
            if (!r.ok()) return next(Unavailable());
            json extra = {{"playerId", r.value.playerId}, {"gameSettings", game->gameSettingsText},
                          {"serverTime", now}, {"settings", game->settingsText}};
            if (abTestId && r.value.abGroup) {
                extra["abTestId"] = *abTestId;
                extra["abTestGroup"] = *r.value.abGroup;
            }
            if (game->qualitySetting) extra["qualitySetting"] = *game->qualitySetting;
            next(Outcome::Ok(std::move(extra)));
        }));
}

void Performance(Context& c) {
    PerformanceReport r{c.form.Text("deviceModel"), c.form.Text("deviceOs"), c.form.Integer("qualitySetting"),
                        c.form.Integer("initialFps"), c.form.Integer("finalFps")};
    c.store.AddPerformanceAsync(c.game.gameId, r, c.now, OkOrUnavailable<bool>(c));
}

void Progress(Context& c) {
    std::vector<ProgressRecord> records;
    for (const auto& r : c.form.Find("progress")->records)
        records.push_back({r.Text("stepName"), r.Integer("stepCount"), r.Real("stepDuration"),
                           static_cast<int>(r.Integer("status"))});
    // With the client's upload key a resent batch is stored once and answered as the first time.
    auto uploadId = c.form.OptionalText("uploadId");
    auto done = Then<bool>(c.reply, [next = c.next, count = records.size(), upload = uploadId.has_value()](StoreResult<bool> r) {
        if (!r.ok()) return next(Unavailable());
        Outcome o = Outcome::Ok();
        o.note = std::to_string(count) + (upload && !r.value ? " records, a repeat (stored before)" : " records");
        next(std::move(o));
    });
    if (uploadId) c.store.AddProgressUploadAsync(c.game.gameId, c.player, *uploadId, records, c.now, std::move(done));
    else c.store.AddProgressAsync(c.game.gameId, c.player, records, c.now, std::move(done));
}

void Session(Context& c) {
    LegacySession s{c.form.Integer("duration"), c.form.Integer("rewardedWatched"),
                    c.form.Integer("interstitialWatched"), c.form.Integer("bannerWatched")};
    c.store.AddLegacySessionAsync(c.game.gameId, c.player, s, c.now, OkOrUnavailable<bool>(c));
}

// Session entry keys are "<playerId>_<seconds>": the player id the client had when it sealed the
// entry. Nothing when the key is not of that form.
std::optional<int64_t> KeyPlayer(const std::string& key) {
    auto cut = key.find('_');
    if (cut == std::string::npos || cut + 1 == key.size()) return std::nullopt;
    auto seconds = std::string_view(key).substr(cut + 1);
    if (seconds.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    return ParseInteger(std::string_view(key).substr(0, cut));
}

// A client's keys name one or two ids (its own, and one from before a reset); a request naming
// more players than this is not a client's and is refused before it costs a look-up per key.
constexpr size_t kMaxKeyPlayers = 16;

// Whether `player` is a player of the game, looked up once per request. Nothing on a storage
// failure.
std::optional<bool> PlayerKnown(Context& c, int64_t player, std::map<int64_t, bool>& known) {
    auto it = known.find(player);
    if (it == known.end()) {
        auto r = c.store.PlayerExists(c.game.gameId, player);
        if (!r.ok()) return std::nullopt;
        it = known.emplace(player, r.value).first;
    }
    return it->second;
}

// Whether `key` may be the requester's: its own id, or an id no player of the game has (entries
// sealed before the client got its current id, e.g. from a reset database: refusing those would
// make the client resend them forever). A key naming another existing player is never taken, so
// no one can pre-claim or confirm another player's entries. Nothing on a storage failure.
std::optional<bool> MayBeOwn(Context& c, int64_t keyPlayer, std::map<int64_t, bool>& known) {
    if (keyPlayer == c.player) return true;
    auto exists = PlayerKnown(c, keyPlayer, known);
    if (!exists) return std::nullopt;
    return !*exists;
}

void SessionData(Context& c) {
    std::vector<SessionEntry> entries;
    json keys = json::array();
    std::map<int64_t, bool> known;
    size_t index = 0;
    for (const auto& e : c.form.Find("sessionData")->records) {
        const std::string& key = e.Text("k");
        std::string at = "session entry " + std::to_string(index++) + " 'k'";
        auto keyPlayer = KeyPlayer(key);
        if (!keyPlayer) return c.next(Malformed(at + " must be <playerId>_<seconds>"));
        if (known.size() >= kMaxKeyPlayers && !known.count(*keyPlayer)) return c.next(Malformed("keys of too many players"));
        auto own = MayBeOwn(c, *keyPlayer, known);
        if (!own) return c.next(Unavailable());
        if (!*own) return c.next(Malformed(at + " is a key of another player"));
        entries.push_back({key, e.Integer("d"), e.Text("i")});
        keys.push_back(key);
    }
    c.store.AddSessionEntriesAsync(
        c.game.gameId, c.player, entries, c.now,
        Then<int>(c.reply, [next = c.next, keys = std::move(keys), count = entries.size()](StoreResult<int> r) {
            if (!r.ok()) return next(Unavailable());
            Outcome o = Outcome::Ok({{"Keys", keys}});
            o.note = std::to_string(r.value) + " new of " + std::to_string(count);
            next(std::move(o));
        }));
}

// The confirmations of one request, one store call per player, one after the other.
struct Confirmations {
    Store& store;
    int64_t gameId, now;
    HttpReply reply;
    Next next;
    std::vector<std::pair<int64_t, std::vector<std::string>>> byPlayer;
    size_t keys = 0, done = 0;
    int confirmed = 0;
};

void ConfirmRest(std::shared_ptr<Confirmations> s) {
    if (s->done == s->byPlayer.size()) {
        Outcome o = Outcome::Ok({{"confirmed", s->confirmed}});
        o.note = std::to_string(s->confirmed) + " confirmed of " + std::to_string(s->keys);
        return s->next(std::move(o));
    }
    const auto& [player, list] = s->byPlayer[s->done++];
    s->store.ConfirmSessionEntriesAsync(s->gameId, player, list, s->now, Then<int>(s->reply, [s](StoreResult<int> r) {
        if (!r.ok()) return s->next(Unavailable());
        s->confirmed += r.value;
        ConfirmRest(s);
    }));
}

// The store confirms keys of one player only. With "playerId" the requester's own keys are
// confirmed (a key of another player refuses the request). The client sends keys alone: each
// key is then confirmed for the player its prefix names, or, when that id is no player's (see
// MayBeOwn), for the player that stored the entry.
void SessionDataSuccess(Context& c) {
    const auto& keys = c.form.Find("keys")->keys;
    bool given = c.form.Has("playerId");
    std::map<int64_t, std::vector<std::string>> byPlayer;
    std::map<int64_t, bool> known;
    for (size_t i = 0; i < keys.size(); ++i) {
        const std::string& key = keys[i];
        auto keyPlayer = KeyPlayer(key);
        if (!keyPlayer) continue;  // not a key the service ever stored
        if (known.size() >= kMaxKeyPlayers && !known.count(*keyPlayer)) return c.next(Malformed("keys of too many players"));
        if (given) {
            auto own = MayBeOwn(c, *keyPlayer, known);
            if (!own) return c.next(Unavailable());
            if (!*own) return c.next(Malformed("key " + std::to_string(i) + " is a key of another player"));
            byPlayer[c.player].push_back(key);
            continue;
        }
        auto exists = PlayerKnown(c, *keyPlayer, known);
        if (!exists) return c.next(Unavailable());
        if (*exists) {
            byPlayer[*keyPlayer].push_back(key);
            continue;
        }
        auto owner = c.store.Query("SELECT player_id FROM session_entries WHERE game_id=?1 AND entry_key=?2",
                                   {c.game.gameId, key});
        if (!owner.ok()) return c.next(Unavailable());
        if (!owner.value.empty()) byPlayer[owner.value[0]["player_id"].get<int64_t>()].push_back(key);
    }
    auto s = std::make_shared<Confirmations>(Confirmations{c.store, c.game.gameId, c.now, c.reply, c.next, {}, keys.size()});
    for (auto& [player, list] : byPlayer) s->byPlayer.emplace_back(player, std::move(list));
    ConfirmRest(std::move(s));
}

void PaymentCall(Context& c) {
    Payment p;
    p.isSubscription = c.form.Integer("isSubscription") == 1;
    p.receipt = c.form.Text("receipt");
    p.price = c.form.OptionalText("price");
    p.currency = c.form.OptionalText("currency");
    p.userInitiated = c.form.Integer("userInitiated") == 1;
    c.store.AddPaymentAsync(c.game.gameId, c.player, p, c.now, Then<int64_t>(c.reply, [next = c.next](StoreResult<int64_t> r) {
        next(r.ok() ? Outcome::Ok({{"paymentId", r.value}}) : Unavailable());
    }));
}

void PushToken(Context& c) {
    c.store.AddPushTokenAsync(c.game.gameId, c.player, c.form.Text("pushToken"), c.now, OkOrUnavailable<bool>(c));
}

void AbTestChange(Context& c) {
    c.store.ChangeAbGroupAsync(c.game.gameId, c.player, static_cast<int>(c.form.Integer("abTestId")),
                               static_cast<int>(c.form.Integer("abTestGroup")), c.now, OkOrUnavailable<bool>(c));
}

void AdvertiserId(Context& c) {
    c.store.SetAdvertiserIdAsync(c.game.gameId, c.player, c.form.Text("advertiserId"), c.now, OkOrUnavailable<bool>(c));
}

void Dispatch(EndpointKind kind, Context& c) {
    switch (kind) {
    case EndpointKind::Initialize: return Initialize(c);
    case EndpointKind::Performance: return Performance(c);
    case EndpointKind::Progress: return Progress(c);
    case EndpointKind::Session: return Session(c);
    case EndpointKind::SessionData: return SessionData(c);
    case EndpointKind::SessionDataSuccess: return SessionDataSuccess(c);
    case EndpointKind::Payment: return PaymentCall(c);
    case EndpointKind::PushToken: return PushToken(c);
    case EndpointKind::AbTest: return AbTestChange(c);
    case EndpointKind::AdvertiserId: return AdvertiserId(c);
    }
    c.next(Outcome::Fail(500, kRetry, "internal error"));
}

HttpResponse JsonAnswer(int status, const json& body) {
    HttpResponse r;
    r.status = status;
    r.body = body.dump();
    return r;
}

HttpResponse Refusal(int status, int code, const std::string& error) {
    return JsonAnswer(status, {{"ServerReturnCode", code}, {"error", error}});
}

std::vector<std::string> MetricNames() {
    std::vector<std::string> names;
    for (const auto& e : Endpoints()) names.emplace_back(e.name);
    names.emplace_back("healthz");
    names.emplace_back("metrics");
    return names;
}

} // namespace

StoreOptions ServiceStoreOptions(const std::string& spec, StoreOptions options, int workerThreads) {
    bool postgres = spec.rfind("postgresql://", 0) == 0 || spec.rfind("postgres://", 0) == 0;
    if (options.poolSize == 0 && !postgres) options.poolSize = workerThreads > 0 ? workerThreads : DefaultWorkerThreads();
    return options;
}

GmServer::GmServer(GmServerOptions options) : _options(std::move(options)) {
    _metrics = std::make_unique<RequestMetrics>(MetricNames());
    if (!_options.games) {
        // The loaded config, as snapshots shared by every request.
        auto byId = std::make_shared<std::map<int64_t, std::shared_ptr<const GameConfig>>>();
        for (const auto& g : _options.config.games) (*byId)[g.gameId] = std::make_shared<const GameConfig>(g);
        _options.games = [byId](int64_t id) -> std::shared_ptr<const GameConfig> {
            auto it = byId->find(id);
            return it == byId->end() ? nullptr : it->second;
        };
    }
}

GmServer::~GmServer() { Stop(); }

std::string GmServer::BaseUrl() const {
    return "http://" + _options.bind + ":" + std::to_string(_port) + _options.config.basePath;
}

void GmServer::Log(const std::string& line) const {
    if (!_options.log) return;
    std::lock_guard lock(_logMutex);  // handlers run on many threads; the sink sees one line at a time
    _options.log(line);
}

std::shared_ptr<const GameConfig> GmServer::CurrentGame(int64_t gameId) const { return _options.games(gameId); }

bool GmServer::Start(std::string* error) {
    if (running()) return true;
    std::string err;
    if (_options.store) _store = _options.store;
    else {
        StoreOptions so = ServiceStoreOptions(_options.dbPath, _options.storeOptions, _options.workerThreads);
        std::unique_ptr<Store> opened = OpenStore(_options.dbPath, so, err);
        if (!opened) {
            if (error) *error = err;
            return false;
        }
        _store = std::move(opened);
    }
    HttpFrontOptions fo;
    fo.bind = _options.bind;
    fo.port = _options.port;
    fo.ioThreads = _options.ioThreads;
    fo.workerThreads = _options.workerThreads;
    fo.maxBodyBytes = _options.maxBodyBytes;
    fo.headDeadlineMs = _options.headDeadlineMs;
    fo.bodyDeadlineMs = _options.bodyDeadlineMs;
    fo.idleDeadlineMs = _options.idleDeadlineMs;
    fo.shutdownGraceMs = _options.shutdownGraceMs;
    if (_options.log) fo.log = [this](const std::string& line) { Log(line); };
    fo.refused = [this](int status) { _metrics->RecordRefusal(status); };
    // A store with a writer thread answers writes asynchronously: requests are handled on the I/O
    // threads, and no thread waits for a commit. Otherwise each request takes a handler thread.
    if (_store->AsyncWrites())
        _front = std::make_unique<HttpFront>(
            fo, AsyncHttpHandler([this](const HttpRequest& r, HttpReply reply) { HandleAsync(r, std::move(reply)); }));
    else _front = std::make_unique<HttpFront>(fo, HttpHandler([this](const HttpRequest& r) { return Handle(r); }));
    if (!_front->Start(&err)) {
        if (error) *error = err;
        _front.reset();
        _store.reset();
        return false;
    }
    _port = _front->Port();
    return true;
}

void GmServer::Stop() {
    if (_front) _front->Stop();
    _front.reset();
    _store.reset();
}

HttpResponse GmServer::Handle(const HttpRequest& req) {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<HttpResponse> answer;
    {
        HttpReply reply([&](HttpResponse res) {
            std::lock_guard lock(mutex);
            answer = std::move(res);
            cv.notify_one();
        });
        try {
            HandleAsync(req, reply);
        } catch (...) {
            reply(JsonAnswer(500, {{"ServerReturnCode", kRetry}, {"error", "internal error"}}));
        }
    }
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return answer.has_value(); });
    return std::move(*answer);
}

void GmServer::HandleAsync(const HttpRequest& req, HttpReply reply) {
    const std::string* origin = req.Header("Origin");
    if (!origin || !_options.config.AllowsOrigin(*origin)) return Route(req, std::move(reply));
    auto withCors = [origin = *origin](HttpResponse& res) {
        res.headers.emplace_back("Access-Control-Allow-Origin", origin);
        res.headers.emplace_back("Vary", "Origin");
    };
    if (req.method == "OPTIONS" && req.Header("Access-Control-Request-Method")) {
        // The browser's preflight: the endpoints take form POSTs and nothing else.
        HttpResponse res;
        res.status = 204;
        res.headers.emplace_back("Access-Control-Allow-Methods", "POST");
        res.headers.emplace_back("Access-Control-Allow-Headers", "Content-Type");
        res.headers.emplace_back("Access-Control-Max-Age", "600");
        withCors(res);
        return reply(std::move(res));
    }
    Route(req, HttpReply(
                   [reply, withCors](HttpResponse res) {
                       withCors(res);
                       reply(std::move(res));
                   },
                   [reply](std::function<void()> job) { reply.Post(std::move(job)); }));
}

void GmServer::Route(const HttpRequest& req, HttpReply reply) {
    auto start = std::chrono::steady_clock::now();
    const std::string& base = _options.config.basePath;
    std::string_view path = req.path;
    if (!base.empty() && path.substr(0, base.size()) == base) path.remove_prefix(base.size());
    else if (!base.empty() && path != "/healthz" && path != "/metrics") path = {};
    std::string_view name = !path.empty() && path[0] == '/' ? path.substr(1) : std::string_view();

    auto record = [this, start](std::string_view label, const HttpResponse& r, int code) {
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        _metrics->Record(label, code != 0 || r.status >= 400, seconds);
        return r;
    };
    auto wrongMethod = [&](const char* allow) {
        HttpResponse r = Refusal(405, kMalformed, std::string("method not allowed; use ") + allow);
        r.headers.emplace_back("Allow", allow);
        return r;
    };

    if (name == "healthz" || name == "metrics") {
        if (req.method != "GET") return reply(record(name, wrongMethod("GET"), kMalformed));
        if (name == "metrics") {
            HttpResponse r;
            r.contentType = "text/plain; version=0.0.4";
            r.body = _metrics->Prometheus();
            if (_store) r.body += _store->MetricsText();
            return reply(record(name, r, kOk));
        }
        bool up = _store && _store->Ping();
        return reply(record(name, JsonAnswer(up ? 200 : 503, {{"status", up ? "ok" : "store unavailable"}}), up ? kOk : kRetry));
    }
    const EndpointSpec* spec = FindEndpoint(name);
    if (!spec) {
        Log("gm-server: unknown path result=rejected http=404");
        return reply(record("other", Refusal(404, kMalformed, "unknown endpoint"), kMalformed));
    }
    if (req.method != "POST") return reply(record(spec->name, wrongMethod("POST"), kMalformed));

    // The answer, its metrics and its log line, once the outcome is known (now or after a write).
    auto finish = [this, start, spec, reply, record](std::string gameForLog) -> Next {
        return [this, start, spec, reply, record, gameForLog = std::move(gameForLog)](Outcome out) {
            int code = out.body.value("ServerReturnCode", 0);
            HttpResponse res = JsonAnswer(out.http, out.body);
            record(spec->name, res, code);
            if (_options.log) {
                double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                char timing[32];
                std::snprintf(timing, sizeof timing, "%.2f ms", ms);
                Log("gm-server: " + std::string(spec->name) + " game=" + gameForLog + " result=" +
                    (code == 0 ? "ok" : "rejected") + " code=" + std::to_string(code) + " http=" + std::to_string(out.http) +
                    (out.note.empty() ? "" : " (" + out.note + ")") + " " + timing);
            }
            reply(std::move(res));
        };
    };

    FieldLimits limits{_options.maxFieldBytes, _options.maxReceiptBytes, _options.maxBodyBytes};
    Validation v = ParseAndValidate(*spec, req.body, limits);
    if (!v.ok()) return finish("?")(Outcome::Fail(v.status, v.code, v.error));
    const FieldSet& f = v.request;
    int64_t gameId = f.Integer("gameId");
    Next next = finish(std::to_string(gameId));
    auto game = CurrentGame(gameId);
    // Unknown game and wrong key get the same answer; only the log tells them apart.
    if (!game || !SecretEquals(f.Text("secretKey"), game->secretKey)) {
        Outcome o = Outcome::Fail(403, kRejected, "unknown game or wrong secret key");
        o.note = game ? "wrong secret key" : "unknown game";
        return next(std::move(o));
    }
    if (!_store) return next(Unavailable());
    int64_t player = f.Integer("playerId");
    if (spec->player || f.Has("playerId")) {
        auto known = _store->PlayerExists(gameId, player);
        if (!known.ok()) return next(Unavailable());
        if (!known.value) return next(Outcome::Fail(400, kUnknownPlayer, "unknown playerId"));
    }
    Context c{game, *game, f, *_store, player, NowMs(), reply, std::move(next)};
    Dispatch(spec->kind, c);
}

json GmServer::Rows(const std::string& table) const {
    if (!_store) return json::array();
    for (const Table& t : CurrentTables()) {
        if (t.name != table) continue;
        // Oldest first: by id, else by the table's first time column, then its key.
        std::string order;
        if (t.hasId) order = "id";
        else {
            for (const auto& c : t.columns)
                if (c.name.size() > 3 && c.name.compare(c.name.size() - 3, 3, "_ms") == 0) {
                    order = c.name;
                    break;
                }
            for (const auto& k : t.key) order += (order.empty() ? "" : ", ") + k;
        }
        // Table and column names come from the schema description, never from outside text.
        auto r = _store->Query("SELECT * FROM " + t.name + (order.empty() ? "" : " ORDER BY " + order));
        return r.ok() ? r.value : json::array();
    }
    return json::array();
}

size_t GmServer::TotalRows() const {
    size_t n = 0;
    for (const auto& t : StoreTables()) n += Rows(t).size();
    return n;
}

int64_t GmServer::PlayerIdFor(int64_t gameId, const std::string& deviceId) const {
    if (!_store) return 0;
    auto r = _store->Query("SELECT player_id FROM players WHERE game_id=?1 AND device_id=?2", {gameId, deviceId});
    if (!r.ok() || r.value.empty()) return 0;
    return r.value[0]["player_id"].get<int64_t>();
}

} // namespace GmService
