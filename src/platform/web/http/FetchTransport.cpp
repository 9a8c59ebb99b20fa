// The web's transport for Http.h: the browser's XMLHttpRequest through emscripten_fetch. Same
// results as the desktop's, with what a browser allows:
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
#include <emscripten/fetch.h>

#include <cstring>
#include <unordered_map>

#include "platform/http/HttpTransport.h"

namespace Engine {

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

HttpRequest::HttpRequest() = default;
HttpRequest::~HttpRequest() = default;

namespace {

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

class FetchTransport final : public HttpTransport {
public:
    bool Start(HttpRequest& req, const HttpOptions& options, const Queue&, std::string& error) override {
        const std::string& url = req.url();
        if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
            error = "unsupported URL scheme: " + url;
            return false;
        }
        auto t = std::make_unique<Transfer>();
        emscripten_fetch_attr_t attr;
        emscripten_fetch_attr_init(&attr);
        std::strcpy(attr.requestMethod, "POST");
        attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
        static const char* headers[] = {"Content-Type", "application/x-www-form-urlencoded", nullptr};
        attr.requestHeaders = headers;
        attr.requestData = req.requestBody().data();
        attr.requestDataSize = req.requestBody().size();
        attr.onsuccess = OnFetchDone;
        attr.onerror = OnFetchDone;
        (void)options.chunkedTransfer; // the browser frames the body itself
        (void)options.useExpect100;
        std::weak_ptr<Answer> answer = t->answer;
        emscripten_fetch_t* fetch = emscripten_fetch(&attr, url.c_str());
        if (!fetch) {
            error = "the browser refused the request";
            return false;
        }
        // Callbacks come from the browser's event loop, never from inside emscripten_fetch.
        Fetches()[fetch] = std::move(answer);
        TransferOf(req) = std::move(t);
        return true;
    }

    // An answer with status 0 is no answer: its body (whatever arrived of it) is not kept.
    void Step(const Queue& queue, const End& end) override {
        const Queue snapshot = queue; // `end` takes requests out of the queue
        for (const auto& r : snapshot) {
            Answer& a = *TransferOf(*r)->answer;
            if (!a.answered) continue;
            StatusOf(*r) = a.status;
            if (a.status == 0) {
                end(*r, HttpResult::ConnectionError, "no answer (network error or refused by the browser)");
                continue;
            }
            BodyOf(*r) = std::move(a.body);
            if (a.status >= 400) end(*r, HttpResult::ProtocolError, "HTTP " + std::to_string(a.status));
            else end(*r, HttpResult::Success, "");
        }
    }

    // Its answer expires: a fetch still in flight finds nobody (see the top of the file).
    void Release(HttpRequest& req) override { TransferOf(req).reset(); }
};

} // namespace

std::unique_ptr<HttpTransport> HttpTransport::Create() { return std::make_unique<FetchTransport>(); }

} // namespace Engine
