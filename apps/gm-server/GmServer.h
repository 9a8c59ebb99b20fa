#pragma once
// The reference GM service: the server side of the GM protocol over HTTP, on a Store (SQLite by
// default, PostgreSQL for replicas).
//
// Every endpoint is a form POST to <basePath>/<endpoint> (the client joins its base URL and the
// endpoint name with "/"), starting with the envelope "clientApiVersion", "secretKey", "gameId".
// The fields of each endpoint and their rules are declared once, in Endpoints.cpp.
// Answers are JSON objects with "ServerReturnCode":
//    0  accepted; the write is durable in the store              (HTTP 200)
//   -1  storage unavailable, nothing written: try again later      (HTTP 503; 500 for a fault of ours)
//    1  malformed request: bad/missing/duplicate field, a value out of range or not UTF-8, a
//       body or field too long, bad framing, wrong method or path  (HTTP 4xx: 400, 404, 405, 408,
//       413, 415, 431)
//    2  rejected: unknown game id or wrong secret key              (HTTP 403; nothing stored)
//    3  unknown player id for this game                            (HTTP 400)
// Refusals carry "error", a short text naming the field and the rule (never a field's value).
//
// Operations: GET /healthz (200 while the store answers, else 503) and GET /metrics (Prometheus
// text: requests, errors and latency quantiles per endpoint), also under <basePath>.
//
// Tests run it in-process (GM_SERVER_SAMPLE_CONFIG is the path of sample-config.json):
//   std::string error;
//   GmServer server({.config = *GmConfig::Load(GM_SERVER_SAMPLE_CONFIG, error), .dbPath = dir / "gm.sqlite"});
//   server.Start();  ... Http::PostForm(server.BaseUrl() + "/initialize", ...) ...
//   server.Rows("progress")
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "GmConfig.h"
#include "HttpFront.h"
#include "Store.h"

namespace GmService {

class RequestMetrics;

// A game's current settings by id; nullptr for an unknown game. Called on every request, from
// many threads at once.
using GameDirectory = std::function<std::shared_ptr<const GameConfig>(int64_t gameId)>;

struct GmServerOptions {
    GmConfig config;
    // The store: a file path, "sqlite:PATH" or "postgresql://…" (see OpenStore). Unused when
    // `store` is given.
    std::string dbPath = "gm.sqlite";
    std::shared_ptr<Store> store;              // an open store to use (shared with the console)
    StoreOptions storeOptions;
    std::string bind = "127.0.0.1";
    int port = 0;                              // 0 = any free port (see Port())
    size_t maxBodyBytes = 1024 * 1024;         // larger bodies get HTTP 413, chunked included
    size_t maxFieldBytes = 256;                // short fields (ids, names, device strings, keys)
    size_t maxReceiptBytes = 64 * 1024;        // "receipt", push token and impression texts
    int ioThreads = 0;                         // 0 = the core count
    int workerThreads = 0;                     // request handler threads of a store without asynchronous
                                               // writes (PostgreSQL); 0 = a default from the core count
    int idleDeadlineMs = 5'000;                // keep-alive connections without a request
    int headDeadlineMs = 10'000;               // a request head, once its first byte arrived
    int bodyDeadlineMs = 30'000;
    int shutdownGraceMs = 3'000;               // Stop(): requests in flight may finish within this
    // Where a game's settings come from; empty = `config` as loaded.
    GameDirectory games;
    // One line per request (and per request the front refused), called one line at a time from
    // the service's threads; never holds a secret. Empty = quiet.
    std::function<void(const std::string&)> log;
};

// The options the service opens the store `spec` with. SQLite keeps up to `workerThreads` (0 =
// the front's default) idle read connections, so concurrent requests (reads run on the I/O
// threads) never open one; PostgreSQL keeps the engine's pool size unless one is set (a connection per thread would
// be many per replica).
StoreOptions ServiceStoreOptions(const std::string& spec, StoreOptions options, int workerThreads);

class GmServer {
public:
    explicit GmServer(GmServerOptions options);
    ~GmServer();
    GmServer(const GmServer&) = delete;
    GmServer& operator=(const GmServer&) = delete;

    // Opens the store (unless one was given), binds exclusively and serves on background
    // threads. False (with a one-line `error`) when the store cannot be opened or is locked by
    // another server, or the address cannot be bound.
    bool Start(std::string* error = nullptr);
    // Stops accepting, lets requests in flight finish within shutdownGraceMs, then closes the
    // store (unless it was given); Start may be called again (same database).
    void Stop();
    bool running() const { return _front != nullptr; }

    int Port() const { return _port; }
    std::string BaseUrl() const;  // "http://<bind>:<port><basePath>"

    // The current settings of a game: every look-up of the request path goes through here.
    std::shared_ptr<const GameConfig> CurrentGame(int64_t gameId) const;
    // The open store (nullptr when not running).
    Store* store() const { return _store.get(); }

    // The answer to one request, as the front hands it over. A page of an origin the config
    // allows gets its CORS preflight answered and Access-Control-Allow-Origin on every answer;
    // other requests are answered as by Route. Validation and reads run on the caller's thread;
    // a write's answer comes after its commit (on SQLite through a post to the request's thread).
    void HandleAsync(const HttpRequest& request, HttpReply reply);
    // The same, waiting for the answer (handler threads of a synchronous store; tests of routing).
    HttpResponse Handle(const HttpRequest& request);

    // --- read API (tests) ---
    // Every row of a stored table, oldest first, as JSON objects keyed by column name. Tables:
    // StoreTables(). An unknown name gives an empty array.
    nlohmann::json Rows(const std::string& table) const;
    size_t Count(const std::string& table) const { return Rows(table).size(); }
    // The player id stored for (game, device), 0 when none.
    int64_t PlayerIdFor(int64_t gameId, const std::string& deviceId) const;
    // Total number of rows over every table (for "nothing stored" checks).
    size_t TotalRows() const;

private:
    void Route(const HttpRequest& request, HttpReply reply);
    void Log(const std::string& line) const;

    GmServerOptions _options;
    std::shared_ptr<Store> _store;
    std::unique_ptr<RequestMetrics> _metrics;
    std::unique_ptr<HttpFront> _front;
    mutable std::mutex _logMutex;
    int _port = 0;
};

} // namespace GmService
