// The reference point of bench/gmserver_bench.sh: gm-server's own HTTP front (Boost.Beast, the
// same I/O and handler threads) answering every request with a fixed JSON body, no parsing and
// no store. What gm-server does beyond this is the cost of its endpoints.
//   gm-fixed-body-server [--port N] [--io-threads N] [--workers N]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "HttpFront.h"

int main(int argc, char** argv) {
    GmService::HttpFrontOptions o;
    o.port = 18788;
    for (int i = 1; i + 1 < argc; i += 2) {
        int v = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--port")) o.port = v;
        else if (!std::strcmp(argv[i], "--io-threads")) o.ioThreads = v;
        else if (!std::strcmp(argv[i], "--workers")) o.workerThreads = v;
        else {
            std::fprintf(stderr, "usage: gm-fixed-body-server [--port N] [--io-threads N] [--workers N]\n");
            return 2;
        }
    }
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    const std::string body = R"({"ServerReturnCode":0})";
    GmService::HttpFront front(o, [&body](const GmService::HttpRequest&) {
        GmService::HttpResponse r;
        r.body = body;
        return r;
    });
    std::string error;
    if (!front.Start(&error)) {
        std::fprintf(stderr, "gm-fixed-body-server: %s\n", error.c_str());
        return 1;
    }
    std::printf("gm-fixed-body-server: listening on 127.0.0.1:%d\n", front.Port());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&set, &sig);
    front.Stop();
    return 0;
}
