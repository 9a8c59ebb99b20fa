#pragma once
// The reference GM service: the server side of the GM protocol over HTTP, on SQLite.
//
// Every endpoint is a form POST to <basePath>/<endpoint> (the client joins its base URL and the
// endpoint name with "/"), starting with the envelope "clientApiVersion", "secretKey", "gameId".
// Answers are JSON objects with "ServerReturnCode":
//    0  accepted                                   (HTTP 200)
//   -1  storage failure, try again later           (HTTP 500)
//    1  malformed request: bad/missing/duplicate field, body or field too long (HTTP 400 / 413)
//    2  rejected: unknown game id or wrong secret key (HTTP 403; nothing stored)
//    3  unknown player id for this game            (HTTP 400)
// Tests run it in-process (GM_SERVER_SAMPLE_CONFIG is the path of sample-config.json):
//   std::string error;
//   GmServer server({.config = *GmConfig::Load(GM_SERVER_SAMPLE_CONFIG, error), .dbPath = dir / "gm.sqlite"});
//   server.Start();  ... Http::PostForm(server.BaseUrl() + "/initialize", ...) ...
//   server.Rows("progress")
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "GmConfig.h"

namespace httplib { class Server; struct Request; struct Response; }

namespace GmService {

class GmStore;

struct GmServerOptions {
    GmConfig config;
    std::string dbPath = "gm.sqlite";
    std::string bind = "127.0.0.1";
    int port = 0;                              // 0 = any free port (see Port())
    size_t maxBodyBytes = 1024 * 1024;         // larger bodies get HTTP 413
    size_t maxFieldBytes = 256;                // short fields (ids, names, device strings)
    size_t maxReceiptBytes = 64 * 1024;        // "receipt" and impression texts
    // Idle keep-alive connections are held this long. 0 (tests) closes an idle connection after
    // ~10 ms, so Stop() never waits on a client's cached connection; the program uses 5.
    int keepAliveSeconds = 0;
    size_t keepAliveMaxRequests = 1000;        // requests per connection before it is closed
    std::function<void(const std::string&)> log;  // one line per request; empty = quiet
};

class GmServer {
public:
    explicit GmServer(GmServerOptions options);
    ~GmServer();
    GmServer(const GmServer&) = delete;
    GmServer& operator=(const GmServer&) = delete;

    // Opens the database, binds and serves on a background thread. False (with `error`) when the
    // database cannot be opened or the address cannot be bound.
    bool Start(std::string* error = nullptr);
    // Stops serving and closes the database; Start may be called again (same database).
    void Stop();
    bool running() const { return _thread.joinable(); }

    int Port() const { return _port; }
    std::string BaseUrl() const;  // "http://<bind>:<port><basePath>"

    // --- read API (tests) ---
    // Every row of a stored table, oldest first, as JSON objects keyed by column name. Tables:
    // players, ab_assignments, progress, session_entries, legacy_sessions, payments, push_tokens,
    // ab_changes, advertiser_ids, performance_reports. An unknown name gives an empty array.
    nlohmann::json Rows(const std::string& table) const;
    size_t Count(const std::string& table) const { return Rows(table).size(); }
    // The player id stored for (game, device), 0 when none.
    int64_t PlayerIdFor(int64_t gameId, const std::string& deviceId) const;
    // Total number of rows over every table (for "nothing stored" checks).
    size_t TotalRows() const;

private:
    void Handle(const std::string& endpoint, const httplib::Request& req, httplib::Response& res);
    void Log(const std::string& line) const;

    GmServerOptions _options;
    std::unique_ptr<GmStore> _store;
    std::unique_ptr<httplib::Server> _http;
    std::thread _thread;
    int _port = 0;
};

} // namespace GmService
