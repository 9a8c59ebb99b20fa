#pragma once
// Console access: two roles by token (viewer reads, admin also writes), server-side sessions behind
// an HttpOnly SameSite=Strict cookie, one CSRF token per session, and a growing delay for failed
// logins per remote address.
//
// Contract:
// - Tokens are compared in constant time (digests compared with CRYPTO_memcmp, so neither the
//   content nor the length leaks through timing); they are never logged, stored or answered.
//   The audit log names a session by its role and TokenFingerprint(), a short digest.
// - Sessions are kept under the SHA-256 digest of their cookie value, never the value itself.
// - With no token configured every login is refused (Login answers Disabled).
// - A failed login never sleeps: past `freeFailures` failures from one address, further attempts
//   from it are answered Throttled with the time left until the next try is allowed, even with the
//   right token, and each further failure doubles the wait up to `maxDelayMs`.
// - All calls are thread-safe.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace GmService {

enum class ConsoleRole { None, Viewer, Admin };
const char* RoleName(ConsoleRole role);

struct ConsoleTokens {
    std::string admin, viewer;   // empty = that role cannot log in
    bool any() const { return !admin.empty() || !viewer.empty(); }
};

// Tokens from the config's "console" object ({"adminToken": "...", "viewerToken": "..."}),
// each replaced by its environment variable (GM_CONSOLE_ADMIN_TOKEN, GM_CONSOLE_VIEWER_TOKEN) when
// that is set and non-empty. `consoleBlock` may be null or absent.
ConsoleTokens ConsoleTokensFrom(const nlohmann::json& consoleBlock, const char* envAdmin, const char* envViewer);

// True when a == b, in time independent of where they differ and of their lengths.
bool ConstantTimeEquals(std::string_view a, std::string_view b);
// "tok:" + the first 8 hex digits of SHA-256 of the token: tells tokens apart in the audit log
// without showing them.
std::string TokenFingerprint(std::string_view token);
// `bytes` bytes from the OpenSSL generator as lower-case hex.
std::string RandomHex(size_t bytes);

struct ConsoleSession {
    std::string id;        // the cookie value
    std::string csrf;      // sent back by the pages in the X-CSRF-Token header on every write
    ConsoleRole role = ConsoleRole::None;
    std::string actor;     // "admin tok:1a2b3c4d": who, for the audit log
    int64_t expiresMs = 0;
};

struct ConsoleAuthOptions {
    ConsoleTokens tokens;
    int64_t sessionMs = 8 * 3600 * 1000;
    int freeFailures = 3;             // failures from one address before the delay starts
    int64_t baseDelayMs = 1000;       // first delay; doubles with each further failure
    int64_t maxDelayMs = 5 * 60 * 1000;
    size_t maxSessions = 10000;       // oldest-expiring sessions dropped past this
    size_t maxAddresses = 10000;      // failure records kept; the stalest dropped past this
};

class ConsoleAuth {
public:
    ConsoleAuth(ConsoleAuthOptions options, std::function<int64_t()> nowMs);

    bool enabled() const { return _options.tokens.any(); }

    struct LoginResult {
        enum class Kind { Ok, Refused, Throttled, Disabled } kind = Kind::Refused;
        ConsoleSession session;        // Ok only
        int64_t retryAfterMs = 0;      // Throttled only
    };
    LoginResult Login(const std::string& token, const std::string& remoteAddress);
    // The live session of that id, or nothing (unknown or expired: an expired one is dropped).
    std::optional<ConsoleSession> Find(const std::string& sessionId);
    void Logout(const std::string& sessionId);
    // The session's CSRF token matches `sent` (constant time); false for an empty `sent`.
    static bool CsrfMatches(const ConsoleSession& session, const std::string* sent);

private:
    struct Failures {
        int count = 0;
        int64_t notBeforeMs = 0;
        int64_t lastMs = 0;
    };

    ConsoleAuthOptions _options;
    std::function<int64_t()> _nowMs;
    std::mutex _mutex;
    std::map<std::string, ConsoleSession> _sessions;   // by the digest of the cookie value
    std::map<std::string, Failures> _failures;
};

} // namespace GmService
