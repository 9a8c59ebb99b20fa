#pragma once
// Asynchronous HTML form POST, advanced by the frame loop on the main thread (no threads of ours).
//
//   auto req = Engine::Http::PostForm(url, {{"gameId", "7"}, {"deviceId", id}}, {.timeoutSeconds = 10});
//   co_yield req->Wait();                       // inside a routine
//   if (req->result() == Engine::HttpResult::Success && req->status() == 200) Use(req->body());
//
// Transfers are driven by a Phase::Input hook that the first request registers on the current
// Runtime; the hook and every transfer are dropped when that Runtime shuts down.
//
// Timeouts run on the engine's unscaled clock (the runtime clock that realtimeSinceStartup reads),
// not on curl's own timer, so a manual clock makes them deterministic. Under a manual clock a frame
// with a request in flight waits for network activity for as long as the clock advanced since the
// previous frame (at most 1 s of wall time per frame), so a request never sees more clock time pass
// than real time: a server that answers in 50 ms of real time answers before 50 ms of clock time.
//
// Every request: body application/x-www-form-urlencoded with the fields in the given order, no
// "Expect: 100-continue" unless asked for, no chunked upload unless asked for, TLS peer and host
// name verification on, redirects not followed.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/routines/Routine.h"

namespace Engine {

enum class HttpResult {
    InProgress,
    Success,          // an answer with an HTTP status below 400
    ConnectionError,  // no answer: refused, reset, DNS, TLS verification, aborted
    ProtocolError,    // an answer with an HTTP status of 400 or more (status and body are kept)
    Timeout,          // the deadline on the engine clock passed before the answer was complete
};

const char* HttpResultName(HttpResult r);

struct HttpOptions {
    double timeoutSeconds = 0;     // engine-clock seconds; 0 or less = no timeout
    bool chunkedTransfer = false;  // send the body with "Transfer-Encoding: chunked"
    bool useExpect100 = false;     // send "Expect: 100-continue" and wait for the interim answer
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

class HttpService;

// One request. Shared between the caller and the service while in flight; every accessor is
// valid at any time (status 0, body "" and error "" until there is something to report).
class HttpRequest : public std::enable_shared_from_this<HttpRequest> {
public:
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    bool isDone() const { return _result != HttpResult::InProgress; }
    HttpResult result() const { return _result; }
    // HTTP status of the answer; 0 when there was none (connection error, timeout before headers).
    long status() const { return _status; }
    const std::string& body() const { return _body; }
    // Transport error text; "" on success. A ProtocolError carries "HTTP <status>".
    const std::string& error() const { return _error; }
    const std::string& url() const { return _url; }
    // The form body as sent (tests and logs).
    const std::string& requestBody() const { return _requestBody; }

    // A wait object for routines: `co_yield req->Wait();` resumes in the first frame the request is done.
    std::shared_ptr<CustomYieldInstruction> Wait();
    // Stops the transfer; the request ends as ConnectionError "aborted". No-op once done.
    void Abort();

private:
    friend class HttpService;
    friend class HttpTransport;
    friend class Http;
    struct Transfer;
    HttpRequest(); // with ~HttpRequest, where the transport's Transfer is defined

    std::string _url;
    std::string _requestBody;
    HttpResult _result = HttpResult::InProgress;
    long _status = 0;
    std::string _body;
    std::string _error;
    double _deadline = 0;   // engine-clock seconds; 0 = none
    std::unique_ptr<Transfer> _transfer;  // the transport's state while in flight
};

class Http {
public:
    // Starts a POST of `fields` (order kept) as an HTML form. Never blocks. Needs a current Runtime;
    // without one the request ends at once as ConnectionError.
    static std::shared_ptr<HttpRequest> PostForm(const std::string& url, FormFields fields, HttpOptions options = {});
    // application/x-www-form-urlencoded text of `fields` in order (UTF-8, percent-encoded).
    static std::string EncodeForm(const FormFields& fields);
    // Requests in flight on the current runtime.
    static size_t InFlight();
    // Advances every transfer once (the frame hook calls this; benchmarks call it directly).
    static void Update();
};

} // namespace Engine
