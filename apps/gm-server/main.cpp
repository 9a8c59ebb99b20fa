// gm-server: the reference GM service.
//   gm-server --config FILE [--port 8787] [--bind 127.0.0.1] [--db gm.sqlite | sqlite:PATH | postgresql://…]
//             [--synchronous full|normal] [--io-threads N] [--workers N] [--quiet]
//             [--console-port 8788] [--console-bind 127.0.0.1] [--console-assets DIR]
// Console tokens: GM_CONSOLE_ADMIN_TOKEN / GM_CONSOLE_VIEWER_TOKEN, else the config's
// "console": {"adminToken": …, "viewerToken": …}; with neither, every console login is refused.
// Exit codes: 0 after SIGTERM/SIGINT (requests in flight finished or the grace period ran out),
// 1 when the service cannot start (config, store locked or newer, port taken), 2 for bad usage.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <chrono>
#include <fstream>

#include "ConsoleServer.h"
#include "GmServer.h"
#include "LiveSettings.h"

namespace {

struct Settings {
    std::string configPath, db = "gm.sqlite", bind = "127.0.0.1";
    int port = 8787;
    bool quiet = false, synchronousFull = true;
    int ioThreads = 0, workers = 0;
    int consolePort = 8788;
    std::string consoleBind = "127.0.0.1", consoleAssets;
};

// One command-line option: its name, the placeholder shown in the usage text ("" = a switch)
// and what it does with its value. Adding an option is one entry in Options().
struct Option {
    std::string name, value, help;
    std::function<bool(const std::string&, Settings&)> apply;  // false: the value is unusable
};

bool ToInt(const std::string& v, int lo, int hi, int& out) {
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || *end || n < lo || n > hi) return false;
    out = static_cast<int>(n);
    return true;
}

const std::vector<Option>& Options() {
    static const std::vector<Option> options{
        {"--config", "FILE", "games, keys and settings (JSON)", [](auto& v, Settings& s) { s.configPath = v; return !v.empty(); }},
        {"--port", "N", "game port, 0-65535 (default 8787)", [](auto& v, Settings& s) { return ToInt(v, 0, 65535, s.port); }},
        {"--bind", "ADDRESS", "listen address (default 127.0.0.1)", [](auto& v, Settings& s) { s.bind = v; return !v.empty(); }},
        {"--db", "STORE", "a file, sqlite:PATH or postgresql://… (default gm.sqlite)",
         [](auto& v, Settings& s) { s.db = v; return !v.empty(); }},
        {"--synchronous", "full|normal", "SQLite durability: full (default) or normal",
         [](auto& v, Settings& s) {
             if (v != "full" && v != "normal") return false;
             s.synchronousFull = v == "full";
             return true;
         }},
        {"--io-threads", "N", "I/O threads (default: the core count)", [](auto& v, Settings& s) { return ToInt(v, 1, 1024, s.ioThreads); }},
        {"--workers", "N", "request handler threads on PostgreSQL (default: from the core count)",
         [](auto& v, Settings& s) { return ToInt(v, 1, 4096, s.workers); }},
        {"--console-port", "N", "publisher console port, 0-65535 (default 8788)",
         [](auto& v, Settings& s) { return ToInt(v, 0, 65535, s.consolePort); }},
        {"--console-bind", "ADDRESS", "console listen address (default 127.0.0.1)",
         [](auto& v, Settings& s) { s.consoleBind = v; return !v.empty(); }},
        {"--console-assets", "DIR", "the console's pages (default: the source tree's console/)",
         [](auto& v, Settings& s) { s.consoleAssets = v; return !v.empty(); }},
        {"--quiet", "", "no request log", [](auto&, Settings& s) { s.quiet = true; return true; }},
    };
    return options;
}

int Usage(const std::string& why, int code = 2) {
    std::cerr << "gm-server: " << why << "\nusage: gm-server";
    for (const auto& o : Options()) std::cerr << " [" << o.name << (o.value.empty() ? "" : " " + o.value) << "]";
    std::cerr << "\n";
    for (const auto& o : Options()) std::cerr << "  " << o.name << (o.value.empty() ? "" : " " + o.value) << "  " << o.help << "\n";
    return code;
}

} // namespace

int main(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") return Usage("the reference GM service", 0);
        const Option* option = nullptr;
        for (const auto& o : Options())
            if (o.name == a) option = &o;
        if (!option) return Usage("unknown option " + a);
        std::string value;
        if (!option->value.empty()) {
            if (i + 1 >= argc) return Usage(a + " needs " + option->value);
            value = argv[++i];
        }
        if (!option->apply(value, s)) return Usage(a + " " + value + ": unusable value");
    }
    if (s.configPath.empty()) return Usage("--config is required");
    std::string error;
    auto config = GmService::GmConfig::Load(s.configPath, error);
    if (!config) { std::cerr << "gm-server: " << error << "\n"; return 1; }

    // Signals are taken synchronously by this thread; the server threads never see them.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    GmService::StoreOptions storeOptions;
    storeOptions.synchronousFull = s.synchronousFull;
    storeOptions = GmService::ServiceStoreOptions(s.db, storeOptions, s.workers);
    std::shared_ptr<GmService::Store> store = GmService::OpenStore(s.db, storeOptions, error);
    if (!store) { std::cerr << "gm-server: " << error << "\n"; return 1; }

    // The games' live settings: seeded from the config on first start, then kept in the store
    // and edited in the console; every request looks its game up through them.
    auto nowMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    GmService::LiveSettings live(*store, *config, nowMs);
    if (!live.Load(error)) { std::cerr << "gm-server: " << error << "\n"; return 1; }

    GmService::GmServerOptions options;
    options.games = [&live](int64_t gameId) { return live.CurrentGame(gameId); };
    options.config = std::move(*config);
    options.store = store;
    options.dbPath = s.db;
    options.bind = s.bind;
    options.port = s.port;
    options.ioThreads = s.ioThreads;
    options.workerThreads = s.workers;
    if (!s.quiet) options.log = [](const std::string& line) { std::fprintf(stdout, "%s\n", line.c_str()); std::fflush(stdout); };
    GmService::GmServer server(std::move(options));
    if (!server.Start(&error)) { std::cerr << "gm-server: " << error << "\n"; return 1; }
    std::fprintf(stdout, "gm-server: listening on %s (%s store)\n", server.BaseUrl().c_str(), store->Engine().c_str());
    std::fflush(stdout);

    GmService::ConsoleOptions consoleOptions;
    consoleOptions.bind = s.consoleBind;
    consoleOptions.port = s.consolePort;
    consoleOptions.assetsDir = s.consoleAssets;
    {
        std::ifstream in(s.configPath);
        nlohmann::json raw = nlohmann::json::parse(in, nullptr, false);
        nlohmann::json block = raw.is_object() && raw.contains("console") ? raw["console"] : nlohmann::json();
        consoleOptions.auth.tokens = GmService::ConsoleTokensFrom(block, std::getenv("GM_CONSOLE_ADMIN_TOKEN"),
                                                                  std::getenv("GM_CONSOLE_VIEWER_TOKEN"));
    }
    auto print = [](const std::string& line) { std::fprintf(stdout, "%s\n", line.c_str()); std::fflush(stdout); };
    consoleOptions.notice = print;
    if (!s.quiet) consoleOptions.log = print;
    GmService::ConsoleServer console(std::move(consoleOptions), *store, live);
    if (!console.Start(&error)) {
        std::cerr << "gm-server: console: " << error << "\n";
        server.Stop();
        return 1;
    }
    int sig = 0;
    sigwait(&set, &sig);
    console.Stop();
    server.Stop();
    store.reset();
    std::fprintf(stdout, "gm-server: stopped\n");
    return 0;
}
