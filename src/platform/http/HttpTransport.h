#pragma once
// What carries the form POSTs of Http.h: libcurl's multi interface on the desktop
// (CurlTransport.cpp), the browser's fetch on the web (web/http/FetchTransport.cpp). Each build
// compiles one. The request queue of a run, the deadlines on the engine clock, the results and the
// form encoding around it are the same for both (Http.cpp).
//
// Private to the http module: nothing outside it includes this header.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/http/Http.h"

namespace Engine {

// The transport of one run, owned by that run's HttpService (made with its first request, gone
// when the run shuts down, after every request still queued has ended).
class HttpTransport {
public:
    using Queue = std::vector<std::shared_ptr<HttpRequest>>;
    // Ends a request whose transfer is over: result and error text (the transport has stored the
    // answer's status and body in the request). Takes the request out of the queue.
    using End = std::function<void(HttpRequest& request, HttpResult result, std::string error)>;

    // The transport this build has.
    static std::unique_ptr<HttpTransport> Create();
    virtual ~HttpTransport() = default;

    // Starts sending `request` (its url and requestBody are set) after the requests of `queue`,
    // which does not hold it yet. False, with `error` set, when it cannot even start.
    virtual bool Start(HttpRequest& request, const HttpOptions& options, const Queue& queue, std::string& error) = 0;
    // Moves the transfers of `queue` (never empty) on, once a frame, and ends each one that is over
    // with `end`; the requests whose deadline passed are ended by the caller after this.
    virtual void Step(const Queue& queue, const End& end) = 0;
    // Drops the transfer state of a request that ended for whatever reason.
    virtual void Release(HttpRequest& request) = 0;

protected:
    // The request's private parts, for the transports (HttpRequest befriends this class only).
    using Transfer = HttpRequest::Transfer; // defined by each transport
    static std::unique_ptr<Transfer>& TransferOf(HttpRequest& r) { return r._transfer; }
    static long& StatusOf(HttpRequest& r) { return r._status; }
    static std::string& BodyOf(HttpRequest& r) { return r._body; }
};

} // namespace Engine
