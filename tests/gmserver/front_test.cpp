// The HTTP front on its own: framing, limits, deadlines, pipelining and shutdown over real
// loopback sockets, with a handler that echoes what it was given.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "HttpFront.h"
#include "RawClient.h"

using namespace GmService;
using GmTest::PostText;
using GmTest::RawClient;
using nlohmann::json;

namespace {

class FrontTest : public ::testing::Test {
protected:
    void Start(HttpFrontOptions o = {}) {
        o.bind = "127.0.0.1";
        o.port = 0;
        if (o.maxBodyBytes == 1024 * 1024) o.maxBodyBytes = 64 * 1024;
        _front = std::make_unique<HttpFront>(o, [this](const HttpRequest& r) {
            ++_handled;
            if (r.path == "/block") {
                std::unique_lock lock(_mutex);
                _blocked = true;
                _cv.notify_all();
                _cv.wait(lock, [this] { return _release; });
            }
            HttpResponse res;
            res.body = json{{"ServerReturnCode", 0}, {"method", r.method}, {"path", r.path}, {"query", r.query},
                            {"size", r.body.size()}, {"body", r.body.substr(0, 64)}}
                           .dump();
            return res;
        });
        std::string error;
        ASSERT_TRUE(_front->Start(&error)) << error;
    }
    void TearDown() override {
        Release();
        if (_front) _front->Stop();
    }
    void WaitBlocked() {
        std::unique_lock lock(_mutex);
        ASSERT_TRUE(_cv.wait_for(lock, std::chrono::seconds(10), [this] { return _blocked; }));
    }
    void Release() {
        std::lock_guard lock(_mutex);
        _release = true;
        _cv.notify_all();
    }
    int Port() const { return _front->Port(); }

    std::unique_ptr<HttpFront> _front;
    std::atomic<int> _handled{0};
    std::mutex _mutex;
    std::condition_variable _cv;
    bool _blocked = false, _release = false;
};

std::string Chunked(const std::vector<size_t>& sizes, char fill = 'x') {
    std::string out;
    for (size_t n : sizes) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "%zx\r\n", n);
        out += hex + std::string(n, fill) + "\r\n";
    }
    return out + "0\r\n\r\n";
}

const std::string kHead = "POST /x HTTP/1.1\r\nHost: t\r\n";

// Requests the front refuses by itself: the status, and always a JSON answer, then a close.
struct RefusalCase {
    std::string name;
    std::string bytes;
    int status;
};

// `n` header fields in all: Host, n - 2 others, Content-Length: 0.
std::string WithFields(int n) {
    std::string head = kHead;
    for (int i = 0; i < n - 2; ++i) head += "X-H" + std::to_string(i) + ": v\r\n";
    return head + "Content-Length: 0\r\n\r\n";
}

std::vector<RefusalCase> Refusals() {
    std::string manyHeaders;
    for (int i = 0; i < 100; ++i) manyHeaders += "X-H" + std::to_string(i) + ": v\r\n";
    return {
        {"Content-Length with Transfer-Encoding", kHead + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        {"Transfer-Encoding with Content-Length", kHead + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n", 400},
        {"duplicate equal Content-Length", kHead + "Content-Length: 3\r\nContent-Length: 3\r\n\r\nabc", 400},
        {"duplicate differing Content-Length", kHead + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", 400},
        {"Content-Length list", kHead + "Content-Length: 3, 3\r\n\r\nabc", 400},
        {"garbage Content-Length", kHead + "Content-Length: 3x\r\n\r\nabc", 400},
        {"negative Content-Length", kHead + "Content-Length: -1\r\n\r\n", 400},
        {"gzip Content-Encoding", kHead + "Content-Encoding: gzip\r\nContent-Length: 4\r\n\r\n\x1f\x8b\x08\x00", 415},
        {"gzip Content-Encoding, chunked body still coming", kHead + "Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", 415},
        {"identity Content-Encoding", kHead + "Content-Encoding: identity\r\nContent-Length: 1\r\n\r\na", 415},
        {"gzip Transfer-Encoding", kHead + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 400},
        {"header flood", kHead + manyHeaders + "Content-Length: 0\r\n\r\n", 431},
        {"one header field too many", WithFields(65), 431},
        {"head too large", kHead + "X-Big: " + std::string(20'000, 'a') + "\r\nContent-Length: 0\r\n\r\n", 431},
        {"declared body too large", kHead + "Content-Length: 2000000\r\n\r\n", 413},
        {"chunked body too large", kHead + "Transfer-Encoding: chunked\r\n\r\n" + Chunked({40'000, 40'000}), 413},
        {"endless chunk extension", kHead + "Transfer-Encoding: chunked\r\n\r\n1;" + std::string(300'000, 'e'), 400},
        {"bad chunk size", kHead + "Transfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n", 400},
        {"bad request line", "POST /x HTTP/1.1 extra\r\nHost: t\r\n\r\n", 400},
        {"unknown HTTP version", "POST /x HTTP/2.0\r\nHost: t\r\nContent-Length: 0\r\n\r\n", 400},
    };
}

} // namespace

TEST_F(FrontTest, RefusesBadFramingWithJsonAndCloses) {
    Start();
    for (const auto& c : Refusals()) {
        SCOPED_TRACE(c.name);
        RawClient client(Port());
        ASSERT_TRUE(client.connected());
        client.Send(c.bytes);
        auto a = client.ReadFinal();
        ASSERT_TRUE(a);
        EXPECT_EQ(a->status, c.status);
        json body = json::parse(a->body, nullptr, false);
        ASSERT_TRUE(body.is_object()) << a->body;
        EXPECT_NE(body.value("ServerReturnCode", 0), 0);
        EXPECT_TRUE(body["error"].is_string());
        EXPECT_EQ(a->Header("Connection"), "close");
        EXPECT_TRUE(client.WaitClosed());
    }
    EXPECT_EQ(_handled, 0);
}

TEST_F(FrontTest, RawRequestCheckAgreesWithTheLiveFront) {
    HttpFrontOptions o;
    o.maxBodyBytes = 64 * 1024;
    for (const auto& c : Refusals()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckRawRequest(c.bytes, o).status, c.status);
    }
    // Two pipelined requests: the first is taken whole, the rest is left for the next.
    std::string two = PostText("/a?q=1", "k=v") + PostText("/b", "");
    auto v = CheckRawRequest(two, o);
    EXPECT_EQ(v.status, 0);
    EXPECT_FALSE(v.incomplete);
    EXPECT_EQ(v.request.path, "/a");
    EXPECT_EQ(v.request.query, "q=1");
    EXPECT_EQ(v.request.body, "k=v");
    EXPECT_EQ(v.consumed, PostText("/a?q=1", "k=v").size());
    auto half = CheckRawRequest(two.substr(0, 30), o);
    EXPECT_EQ(half.status, 0);
    EXPECT_TRUE(half.incomplete);
}

TEST_F(FrontTest, AcceptsBodiesUpToTheLimitInEveryFraming) {
    Start();
    const size_t limit = 64 * 1024;
    struct Case { std::string name, bytes; size_t size; };
    const Case cases[] = {
        {"Content-Length at the limit", PostText("/x", std::string(limit, 'a')), limit},
        {"chunked at the limit", kHead + "Transfer-Encoding: chunked\r\n\r\n" + Chunked({limit / 2, limit / 4, limit / 4}), limit},
        {"chunked, one byte chunks", kHead + "Transfer-Encoding: chunked\r\n\r\n" + Chunked(std::vector<size_t>(50, 1)), 50},
        {"no body", "POST /x HTTP/1.1\r\nHost: t\r\n\r\n", 0},
        {"as many header fields as allowed", WithFields(64), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(Port());
        client.Send(c.bytes);
        auto a = client.ReadFinal();
        ASSERT_TRUE(a);
        EXPECT_EQ(a->status, 200);
        EXPECT_EQ(json::parse(a->body)["size"], c.size);
    }
}

TEST_F(FrontTest, PipelinedRequestsAreAnsweredInOrder) {
    Start();
    RawClient client(Port());
    std::string burst;
    for (int i = 0; i < 20; ++i)
        burst += i % 3 == 0 ? kHead + "Transfer-Encoding: chunked\r\n\r\n" + Chunked({static_cast<size_t>(i + 1)})
                            : PostText("/p" + std::to_string(i), "n=" + std::to_string(i));
    ASSERT_TRUE(client.Send(burst));
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        auto a = client.ReadFinal();
        ASSERT_TRUE(a);
        json b = json::parse(a->body);
        if (i % 3 == 0) EXPECT_EQ(b["size"], i + 1);
        else {
            EXPECT_EQ(b["path"], "/p" + std::to_string(i));
            EXPECT_EQ(b["body"], "n=" + std::to_string(i));
        }
    }
    EXPECT_EQ(_handled, 20);
}

TEST_F(FrontTest, ExpectContinueGetsAnInterimAnswerBeforeTheBody) {
    Start();
    RawClient client(Port());
    client.Send(kHead + "Expect: 100-continue\r\nContent-Length: 5\r\n\r\n");
    auto interim = client.Read();
    ASSERT_TRUE(interim);
    EXPECT_EQ(interim->status, 100);
    client.Send("hello");
    auto a = client.ReadFinal();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 200);
    EXPECT_EQ(json::parse(a->body)["body"], "hello");
}

// Slow senders and idle sockets hold no thread: with one I/O thread and one handler thread, a
// normal client is answered while every one of them is still connected.
TEST_F(FrontTest, SlowAndIdleConnectionsDoNotStallOthers) {
    HttpFrontOptions o;
    o.ioThreads = 1;
    o.workerThreads = 1;
    o.headDeadlineMs = 60'000;
    o.bodyDeadlineMs = 60'000;
    o.idleDeadlineMs = 60'000;
    Start(o);
    std::vector<RawClient> crowd;
    for (int i = 0; i < 50; ++i) crowd.emplace_back(Port());                 // idle
    for (int i = 0; i < 20; ++i) {                                           // half a head
        crowd.emplace_back(Port());
        crowd.back().Send("POST /slow HTTP/1.1\r\nHost: t\r\nX-Drip: ");
    }
    for (int i = 0; i < 10; ++i) {                                           // half a body
        crowd.emplace_back(Port());
        crowd.back().Send(kHead + "Content-Length: 100\r\n\r\nabc");
    }
    for (int round = 0; round < 5; ++round) {
        RawClient normal(Port());
        normal.Send(PostText("/normal", "a=1"));
        auto a = normal.ReadFinal();
        ASSERT_TRUE(a) << "round " << round;
        EXPECT_EQ(a->status, 200);
        for (auto& c : crowd) c.Send("z");  // one more byte each, as a slow sender would
    }
    // Every slow connection is still open (nothing to read, no close): the normal answers did
    // not wait for their deadlines.
    for (auto& c : crowd) EXPECT_FALSE(c.Readable());
    EXPECT_EQ(_handled, 5);
}

TEST_F(FrontTest, DeadlinesCloseIdleAndSlowConnections) {
    HttpFrontOptions o;
    o.idleDeadlineMs = 100;
    o.headDeadlineMs = 300;
    o.bodyDeadlineMs = 300;
    o.maxHeadBytes = 1u << 30;   // the drip below must meet the deadline, not the size limit
    Start(o);
    // No request at all: closed without an answer.
    RawClient idle(Port());
    std::string rest;
    EXPECT_TRUE(idle.WaitClosed(&rest));
    EXPECT_EQ(rest, "");
    // A body that stops coming: 408.
    RawClient body(Port());
    body.Send(kHead + "Content-Length: 10\r\n\r\nabc");
    auto b = body.ReadFinal();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->status, 408);
    // A head that keeps coming a byte at a time: the deadline is for the whole head, so the
    // 408 arrives while bytes are still being sent (a deadline reset by each byte never would).
    RawClient drip(Port());
    ASSERT_TRUE(drip.Send("POST /x HTTP/1.1\r\nX-A: "));
    bool cutOff = false;
    for (int i = 0; i < 20'000'000 && !cutOff; ++i) {
        if (!drip.Send("a")) break;
        cutOff = i % 64 == 0 && drip.Readable();
    }
    EXPECT_TRUE(cutOff);
    auto d = drip.ReadFinal();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->status, 408);
    EXPECT_TRUE(drip.WaitClosed());
    EXPECT_EQ(_handled, 0);
}

TEST_F(FrontTest, StopFinishesRequestsInFlightAndClosesTheRest) {
    HttpFrontOptions o;
    o.shutdownGraceMs = 10'000;
    Start(o);
    RawClient idle(Port());
    RawClient slowHead(Port());
    slowHead.Send("POST /x HTTP/1.1\r\nHo");
    RawClient inFlight(Port());
    inFlight.Send(PostText("/block", "a=1"));
    WaitBlocked();
    std::thread stopper([this] { _front->Stop(); });
    // Idle connections and unfinished heads are closed at once, while the request in flight
    // still waits in its handler.
    EXPECT_TRUE(idle.WaitClosed());
    EXPECT_TRUE(slowHead.WaitClosed());
    Release();
    auto a = inFlight.ReadFinal();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 200);
    EXPECT_EQ(a->Header("Connection"), "close");
    stopper.join();
    EXPECT_FALSE(RawClient(Port()).connected());
}

TEST_F(FrontTest, SecondFrontOnTheSamePortFailsToStart) {
    Start();
    HttpFrontOptions o;
    o.port = Port();
    HttpFront second(o, [](const HttpRequest&) { return HttpResponse{}; });
    std::string error;
    EXPECT_FALSE(second.Start(&error));
    EXPECT_NE(error.find("cannot bind 127.0.0.1:" + std::to_string(Port())), std::string::npos) << error;
    // The first still serves.
    RawClient client(Port());
    client.Send(PostText("/x", ""));
    auto a = client.ReadFinal();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 200);
}

// The asynchronous form: the handler runs on the I/O thread and answers through its HttpReply,
// here held by the test and answered from the test's thread.
class AsyncFrontTest : public ::testing::Test {
protected:
    void Start(HttpFrontOptions o = {}) {
        o.bind = "127.0.0.1";
        o.port = 0;
        _front = std::make_unique<HttpFront>(o, AsyncHttpHandler([this](const HttpRequest& r, HttpReply reply) {
            if (r.path == "/throw") throw std::runtime_error("handler fault");
            if (r.path == "/drop") return;   // the reply goes without an answer
            std::lock_guard lock(_mutex);
            _held.push_back({r.path, std::move(reply)});
            _cv.notify_all();
        }));
        std::string error;
        ASSERT_TRUE(_front->Start(&error)) << error;
    }
    void TearDown() override {
        AnswerAll();
        if (_front) _front->Stop();
    }
    // Waits until `n` requests are held.
    bool WaitHeld(size_t n) {
        std::unique_lock lock(_mutex);
        return _cv.wait_for(lock, std::chrono::seconds(10), [&] { return _held.size() >= n; });
    }
    size_t Held() {
        std::lock_guard lock(_mutex);
        return _held.size();
    }
    // Answers the held request `i` with its path.
    void Answer(size_t i) {
        std::pair<std::string, HttpReply> held("", HttpReply([](HttpResponse) {}));
        {
            std::lock_guard lock(_mutex);
            held = _held.at(i);
        }
        HttpResponse res;
        res.body = json{{"ServerReturnCode", 0}, {"path", held.first}}.dump();
        held.second(res);
    }
    void AnswerAll() {
        for (size_t i = 0; i < Held(); ++i) Answer(i);
    }
    int Port() const { return _front->Port(); }

    std::unique_ptr<HttpFront> _front;
    std::mutex _mutex;
    std::condition_variable _cv;
    std::vector<std::pair<std::string, HttpReply>> _held;
};

TEST_F(AsyncFrontTest, AnswersComeWhenTheReplyIsCalledAndPipelinedOnesStayInOrder) {
    Start();
    RawClient client(Port());
    ASSERT_TRUE(client.Send(PostText("/a", "") + PostText("/b", "") + PostText("/c", "")));
    ASSERT_TRUE(WaitHeld(1));
    // The next request of a connection is handed over only once the one before is answered.
    RawClient other(Port());
    ASSERT_TRUE(other.Send(PostText("/other", "")));
    ASSERT_TRUE(WaitHeld(2));
    EXPECT_FALSE(client.Readable());
    EXPECT_EQ(Held(), 2u);
    Answer(1);
    auto o = other.ReadFinal();
    ASSERT_TRUE(o);
    EXPECT_EQ(json::parse(o->body)["path"], "/other");
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Answer(i == 0 ? 0 : i + 1);
        if (i < 2) {
            ASSERT_TRUE(WaitHeld(i + 3));
        }
        auto a = client.ReadFinal();
        ASSERT_TRUE(a);
        EXPECT_EQ(json::parse(a->body)["path"], std::string("/") + "abc"[i]);
    }
    // A second answer through a copy of an answered reply is ignored.
    Answer(0);
    client.Send(PostText("/d", ""));
    ASSERT_TRUE(WaitHeld(5));
    Answer(4);
    auto d = client.ReadFinal();
    ASSERT_TRUE(d);
    EXPECT_EQ(json::parse(d->body)["path"], "/d");
}

TEST_F(AsyncFrontTest, AThrowingHandlerOrALostReplyAnswers500) {
    Start();
    for (const char* path : {"/throw", "/drop"}) {
        SCOPED_TRACE(path);
        RawClient client(Port());
        auto a = client.Exchange(PostText(path, ""));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->status, 500);
        json body = json::parse(a->body, nullptr, false);
        ASSERT_TRUE(body.is_object()) << a->body;
        EXPECT_NE(body.value("ServerReturnCode", 0), 0);
        EXPECT_EQ(a->Header("Connection"), "close");
        EXPECT_TRUE(client.WaitClosed());
    }
    // The front goes on.
    RawClient client(Port());
    ASSERT_TRUE(client.Send(PostText("/next", "")));
    ASSERT_TRUE(WaitHeld(1));
    AnswerAll();
    auto next = client.ReadFinal();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200);
}

TEST_F(AsyncFrontTest, StopWaitsForEveryRequestHandedOver) {
    HttpFrontOptions o;
    o.shutdownGraceMs = 50;   // the grace ends long before the answer comes
    Start(o);
    RawClient idle(Port());
    RawClient inFlight(Port());
    inFlight.Send(PostText("/slow", ""));
    ASSERT_TRUE(WaitHeld(1));
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        _front->Stop();
        stopped = true;
    });
    EXPECT_TRUE(idle.WaitClosed());
    // Past the grace the connection is closed, but Stop still waits for the answer: it may come
    // from another thread at any time, and must find the front there.
    EXPECT_TRUE(inFlight.WaitClosed());
    EXPECT_FALSE(stopped);
    Answer(0);
    stopper.join();
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(RawClient(Port()).connected());
}
