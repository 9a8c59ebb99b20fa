// gm-server: the reference GM service.
//   gm-server --config FILE [--port 8787] [--db gm.sqlite] [--bind 127.0.0.1] [--quiet]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "GmServer.h"

namespace {
int Usage(const std::string& why) {
    std::cerr << "gm-server: " << why << "\n"
              << "usage: gm-server --config FILE [--port N] [--db FILE] [--bind ADDRESS] [--quiet]\n";
    return 2;
}
} // namespace

int main(int argc, char** argv) {
    std::string configPath, db = "gm.sqlite", bind = "127.0.0.1";
    int port = 8787;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--config") { if (!next(configPath)) return Usage("--config needs a file"); }
        else if (a == "--db") { if (!next(db)) return Usage("--db needs a file"); }
        else if (a == "--bind") { if (!next(bind)) return Usage("--bind needs an address"); }
        else if (a == "--port") {
            if (!next(v)) return Usage("--port needs a number");
            char* end = nullptr;
            long p = std::strtol(v.c_str(), &end, 10);
            if (*end || p < 0 || p > 65535) return Usage("--port must be 0-65535");
            port = static_cast<int>(p);
        } else if (a == "--quiet") quiet = true;
        else if (a == "--help" || a == "-h") { Usage("the reference GM service"); return 0; }
        else return Usage("unknown option " + a);
    }
    if (configPath.empty()) return Usage("--config is required");
    std::string error;
    auto config = GmService::GmConfig::Load(configPath, error);
    if (!config) { std::cerr << "gm-server: " << error << "\n"; return 1; }

    // Signals are taken synchronously by this thread; the server threads never see them.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    GmService::GmServerOptions options;
    options.config = std::move(*config);
    options.dbPath = db;
    options.bind = bind;
    options.port = port;
    options.keepAliveSeconds = 5;
    if (!quiet) options.log = [](const std::string& line) { std::fprintf(stdout, "%s\n", line.c_str()); std::fflush(stdout); };
    GmService::GmServer server(std::move(options));
    if (!server.Start(&error)) { std::cerr << "gm-server: " << error << "\n"; return 1; }
    std::fprintf(stdout, "gm-server: listening on %s (database %s)\n", server.BaseUrl().c_str(), db.c_str());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&set, &sig);
    server.Stop();
    std::fprintf(stdout, "gm-server: stopped\n");
    return 0;
}
