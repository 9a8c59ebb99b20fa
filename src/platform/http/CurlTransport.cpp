#include "platform/http/Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/core/Runtime.h"
#include "platform/time/Time.h"

namespace Engine {

const char* HttpResultName(HttpResult r) {
    switch (r) {
        case HttpResult::InProgress: return "InProgress";
        case HttpResult::Success: return "Success";
        case HttpResult::ConnectionError: return "ConnectionError";
        case HttpResult::ProtocolError: return "ProtocolError";
        case HttpResult::Timeout: return "Timeout";
    }
    return "?";
}

// curl state of one request while in flight.
struct HttpRequest::Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    size_t readOffset = 0;  // chunked upload position in _requestBody
    char errorBuffer[CURL_ERROR_SIZE] = {};
    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
    }
};

HttpRequest::~HttpRequest() = default;

namespace {

class HttpWait final : public CustomYieldInstruction {
public:
    explicit HttpWait(std::shared_ptr<HttpRequest> r) : _request(std::move(r)) {}
    bool keepWaiting() override { return !_request->isDone(); }
private:
    std::shared_ptr<HttpRequest> _request;
};

size_t OnWrite(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using WallClock = std::chrono::steady_clock;

} // namespace

std::shared_ptr<CustomYieldInstruction> HttpRequest::Wait() {
    // The wait object keeps the request alive until the routine has seen it finish.
    return std::make_shared<HttpWait>(shared_from_this());
}

// The transfers of one Runtime. Lives from the first request until that Runtime shuts down (it
// is state of the run, Engine::RunState).
class HttpService {
    struct RunSlot {
        std::unique_ptr<HttpService> service;
    };

public:
    static HttpService* Get(bool create) {
        Runtime* rt = Runtime::Current();
        if (!rt) return nullptr;
        auto& service = RunState<RunSlot>().service;
        if (service || !create) return service.get();
        GlobalInit();
        service = std::make_unique<HttpService>();
        rt->AddHook(Phase::Input, [] { if (auto* s = Get(false)) s->Step(); }, -100);
        return service.get();
    }

    HttpService() : _multi(curl_multi_init()) {}
    ~HttpService() {
        // The runtime is ending: whatever is still in flight ends as aborted.
        auto active = std::move(_active);
        for (auto& r : active) Finish(*r, HttpResult::ConnectionError, "aborted: engine shut down");
        curl_multi_cleanup(_multi);
    }

    void Start(const std::shared_ptr<HttpRequest>& req) {
        if (_active.empty()) {
            _lastClock = Time::realtimeSinceStartupAsDouble();
            _lastWall = WallClock::now();
        }
        curl_multi_add_handle(_multi, req->_transfer->easy);
        _active.push_back(req);
    }

    void Abort(HttpRequest& req) {
        auto it = std::find_if(_active.begin(), _active.end(), [&](auto& p) { return p.get() == &req; });
        if (it == _active.end()) return;
        auto keep = *it;
        _active.erase(it);
        Finish(req, HttpResult::ConnectionError, "aborted");
    }

    size_t InFlight() const { return _active.size(); }

    // Chunked upload: hands curl the next piece of the form body.
    static size_t OnRead(char* buffer, size_t size, size_t count, void* user) {
        auto* req = static_cast<HttpRequest*>(user);
        size_t left = req->_requestBody.size() - req->_transfer->readOffset;
        size_t n = std::min(left, size * count);
        std::memcpy(buffer, req->_requestBody.data() + req->_transfer->readOffset, n);
        req->_transfer->readOffset += n;
        return n;
    }

    void Step() {
        if (_active.empty()) return;
        Perform();
        if (!_active.empty() && Runtime::Get().clock().IsManual()) {
            // Pay back the clock time that passed since the last step in wall time, so the server
            // gets at least as much real time to answer as the request sees on the clock.
            double clockAdvance = Time::realtimeSinceStartupAsDouble() - _lastClock;
            auto until = _lastWall + std::chrono::duration_cast<WallClock::duration>(
                                         std::chrono::duration<double>(std::min(clockAdvance, 1.0)));
            while (!_active.empty()) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - WallClock::now()).count();
                if (left <= 0) break;
                curl_multi_poll(_multi, nullptr, 0, static_cast<int>(left), nullptr);
                Perform();
            }
        }
        double now = Time::realtimeSinceStartupAsDouble();
        for (size_t i = 0; i < _active.size();) {
            auto& r = _active[i];
            if (r->_deadline > 0 && now >= r->_deadline) {
                auto keep = r;
                _active.erase(_active.begin() + static_cast<long>(i));
                Finish(*keep, HttpResult::Timeout, "Request timeout");
            } else {
                ++i;
            }
        }
        _lastClock = now;
        _lastWall = WallClock::now();
    }

private:
    void Perform() {
        int running = 0;
        curl_multi_perform(_multi, &running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(_multi, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            CURLcode code = msg->data.result;
            auto it = std::find_if(_active.begin(), _active.end(), [&](auto& p) { return p->_transfer->easy == easy; });
            if (it == _active.end()) continue;
            auto req = *it;
            _active.erase(it);
            if (code == CURLE_OK) {
                long status = 0;
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
                req->_status = status;
                if (status >= 400) Finish(*req, HttpResult::ProtocolError, "HTTP " + std::to_string(status));
                else Finish(*req, HttpResult::Success, "");
            } else {
                std::string text = curl_easy_strerror(code);
                if (req->_transfer->errorBuffer[0]) text += ": " + std::string(req->_transfer->errorBuffer);
                Finish(*req, HttpResult::ConnectionError, text);
            }
        }
    }

    // Removes the transfer from curl; an answer that did not complete counts as no answer (status 0).
    void Finish(HttpRequest& req, HttpResult result, std::string error) {
        if (req._transfer && req._transfer->easy) curl_multi_remove_handle(_multi, req._transfer->easy);
        req._transfer.reset();
        if (result == HttpResult::ConnectionError || result == HttpResult::Timeout) req._status = 0;
        req._error = std::move(error);
        req._result = result;
    }

    CURLM* _multi;
    std::vector<std::shared_ptr<HttpRequest>> _active;
    double _lastClock = 0;
    WallClock::time_point _lastWall;
};

void HttpRequest::Abort() {
    if (isDone()) return;
    if (auto* s = HttpService::Get(false)) s->Abort(*this);
}

std::string Http::EncodeForm(const FormFields& fields) {
    GlobalInit();
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        for (const std::string* part : {&name, &value}) {
            char* e = curl_easy_escape(nullptr, part->data(), static_cast<int>(part->size()));
            if (e) { out += e; curl_free(e); }
            if (part == &name) out += '=';
        }
    }
    return out;
}

std::shared_ptr<HttpRequest> Http::PostForm(const std::string& url, FormFields fields, HttpOptions options) {
    auto req = std::shared_ptr<HttpRequest>(new HttpRequest());
    req->_url = url;
    req->_requestBody = EncodeForm(fields);
    HttpService* service = HttpService::Get(true);
    if (!service) {
        req->_error = "no engine runtime";
        req->_result = HttpResult::ConnectionError;
        return req;
    }
    auto t = std::make_unique<HttpRequest::Transfer>();
    t->easy = curl_easy_init();
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, req->_url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &req->_body);
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    t->headers = curl_slist_append(t->headers, "Content-Type: application/x-www-form-urlencoded");
    // An empty "Expect:" stops curl from adding "Expect: 100-continue" on larger bodies.
    t->headers = curl_slist_append(t->headers, options.useExpect100 ? "Expect: 100-continue" : "Expect:");
    if (options.chunkedTransfer) {
        t->headers = curl_slist_append(t->headers, "Transfer-Encoding: chunked");
        curl_easy_setopt(e, CURLOPT_READFUNCTION, &HttpService::OnRead);
        curl_easy_setopt(e, CURLOPT_READDATA, req.get());
    } else {
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req->_requestBody.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, req->_requestBody.c_str());
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    req->_transfer = std::move(t);
    if (options.timeoutSeconds > 0) req->_deadline = Time::realtimeSinceStartupAsDouble() + options.timeoutSeconds;
    service->Start(req);
    return req;
}

size_t Http::InFlight() {
    auto* s = HttpService::Get(false);
    return s ? s->InFlight() : 0;
}

void Http::Update() {
    if (auto* s = HttpService::Get(false)) s->Step();
}

} // namespace Engine
