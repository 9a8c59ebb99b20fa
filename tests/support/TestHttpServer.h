#pragma once
// A programmable HTTP server on loopback for fault tests. Every path answers with a configurable
// reply (status, body, a delay, a dropped connection); every request is recorded with its headers
// and its form fields in the order they were sent.
//
//   TestHttpServer server;
//   server.SetReply("/initialize", {.status = 500, .body = "oops"});
//   auto req = Http::PostForm(server.Url("/initialize"), {{"a", "1"}});
//   ... server.Requests("/initialize")[0].Field("a") == "1"
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib { class Server; struct Request; struct Response; }

namespace Engine::Testing {

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string body;                                          // as received (de-chunked)
    std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
    std::vector<std::pair<std::string, std::string>> fields;   // decoded form fields, in order

    bool HasHeader(const std::string& name) const;             // case-insensitive
    std::string Header(const std::string& name) const;         // "" when absent
    bool HasField(const std::string& name) const;
    std::string Field(const std::string& name) const;          // "" when absent
    std::vector<std::string> FieldNames() const;
};

struct TestReply {
    int status = 200;
    std::string body = "{\"ServerReturnCode\":0}";
    std::string contentType = "application/json";
    double delaySeconds = 0;       // real seconds before answering (cut short when the server stops)
    bool closeConnection = false;  // send the headers, then drop the connection before the body
};

class TestHttpServer {
public:
    // Starts listening on a free loopback port.
    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int port() const { return _port; }
    std::string baseUrl() const;                        // "http://127.0.0.1:<port>"
    std::string Url(const std::string& path) const { return baseUrl() + path; }

    void SetReply(const std::string& path, TestReply reply);   // exact path
    void SetDefaultReply(TestReply reply);                     // every other path

    std::vector<RecordedRequest> Requests() const;                       // all, in arrival order
    std::vector<RecordedRequest> Requests(const std::string& path) const;
    size_t RequestCount(const std::string& path = "") const;
    void ClearRequests();

    // Decodes an application/x-www-form-urlencoded body into ordered fields.
    static std::vector<std::pair<std::string, std::string>> DecodeForm(const std::string& body);

    // A loopback port on which connections are refused (a bound socket that never listens; held
    // open for the life of the process so no one else takes the port).
    static int RefusingPort();

private:
    void Handle(const httplib::Request& req, httplib::Response& res);
    std::unique_ptr<httplib::Server> _server;
    std::thread _thread;
    int _port = 0;
    mutable std::mutex _mutex;
    std::condition_variable _stopCv;
    bool _stopping = false;
    std::map<std::string, TestReply> _replies;
    TestReply _default;
    std::vector<RecordedRequest> _requests;
};

} // namespace Engine::Testing
