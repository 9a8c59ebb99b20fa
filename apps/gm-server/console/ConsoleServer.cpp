/*
 * Serves the console's HTTP interface: its static page files, the login, and a JSON API over the
 * game figures, players and live settings. Handle wraps each request, turning standard exceptions
 * into a 500 and adding the common headers and a log line, while Route picks the answer. Route
 * works in a fixed order: static files and login need no session, everything after them does, then
 * come the CSRF and role checks, and only then the API routes. Queries go through the Store,
 * settings through LiveSettings, sessions through ConsoleAuth. The front is created in Start and
 * dropped in Stop, which the destructor also calls.
 */
#include "ConsoleServer.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "ConsoleQueries.h"

#ifndef GM_CONSOLE_ASSETS_DIR
// Fallback when the build defines no path; being relative, it is resolved against the working
// directory of the process.
#define GM_CONSOLE_ASSETS_DIR "console"
#endif

namespace GmService {

using nlohmann::json;

namespace {

// Login sets this cookie, Route reads it and logout clears it, so all three must use the same
// name.
const char* kCookie = "gm_console";

// Undoes percent-encoding. A '%' not followed by two hex digits is kept as it stands, so "100%"
// and "%zz" come through unchanged, while "%2B" gives "+" even when plusIsSpace is set, because
// decoded characters are not looked at again.
std::string Decode(std::string_view s, bool plusIsSpace) {
    std::string out;
    out.reserve(s.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < s.size(); ++i) {
        // The length test comes first so that a '%' near the end never reads past the text.
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else if (s[i] == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return out;
}

// name=value&… (query strings and urlencoded forms); the first of a repeated name wins.
std::map<std::string, std::string> ParseForm(std::string_view text) {
    std::map<std::string, std::string> out;
    size_t start = 0;
    // The bound is inclusive so that empty text still makes one harmless pass; the last part sets
    // start to size + 1, which ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view part = text.substr(start, end - start);
        if (!part.empty()) {
            size_t eq = part.find('=');
            // Names and values are decoded only after the split, so an encoded '&' or '=' stays
            // data: "a=1%262&b" gives a = "1&2" and b = "".
            std::string name = Decode(part.substr(0, eq), true);
            std::string value = eq == std::string_view::npos ? "" : Decode(part.substr(eq + 1), true);
            // emplace leaves an existing entry alone, which is what makes the first value win.
            out.emplace(std::move(name), std::move(value));
        }
        start = end + 1;
    }
    return out;
}

// Returns the raw value of the first cookie with this name, without decoding, or an empty string
// when the header or the cookie is missing.
std::string CookieValue(const HttpRequest& req, const std::string& name) {
    const std::string* header = req.Header("Cookie");
    if (!header) return "";
    std::string_view h = *header;
    size_t pos = 0;
    while (pos < h.size()) {
        size_t end = h.find(';', pos);
        if (end == std::string_view::npos) end = h.size();
        std::string_view part = h.substr(pos, end - pos);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        // The '=' must follow the name directly, so a cookie whose name merely starts with the
        // wanted one, such as "gm_console2", does not match.
        if (part.size() > name.size() && part.substr(0, name.size()) == name && part[name.size()] == '=')
            return std::string(part.substr(name.size() + 1));
        pos = end + 1;
    }
    return "";
}

// dump() throws on strings that are not valid UTF-8; Handle turns that into a 500.
HttpResponse Json(int status, const json& body) {
    HttpResponse r;
    r.status = status;
    r.contentType = "application/json";
    r.body = body.dump();
    return r;
}
HttpResponse Error(int status, const std::string& message) { return Json(status, {{"error", message}}); }
HttpResponse Unavailable() { return Error(503, "the database is unavailable; try again"); }

// Accepts decimal digits alone: no sign, space or empty text. Nineteen digits can exceed the
// int64_t range, in which case strtoll returns the largest value instead of wrapping. Zero passes,
// so a caller that cannot take it must test for it.
std::optional<int64_t> ParseId(const std::string& text) {
    if (text.empty() || text.size() > 19) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    return std::strtoll(text.c_str(), nullptr, 10);
}

struct Asset {
    const char* path;
    const char* file;
    const char* type;
};
// Request paths are compared whole with this table and the file name comes from the table too, so
// no request text ever becomes part of a file path. A new page file needs a row here.
const Asset kAssets[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/index.html", "index.html", "text/html; charset=utf-8"},
    {"/app.js", "app.js", "text/javascript; charset=utf-8"},
    {"/style.css", "style.css", "text/css; charset=utf-8"},
    {"/vendor/chart.umd.min.js", "node_modules/chart.js/dist/chart.umd.min.js", "text/javascript; charset=utf-8"},
};

} // namespace

// _auth is built from _options and its clock callback reads _options through Now(), so _options
// has to be declared before _auth in the class: members are initialised in declaration order.
ConsoleServer::ConsoleServer(ConsoleOptions options, Store& store, LiveSettings& live)
    : _options(std::move(options)), _store(store), _live(live),
      _auth(_options.auth, [this] { return Now(); }) {
    if (_options.assetsDir.empty()) _options.assetsDir = GM_CONSOLE_ASSETS_DIR;
}

ConsoleServer::~ConsoleServer() { Stop(); }

// The clock can be replaced through the options. It has to count milliseconds since the Unix
// epoch, since day numbers are derived from it.
int64_t ConsoleServer::Now() const {
    if (_options.nowMs) return _options.nowMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void ConsoleServer::Log(const std::string& line) const {
    if (_options.log) _options.log(line);
}

bool ConsoleServer::Start(std::string* error) {
    HttpFrontOptions fo;
    fo.bind = _options.bind;
    fo.port = _options.port;
    fo.ioThreads = 1;
    fo.workerThreads = 4;
    fo.log = _options.log;
    // The handler captures this, so the front must be stopped before the object goes away. With
    // four workers requested, expect Handle to run for several requests at once.
    _front = std::make_unique<HttpFront>(fo, [this](const HttpRequest& r) { return Handle(r); });
    if (!_front->Start(error)) {
        // Dropping the failed front makes Port() answer 0 and Stop() do nothing.
        _front.reset();
        return false;
    }
    // Start-up messages go to notice, else to log, else nowhere; the empty lambda keeps the calls
    // below from invoking an unset function.
    auto notice = _options.notice ? _options.notice : _options.log;
    if (!notice) notice = [](const std::string&) {};
    if (!_auth.enabled())
        notice("console: no access token configured (GM_CONSOLE_ADMIN_TOKEN, GM_CONSOLE_VIEWER_TOKEN or the config's "
            "console.adminToken, console.viewerToken): every login is refused");
    notice("console: listening on http://" + _options.bind + ":" + std::to_string(_front->Port()) + "/");
    return true;
}

// Can be called repeatedly or without a successful Start, as a null front is skipped.
void ConsoleServer::Stop() {
    if (_front) _front->Stop();
    _front.reset();
}

int ConsoleServer::Port() const { return _front ? _front->Port() : 0; }

HttpResponse ConsoleServer::Handle(const HttpRequest& request) {
    // The steady clock is used for the duration because wall-clock adjustments do not affect it.
    const auto start = std::chrono::steady_clock::now();
    // Route replaces the dash with the role name once a session is known, so requests turned away
    // earlier are logged with "-".
    std::string who = "-";
    HttpResponse r;
    try {
        r = Route(request, who);
    } catch (const std::exception&) {
        // The exception text is withheld from the client; the headers and log line below still
        // apply to this answer.
        r = Error(500, "internal error");
    }
    r.headers.emplace_back("X-Content-Type-Options", "nosniff");
    r.headers.emplace_back("X-Frame-Options", "DENY");
    r.headers.emplace_back("Referrer-Policy", "no-referrer");
    r.headers.emplace_back("Cache-Control", "no-store");
    // With default-src 'self' the page cannot use inline scripts or load them from another host,
    // so libraries such as Chart.js have to be served through kAssets.
    if (r.contentType.rfind("text/html", 0) == 0)
        r.headers.emplace_back("Content-Security-Policy",
                               "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; form-action 'self'");
    // Shown in milliseconds with one decimal, cut rather than rounded: 12345 us gives 12 and 345 /
    // 100 = 3, so "12.3ms".
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    // The path only: queries may hold a searched device id, and no header or body is ever logged.
    Log("console: " + request.method + " " + request.path + " " + std::to_string(r.status) + " " + who + " " +
        std::to_string(us / 1000) + "." + std::to_string(us % 1000 / 100) + "ms");
    return r;
}

HttpResponse ConsoleServer::Route(const HttpRequest& req, std::string& who) {
    const std::string& path = req.path;
    const std::string& method = req.method;

    for (const auto& a : kAssets) {
        if (path != a.path) continue;
        if (method != "GET" && method != "HEAD") return Error(405, "method not allowed");
        // Read from disk on each request, so a changed file shows without a restart.
        std::ifstream in(_options.assetsDir + "/" + a.file, std::ios::binary);
        if (!in) return Error(404, std::string("missing console file ") + a.file + " (run scripts/setup)");
        std::stringstream ss;
        ss << in.rdbuf();
        HttpResponse r;
        r.contentType = a.type;
        r.body = ss.str();
        return r;
    }

    if (path == "/login") {
        if (method != "POST") return Error(405, "method not allowed");
        auto form = ParseForm(req.body);
        // A form without a token field hands Login an empty string, as operator[] creates the
        // missing entry.
        auto result = _auth.Login(form["token"], req.remoteAddress);
        using Kind = ConsoleAuth::LoginResult::Kind;
        if (result.kind == Kind::Disabled) return Error(403, "no console token is configured: login is disabled");
        if (result.kind == Kind::Throttled) {
            HttpResponse r = Error(429, "too many failed logins; wait and try again");
            // Rounded up to whole seconds so the client is not told to return too early: 1500 ms
            // gives 2499 / 1000 = 2.
            r.headers.emplace_back("Retry-After", std::to_string((result.retryAfterMs + 999) / 1000));
            return r;
        }
        if (result.kind == Kind::Refused) {
            Log("console: refused login from " + req.remoteAddress);
            return Error(401, "wrong token");
        }
        who = RoleName(result.session.role);
        HttpResponse r = Json(200, {{"role", who}});
        // HttpOnly keeps the session id from page scripts, and Max-Age follows the configured
        // session length in seconds.
        r.headers.emplace_back("Set-Cookie", std::string(kCookie) + "=" + result.session.id +
                                                 "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" +
                                                 std::to_string(_options.auth.sessionMs / 1000));
        return r;
    }

    const bool api = path.rfind("/api/", 0) == 0;
    if (!api && path != "/logout") return Error(404, "not found");

    auto session = _auth.Find(CookieValue(req, kCookie));
    if (!session) return Error(401, "not logged in");
    who = RoleName(session->role);
    // Requests with other methods skip the CSRF and admin checks below, so a route that changes
    // anything must insist on one of these four.
    const bool write = method == "POST" || method == "PUT" || method == "DELETE" || method == "PATCH";
    if (write) {
        if (!ConsoleAuth::CsrfMatches(*session, req.Header("X-CSRF-Token")))
            return Error(403, "missing or wrong CSRF token");
    }
    // Handled after the CSRF check but before the admin check, so viewers can log out too.
    if (path == "/logout") {
        if (method != "POST") return Error(405, "method not allowed");
        _auth.Logout(session->id);
        HttpResponse r = Json(200, {{"loggedOut", true}});
        // A browser replaces a cookie only when name and path match, so Path=/ must stay the same
        // as at login; Max-Age=0 expires it at once.
        r.headers.emplace_back("Set-Cookie", std::string(kCookie) + "=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0");
        return r;
    }
    if (write && session->role != ConsoleRole::Admin) return Error(403, "this needs the admin role");

    auto query = ParseForm(req.query);
    // Null means the parameter is absent, which differs from present but empty. The pointer refers
    // into query and is valid only while that map lives.
    auto param = [&](const char* name) -> const std::string* {
        auto it = query.find(name);
        return it == query.end() ? nullptr : &it->second;
    };
    const int64_t now = Now();
    // The prefix is certain here: the one other path let through, "/logout", has already returned.
    const std::string rest = path.substr(5);   // after "/api/"

    if (rest == "session") {
        if (method != "GET") return Error(405, "method not allowed");
        json games = json::array();
        for (const auto& [id, name] : _live.Games()) games.push_back({{"gameId", id}, {"name", name}});
        // The page gets its CSRF token here and must send it back as X-CSRF-Token with every
        // write.
        return Json(200, {{"role", who}, {"csrf", session->csrf}, {"games", games}});
    }

    // gameId from the query: required for the figures, and it must be a configured game.
    auto gameParam = [&](std::optional<int64_t>& out) -> std::optional<HttpResponse> {
        // The result is the error to send; an empty one means success, with out filled in.
        const std::string* text = param("gameId");
        if (!text || text->empty()) return Error(400, "gameId is required");
        auto id = ParseId(*text);
        if (!id) return Error(400, "gameId must be a positive integer");
        if (!_live.CurrentGame(*id)) return Error(404, "unknown game " + *text);
        out = id;
        return std::nullopt;
    };
    auto answer = [&](const StoreResult<json>& r) { return r.ok() ? Json(200, r.value) : Unavailable(); };

    if (rest == "overview" || rest == "levels" || rest == "retention" || rest == "abtests" || rest == "devices" ||
        rest == "audit") {
        if (method != "GET") return Error(405, "method not allowed");
        std::optional<int64_t> gameId;
        if (auto bad = gameParam(gameId)) return *bad;
        // Answered before the dates are parsed, since the log takes a row limit and no day range.
        if (rest == "audit") return answer(AuditLog(_store, *gameId, 200));
        std::string error;
        auto range = ParseDayRange(param("from"), param("to"), now, error);
        if (!range) return Error(400, error);
        if (rest == "overview") return answer(OverviewQuery(_store, *gameId, *range));
        if (rest == "levels") return answer(LevelsQuery(_store, *gameId, *range));
        if (rest == "retention") return answer(RetentionQuery(_store, *gameId, *range, now / kDayMs));
        if (rest == "abtests") return answer(AbTestsQuery(_store, *gameId, *range));
        return answer(DevicesQuery(_store, *gameId, *range));
    }

    if (rest == "players") {
        if (method != "GET") return Error(405, "method not allowed");
        std::optional<int64_t> gameId;
        if (auto bad = gameParam(gameId)) return *bad;
        const std::string* q = param("q");
        // Only spaces are trimmed, and a search of nothing but spaces becomes the empty search,
        // which lists recent players. The length limit counts bytes after trimming.
        std::string text = q ? *q : "";
        while (!text.empty() && text.back() == ' ') text.pop_back();
        while (!text.empty() && text.front() == ' ') text.erase(0, 1);
        if (text.size() > 256) return Error(400, "the search text is too long");
        return answer(PlayerSearch(_store, *gameId, text));
    }

    if (rest.rfind("players/", 0) == 0) {
        std::string tail = rest.substr(8);
        bool exportCall = false;
        // "12/export" is cut to "12". A bare "/export" fails the length test, keeps its slash and
        // is then refused by ParseId.
        if (tail.size() > 7 && tail.compare(tail.size() - 7, 7, "/export") == 0) {
            exportCall = true;
            tail.resize(tail.size() - 7);
        }
        auto playerId = ParseId(tail);
        if (!playerId || *playerId == 0) return Error(404, "not found");
        std::optional<int64_t> gameId;
        if (param("gameId")) {
            if (auto bad = gameParam(gameId)) return *bad;
        } else {
            // Without a gameId the player's own game is looked up. It is not compared with the
            // configured games, so players of a game no longer configured can still be reached
            // this way.
            auto g = PlayerGame(_store, *playerId);
            if (!g.ok()) return Unavailable();
            if (!g.value) return Error(404, "no player " + tail);
            gameId = *g.value;
        }
        StoreResult<json> r;
        if (exportCall) {
            // Export demands POST although it returns data, which puts it behind the CSRF and
            // admin checks.
            if (method != "POST") return Error(405, "method not allowed");
            r = ExportPlayer(_store, *gameId, *playerId, session->actor, now);
        } else if (method == "GET") {
            r = PlayerRecords(_store, *gameId, *playerId);
        } else if (method == "DELETE") {
            r = DeletePlayer(_store, *gameId, *playerId, session->actor, now);
        } else {
            return Error(405, "method not allowed");
        }
        if (!r.ok()) return Unavailable();
        // Null with an ok result means no such player in that game, as when the query names a
        // different game than the player's.
        if (r.value.is_null()) return Error(404, "no player " + tail + " in game " + std::to_string(*gameId));
        HttpResponse out = Json(200, r.value);
        // tail passed ParseId and so holds digits alone, which lets it stand in the quoted file
        // name without escaping.
        if (exportCall)
            out.headers.emplace_back("Content-Disposition", "attachment; filename=\"player-" + tail + ".json\"");
        return out;
    }

    if (rest.rfind("games/", 0) == 0) {
        std::string tail = rest.substr(6);
        const std::string suffix = "/settings";
        // The tail must be longer than the suffix, so an empty id is refused here: "12/settings"
        // leaves "12".
        if (tail.size() <= suffix.size() || tail.compare(tail.size() - suffix.size(), suffix.size(), suffix) != 0)
            return Error(404, "not found");
        tail.resize(tail.size() - suffix.size());
        auto gameId = ParseId(tail);
        if (!gameId || !_live.CurrentGame(*gameId)) return Error(404, "unknown game " + tail);
        if (method == "GET")
            return Json(200, {{"gameId", *gameId}, {"settings", _live.Editable(*gameId)}, {"version", _live.Version(*gameId)}});
        if (method != "PUT") return Error(405, "method not allowed");
        // With exceptions switched off, bad JSON yields a discarded value and so a 400 instead of
        // the general 500.
        json change = json::parse(req.body, nullptr, false);
        if (change.is_discarded()) return Error(400, "the body is not valid JSON");
        // Stays empty when the body carries no version, and Update is told so. The field is
        // removed from change because it is not a setting. JSON that is not an object skips this
        // block and is left for Update to judge.
        std::optional<int64_t> version;
        if (change.is_object() && change.contains("version")) {
            if (!change["version"].is_number_integer()) return Error(400, "version must be an integer");
            version = change["version"].get<int64_t>();
            change.erase("version");
        }
        auto result = _live.Update(*gameId, change, session->actor, version);
        switch (result.status) {
        case LiveSettings::UpdateStatus::Ok:
            return Json(200, {{"gameId", *gameId}, {"settings", result.editable}, {"version", result.version}});
        case LiveSettings::UpdateStatus::Conflict:
            return Error(409, "the settings were changed since they were loaded; reload to see the current values");
        case LiveSettings::UpdateStatus::Invalid: return Error(400, result.error);
        case LiveSettings::UpdateStatus::UnknownGame: return Error(404, "unknown game " + tail);
        default: return Unavailable();
        }
    }
    return Error(404, "not found");
}

} // namespace GmService
