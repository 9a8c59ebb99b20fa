#pragma once
// A loopback TCP client that writes raw bytes and reads HTTP/1.1 answers, for framing tests the
// usual clients refuse to send. Every read is bounded by a receive timeout (a safety net, never
// an assertion on time).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace GmTest {

struct RawAnswer {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string Header(const std::string& name) const {
        for (auto& [k, v] : headers)
            if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
        return "";
    }
};

class RawClient {
public:
    explicit RawClient(int port, int timeoutMs = 10'000) {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        ::setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        int one = 1;
        ::setsockopt(_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        _connected = ::connect(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawClient() {
        if (_fd >= 0) ::close(_fd);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    RawClient(RawClient&& o) noexcept : _fd(o._fd), _connected(o._connected), _pending(std::move(o._pending)) { o._fd = -1; }

    bool connected() const { return _connected; }

    // False when the peer has closed or reset the connection.
    bool Send(const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = ::send(_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) continue;
                return false;
            }
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // True when an answer byte or the peer's close is waiting to be read (does not wait).
    bool Readable() {
        if (!_pending.empty()) return true;
        pollfd p{_fd, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }

    // The next answer (interim 1xx answers included), or nothing on close / timeout / garbage.
    std::optional<RawAnswer> Read() {
        size_t end;
        while ((end = _pending.find("\r\n\r\n")) == std::string::npos)
            if (!Fill()) return std::nullopt;
        RawAnswer a;
        std::string head = _pending.substr(0, end);
        _pending.erase(0, end + 4);
        size_t lineEnd = head.find("\r\n");
        std::string statusLine = head.substr(0, lineEnd);
        if (statusLine.size() < 12 || statusLine.compare(0, 5, "HTTP/") != 0) return std::nullopt;
        a.status = std::atoi(statusLine.c_str() + 9);
        size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (pos < head.size()) {
            size_t e = head.find("\r\n", pos);
            if (e == std::string::npos) e = head.size();
            std::string line = head.substr(pos, e - pos);
            pos = e + 2;
            size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            a.headers.emplace_back(line.substr(0, colon), value);
        }
        size_t length = static_cast<size_t>(std::atoll(a.Header("Content-Length").c_str()));
        while (_pending.size() < length)
            if (!Fill()) return std::nullopt;
        a.body = _pending.substr(0, length);
        _pending.erase(0, length);
        return a;
    }

    // Sends one request and reads its final answer (the connection stays open for the next).
    std::optional<RawAnswer> Exchange(const std::string& request) {
        if (!Send(request)) return std::nullopt;
        return ReadFinal();
    }

    // The next final (non-1xx) answer.
    std::optional<RawAnswer> ReadFinal() {
        for (;;) {
            auto a = Read();
            if (!a || a->status >= 200) return a;
        }
    }

    // True when the server closes the connection (EOF or reset) before the receive timeout,
    // after any bytes still in flight; `rest` gets them.
    bool WaitClosed(std::string* rest = nullptr) {
        for (;;) {
            char buf[4096];
            ssize_t n = ::recv(_fd, buf, sizeof buf, 0);
            if (n == 0) return true;
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno == ECONNRESET;
            }
            if (rest) rest->append(buf, static_cast<size_t>(n));
        }
    }

private:
    bool Fill() {
        char buf[16384];
        for (;;) {
            ssize_t n = ::recv(_fd, buf, sizeof buf, 0);
            if (n > 0) {
                _pending.append(buf, static_cast<size_t>(n));
                return true;
            }
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
    }
    int _fd = -1;
    bool _connected = false;
    std::string _pending;
};

// application/x-www-form-urlencoded, as the game's client writes it.
inline std::string FormEscape(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~')
            out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

inline std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (auto& [k, v] : fields) out += (out.empty() ? "" : "&") + FormEscape(k) + "=" + FormEscape(v);
    return out;
}

inline std::string GetText(const std::string& path) { return "GET " + path + " HTTP/1.1\r\nHost: t\r\n\r\n"; }

inline std::string PostText(const std::string& path, const std::string& body, const std::string& extra = "") {
    return "POST " + path + " HTTP/1.1\r\nHost: t\r\nContent-Type: application/x-www-form-urlencoded\r\n" + extra +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

} // namespace GmTest
