// The form POSTs of a run: their queue, deadlines, results and form encoding. The bytes are carried
// by the build's transport (HttpTransport.h: libcurl on the desktop, fetch on the web).
#include "platform/http/Http.h"

#include <algorithm>

#include "platform/core/Runtime.h"
#include "platform/http/HttpTransport.h"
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

class HttpWait final : public CustomYieldInstruction {
public:
    explicit HttpWait(std::shared_ptr<HttpRequest> r) : _request(std::move(r)) {}
    bool keepWaiting() override { return !_request->isDone(); }
private:
    std::shared_ptr<HttpRequest> _request;
};

// Percent-encoding of a form field: everything but ALPHA / DIGIT / "-" / "." / "_" / "~" as %XX
// (upper-case hex), a space as %20.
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
    // The wait object keeps the request alive until the routine has seen it finish.
    return std::make_shared<HttpWait>(shared_from_this());
}

// The requests of one Runtime. Lives from the first request until that Runtime shuts down (it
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
        service = std::make_unique<HttpService>();
        rt->AddHook(Phase::Input, [] { if (auto* s = Get(false)) s->Step(); }, -100);
        return service.get();
    }

    HttpService() : _transport(HttpTransport::Create()) {}
    ~HttpService() {
        // The runtime is ending: whatever is still in flight ends as aborted.
        auto active = std::move(_active);
        for (auto& r : active) Finish(*r, HttpResult::ConnectionError, "aborted: engine shut down");
    }

    void Start(const std::shared_ptr<HttpRequest>& req, const HttpOptions& options) {
        std::string error;
        if (!_transport->Start(*req, options, _active, error)) {
            Finish(*req, HttpResult::ConnectionError, std::move(error));
            return;
        }
        if (options.timeoutSeconds > 0) req->_deadline = Time::realtimeSinceStartupAsDouble() + options.timeoutSeconds;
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

    // Answers first, then deadlines: an answer complete by this frame wins over its deadline.
    void Step() {
        if (_active.empty()) return;
        _transport->Step(_active, [this](HttpRequest& req, HttpResult result, std::string error) {
            auto it = std::find_if(_active.begin(), _active.end(), [&](auto& p) { return p.get() == &req; });
            if (it == _active.end()) return;
            auto keep = *it;
            _active.erase(it);
            Finish(req, result, std::move(error));
        });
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
    }

private:
    // Ends the request and drops its transfer; an answer that did not complete counts as no answer
    // (status 0).
    void Finish(HttpRequest& req, HttpResult result, std::string error) {
        _transport->Release(req);
        if (result == HttpResult::ConnectionError || result == HttpResult::Timeout) req._status = 0;
        req._error = std::move(error);
        req._result = result;
    }

    std::unique_ptr<HttpTransport> _transport; // declared first: outlives the requests' transfers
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
    service->Start(req, options);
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
