// HTTP on the web: the browser's XMLHttpRequest through emscripten_fetch. Same interface and
// results as the desktop (platform/http/Http.h), with what a browser allows:
//
// - Answers arrive between frames; they are taken into the requests in the Phase::Input hook, so a
//   request changes state at the same point of the frame as on the desktop.
// - Timeouts run on the engine's unscaled clock as on the desktop. The desktop's wait for the
//   network under a manual clock has no counterpart: a page cannot block for the network.
// - The browser decides framing and the TLS check: the chunked and 100-continue switches have no
//   effect, and a cross-origin service must answer the browser's CORS preflight.
// - A transfer stopped before its answer (abort, timeout, end of the run) is left to finish in the
//   browser with nobody listening: closing a fetch in flight frees memory the browser still writes
//   its answer into.
#include "platform/http/Http.h"

#include <emscripten/fetch.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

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

namespace {
// What the browser answered to one fetch, once it has; shared by the transfer waiting for it and
// the fetch's entry below.
struct Answer {
    bool answered = false;
    unsigned short status = 0; // 0: no answer at all
    std::string body;
};
} // namespace

// The fetch of one request while in flight.
struct HttpRequest::Transfer {
    std::shared_ptr<Answer> answer = std::make_shared<Answer>();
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

// Every fetch the browser still works on, with the answer its transfer waits for (expired once
// nobody does). Process-wide: a fetch can outlive the request and the run that started it.
std::unordered_map<emscripten_fetch_t*, std::weak_ptr<Answer>>& Fetches() {
    static std::unordered_map<emscripten_fetch_t*, std::weak_ptr<Answer>> fetches;
    return fetches;
}

void OnFetchDone(emscripten_fetch_t* fetch) {
    auto& fetches = Fetches();
    auto it = fetches.find(fetch);
    if (it != fetches.end()) {
        if (auto answer = it->second.lock()) {
            answer->answered = true;
            answer->status = fetch->status;
            if (fetch->data && fetch->numBytes > 0) answer->body.assign(fetch->data, static_cast<size_t>(fetch->numBytes));
        }
        fetches.erase(it);
    }
    emscripten_fetch_close(fetch); // done: frees it
}

// Percent-encoding of a form field, as application/x-www-form-urlencoded with %20 for a space
// (what the desktop's encoder writes).
void AppendEscaped(std::string& out, const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
}

} // namespace

std::shared_ptr<CustomYieldInstruction> HttpRequest::Wait() {
    return std::make_shared<HttpWait>(shared_from_this());
}

// The transfers of one Runtime (Engine::RunState), from the first request until it shuts down.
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
        service = std::make_unique<HttpService>();
        rt->AddHook(Phase::Input, [] { if (auto* s = Get(false)) s->Step(); }, -100);
        return service.get();
    }

    ~HttpService() {
        auto active = std::move(_active);
        for (auto& r : active) Finish(*r, HttpResult::ConnectionError, "aborted: engine shut down");
    }

    void Start(const std::shared_ptr<HttpRequest>& req) { _active.push_back(req); }

    void Abort(HttpRequest& req) {
        auto it = std::find_if(_active.begin(), _active.end(), [&](auto& p) { return p.get() == &req; });
        if (it == _active.end()) return;
        auto keep = *it;
        _active.erase(it);
        Finish(req, HttpResult::ConnectionError, "aborted");
    }

    size_t InFlight() const { return _active.size(); }

    void Step() {
        double now = Time::realtimeSinceStartupAsDouble();
        for (size_t i = 0; i < _active.size();) {
            auto r = _active[i];
            Answer& t = *r->_transfer->answer;
            if (t.answered) {
                _active.erase(_active.begin() + static_cast<long>(i));
                r->_status = t.status;
                r->_body = std::move(t.body);
                if (t.status == 0) Finish(*r, HttpResult::ConnectionError, "no answer (network error or refused by the browser)");
                else if (t.status >= 400) Finish(*r, HttpResult::ProtocolError, "HTTP " + std::to_string(t.status));
                else Finish(*r, HttpResult::Success, "");
            } else if (r->_deadline > 0 && now >= r->_deadline) {
                _active.erase(_active.begin() + static_cast<long>(i));
                Finish(*r, HttpResult::Timeout, "Request timeout");
            } else {
                ++i;
            }
        }
    }

private:
    // Leaves a fetch still in flight to the browser with nobody waiting (see the top of the file).
    static void Finish(HttpRequest& req, HttpResult result, std::string error) {
        req._transfer.reset(); // its answer expires: a fetch still in flight finds nobody

        if (result == HttpResult::ConnectionError || result == HttpResult::Timeout) {
            req._status = 0; // no answer counts as none, whatever arrived of it
            req._body.clear();
        }
        req._error = std::move(error);
        req._result = result;
    }

    std::vector<std::shared_ptr<HttpRequest>> _active;
};

void HttpRequest::Abort() {
    if (isDone()) return;
    if (auto* s = HttpService::Get(false)) s->Abort(*this);
}

std::string Http::EncodeForm(const FormFields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        AppendEscaped(out, name);
        out += '=';
        AppendEscaped(out, value);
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
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
        req->_error = "unsupported URL scheme: " + url;
        req->_result = HttpResult::ConnectionError;
        return req;
    }
    auto t = std::make_unique<HttpRequest::Transfer>();
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "POST");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    static const char* headers[] = {"Content-Type", "application/x-www-form-urlencoded", nullptr};
    attr.requestHeaders = headers;
    attr.requestData = req->_requestBody.data();
    attr.requestDataSize = req->_requestBody.size();
    attr.onsuccess = OnFetchDone;
    attr.onerror = OnFetchDone;
    (void)options.chunkedTransfer; // the browser frames the body itself
    (void)options.useExpect100;
    if (options.timeoutSeconds > 0) req->_deadline = Time::realtimeSinceStartupAsDouble() + options.timeoutSeconds;
    std::weak_ptr<Answer> answer = t->answer;
    req->_transfer = std::move(t);
    emscripten_fetch_t* fetch = emscripten_fetch(&attr, req->_url.c_str());
    if (!fetch) {
        req->_transfer.reset();
        req->_error = "the browser refused the request";
        req->_result = HttpResult::ConnectionError;
        return req;
    }
    // Callbacks come from the browser's event loop, never from inside emscripten_fetch.
    Fetches()[fetch] = std::move(answer);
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
