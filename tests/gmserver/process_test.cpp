// The gm-server program as a child process: exclusive port and database, SIGTERM with slow
// clients connected, SIGKILL in the middle of a write burst.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "RawClient.h"
#include "support/GmServiceFixture.h"
#include "support/ProcessRun.h"
#include "support/TestWorld.h"

using GmTest::PostText;
using GmTest::RawClient;
using nlohmann::json;

namespace {

const char* kEnvelope = "clientApiVersion=1.2&secretKey=27aef4d4ff726444121048838dfbdaae&gameId=1001";

// gm-server running as a child process.
class ChildServer {
public:
    // Blocks until the child prints its listening line, then reads the port from it. The searched
    // text is 30 characters long, so adding 30 to its position puts atoi on the first digit of the
    // port. If the line does not come, port() stays 0, so a test must check for that before it
    // connects.
    explicit ChildServer(const std::vector<std::string>& extra) : _child(GM_SERVER_BIN, Args(extra)) {
        // It names the port it listens on (or says why it could not start).
        if (auto line = _child.WaitForLine("listening on http://127.0.0.1:"))
            _port = std::atoi(line->c_str() + line->find("listening on http://127.0.0.1:") + 30);
    }
    int port() const { return _port; }
    // What it printed up to now (on a failed start, why).
    std::string output() const { return _child.Output(); }
    void Signal(int sig) { _child.Signal(sig); }
    // The exit code (-1 for a signal), or nothing when it has not exited within `limit`.
    std::optional<int> WaitFor(std::chrono::seconds limit) { return _child.WaitFor(limit); }
    // All it printed (after it exited).
    std::string Rest() const { return _child.Output(); }

private:
    // Port 0 lets the system pick a free port, which is why the constructor has to read the real
    // one from the output. The caller's arguments go after these defaults.
    static std::vector<std::string> Args(const std::vector<std::string>& extra) {
        std::vector<std::string> args{"--config", GM_SERVER_SAMPLE_CONFIG, "--port", "0", "--console-port", "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    Engine::Testing::ChildProcess _child;
    int _port = 0;
};

// Gives each test its own scratch directory. TearDown runs after the test body has returned, so a
// ChildServer local to the test is destroyed before its database directory is removed.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override { _dir = Engine::Testing::MakeScratchDir("gm-process"); }
    void TearDown() override { std::filesystem::remove_all(_dir); }
    std::string Db(const std::string& name = "gm.sqlite") const { return (_dir / name).string(); }
    std::filesystem::path _dir;
};

// Returns the player id for the device, or 0 when there is no answer, the status is not 200 or the
// reply has no playerId. The device goes into the form body unescaped, so pass only characters
// that need no escaping.
int64_t Initialize(int port, const std::string& device) {
    RawClient c(port);
    auto r = c.Exchange(PostText("/initialize", std::string(kEnvelope) + "&deviceId=" + device));
    if (!r || r->status != 200) return 0;
    return json::parse(r->body).value("playerId", int64_t{0});
}

} // namespace

TEST_F(ProcessTest, SecondInstanceOnThePortOrTheDatabaseExitsWithAReason) {
    ChildServer first({"--db", Db()});
    ASSERT_GT(first.port(), 0) << first.output();
    struct Case { std::string name; std::vector<std::string> args; std::string reason; };
    // Each case clashes with the first server in one resource only: the port case uses another
    // database file, the database case asks for a free port. Otherwise a failed start would not
    // show which clash caused it.
    const Case cases[] = {
        {"same port", {"--port", std::to_string(first.port()), "--db", Db("other.sqlite")}, "cannot bind"},
        {"same database", {"--port", "0", "--db", Db()}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The port is left out here because each case supplies its own.
        std::vector<std::string> args{"--config", GM_SERVER_SAMPLE_CONFIG, "--console-port", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto run = Engine::Testing::RunProcess(GM_SERVER_BIN, args);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        // One line, starting with the program's name, and nothing served.
        EXPECT_EQ(run.output.rfind("gm-server: ", 0), 0u) << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        EXPECT_EQ(run.output.find("listening"), std::string::npos) << run.output;
        if (!c.reason.empty()) {
            EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
        }
    }
    // The first one still answers.
    EXPECT_NE(Initialize(first.port(), "still-there"), 0);
}

TEST_F(ProcessTest, SigtermWithSlowClientsConnectedExitsZero) {
    ChildServer server({"--db", Db(), "--quiet"});
    ASSERT_GT(server.port(), 0) << server.output();
    ASSERT_NE(Initialize(server.port(), "dev"), 0);
    // The three clients stop at different stages: nothing sent, headers without the closing blank
    // line, and 9 of 1000 announced body bytes. They stay open while the server shuts down.
    RawClient idle(server.port());
    RawClient slowHead(server.port());
    slowHead.Send("POST /initialize HTTP/1.1\r\nHost: t\r\nX-Slow: ");
    RawClient slowBody(server.port());
    slowBody.Send("POST /initialize HTTP/1.1\r\nHost: t\r\nContent-Length: 1000\r\n\r\nclientApi");
    server.Signal(SIGTERM);
    auto code = server.WaitFor(std::chrono::seconds(30));
    ASSERT_TRUE(code) << "gm-server did not exit after SIGTERM";
    // Death by the signal itself would give -1, so 0 shows that the program handled SIGTERM and
    // ended by itself.
    EXPECT_EQ(*code, 0);
    EXPECT_NE(server.Rest().find("gm-server: stopped"), std::string::npos);
    EXPECT_TRUE(slowHead.WaitClosed());
    EXPECT_TRUE(slowBody.WaitClosed());
}

// Every write the service acknowledged is in the database after a SIGKILL in the middle of a
// burst: acknowledgements and stored rows are compared one by one.
TEST_F(ProcessTest, SigkillDuringAWriteBurstLosesNoAcknowledgedWrite) {
    // Held by pointer so that the child object can be destroyed before the database is reopened
    // further down.
    auto server = std::make_unique<ChildServer>(std::vector<std::string>{"--db", Db(), "--quiet"});
    int port = server->port();
    ASSERT_GT(port, 0) << server->output();
    int64_t player = Initialize(port, "burst-device");
    ASSERT_NE(player, 0);
    const std::string pid = std::to_string(player);

    // Guards both sets while the clients run; the condition variable reports their growth.
    std::mutex mutex;
    std::condition_variable cv;
    std::set<std::string> ackedReceipts, ackedSteps;
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; ++t)
        clients.emplace_back([&, t] {
            RawClient c(port, 5'000);
            for (int n = 0; n < 100'000 && !stop; ++n) {
                // Unique across threads and rounds, so a stored row can be matched to one request.
                // Even rounds are payments and odd ones progress: t3-16 is a receipt, t3-17 a step
                // name.
                std::string marker = "t" + std::to_string(t) + "-" + std::to_string(n);
                bool payment = n % 2 == 0;
                std::string body = std::string(kEnvelope) + "&playerId=" + pid +
                                   (payment ? "&isSubscription=0&userInitiated=1&receipt=" + marker
                                            : "&progress=" + GmTest::FormEscape(
                                                  R"([{"stepName":")" + marker + R"(","stepCount":1,"stepDuration":3,"status":1}])"));
                auto r = c.Exchange(PostText(payment ? "/payment" : "/updatePlayerProgress", body));
                if (!r) return;  // the server is gone
                // Only a 200 with return code 0 counts as acknowledged; a missing code reads as -9
                // and is skipped.
                if (r->status != 200 || json::parse(r->body, nullptr, false).value("ServerReturnCode", -9) != 0) continue;
                std::lock_guard lock(mutex);
                (payment ? ackedReceipts : ackedSteps).insert(marker);
                cv.notify_all();
            }
        });
    {
        std::unique_lock lock(mutex);
        // A timeout is not reported here; the count is asserted once the threads are joined.
        cv.wait_for(lock, std::chrono::seconds(60), [&] { return ackedReceipts.size() + ackedSteps.size() >= 400; });
    }
    // The kill comes before the stop flag so that it lands while clients are still writing.
    server->Signal(SIGKILL);
    stop = true;
    // Joining must come before any assertion that can return early, since destroying a joinable
    // std::thread terminates the program. After it, the sets can be read without the lock.
    for (auto& c : clients) c.join();
    ASSERT_TRUE(server->WaitFor(std::chrono::seconds(10)));
    server.reset();
    ASSERT_GE(ackedReceipts.size() + ackedSteps.size(), 400u);

    Engine::Testing::GmServiceFixture reopened(Db());
    // A fatal failure inside Start only leaves Start, so this macro is needed to end the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(reopened.Start(Engine::Testing::GmConfigBuilder::Sample()));
    std::set<std::string> storedReceipts, storedSteps;
    for (auto& r : reopened->Rows("payments")) storedReceipts.insert(r["receipt"].get<std::string>());
    for (auto& r : reopened->Rows("progress")) storedSteps.insert(r["step_name"].get<std::string>());
    // Checked in one direction only: a write may be stored although the kill cut off its reply, so
    // extra rows are no error.
    for (const auto& m : ackedReceipts) EXPECT_TRUE(storedReceipts.count(m)) << "acknowledged payment lost: " << m;
    for (const auto& m : ackedSteps) EXPECT_TRUE(storedSteps.count(m)) << "acknowledged progress lost: " << m;
    RecordProperty("acknowledged", static_cast<int>(ackedReceipts.size() + ackedSteps.size()));
    RecordProperty("stored", static_cast<int>(storedReceipts.size() + storedSteps.size()));
}
