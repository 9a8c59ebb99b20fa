/*
 * Decides who may use the console and remembers them between requests. Login looks at the failure
 * record of the address first, then at the tokens, and on success hands out a session with a
 * random id and CSRF token. The id comes back to Find, which rebuilds the session, and CsrfMatches
 * compares a sent token with the one in that session. One mutex guards both the session map and
 * the failure map, and time comes from the clock given to the constructor, so expiry and delays
 * follow whatever that clock says.
 */
#include "ConsoleAuth.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace GmService {

const char* RoleName(ConsoleRole role) {
    switch (role) {
    case ConsoleRole::Admin: return "admin";
    case ConsoleRole::Viewer: return "viewer";
    default: return "none";
    }
}

ConsoleTokens ConsoleTokensFrom(const nlohmann::json& consoleBlock, const char* envAdmin, const char* envViewer) {
    ConsoleTokens t;
    if (consoleBlock.is_object()) {
        // A missing key or a value that is not a string reads as empty, which leaves that role
        // unable to log in rather than failing the start.
        auto str = [&](const char* key) {
            auto it = consoleBlock.find(key);
            return it != consoleBlock.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        t.admin = str("adminToken");
        t.viewer = str("viewerToken");
    }
    if (envAdmin && *envAdmin) t.admin = envAdmin;
    if (envViewer && *envViewer) t.viewer = envViewer;
    return t;
}

namespace {
std::array<unsigned char, SHA256_DIGEST_LENGTH> Digest(std::string_view s) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> d{};
    SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d.data());
    return d;
}

std::string Hex(const unsigned char* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        // High half first: the byte 0x2f becomes "2f".
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// The key a session is kept under: the digest of its cookie value. The server holds no usable
// cookie, and a lookup compares digests, so neither the time it takes nor anything it compares
// tells how much of a guessed cookie was right.
std::string SessionKey(std::string_view sessionId) {
    auto d = Digest(sessionId);
    return Hex(d.data(), d.size());
}
} // namespace

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
    // Comparing fixed-size digests keeps the length of the secret out of the timing as well.
    auto da = Digest(a), db = Digest(b);
    return CRYPTO_memcmp(da.data(), db.data(), da.size()) == 0;
}

std::string TokenFingerprint(std::string_view token) {
    auto d = Digest(token);
    return "tok:" + Hex(d.data(), 4);
}

std::string RandomHex(size_t bytes) {
    std::string raw(bytes, '\0');
    // Throwing keeps the zero-filled buffer from being handed out as a session id when the
    // generator fails.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("no random bytes from OpenSSL");
    return Hex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

ConsoleAuth::ConsoleAuth(ConsoleAuthOptions options, std::function<int64_t()> nowMs)
    : _options(std::move(options)), _nowMs(std::move(nowMs)) {}

ConsoleAuth::LoginResult ConsoleAuth::Login(const std::string& token, const std::string& remoteAddress) {
    LoginResult result;
    if (!enabled()) {
        result.kind = LoginResult::Kind::Disabled;
        return result;
    }
    const int64_t now = _nowMs();
    std::lock_guard lock(_mutex);
    auto f = _failures.find(remoteAddress);
    // Tested before the tokens are looked at. A throttled attempt leaves the record as it was, so
    // it neither counts as a failure nor lengthens the wait.
    if (f != _failures.end() && f->second.notBeforeMs > now) {
        result.kind = LoginResult::Kind::Throttled;
        result.retryAfterMs = f->second.notBeforeMs - now;
        return result;
    }
    // Both comparisons always run, so the time taken does not tell which token was near.
    const bool admin = !_options.tokens.admin.empty() && ConstantTimeEquals(token, _options.tokens.admin);
    const bool viewer = !_options.tokens.viewer.empty() && ConstantTimeEquals(token, _options.tokens.viewer);
    if (token.empty() || (!admin && !viewer)) {
        if (f == _failures.end()) {
            // Room is made before the insert, so the map does not grow past maxAddresses. An
            // address dropped here starts again from a count of zero.
            if (_failures.size() >= _options.maxAddresses) {
                auto stalest = std::min_element(_failures.begin(), _failures.end(), [](const auto& x, const auto& y) {
                    return x.second.lastMs < y.second.lastMs;
                });
                _failures.erase(stalest);
            }
            f = _failures.emplace(remoteAddress, Failures{}).first;
        }
        Failures& rec = f->second;
        rec.count++;
        rec.lastMs = now;
        // With the defaults the third failure sets a wait of 1000 << 0 = 1000 ms, the fourth 2000
        // ms, the eleventh 256000 ms, and the twelfth would be 512000 ms but is cut to 300000. The
        // cap of 20 on the shift keeps the left shift from overflowing after many failures.
        if (rec.count >= _options.freeFailures) {
            int shift = std::min(rec.count - _options.freeFailures, 20);
            rec.notBeforeMs = now + std::min(_options.maxDelayMs, _options.baseDelayMs << shift);
        }
        result.kind = LoginResult::Kind::Refused;
        return result;
    }
    if (f != _failures.end()) _failures.erase(f);

    // Expired sessions go first, so a live one is evicted only if the map is still full
    // afterwards.
    for (auto it = _sessions.begin(); it != _sessions.end();)
        it = it->second.expiresMs <= now ? _sessions.erase(it) : std::next(it);
    if (_sessions.size() >= _options.maxSessions) {
        auto oldest = std::min_element(_sessions.begin(), _sessions.end(), [](const auto& x, const auto& y) {
            return x.second.expiresMs < y.second.expiresMs;
        });
        _sessions.erase(oldest);
    }
    ConsoleSession s;
    s.id = RandomHex(32);
    s.csrf = RandomHex(32);
    // If both roles share one token, admin wins.
    s.role = admin ? ConsoleRole::Admin : ConsoleRole::Viewer;
    s.actor = std::string(RoleName(s.role)) + " " + TokenFingerprint(token);
    s.expiresMs = now + _options.sessionMs;
    // The stored copy loses its id; only the caller's copy carries the cookie value.
    ConsoleSession kept = s;
    kept.id.clear();
    _sessions[SessionKey(s.id)] = std::move(kept);
    result.kind = LoginResult::Kind::Ok;
    result.session = std::move(s);
    return result;
}

std::optional<ConsoleSession> ConsoleAuth::Find(const std::string& sessionId) {
    if (sessionId.empty()) return std::nullopt;
    std::lock_guard lock(_mutex);
    auto it = _sessions.find(SessionKey(sessionId));
    if (it == _sessions.end()) return std::nullopt;
    // A session is over at the very millisecond of expiresMs, the same boundary as the sweep in
    // Login.
    if (it->second.expiresMs <= _nowMs()) {
        _sessions.erase(it);
        return std::nullopt;
    }
    ConsoleSession found = it->second;
    // The map entry has no id, so it is filled in from the caller's value.
    found.id = sessionId;
    return found;
}

void ConsoleAuth::Logout(const std::string& sessionId) {
    const std::string key = SessionKey(sessionId);
    std::lock_guard lock(_mutex);
    _sessions.erase(key);
}

bool ConsoleAuth::CsrfMatches(const ConsoleSession& session, const std::string* sent) {
    // A null pointer stands for a token that was not sent and is refused like an empty one.
    return sent && !sent->empty() && ConstantTimeEquals(*sent, session.csrf);
}

} // namespace GmService
