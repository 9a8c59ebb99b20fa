// gm-plain-server: the baseline of the load comparison. The same HTTP server settings as
// gm-server, but POST /initialize answers a fixed JSON body with no parsing and no storage.
//   gm-plain-server [--port 8788] [--bind 127.0.0.1]
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    int port = 8788;
    std::string bind = "127.0.0.1";
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--port") port = std::atoi(argv[i + 1]);
        else if (a == "--bind") bind = argv[i + 1];
    }
    httplib::Server server;
    server.set_keep_alive_timeout(5);
    server.set_keep_alive_max_count(1000);
    server.set_tcp_nodelay(true);
    const std::string body =
        R"({"ServerReturnCode":0,"playerId":4560484972833560305,"gameSettings":"{\"trackProgress\":true}",)"
        R"("serverTime":1797974791376,"settings":"{}","abTestId":1,"abTestGroup":0})";
    server.Post("/initialize", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/json");
    });
    std::fprintf(stdout, "gm-plain-server: listening on http://%s:%d\n", bind.c_str(), port);
    std::fflush(stdout);
    return server.listen(bind, port) ? 0 : 1;
}
