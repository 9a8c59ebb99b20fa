/*
 * Sends form posts to a local TestHttpServer and checks both what the server received and how the
 * request ended. Http::PostForm returns at once; the request then advances while a TestWorld is
 * stepped, and its result, status, error and body are read once it is done. A world must be
 * running when a request is posted, otherwise it comes back already failed. Ending the world ends
 * the requests still in flight.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/core/Component.h"
#include "platform/http/Http.h"
#include "support/TestHttpServer.h"
#include "support/TestWorld.h"

using namespace Engine;
using Engine::Testing::TestHttpServer;
using Engine::Testing::TestReply;
using Engine::Testing::TestWorld;

namespace {

// Steps frames until the request is done. Callers wrap it in ASSERT_TRUE, because the checks after
// it make sense only for a finished request.
bool Finish(TestWorld& w, const std::shared_ptr<HttpRequest>& r, double timeout = 10) {
    return w.RunUntil([&] { return r->isDone(); }, timeout);
}

// A component because coroutines are started on one; it lets a test see in which frame a waiting
// routine goes on.
struct Poster : Component {
    // The url is taken by value so the coroutine frame keeps its own copy; a reference to the
    // caller's temporary would dangle after the first suspension. The two pointers must stay valid
    // until the routine is done.
    Routine Send(std::string url, long* frameSeen, long* status) {
        auto req = Http::PostForm(url, {{"k", "v"}});
        co_yield req->Wait();
        *frameSeen = Time::frameCount();
        *status = req->status();
    }
};

} // namespace

TEST(HttpTest, PostsFormFieldsInOrderEncodedWithoutExpectOrChunking) {
    TestWorld w;
    TestHttpServer server;
    server.SetReply("/initialize", {.status = 200, .body = R"({"ServerReturnCode":0,"playerId":12})"});
    const std::string longValue(3000, 'x');  // large enough that curl would add "Expect" by itself
    // The values cover a space, the form separators, a non-ASCII letter and an empty value. The
    // names are not in alphabetical order, so a sorting container on the way would be noticed.
    FormFields fields = {{"clientApiVersion", "1.2"}, {"secretKey", "a b&c=d+e/ü"}, {"gameId", "7"},
                         {"zeta", "1"}, {"alpha", ""}, {"long", longValue}};
    auto req = Http::PostForm(server.Url("/initialize"), fields, {.timeoutSeconds = 5});
    // No frame has been stepped yet, so the request must still be open, whatever the server has
    // done meanwhile.
    EXPECT_FALSE(req->isDone());
    EXPECT_EQ(req->result(), HttpResult::InProgress);
    ASSERT_TRUE(Finish(w, req));

    EXPECT_EQ(req->result(), HttpResult::Success);
    EXPECT_EQ(req->status(), 200);
    EXPECT_EQ(req->error(), "");
    EXPECT_EQ(req->body(), R"({"ServerReturnCode":0,"playerId":12})");
    EXPECT_EQ(Http::InFlight(), 0u);

    auto got = server.Requests("/initialize");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].fields, fields);  // order, names and values survive the encoding
    // The first 57 characters are the first two fields. A space becomes %20, not "+", and ü
    // becomes its two UTF-8 bytes, %C3%BC.
    EXPECT_EQ(got[0].body.substr(0, 57), "clientApiVersion=1.2&secretKey=a%20b%26c%3Dd%2Be%2F%C3%BC");
    EXPECT_EQ(got[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_FALSE(got[0].HasHeader("Expect"));
    EXPECT_FALSE(got[0].HasHeader("Transfer-Encoding"));
    // The length counts the encoded body, which is longer than the raw names and values.
    EXPECT_EQ(got[0].Header("Content-Length"), std::to_string(req->requestBody().size()));
}

TEST(HttpTest, TransferSwitchesChangeHeadersOnly) {
    TestWorld w;
    TestHttpServer server;
    FormFields fields = {{"keys", "1_100,1_130"}, {"n", "2"}};
    auto chunked = Http::PostForm(server.Url("/a"), fields, {.chunkedTransfer = true});
    auto expect = Http::PostForm(server.Url("/b"), fields, {.useExpect100 = true});
    // Both requests are in flight together, so the wait has to cover both.
    ASSERT_TRUE(w.RunUntil([&] { return chunked->isDone() && expect->isDone(); }));
    EXPECT_EQ(chunked->result(), HttpResult::Success);
    EXPECT_EQ(expect->result(), HttpResult::Success);

    // at(0) throws if no request arrived, which fails the test instead of reading past the end.
    auto a = server.Requests("/a").at(0);
    EXPECT_EQ(a.Header("Transfer-Encoding"), "chunked");
    // A chunked body carries its own sizes, and HTTP does not allow a Content-Length beside it.
    EXPECT_FALSE(a.HasHeader("Content-Length"));
    EXPECT_FALSE(a.HasHeader("Expect"));
    EXPECT_EQ(a.fields, fields);
    auto b = server.Requests("/b").at(0);
    EXPECT_EQ(b.Header("Expect"), "100-continue");
    EXPECT_FALSE(b.HasHeader("Transfer-Encoding"));
    EXPECT_EQ(b.fields, fields);
}

// Three outcomes are told apart: an answer with an error status is a ProtocolError that keeps its
// status and body, no complete answer is a ConnectionError with status 0, and a 200 is a Success
// even if its body is not JSON.
TEST(HttpTest, FailuresAreClassified) {
    TestWorld w;
    TestHttpServer server;
    server.SetReply("/500", {.status = 500, .body = "broken"});
    server.SetReply("/404", {.status = 404, .body = "{}"});
    server.SetReply("/notjson", {.status = 200, .body = "<html>hi</html>", .contentType = "text/html"});
    server.SetReply("/drop", {.status = 200, .body = "{\"ServerReturnCode\":0}", .closeConnection = true});
    struct Case { std::string url; HttpResult result; long status; std::string body; };
    const Case cases[] = {
        {server.Url("/500"), HttpResult::ProtocolError, 500, "broken"},
        {server.Url("/404"), HttpResult::ProtocolError, 404, "{}"},
        {server.Url("/notjson"), HttpResult::Success, 200, "<html>hi</html>"},
        // An answer cut off mid-body is no answer: status 0 so nobody mistakes it for a 200.
        {server.Url("/drop"), HttpResult::ConnectionError, 0, ""},
        {"http://127.0.0.1:" + std::to_string(TestHttpServer::RefusingPort()) + "/initialize",
         HttpResult::ConnectionError, 0, ""},
        {"ftp://127.0.0.1/x", HttpResult::ConnectionError, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto req = Http::PostForm(c.url, {{"a", "1"}}, {.timeoutSeconds = 5});
        ASSERT_TRUE(Finish(w, req));
        EXPECT_EQ(req->result(), c.result) << HttpResultName(req->result()) << " " << req->error();
        EXPECT_EQ(req->status(), c.status);
        // The body is compared only where a complete answer came; for connection errors the
        // table's empty string is not checked.
        if (c.result != HttpResult::ConnectionError) {
            EXPECT_EQ(req->body(), c.body);
        }
        if (c.result == HttpResult::Success) {
            EXPECT_EQ(req->error(), "");
        } else {
            EXPECT_NE(req->error(), "");
        }
    }
    EXPECT_EQ(Http::InFlight(), 0u);
}

TEST(HttpTest, TimeoutRunsOnTheEngineClock) {
    TestWorld w(0.02);
    TestHttpServer server;
    // The server holds its answer for 30 s, far beyond the 0.3 s timeout, so only the timeout can
    // end the request in time.
    server.SetReply("/slow", {.delaySeconds = 30});
    double start = w.clock().Seconds();
    auto req = Http::PostForm(server.Url("/slow"), {{"a", "1"}}, {.timeoutSeconds = 0.3});
    ASSERT_TRUE(Finish(w, req, 5));
    double elapsed = w.clock().Seconds() - start;
    EXPECT_EQ(req->result(), HttpResult::Timeout);
    EXPECT_EQ(req->status(), 0);
    EXPECT_EQ(req->error(), "Request timeout");
    // Ends in the first frame at or after the deadline.
    EXPECT_GE(elapsed, 0.3 - 1e-9);
    // With 0.02 s frames the request must end between 0.3 and 0.32 s of engine time; the 1e-9
    // absorbs rounding in the summed steps.
    EXPECT_LT(elapsed, 0.3 + 0.02 + 1e-9);
}

TEST(HttpTest, ManualClockNeverRunsAheadOfTheServer) {
    // A server that needs 150 ms of real time must win against a 1 s timeout, however fast
    // the frames of a manual clock are stepped.
    TestWorld w(0.05);
    TestHttpServer server;
    server.SetReply("/later", {.body = "late", .delaySeconds = 0.15});
    // Wall time is taken before the engine time, so the wall interval is not measured shorter than
    // the engine interval it is compared with.
    auto wallStart = std::chrono::steady_clock::now();
    double start = w.clock().Seconds();
    auto req = Http::PostForm(server.Url("/later"), {}, {.timeoutSeconds = 1});
    ASSERT_TRUE(Finish(w, req, 5));
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    EXPECT_EQ(req->result(), HttpResult::Success);
    EXPECT_EQ(req->body(), "late");
    // Engine time may lead real time by at most one 0.05 s frame. Without that limit, the 20
    // frames that make up 1 s could be stepped in far less than the server's 150 ms, and the
    // timeout would win.
    EXPECT_LE(w.clock().Seconds() - start, wall + 0.05 + 1e-6);
}

TEST(HttpTest, RoutineResumesInTheFrameTheAnswerArrives) {
    TestWorld w;
    TestHttpServer server;
    server.SetReply("/r", {.status = 201, .body = "{}"});
    auto* host = w.Create()->AddComponent<Poster>();
    long frame = -1, status = 0;
    auto co = host->StartCoroutine(host->Send(server.Url("/r"), &frame, &status));
    ASSERT_TRUE(w.RunUntil([&] { return co->done(); }));
    EXPECT_EQ(status, 201);
    // The stepping stops once the routine is done, so the frame count still belongs to the frame
    // in which the routine wrote its values.
    EXPECT_EQ(frame, Time::frameCount());
}

TEST(HttpTest, AbortAndShutdownEndRequestsInFlight) {
    // Declared before both worlds, so the server outlives them and is still there for the last
    // request.
    TestHttpServer server;
    server.SetReply("/slow", {.delaySeconds = 30});
    // Held outside the inner scope so that its result can be read after its world is gone.
    std::shared_ptr<HttpRequest> left;
    {
        TestWorld w;
        auto aborted = Http::PostForm(server.Url("/slow"), {});
        left = Http::PostForm(server.Url("/slow"), {});
        w.Step(2);
        // Abort takes effect at once, with no step in between, and leaves the other request in
        // flight.
        aborted->Abort();
        EXPECT_EQ(aborted->result(), HttpResult::ConnectionError);
        EXPECT_EQ(aborted->error(), "aborted");
        EXPECT_EQ(Http::InFlight(), 1u);
    }
    EXPECT_EQ(left->result(), HttpResult::ConnectionError);
    EXPECT_EQ(left->status(), 0);
    // A new runtime starts with a fresh service.
    TestWorld w2;
    EXPECT_EQ(Http::InFlight(), 0u);
    server.SetReply("/ok", {});
    auto ok = Http::PostForm(server.Url("/ok"), {});
    ASSERT_TRUE(Finish(w2, ok));
    EXPECT_EQ(ok->result(), HttpResult::Success);
}

// Without a world nothing would ever step the request, so it must be finished on return, or a
// caller waiting for it would wait forever.
TEST(HttpTest, WithoutRuntimeFailsAtOnce) {
    auto req = Http::PostForm("http://127.0.0.1:1/x", {});
    EXPECT_TRUE(req->isDone());
    EXPECT_EQ(req->result(), HttpResult::ConnectionError);
}

// The programmable server many tests hold as a member: one made and dropped at once (a test that
// never sends it anything) ends, however early its drop comes after its start. Before, httplib's
// stop() could come before the accept loop began, and the join never returned.
TEST(TestHttpServerTest, OneDroppedRightAfterItsStartEnds) {
    // Repeated 200 times because the clash between start and stop depends on thread timing. A
    // failure shows as a hang, not as a failed expectation.
    for (int i = 0; i < 200; ++i) TestHttpServer server;
}
