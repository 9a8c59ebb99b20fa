// Web pages calling the GM endpoints: the origins the config lists get their CORS preflight
// answered and Access-Control-Allow-Origin on every answer; any other request is answered exactly
// as before. Runs the shipped config (which lists the web build's origin) on loopback.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "GmConfig.h"
#include "GmServer.h"
#include "RawClient.h"
#include "support/GmServiceFixture.h"

using GmService::GmConfig;
using nlohmann::json;

namespace {

const char* kWebOrigin = "http://127.0.0.1:8080"; // scripts/run --web serves the page there

// Builds the question a browser asks before a cross-origin POST. An empty origin leaves the header
// out altogether, which differs from sending it empty.
std::string Preflight(const std::string& path, const std::string& origin) {
    std::string head = "OPTIONS " + path + " HTTP/1.1\r\nHost: t\r\n";
    if (!origin.empty()) head += "Origin: " + origin + "\r\n";
    return head + "Access-Control-Request-Method: POST\r\nAccess-Control-Request-Headers: content-type\r\n\r\n";
}

// An empty `secret` stands for the right one, read from the same sample config the server runs
// with; any other text is sent as it is, to provoke a refusal. The device id is fixed, so repeated
// handshakes come from one device.
std::string Handshake(const std::string& secret) {
    auto sample = Engine::Testing::GmConfigBuilder::Sample().Json()["games"][0];
    return GmTest::FormEncode({{"clientApiVersion", "1.2"}, {"secretKey", secret.empty() ? sample["secretKey"].get<std::string>() : secret},
                               {"gameId", std::to_string(sample["gameId"].get<int64_t>())}, {"platform", "0"},
                               {"environment", "3"}, {"deviceId", "web-device"}, {"userAge", "2"}, {"lang", "English"},
                               {"deviceModel", "Browser"}, {"deviceOs", "Web"}, {"clientVersion", "1.0"},
                               {"refSource", "NotIntegrated"}, {"adjustId", "NotIntegrated"}});
}

class CorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        _server.Start(Engine::Testing::GmConfigBuilder::Sample());
        // A fatal failure here keeps the test body from running, so no request goes out without a
        // listening port.
        ASSERT_GT(_server->Port(), 0);
    }
    // Opens a new connection for each request and closes it on return, so no answer can depend on
    // an earlier request. The result is empty when no answer arrives, which is why callers assert
    // it before reading.
    std::optional<GmTest::RawAnswer> Send(const std::string& request) {
        GmTest::RawClient client(_server->Port());
        return client.Exchange(request);
    }
    Engine::Testing::GmServiceFixture _server;
};

TEST_F(CorsTest, PreflightIsAnsweredOnlyForListedOrigins) {
    struct Case {
        std::string origin;
        int status;
        // Tells which set of headers to expect; the refused rows must look like any other wrong
        // method.
        bool allowed;
    } cases[] = {
        {kWebOrigin, 204, true},
        {"http://localhost:8080", 204, true},
        {"http://127.0.0.1:8081", 405, false},        // another port is another origin
        {"http://127.0.0.1:8080/", 405, false},       // compared exactly
        {"https://127.0.0.1:8080", 405, false},
        {"null", 405, false},
        {"", 405, false},                             // no Origin: the wrong method, as always
    };
    for (const auto& c : cases) {
        auto r = Send(Preflight("/initialize", c.origin));
        ASSERT_TRUE(r) << c.origin;
        EXPECT_EQ(r->status, c.status) << c.origin;
        if (c.allowed) {
            EXPECT_EQ(r->Header("Access-Control-Allow-Origin"), c.origin);
            EXPECT_EQ(r->Header("Access-Control-Allow-Methods"), "POST");
            EXPECT_EQ(r->Header("Access-Control-Allow-Headers"), "Content-Type");
            // The answer differs by origin, so a cache must not hand the one made for one origin
            // to another.
            EXPECT_EQ(r->Header("Vary"), "Origin");
            EXPECT_EQ(r->body, "");
        } else {
            EXPECT_EQ(r->Header("Access-Control-Allow-Origin"), "") << c.origin;
            EXPECT_EQ(r->Header("Allow"), "POST") << c.origin;
            // The fallback of -9 keeps an answer without a code from passing as the expected 1.
            EXPECT_EQ(json::parse(r->body, nullptr, false).value("ServerReturnCode", -9), 1) << c.origin;
        }
    }
    // An unknown path stays unknown for a listed origin too.
    auto u = Send(Preflight("/nowhere", kWebOrigin));
    ASSERT_TRUE(u);
    EXPECT_EQ(u->status, 204); // the browser may ask; the POST that follows gets the 404
    auto p = Send(GmTest::PostText("/nowhere", "a=1", std::string("Origin: ") + kWebOrigin + "\r\n"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->status, 404);
    // The header is on errors too; without it the browser would hide the 404 from the page.
    EXPECT_EQ(p->Header("Access-Control-Allow-Origin"), kWebOrigin);
}

TEST_F(CorsTest, AnswersCarryTheOriginOnlyForListedOriginsAndAreOtherwiseUnchanged) {
    // The baseline: the same handshake without an Origin, against which the web answer is compared
    // below.
    auto plain = Send(GmTest::PostText("/initialize", Handshake("")));
    ASSERT_TRUE(plain);
    ASSERT_EQ(plain->status, 200);
    EXPECT_EQ(plain->Header("Access-Control-Allow-Origin"), "");
    EXPECT_EQ(plain->Header("Vary"), "");
    json plainBody = json::parse(plain->body);

    auto web = Send(GmTest::PostText("/initialize", Handshake(""), std::string("Origin: ") + kWebOrigin + "\r\n"));
    ASSERT_TRUE(web);
    EXPECT_EQ(web->status, 200);
    EXPECT_EQ(web->Header("Access-Control-Allow-Origin"), kWebOrigin);
    EXPECT_EQ(web->Header("Vary"), "Origin");
    json webBody = json::parse(web->body);
    EXPECT_EQ(webBody["ServerReturnCode"], 0);
    EXPECT_EQ(webBody["playerId"], plainBody["playerId"]); // the same device, the same player
    // The same number of fields shows that an Origin changes the headers and adds nothing to the
    // body.
    EXPECT_EQ(webBody.size(), plainBody.size());

    // A refusal reaches the page too (it can read why), and an unlisted origin gets no header.
    auto refused = Send(GmTest::PostText("/initialize", Handshake("wrong"), std::string("Origin: ") + kWebOrigin + "\r\n"));
    ASSERT_TRUE(refused);
    // The wrong secret is still refused: a listed origin does not replace the game's own
    // credentials.
    EXPECT_EQ(refused->status, 403);
    EXPECT_EQ(refused->Header("Access-Control-Allow-Origin"), kWebOrigin);
    auto other = Send(GmTest::PostText("/initialize", Handshake(""), "Origin: http://evil.example\r\n"));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200); // the service answers; the browser keeps the answer from that page
    EXPECT_EQ(other->Header("Access-Control-Allow-Origin"), "");
}

TEST(CorsConfigTest, OriginsMustBeExactOrigins) {
    // The rest of the config is the same small set that loads below, so a refusal can only come
    // from the origins.
    auto withOrigins = [](json origins) {
        return json{{"allowedOrigins", std::move(origins)}, {"games", {{{"gameId", 1}, {"secretKey", "k"}}}}};
    };
    // In order: a text in place of a list, a wildcard, a path, another scheme, no host, an empty
    // port, a port with a letter, a number in place of a text, and a user name. None of these
    // could equal an Origin header a browser sends for a web page.
    const json bad[] = {"http://a", json::array({"*"}), json::array({"http://a/b"}), json::array({"ftp://a"}),
                        json::array({"http://"}), json::array({"http://a:"}), json::array({"http://a:8x"}),
                        json::array({5}), json::array({"http://user@a"})};
    for (const auto& origins : bad) {
        std::string error;
        EXPECT_FALSE(GmConfig::FromJson(withOrigins(origins), error)) << origins.dump();
        // The message must name the setting, so that whoever edits the config can find the
        // mistake.
        EXPECT_NE(error.find("allowedOrigins"), std::string::npos) << error;
    }
    std::string error;
    // Two plain strings in braces become a JSON array. The second origin has colons inside its
    // brackets, which must not be taken for the start of the port.
    auto ok = GmConfig::FromJson(withOrigins({"https://games.example:8443", "http://[::1]:8080"}), error);
    ASSERT_TRUE(ok) << error;
    EXPECT_TRUE(ok->AllowsOrigin("https://games.example:8443"));
    EXPECT_TRUE(ok->AllowsOrigin("http://[::1]:8080"));
    // Without a port, https means 443, so this is a different origin from the one on 8443.
    EXPECT_FALSE(ok->AllowsOrigin("https://games.example"));
    // The setting is optional: without it the config loads and lists no origin.
    auto none = GmConfig::FromJson({{"games", {{{"gameId", 1}, {"secretKey", "k"}}}}}, error);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->allowedOrigins.empty());
}

} // namespace
