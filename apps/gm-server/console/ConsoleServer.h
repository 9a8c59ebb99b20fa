#pragma once
// The publisher console: its pages and their JSON API on a port of its own (never the game's).
//
// Routes (every answer JSON unless a page or asset):
//   GET  /, /app.js, /style.css, /vendor/chart.umd.min.js     pages and assets, from `assetsDir`
//   POST /login              form field "token"; sets the session cookie (see ConsoleAuth)
//   POST /logout
//   GET  /api/session        role, CSRF token, games
//   GET  /api/overview|levels|retention|abtests|devices?gameId=&from=&to=
//   GET  /api/players?gameId=&q=        GET /api/players/<id>[?gameId=]
//   POST /api/players/<id>/export       DELETE /api/players/<id>     (admin)
//   GET  /api/games/<id>/settings       PUT /api/games/<id>/settings (admin; with "version", 409
//                                       when the settings changed since that version)
//   GET  /api/audit?gameId=
// Every /api route needs a session; every write (POST, PUT, DELETE other than /login) needs the
// session's CSRF token in "X-CSRF-Token" (403 without), and the admin role (403 for a viewer).
//
// Usage: the service builds it on its store and live settings, then Start()s it:
//   ConsoleServer console(options, store, live);
//   console.Start(&error);   ... console.Port() ...
// Tests may call Handle() directly as well.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ConsoleAuth.h"
#include "HttpFront.h"
#include "LiveSettings.h"
#include "Store.h"

namespace GmService {

struct ConsoleOptions {
    std::string bind = "127.0.0.1";
    int port = 8788;                        // 0 = any free port
    ConsoleAuthOptions auth;                // tokens and login/session limits
    std::string assetsDir;                  // the console/ folder; empty = the source tree's
    std::function<int64_t()> nowMs;         // empty = the system clock
    std::function<void(const std::string&)> log;      // one line per request; empty = quiet
    std::function<void(const std::string&)> notice;   // start-up lines (address, no token); empty = `log`
};

class ConsoleServer {
public:
    ConsoleServer(ConsoleOptions options, Store& store, LiveSettings& live);
    ~ConsoleServer();
    ConsoleServer(const ConsoleServer&) = delete;
    ConsoleServer& operator=(const ConsoleServer&) = delete;

    bool Start(std::string* error = nullptr);
    void Stop();
    int Port() const;

    HttpResponse Handle(const HttpRequest& request);

private:
    HttpResponse Route(const HttpRequest& request, std::string& who);
    void Log(const std::string& line) const;
    int64_t Now() const;

    ConsoleOptions _options;
    Store& _store;
    LiveSettings& _live;
    ConsoleAuth _auth;
    std::unique_ptr<HttpFront> _front;
};

} // namespace GmService
