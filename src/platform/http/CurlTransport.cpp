// The desktop's transport for Http.h: libcurl's multi interface, advanced by the frame loop on the
// main thread (no threads of ours). Under a manual clock a frame with requests in flight waits for
// network activity for as long as the clock advanced since the previous frame (at most 1 s of wall
// time), so a request never sees more clock time pass than real time.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/core/Runtime.h"
#include "platform/http/HttpTransport.h"
#include "platform/time/Time.h"

namespace Engine {

// curl state of one request while in flight.
struct HttpRequest::Transfer {
    CURLM* multi = nullptr; // set once the transfer is added to it
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    size_t readOffset = 0;  // chunked upload position in the request body
    char errorBuffer[CURL_ERROR_SIZE] = {};
    ~Transfer() {
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
    }
};

HttpRequest::HttpRequest() = default;
HttpRequest::~HttpRequest() = default;

namespace {

size_t OnWrite(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using WallClock = std::chrono::steady_clock;

class CurlTransport final : public HttpTransport {
public:
    CurlTransport() {
        GlobalInit();
        _multi = curl_multi_init();
    }
    ~CurlTransport() override { curl_multi_cleanup(_multi); }

    bool Start(HttpRequest& req, const HttpOptions& options, const Queue& queue, std::string& error) override {
        auto t = std::make_unique<Transfer>();
        t->easy = curl_easy_init();
        if (!t->easy) {
            error = "curl could not make a transfer";
            return false;
        }
        CURL* e = t->easy;
        curl_easy_setopt(e, CURLOPT_URL, req.url().c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnWrite);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &BodyOf(req));
        curl_easy_setopt(e, CURLOPT_PRIVATE, &req);
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        t->headers = curl_slist_append(t->headers, "Content-Type: application/x-www-form-urlencoded");
        // An empty "Expect:" stops curl from adding "Expect: 100-continue" on larger bodies.
        t->headers = curl_slist_append(t->headers, options.useExpect100 ? "Expect: 100-continue" : "Expect:");
        if (options.chunkedTransfer) {
            t->headers = curl_slist_append(t->headers, "Transfer-Encoding: chunked");
            curl_easy_setopt(e, CURLOPT_READFUNCTION, &OnRead);
            curl_easy_setopt(e, CURLOPT_READDATA, &req);
        } else {
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.requestBody().size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, req.requestBody().c_str());
        }
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
        if (queue.empty()) {
            // The first request after a quiet spell: the wall-time pay-back counts from now.
            _lastClock = Time::realtimeSinceStartupAsDouble();
            _lastWall = WallClock::now();
        }
        curl_multi_add_handle(_multi, e);
        t->multi = _multi;
        TransferOf(req) = std::move(t);
        return true;
    }

    void Step(const Queue& queue, const End& end) override {
        Perform(end);
        if (!queue.empty() && Runtime::Get().clock().IsManual()) {
            // Pay back the clock time that passed since the last step in wall time, so the server
            // gets at least as much real time to answer as the request sees on the clock.
            double clockAdvance = Time::realtimeSinceStartupAsDouble() - _lastClock;
            auto until = _lastWall + std::chrono::duration_cast<WallClock::duration>(
                                         std::chrono::duration<double>(std::min(clockAdvance, 1.0)));
            while (!queue.empty()) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - WallClock::now()).count();
                if (left <= 0) break;
                curl_multi_poll(_multi, nullptr, 0, static_cast<int>(left), nullptr);
                Perform(end);
            }
        }
        _lastClock = Time::realtimeSinceStartupAsDouble();
        _lastWall = WallClock::now();
    }

    void Release(HttpRequest& req) override { TransferOf(req).reset(); }

private:
    // Chunked upload: hands curl the next piece of the form body.
    static size_t OnRead(char* buffer, size_t size, size_t count, void* user) {
        auto& req = *static_cast<HttpRequest*>(user);
        const std::string& body = req.requestBody();
        Transfer& t = *TransferOf(req);
        size_t n = std::min(body.size() - t.readOffset, size * count);
        std::memcpy(buffer, body.data() + t.readOffset, n);
        t.readOffset += n;
        return n;
    }

    // Runs curl and ends every transfer it reports done. An answer with a status of 400 or more is
    // a ProtocolError (status and body kept); a transfer that failed is a ConnectionError with
    // curl's reason.
    void Perform(const End& end) {
        int running = 0;
        curl_multi_perform(_multi, &running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(_multi, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            CURLcode code = msg->data.result;
            char* user = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &user);
            auto& req = *reinterpret_cast<HttpRequest*>(user);
            if (code == CURLE_OK) {
                long status = 0;
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
                StatusOf(req) = status;
                if (status >= 400) end(req, HttpResult::ProtocolError, "HTTP " + std::to_string(status));
                else end(req, HttpResult::Success, "");
            } else {
                std::string text = curl_easy_strerror(code);
                const char* detail = TransferOf(req)->errorBuffer;
                if (detail[0]) text += ": " + std::string(detail);
                end(req, HttpResult::ConnectionError, text);
            }
        }
    }

    CURLM* _multi = nullptr;
    double _lastClock = 0;            // engine clock at the last step (or the first start)
    WallClock::time_point _lastWall;  // wall clock then
};

} // namespace

std::unique_ptr<HttpTransport> HttpTransport::Create() { return std::make_unique<CurlTransport>(); }

} // namespace Engine
