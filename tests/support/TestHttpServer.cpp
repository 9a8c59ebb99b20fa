/*
 * Runs an httplib server on its own thread, records what arrives and answers with replies set by
 * the test. Each GET or POST passes through Handle, which stores the request, picks the reply for
 * its path or the default, waits out any delay and then answers. The test and the server's threads
 * share the replies, the records and the stop flag, all guarded by _mutex. The destructor wakes
 * delayed handlers before it stops the server and joins the thread.
 */
#include "support/TestHttpServer.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace Engine::Testing {

namespace {
// Returns -1 for a character that is no hex digit, which Decode uses to spot a broken escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
// Turns "+" into a space and "%41" into 4 * 16 + 1 = 65, the letter A. An incomplete or invalid
// escape, such as "%4" at the end or "%zz", is kept as it stands.
std::string Decode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') out += ' ';
        else if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
            i += 2;
        } else out += s[i];
    }
    return out;
}
} // namespace

bool RecordedRequest::HasHeader(const std::string& name) const {
    for (auto& [k, v] : headers)
        if (strcasecmp(k.c_str(), name.c_str()) == 0) return true;
    return false;
}
// Of several headers with the same name, the first one is returned.
std::string RecordedRequest::Header(const std::string& name) const {
    for (auto& [k, v] : headers)
        if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
    return "";
}
bool RecordedRequest::HasField(const std::string& name) const {
    for (auto& [k, v] : fields)
        if (k == name) return true;
    return false;
}
// An absent field and an empty one both give ""; HasField tells them apart. Of repeated fields the
// first wins.
std::string RecordedRequest::Field(const std::string& name) const {
    for (auto& [k, v] : fields)
        if (k == name) return v;
    return "";
}
std::vector<std::string> RecordedRequest::FieldNames() const {
    std::vector<std::string> out;
    for (auto& f : fields) out.push_back(f.first);
    return out;
}

// Splits before decoding, so an encoded "&" or "=" stays part of its value: "a=1&b&c=x%3Dy" gives
// a = "1", b = "" and c = "x=y". An empty piece inside "&&" becomes a field with an empty name,
// while a trailing "&" adds nothing.
std::vector<std::pair<std::string, std::string>> TestHttpServer::DecodeForm(const std::string& body) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t pos = 0;
    while (pos < body.size()) {
        size_t amp = body.find('&', pos);
        if (amp == std::string::npos) amp = body.size();
        std::string pair = body.substr(pos, amp - pos);
        size_t eq = pair.find('=');
        if (eq == std::string::npos) out.emplace_back(Decode(pair), "");
        else out.emplace_back(Decode(pair.substr(0, eq)), Decode(pair.substr(eq + 1)));
        pos = amp + 1;
    }
    return out;
}

TestHttpServer::TestHttpServer() : _server(std::make_unique<httplib::Server>()) {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
    _server->Post(R"(/.*)", handler);
    _server->Get(R"(/.*)", handler);
    // Idle connections close within ~10 ms, so stopping never waits on a client's cached connection.
    _server->set_keep_alive_timeout(0);
    _server->set_tcp_nodelay(true);
    // Bound here and not on the thread, so the port is known and a failure can be thrown to the
    // caller.
    _port = _server->bind_to_any_port("127.0.0.1");
    if (_port <= 0) throw std::runtime_error("TestHttpServer: cannot bind a loopback port");
    _thread = std::thread([this] { _server->listen_after_bind(); });
    // httplib's stop() does nothing until the accept loop runs, and the loop then never ends: a
    // server stopped right after it was made (a test that never used it, on a busy machine) hung
    // the test in the join. Wait for the loop; connections made meanwhile wait in the backlog.
    for (int i = 0; i < 10000 && !_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestHttpServer::~TestHttpServer() {
    {
        // Changing the flag under the lock matters: otherwise a handler that has just tested it
        // but is not yet waiting would miss the notification and sleep for its full delay.
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _stopCv.notify_all();
    _server->stop();
    if (_thread.joinable()) _thread.join();
}

std::string TestHttpServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(_port); }

void TestHttpServer::SetReply(const std::string& path, TestReply reply) {
    std::lock_guard lock(_mutex);
    _replies[path] = std::move(reply);
}
void TestHttpServer::SetDefaultReply(TestReply reply) {
    std::lock_guard lock(_mutex);
    _default = std::move(reply);
}

std::vector<RecordedRequest> TestHttpServer::Requests() const {
    std::lock_guard lock(_mutex);
    return _requests;
}
std::vector<RecordedRequest> TestHttpServer::Requests(const std::string& path) const {
    std::lock_guard lock(_mutex);
    std::vector<RecordedRequest> out;
    for (auto& r : _requests)
        if (r.path == path) out.push_back(r);
    return out;
}
size_t TestHttpServer::RequestCount(const std::string& path) const {
    if (path.empty()) {
        // Locked only in this branch. Requests(path) below takes the same non-recursive mutex, so
        // holding it there would deadlock.
        std::lock_guard lock(_mutex);
        return _requests.size();
    }
    return Requests(path).size();
}
void TestHttpServer::ClearRequests() {
    std::lock_guard lock(_mutex);
    _requests.clear();
}

// Recording comes before the delay, so a test can see a request whose answer is still pending.
void TestHttpServer::Handle(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest rec;
    rec.method = req.method;
    rec.path = req.path;
    rec.body = req.body;
    for (auto& [k, v] : req.headers) rec.headers.emplace_back(k, v);
    rec.fields = DecodeForm(req.body);
    TestReply reply;
    {
        std::unique_lock lock(_mutex);
        _requests.push_back(std::move(rec));
        auto it = _replies.find(req.path);
        // Copied, because the reply is used after the lock is released, when SetReply may already
        // have replaced the stored one.
        reply = it != _replies.end() ? it->second : _default;
        if (reply.delaySeconds > 0)
            _stopCv.wait_for(lock, std::chrono::duration<double>(reply.delaySeconds), [this] { return _stopping; });
    }
    res.status = reply.status;
    // The extra 64 bytes keep the promised length above zero even when the reply body is empty.
    if (reply.closeConnection) {
        // Promise a body, then fail to write it: the server drops the connection mid-answer.
        res.set_content_provider(reply.body.size() + 64, reply.contentType,
                                 [](size_t, size_t, httplib::DataSink&) { return false; });
        return;
    }
    res.set_content(reply.body, reply.contentType);
}

// The initializer runs once, so each later call returns the same port. If it throws, the next call
// tries again.
int TestHttpServer::RefusingPort() {
    static int port = [] {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system choose a free one; getsockname below reads back which it was.
        addr.sin_port = 0;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            throw std::runtime_error("RefusingPort: cannot bind");
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        return static_cast<int>(ntohs(addr.sin_port));  // fd stays open, never listens
    }();
    return port;
}

} // namespace Engine::Testing
