// The publisher console's parsing of outside input: any request (method, target with its query,
// cookie, body) through the console's handler with no session answers a clean refusal or a page,
// never a figure or a write; any date-range texts give a sane range or a message; any settings
// object either validates into a game the request path can serve or is refused with a message.
//
// Input: a selector byte, then the text. Selector % 3: 0 date range ("from\nto"), 1 settings
// (JSON), 2 request ("METHOD-byte target\ncookie\nbody", the method picked by the byte after the
// selector).
#include <nlohmann/json.hpp>

#include "ConsoleQueries.h"
#include "ConsoleServer.h"
#include "FuzzSupport.h"
#include "LiveSettings.h"

using namespace GmService;
using nlohmann::json;

namespace {

// A store that is always down: nothing of the console may need it before a session exists.
class DownStore final : public Store {
public:
    StoreResult<HandshakeResult> Handshake(int64_t, const PlayerInfo&, const AbTestChoice*, int64_t) override { return {}; }
    StoreResult<bool> PlayerExists(int64_t, int64_t) override { return {}; }
    StoreResult<bool> AddPerformance(int64_t, const PerformanceReport&, int64_t) override { return {}; }
    StoreResult<bool> AddProgress(int64_t, int64_t, const std::vector<ProgressRecord>&, int64_t) override { return {}; }
    StoreResult<bool> AddLegacySession(int64_t, int64_t, const LegacySession&, int64_t) override { return {}; }
    StoreResult<int> AddSessionEntries(int64_t, int64_t, const std::vector<SessionEntry>&, int64_t) override { return {}; }
    StoreResult<int> ConfirmSessionEntries(int64_t, int64_t, const std::vector<std::string>&, int64_t) override { return {}; }
    StoreResult<int64_t> AddPayment(int64_t, int64_t, const Payment&, int64_t) override { return {}; }
    StoreResult<bool> AddPushToken(int64_t, int64_t, const std::string&, int64_t) override { return {}; }
    StoreResult<bool> ChangeAbGroup(int64_t, int64_t, int, int, int64_t) override { return {}; }
    StoreResult<bool> SetAdvertiserId(int64_t, int64_t, const std::string&, int64_t) override { return {}; }
    bool Ping() override { return false; }
    std::string Engine() const override { return "down"; }
    StoreResult<json> Query(const std::string&, const std::vector<SqlValue>&) override { return {}; }
    StoreResult<int64_t> Transaction(const std::vector<Statement>&) override { return {}; }
};

const char* kToken = "fuzz-admin-token";
const int64_t kNow = 20619LL * 86'400'000 + 43'200'000;

GameConfig BaseGame() {
    GameConfig g;
    g.gameId = 1001;
    g.name = "fuzz";
    g.secretKey = "fuzz-secret";
    return g;
}

void FuzzRange(std::string_view text) {
    const size_t nl = text.find('\n');
    const std::string from(text.substr(0, nl)), to(nl == std::string_view::npos ? "" : text.substr(nl + 1));
    std::string error;
    auto r = ParseDayRange(&from, &to, kNow, error);
    if (!r) {
        GrFuzz::Check(!error.empty(), "a refused range without a message");
        return;
    }
    GrFuzz::Check(r->fromDay <= r->toDay && r->toDay - r->fromDay < kMaxRangeDays, "an accepted range out of bounds");
    if (!from.empty()) GrFuzz::Check(DayText(r->fromDay) == from, "a date does not read back as written");
    if (!to.empty()) GrFuzz::Check(DayText(r->toDay) == to, "a date does not read back as written");
}

void FuzzSettings(std::string_view text) {
    json editable = json::parse(text, nullptr, false);
    if (editable.is_discarded()) return;
    std::string error;
    auto game = LiveSettings::Build(BaseGame(), editable, error);
    if (!game) {
        GrFuzz::Check(!error.empty(), "refused settings without a message");
        return;
    }
    GrFuzz::Check(game->secretKey == "fuzz-secret", "the settings changed the secret key");
    for (const auto& t : game->abTests) {
        double total = 0;
        for (const auto& g : t.groups) {
            GrFuzz::Check(g.weight >= 0, "a negative weight was accepted");
            total += g.weight;
        }
        GrFuzz::Check(total > 0, "an A/B test without weight was accepted");
    }
    GrFuzz::Check(json::parse(game->settingsText, nullptr, false).is_object(), "remote settings text is not an object");
    GrFuzz::Check(json::parse(game->gameSettingsText, nullptr, false).is_object(), "game settings text is not an object");
    // What the editor shows builds the same game again.
    std::string again;
    auto rebuilt = LiveSettings::Build(BaseGame(), LiveSettings::EditableOf(*game), again);
    GrFuzz::Check(rebuilt && rebuilt->settingsText == game->settingsText &&
                      rebuilt->gameSettingsText == game->gameSettingsText,
                  "the editable form does not round-trip");
}

void FuzzRequest(uint8_t methodByte, std::string_view text) {
    static DownStore store;
    static GmConfig config = [] {
        GmConfig c;
        c.games.push_back(BaseGame());
        return c;
    }();
    static LiveSettings live(store, config, [] { return kNow; });
    static ConsoleServer console(
        [] {
            ConsoleOptions o;
            o.auth.tokens.admin = kToken;
            o.auth.freeFailures = 1 << 30;   // every input is judged, none throttled by earlier ones
            o.nowMs = [] { return kNow; };
            o.assetsDir = "/nonexistent";
            return o;
        }(),
        store, live);
    static const char* methods[] = {"GET", "POST", "PUT", "DELETE", "HEAD", "PATCH", "OPTIONS"};
    HttpRequest req;
    req.method = methods[methodByte % 7];
    const size_t l1 = text.find('\n');
    req.target = std::string(text.substr(0, l1));
    std::string_view rest = l1 == std::string_view::npos ? std::string_view() : text.substr(l1 + 1);
    const size_t l2 = rest.find('\n');
    req.headers.emplace_back("Cookie", std::string(rest.substr(0, l2)));
    req.headers.emplace_back("X-CSRF-Token", std::string(rest.substr(0, l2)));
    req.body = l2 == std::string_view::npos ? "" : std::string(rest.substr(l2 + 1));
    const size_t q = req.target.find('?');
    req.path = req.target.substr(0, q);
    req.query = q == std::string::npos ? "" : req.target.substr(q + 1);
    req.remoteAddress = "192.0.2.1";
    HttpResponse r = console.Handle(req);
    GrFuzz::Check(r.status >= 200 && r.status < 600, "an answer without a real status");
    GrFuzz::Check(r.body.find(kToken) == std::string::npos, "the token is in an answer");
    const bool login = req.path == "/login" && req.method == "POST";
    if (req.path.rfind("/api/", 0) == 0 || req.path == "/logout")
        GrFuzz::Check(r.status == 401, "an API answer without a session");
    // Only the admin token logs in. The session it made is logged out again at once, so that every
    // input meets a console without sessions (their cookies are kept only as digests, so no
    // comparison the fuzzer watches gives one away).
    if (login && r.status == 200) {
        GrFuzz::Check(r.body.find("admin") != std::string::npos, "a login without the token");
        std::string cookie;
        for (const auto& [name, value] : r.headers)
            if (name == "Set-Cookie") cookie = value.substr(0, value.find(';'));
        GrFuzz::Check(!cookie.empty(), "a login without a cookie");
        HttpRequest ask;
        ask.method = "GET";
        ask.path = ask.target = "/api/session";
        ask.headers.emplace_back("Cookie", cookie);
        ask.remoteAddress = req.remoteAddress;
        HttpResponse s = console.Handle(ask);
        GrFuzz::Check(s.status == 200, "a fresh session is not known");
        HttpRequest out = ask;
        out.method = "POST";
        out.path = out.target = "/logout";
        out.headers.emplace_back("X-CSRF-Token", json::parse(s.body).value("csrf", ""));
        GrFuzz::Check(console.Handle(out).status == 200, "a session could not log out");
        GrFuzz::Check(console.Handle(ask).status == 401, "a session outlived its logout");
    }
    if (r.contentType == "application/json")
        GrFuzz::Check(!json::parse(r.body, nullptr, false).is_discarded(), "a JSON answer that is not JSON");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GrFuzz::QuietConsole();
    if (size < 2) return 0;
    const std::string_view text = GrFuzz::Text(data + 2, size - 2);
    switch (data[0] % 3) {
    case 0: FuzzRange(text); break;
    case 1: FuzzSettings(text); break;
    default: FuzzRequest(data[1], text); break;
    }
    return 0;
}
