#pragma once
// The GM service's HTTP front: Boost.Beast over Boost.Asio, asynchronous sessions on a small pool
// of I/O threads, never a thread per connection. One HttpFront serves one listening address with
// one handler; the game's port and the console's port are two fronts.
//
// Contract:
// - The handler is called once per complete, well-framed request. A synchronous handler
//   (HttpHandler) runs on a worker thread (never an I/O thread), so it may block on the store
//   without stalling other connections. An asynchronous handler (AsyncHttpHandler) runs on the
//   connection's I/O thread and must not block: it answers through its HttpReply, once, from any
//   thread, now or later (a store's completion); no worker threads are started for it.
// - Requests that break framing or limits are answered by the front itself (400 / 408 / 413 /
//   415 / 431) with a JSON body {"ServerReturnCode": <non-zero>, "error": "..."}; the handler
//   never sees them. Methods and paths are the handler's (405 / 404).
// - Pipelined requests on one connection are answered in order.
// - I/O threads each run their own io_context; a connection stays on one of them.
// - Deadlines: a connection without a request byte is closed after idleDeadlineMs; once the
//   first byte of a request arrives, its whole head must arrive within headDeadlineMs (not reset
//   by each byte) and its body within bodyDeadlineMs, else 408 and close.
// - Refused requests are answered, then the connection is closed after draining what the client
//   still sends for up to lingerMs (so the client reads the answer instead of a reset).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace GmService {

struct HttpRequest {
    std::string method;   // "POST", "GET", …
    std::string target;   // as sent: path and query
    std::string path;     // target without the query
    std::string query;    // after '?', undecoded ("" when none)
    std::vector<std::pair<std::string, std::string>> headers;  // names as sent
    std::string body;
    std::string remoteAddress;
    // The first header of that name (case-insensitive), or nullptr.
    const std::string* Header(std::string_view name) const;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;  // extra headers (Set-Cookie, Allow, …)
    std::string body;
    bool close = false;   // close the connection after this answer
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

// The answer of an asynchronous handler to one request. Copies share one answer: the first call
// sends it, later calls are ignored. When the last copy goes without a call, the client gets a
// 500 (a lost answer never leaves a connection hanging). The front's Stop waits for every
// request's answer.
class HttpReply {
public:
    // Answers by calling `send` (tests and synchronous callers); Post runs its job at once.
    explicit HttpReply(std::function<void(HttpResponse)> send,
                       std::function<void(std::function<void()>)> post = nullptr);
    // Sends the answer (any thread).
    void operator()(HttpResponse response) const;
    // Runs `job` on the connection's I/O thread (so that a store's thread only hands work over);
    // an exception from it answers 500.
    void Post(std::function<void()> job) const;
    bool answered() const;

private:
    struct State;
    std::shared_ptr<State> _state;
};

// The request lives until the handler returns: copy what the answer needs.
using AsyncHttpHandler = std::function<void(const HttpRequest&, HttpReply)>;

struct HttpFrontOptions {
    std::string bind = "127.0.0.1";
    int port = 0;                          // 0 = any free port (see HttpFront::Port)
    int ioThreads = 0;                     // 0 = the core count
    int workerThreads = 0;                 // synchronous handler threads; 0 = 16 per core, 64 to 256
    size_t maxBodyBytes = 1024 * 1024;     // every framing, chunked included
    size_t maxHeadBytes = 16 * 1024;
    size_t maxHeaderCount = 64;
    int headDeadlineMs = 10'000;           // the whole request head, not reset by each byte
    int bodyDeadlineMs = 30'000;
    int idleDeadlineMs = 5'000;            // keep-alive idle between requests
    int shutdownGraceMs = 3'000;           // Stop(): in-flight requests may finish within this
    int lingerMs = 1'000;                  // after a refusal, unread input is drained this long
    std::function<void(const std::string&)> log;   // front-level events (refused framing, …)
    // Called for every request the front refuses itself, with the answer's status (any thread).
    std::function<void(int status)> refused;
};

// The handler threads a front runs when HttpFrontOptions::workerThreads is 0.
int DefaultWorkerThreads();

// What the front does with one request's raw bytes, judged by the same parser settings and
// checks as a live connection (no sockets; used by the fuzz target and tests).
struct FrontVerdict {
    int status = 0;          // 0: a complete request the handler would see; else the refusal's status
    std::string error;       // the refusal's text
    HttpRequest request;     // when status is 0
    size_t consumed = 0;     // bytes of `raw` taken by this request (the rest is the next pipelined one)
    bool incomplete = false; // status 0 but the bytes end before the request does
};
FrontVerdict CheckRawRequest(std::string_view raw, const HttpFrontOptions& options = {});

// The JSON body of every answer the front gives itself.
std::string FrontErrorBody(int status, std::string_view error);

class HttpFront {
public:
    HttpFront(HttpFrontOptions options, HttpHandler handler);
    HttpFront(HttpFrontOptions options, AsyncHttpHandler handler);
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Binds exclusively (no SO_REUSEPORT: a second process on the port fails) and starts serving.
    bool Start(std::string* error = nullptr);
    // Stops accepting, lets requests in flight finish within shutdownGraceMs, closes the rest;
    // returns once every request handed to the handler has been answered.
    void Stop();
    int Port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace GmService
