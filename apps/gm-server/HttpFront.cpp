#include "HttpFront.h"

#include "ThreadName.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

namespace GmService {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Parser = http::request_parser<http::string_body>;

const std::string* HttpRequest::Header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (beast::iequals(k, name)) return &v;
    return nullptr;
}

std::string FrontErrorBody(int status, std::string_view error) {
    return nlohmann::json{{"ServerReturnCode", status >= 500 ? -1 : 1}, {"error", std::string(error)}}.dump();
}

namespace {

struct Refusal {
    int status = 0;
    std::string error;
    explicit operator bool() const { return status != 0; }
};

void ConfigureParser(Parser& p, const HttpFrontOptions& o) {
    p.header_limit(static_cast<std::uint32_t>(o.maxHeadBytes));
    p.body_limit(o.maxBodyBytes);
}

// A parse error, as the answer the front gives for it.
Refusal FromParseError(const beast::error_code& ec) {
    if (ec == http::error::header_limit) return {431, "request head too large"};
    if (ec == http::error::body_limit) return {413, "request body too large"};
    if (ec == http::error::bad_content_length || ec == http::error::multiple_content_length)
        return {400, "bad or conflicting Content-Length"};
    if (ec == http::error::bad_transfer_encoding) return {400, "bad or conflicting Transfer-Encoding"};
    if (ec == http::error::bad_method) return {400, "bad method"};
    if (ec == http::error::bad_version) return {400, "bad HTTP version"};
    return {400, "malformed request (" + ec.message() + ")"};
}

// Checks of a complete head beyond what the parser enforces. The parser already refuses
// Content-Length with chunked and differing Content-Length values; equal duplicates, a
// Transfer-Encoding other than plain chunked and any Content-Encoding are refused here.
Refusal CheckHead(const Parser& p, const HttpFrontOptions& o) {
    const auto& h = p.get();
    size_t count = 0, contentLength = 0, transferEncoding = 0;
    for (const auto& f : h) {
        ++count;
        if (f.name() == http::field::content_length) {
            ++contentLength;
            // Only plain digits: the parser would take a list of equal values ("5, 5").
            auto value = f.value();
            if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos)
                return {400, "bad Content-Length"};
        }
        else if (f.name() == http::field::transfer_encoding) {
            ++transferEncoding;
            if (!beast::iequals(f.value(), "chunked")) return {400, "unsupported Transfer-Encoding"};
        } else if (f.name() == http::field::content_encoding)
            return {415, "Content-Encoding is not accepted; send the body unencoded"};
    }
    if (count > o.maxHeaderCount) return {431, "too many header fields"};
    if (contentLength > 1) return {400, "duplicate Content-Length"};
    if (transferEncoding > 1) return {400, "duplicate Transfer-Encoding"};
    if (contentLength && transferEncoding) return {400, "both Content-Length and Transfer-Encoding"};
    if (h.version() != 10 && h.version() != 11) return {400, "unsupported HTTP version"};
    return {};
}

// Bytes the parser holds back while it waits for the rest of a line: the head (bounded by its
// limit) or a chunk header, whose extensions the parser does not bound. Past this, refuse.
size_t MaxUnparsed(const HttpFrontOptions& o) { return o.maxHeadBytes + 64 * 1024; }
const Refusal kChunkHeaderTooLong{400, "chunk header too long"};

HttpResponse ErrorResponse(int status, std::string_view error) {
    HttpResponse r;
    r.status = status;
    r.body = FrontErrorBody(status, error);
    r.close = true;
    return r;
}

HttpRequest ToRequest(Parser& p, std::string remote) {
    auto& m = p.get();
    HttpRequest r;
    r.method = std::string(m.method_string());
    r.target = std::string(m.target());
    auto q = r.target.find('?');
    r.path = r.target.substr(0, q);
    r.query = q == std::string::npos ? "" : r.target.substr(q + 1);
    for (const auto& f : m) r.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
    r.body = std::move(m.body());
    r.remoteAddress = std::move(remote);
    return r;
}

// A fixed pool of handler threads fed by one queue.
class WorkerPool {
public:
    explicit WorkerPool(int n) {
        for (int i = 0; i < n; ++i)
            _threads.emplace_back([this, i] {
                NameThisThread("gm-worker-" + std::to_string(i));
                Run();
            });
    }
    ~WorkerPool() { Stop(); }
    void Post(std::function<void()> job) {
        {
            std::lock_guard lock(_mutex);
            _jobs.push_back(std::move(job));
        }
        _cv.notify_one();
    }
    // Finishes the jobs in hand, drops queued ones, joins.
    void Stop() {
        {
            std::lock_guard lock(_mutex);
            _stop = true;
        }
        _cv.notify_all();
        for (auto& t : _threads)
            if (t.joinable()) t.join();
        _threads.clear();
        _jobs.clear();
    }

private:
    void Run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(_mutex);
                _cv.wait(lock, [this] { return _stop || !_jobs.empty(); });
                if (_stop) return;
                job = std::move(_jobs.front());
                _jobs.pop_front();
            }
            job();
        }
    }
    std::mutex _mutex;
    std::condition_variable _cv;
    std::deque<std::function<void()>> _jobs;
    std::vector<std::thread> _threads;
    bool _stop = false;
};

// Jobs handed to one I/O thread by other threads, run together: a commit's worth of answers
// costs the thread one wake-up, and the thread that hands them over one post, not one each.
class Inbox {
public:
    explicit Inbox(net::io_context::executor_type executor) : _executor(executor) {}
    net::io_context::executor_type executor() const { return _executor; }
    void Post(std::function<void()> job) {
        bool schedule = false;
        {
            std::lock_guard lock(_mutex);
            _jobs.push_back(std::move(job));
            schedule = !_scheduled;
            _scheduled = true;
        }
        if (schedule) net::post(_executor, [this] { Drain(); });
    }

private:
    void Drain() {
        {
            std::lock_guard lock(_mutex);
            _running.swap(_jobs);
            _scheduled = false;
        }
        for (auto& job : _running) job();
        _running.clear();
    }
    net::io_context::executor_type _executor;
    std::mutex _mutex;
    std::vector<std::function<void()>> _jobs;
    std::vector<std::function<void()>> _running;   // the I/O thread's own
    bool _scheduled = false;
};

int DefaultThreads() {
    unsigned n = std::thread::hardware_concurrency();
    return n ? static_cast<int>(n) : 4;
}

} // namespace

// Handlers mostly wait for a commit; enough of them lets one commit carry many requests.
int DefaultWorkerThreads() { return std::clamp(16 * DefaultThreads(), 64, 256); }

FrontVerdict CheckRawRequest(std::string_view raw, const HttpFrontOptions& options) {
    FrontVerdict v;
    Parser p;
    ConfigureParser(p, options);
    p.eager(true);
    beast::error_code ec;
    bool headChecked = false;
    while (v.consumed < raw.size() && !p.is_done()) {
        size_t n = p.put(net::buffer(raw.data() + v.consumed, raw.size() - v.consumed), ec);
        v.consumed += n;
        bool needMore = ec == http::error::need_more;
        if (ec && !needMore) {
            auto r = FromParseError(ec);
            v.status = r.status;
            v.error = r.error;
            return v;
        }
        // The head is judged as soon as it is complete, even when the body is still to come.
        if (!headChecked && p.is_header_done()) {
            headChecked = true;
            if (auto r = CheckHead(p, options)) {
                v.status = r.status;
                v.error = r.error;
                return v;
            }
        }
        if (needMore || n == 0) break;
    }
    if (!p.is_done()) {
        if (p.is_header_done() && raw.size() - v.consumed > MaxUnparsed(options)) {
            v.status = kChunkHeaderTooLong.status;
            v.error = kChunkHeaderTooLong.error;
            return v;
        }
        v.incomplete = true;
        return v;
    }
    v.request = ToRequest(p, "");
    return v;
}

struct HttpReply::State {
    std::function<void(HttpResponse)> send;
    std::function<void(std::function<void()>)> post;
    std::atomic<bool> sent{false};
    ~State() {
        if (!sent.exchange(true)) send(ErrorResponse(500, "internal error"));
    }
};

HttpReply::HttpReply(std::function<void(HttpResponse)> send, std::function<void(std::function<void()>)> post)
    : _state(std::make_shared<State>()) {
    _state->send = std::move(send);
    _state->post = std::move(post);
}

void HttpReply::operator()(HttpResponse response) const {
    if (!_state->sent.exchange(true)) _state->send(std::move(response));
}

bool HttpReply::answered() const { return _state->sent; }

void HttpReply::Post(std::function<void()> job) const {
    auto run = [reply = *this, job = std::move(job)] {
        try {
            job();
        } catch (...) {
            reply(ErrorResponse(500, "internal error"));
        }
    };
    if (_state->post) _state->post(std::move(run));
    else run();
}

struct HttpFront::Impl {
    HttpFrontOptions options;
    HttpHandler handler;            // one of the two
    AsyncHttpHandler asyncHandler;
    std::atomic<bool> stopping{false};
    int port = 0;
    // Requests handed to the asynchronous handler and not answered yet; Stop waits for none
    // (while stopping, the last answer notifies sessionsCv under the lock).
    std::atomic<size_t> unanswered{0};

    // Declared before the io_context: sessions still held by its handlers unregister themselves
    // here when the io_context is destroyed.
    class Session;
    std::mutex sessionsMutex;
    std::condition_variable sessionsCv;
    std::list<std::weak_ptr<Session>> sessions;
    // Sessions with a request past its head. Changed without the lock; while stopping, every
    // change also notifies sessionsCv under the lock, which Stop waits on.
    std::atomic<size_t> busy{0};

    // One io_context per I/O thread, each connection on one of them (round robin): a connection's
    // handlers never need a lock or a strand, and threads do not contend for one scheduler.
    std::vector<std::unique_ptr<net::io_context>> contexts;
    size_t nextContext = 0;   // used by the accept handler only
    // Keep the I/O threads running while a request waits in a handler with no socket operation
    // pending (during Stop the acceptor is closed, and run() would return with work still to do).
    std::vector<net::executor_work_guard<net::io_context::executor_type>> work;
    // One per io_context, after them: jobs still in one hold sessions, which need their context.
    std::vector<std::unique_ptr<Inbox>> inboxes;
    std::optional<tcp::acceptor> acceptor;
    std::optional<net::steady_timer> acceptRetry;
    std::vector<std::thread> ioThreads;
    std::unique_ptr<WorkerPool> workers;

    void Log(const std::string& line) const {
        if (options.log) options.log(line);
    }
    void Accept();
    // Every live session, collected under the lock and used outside it (a session may end
    // when the last reference goes, and its destructor takes the lock).
    std::vector<std::shared_ptr<Session>> LiveSessions();
};

class HttpFront::Impl::Session : public std::enable_shared_from_this<Session> {
public:
    enum class State { Idle, Head, Body, Handling, Writing, Closing };

    Session(Impl& front, tcp::socket socket, Inbox& inbox)
        : _front(front), _socket(std::move(socket)), _timer(_socket.get_executor()), _executor(inbox.executor()),
          _inbox(inbox) {
        beast::error_code ec;
        auto ep = _socket.remote_endpoint(ec);
        if (!ec) _remote = ep.address().to_string();
        _socket.set_option(tcp::no_delay(true), ec);
    }
    ~Session() {
        if (_busy) --_front.busy;
        std::lock_guard lock(_front.sessionsMutex);
        if (_registered) _front.sessions.erase(_self);
        _front.sessionsCv.notify_all();
    }

    // Called once, under sessionsMutex, right after the session joined the list.
    void Registered(std::list<std::weak_ptr<Session>>::iterator self) {
        _self = self;
        _registered = true;
    }
    void Begin() {
        net::post(_socket.get_executor(), [self = shared_from_this()] { self->ReadIdle(); });
    }

    // From any thread: closes now when no request is under way (Stop's first step), or always.
    void Interrupt(bool always) {
        net::post(_socket.get_executor(), [self = shared_from_this(), always] {
            if (always || self->_state == State::Idle || self->_state == State::Head) self->Close();
        });
    }

private:
    void Arm(int ms) {
        ++_generation;
        _timedOut = false;
        _timer.expires_after(std::chrono::milliseconds(ms));
        _timer.async_wait([self = shared_from_this(), gen = _generation](beast::error_code ec) {
            if (ec || gen != self->_generation) return;
            self->_timedOut = true;
            beast::error_code ignored;
            self->_socket.cancel(ignored);
        });
    }
    void Disarm() {
        ++_generation;
        _timer.cancel();
    }
    void SetBusy(bool busy) {
        if (busy == _busy) return;
        _busy = busy;
        if (busy) ++_front.busy;
        else --_front.busy;
        if (_front.stopping) {
            std::lock_guard lock(_front.sessionsMutex);
            _front.sessionsCv.notify_all();
        }
    }

    void ReadIdle() {
        SetBusy(false);
        if (_front.stopping) return Close();
        _state = State::Idle;
        _parser.emplace();
        ConfigureParser(*_parser, _front.options);
        _parser->eager(true);
        _headChecked = false;
        if (_buffer.size() > 0) return StartHead();  // a pipelined request is already here
        Arm(_front.options.idleDeadlineMs);
        Read();
    }

    void StartHead() {
        _state = State::Head;
        Arm(_front.options.headDeadlineMs);
        Parse();
    }

    // One read; the deadline is checked after every read, so a steady trickle cannot outrun it.
    void Read() {
        if (_state == State::Body && _buffer.size() > MaxUnparsed(_front.options)) return Refuse(kChunkHeaderTooLong);
        size_t want = _state == State::Body ? 64 * 1024 : 4096;
        _socket.async_read_some(_buffer.prepare(want), [self = shared_from_this()](beast::error_code ec, size_t n) {
            self->_buffer.commit(n);
            self->OnRead(ec, n);
        });
    }

    void OnRead(beast::error_code ec, size_t n) {
        if (_timedOut) {
            if (_state == State::Idle) return Close();
            return Refuse({408, _state == State::Head ? "request head not received in time" : "request body not received in time"});
        }
        if (ec || n == 0) return Close();  // the client went away (or Stop closed the socket)
        if (_state == State::Idle) return StartHead();
        Parse();
    }

    // Feeds the buffered bytes to the parser: refuses, dispatches a complete request, or reads on.
    void Parse() {
        while (_buffer.size() > 0 && !_parser->is_done()) {
            beast::error_code ec;
            size_t used = _parser->put(_buffer.data(), ec);
            _buffer.consume(used);
            bool needMore = ec == http::error::need_more;
            if (ec && !needMore) return Refuse(FromParseError(ec));
            // The head is judged as soon as it is complete, even when the body is still to come.
            if (_parser->is_header_done() && !_headChecked) {
                _headChecked = true;
                SetBusy(true);
                if (auto r = CheckHead(*_parser, _front.options)) return Refuse(r);
                if (!_parser->is_done()) {
                    _state = State::Body;
                    Arm(_front.options.bodyDeadlineMs);
                    if (beast::iequals(_parser->get()[http::field::expect], "100-continue") && _buffer.size() == 0)
                        return SendContinue();
                }
            }
            if (needMore || used == 0) break;
        }
        if (_parser->is_done()) return Dispatch();
        Read();
    }

    // The client waits for this before it sends the body.
    void SendContinue() {
        auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_, _parser->get().version());
        http::async_write(_socket, *cont, [self = shared_from_this(), cont](beast::error_code ec, size_t) {
            if (self->_timedOut) return self->Refuse({408, "request body not received in time"});
            if (ec) return self->Close();
            self->Read();
        });
    }

    void Dispatch() {
        Disarm();
        _state = State::Handling;
        _keepAlive = _parser->get().keep_alive();
        _version = _parser->get().version();
        auto request = std::make_shared<HttpRequest>(ToRequest(*_parser, _remote));
        _parser.reset();
        if (_front.asyncHandler) return DispatchAsync(*request);
        _front.workers->Post([self = shared_from_this(), request] {
            HttpResponse res;
            try {
                res = self->_front.handler(*request);
            } catch (const std::exception& e) {
                self->_front.Log(std::string("gm-server: handler failed: ") + e.what());
                res = ErrorResponse(500, "internal error");
            } catch (...) {
                res = ErrorResponse(500, "internal error");
            }
            net::post(self->_socket.get_executor(),
                      [self, res = std::move(res)]() mutable { self->Write(std::move(res), false); });
        });
    }

    // The asynchronous handler, on this I/O thread; its answer may come from any thread.
    void DispatchAsync(const HttpRequest& request) {
        ++_front.unanswered;
        Inbox* inbox = &_inbox;
        HttpReply reply(
            [self = shared_from_this()](HttpResponse res) {
                if (self->_executor.running_in_this_thread()) self->Write(std::move(res), false);
                else self->_inbox.Post([self, res = std::move(res)]() mutable { self->Write(std::move(res), false); });
                // Stop waits for the last answer; only then is the lock needed.
                if (--self->_front.unanswered == 0 && self->_front.stopping) {
                    std::lock_guard lock(self->_front.sessionsMutex);
                    self->_front.sessionsCv.notify_all();
                }
            },
            [inbox](std::function<void()> job) { inbox->Post(std::move(job)); });
        try {
            _front.asyncHandler(request, reply);
        } catch (const std::exception& e) {
            _front.Log(std::string("gm-server: handler failed: ") + e.what());
            reply(ErrorResponse(500, "internal error"));
        } catch (...) {
            reply(ErrorResponse(500, "internal error"));
        }
    }

    void Write(HttpResponse res, bool refusal) {
        _state = State::Writing;
        bool close = res.close || refusal || !_keepAlive || _front.stopping;
        auto msg = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(res.status), _version);
        msg->set(http::field::content_type, res.contentType);
        for (auto& [k, v] : res.headers) msg->insert(k, v);
        msg->body() = std::move(res.body);
        msg->keep_alive(!close);
        msg->prepare_payload();
        Arm(_front.options.bodyDeadlineMs);
        http::async_write(_socket, *msg, [self = shared_from_this(), msg, close, refusal](beast::error_code ec, size_t) {
            self->Disarm();
            if (ec) return self->Close();
            if (refusal) return self->Linger();
            if (close) {
                beast::error_code ignored;
                self->_socket.shutdown(tcp::socket::shutdown_send, ignored);
                return self->Linger();
            }
            self->ReadIdle();
        });
    }

    void Refuse(Refusal r) {
        _front.Log("gm-server: refused " + std::to_string(r.status) + " from " + _remote + " (" + r.error + ")");
        if (_front.options.refused) _front.options.refused(r.status);
        _parser.reset();
        _buffer.consume(_buffer.size());
        Write(ErrorResponse(r.status, r.error), true);
    }

    // After the last answer: stop sending, read and drop what the client still sends for a short
    // while, then close, so a closing socket with unread input does not reset the answer away.
    void Linger() {
        SetBusy(false);
        _state = State::Closing;
        beast::error_code ignored;
        _socket.shutdown(tcp::socket::shutdown_send, ignored);
        Arm(_front.options.lingerMs);
        Drain();
    }
    void Drain() {
        _buffer.consume(_buffer.size());
        _socket.async_read_some(_buffer.prepare(16 * 1024), [self = shared_from_this()](beast::error_code ec, size_t n) {
            if (ec || n == 0) return self->Close();
            self->_buffer.commit(n);
            self->Drain();
        });
    }

    void Close() {
        SetBusy(false);
        _state = State::Closing;
        Disarm();
        beast::error_code ignored;
        _socket.shutdown(tcp::socket::shutdown_both, ignored);
        _socket.close(ignored);
    }

    Impl& _front;
    tcp::socket _socket;
    net::steady_timer _timer;
    net::io_context::executor_type _executor;   // the socket's I/O thread
    Inbox& _inbox;                              // and its jobs from other threads
    beast::flat_buffer _buffer;
    std::optional<Parser> _parser;
    std::string _remote;
    State _state = State::Idle;
    unsigned _generation = 0;
    bool _timedOut = false;
    bool _keepAlive = true;
    bool _busy = false;
    bool _headChecked = false;
    unsigned _version = 11;
    std::list<std::weak_ptr<Session>>::iterator _self;
    bool _registered = false;
};

void HttpFront::Impl::Accept() {
    size_t index = nextContext++ % contexts.size();
    net::io_context& target = *contexts[index];
    acceptor->async_accept(target, [this, index](beast::error_code ec, tcp::socket socket) {
        if (stopping || !acceptor->is_open()) return;
        if (ec) {
            // Out of descriptors or memory: try again shortly instead of spinning on the error.
            Log("gm-server: accept failed: " + ec.message());
            acceptRetry->expires_after(std::chrono::milliseconds(50));
            acceptRetry->async_wait([this](beast::error_code e) {
                if (!e && !stopping) Accept();
            });
            return;
        }
        auto session = std::make_shared<Session>(*this, std::move(socket), *inboxes[index]);
        {
            std::lock_guard lock(sessionsMutex);
            session->Registered(sessions.insert(sessions.end(), session));
        }
        session->Begin();
        Accept();
    });
}

std::vector<std::shared_ptr<HttpFront::Impl::Session>> HttpFront::Impl::LiveSessions() {
    std::vector<std::shared_ptr<Session>> out;
    std::lock_guard lock(sessionsMutex);
    for (auto& w : sessions)
        if (auto s = w.lock()) out.push_back(std::move(s));
    return out;
}

HttpFront::HttpFront(HttpFrontOptions options, HttpHandler handler) : _impl(std::make_unique<Impl>()) {
    _impl->options = std::move(options);
    _impl->handler = std::move(handler);
}

HttpFront::HttpFront(HttpFrontOptions options, AsyncHttpHandler handler) : _impl(std::make_unique<Impl>()) {
    _impl->options = std::move(options);
    _impl->asyncHandler = std::move(handler);
}

HttpFront::~HttpFront() { Stop(); }

int HttpFront::Port() const { return _impl ? _impl->port : 0; }

bool HttpFront::Start(std::string* error) {
    auto& im = *_impl;
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        im.acceptor.reset();
        return false;
    };
    beast::error_code ec;
    auto address = net::ip::make_address(im.options.bind, ec);
    if (ec) {
        net::io_context resolving;
        tcp::resolver resolver(resolving);
        auto results = resolver.resolve(im.options.bind, "", ec);
        if (ec || results.empty()) return fail("cannot resolve bind address " + im.options.bind);
        address = results.begin()->endpoint().address();
    }
    tcp::endpoint endpoint(address, static_cast<unsigned short>(im.options.port));
    std::string where = im.options.bind + ":" + std::to_string(im.options.port);
    int ioThreads = im.options.ioThreads > 0 ? im.options.ioThreads : DefaultThreads();
    for (int i = 0; i < ioThreads; ++i) {
        im.contexts.push_back(std::make_unique<net::io_context>(1));
        im.inboxes.push_back(std::make_unique<Inbox>(im.contexts.back()->get_executor()));
    }
    im.acceptor.emplace(*im.contexts[0]);  // Stop closes it through a post to this context
    im.acceptRetry.emplace(im.acceptor->get_executor());
    im.acceptor->open(endpoint.protocol(), ec);
    if (ec) return fail("cannot open a socket for " + where + ": " + ec.message());
    // SO_REUSEADDR only lets a restart bind past TIME_WAIT; on Linux it never lets two listeners
    // share the port (that would take SO_REUSEPORT, which is never set).
    im.acceptor->set_option(net::socket_base::reuse_address(true), ec);
    im.acceptor->bind(endpoint, ec);
    if (ec) return fail("cannot bind " + where + ": " + ec.message());
    im.acceptor->listen(net::socket_base::max_listen_connections, ec);
    if (ec) return fail("cannot listen on " + where + ": " + ec.message());
    im.port = im.acceptor->local_endpoint().port();

    if (!im.asyncHandler) {
        int workerThreads = im.options.workerThreads > 0 ? im.options.workerThreads : DefaultWorkerThreads();
        im.workers = std::make_unique<WorkerPool>(workerThreads);
    }
    for (auto& c : im.contexts) im.work.push_back(net::make_work_guard(*c));
    im.Accept();
    for (size_t i = 0; i < im.contexts.size(); ++i)
        im.ioThreads.emplace_back([ctx = im.contexts[i].get(), i] {
            NameThisThread("gm-io-" + std::to_string(i));
            ctx->run();
        });
    return true;
}

void HttpFront::Stop() {
    if (!_impl || _impl->ioThreads.empty()) return;
    auto& im = *_impl;
    im.stopping = true;
    net::post(im.acceptor->get_executor(), [&im] {
        beast::error_code ignored;
        im.acceptor->close(ignored);
        im.acceptRetry->cancel();
    });
    auto each = [&im](bool always) {
        for (auto& s : im.LiveSessions()) s->Interrupt(always);
    };
    // Idle connections and unfinished heads go now; requests in flight get the grace period.
    each(false);
    {
        std::unique_lock lock(im.sessionsMutex);
        im.sessionsCv.wait_for(lock, std::chrono::milliseconds(im.options.shutdownGraceMs),
                               [&im] { return im.busy == 0; });
    }
    each(true);
    {
        std::unique_lock lock(im.sessionsMutex);
        im.sessionsCv.wait_for(lock, std::chrono::milliseconds(200), [&im] { return im.sessions.empty(); });
    }
    // Handler threads finish the requests in hand; queued ones are dropped.
    if (im.workers) im.workers->Stop();
    // Every request handed to the asynchronous handler gets its answer (a write a store has taken
    // is answered when it commits) before the I/O threads end: it may come from another thread.
    {
        std::unique_lock lock(im.sessionsMutex);
        im.sessionsCv.wait(lock, [&im] { return im.unanswered == 0; });
    }
    im.work.clear();
    for (auto& c : im.contexts) c->stop();
    for (auto& t : im.ioThreads) t.join();
    im.ioThreads.clear();
}

} // namespace GmService
