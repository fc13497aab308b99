/*
 * Reads HTTP requests from a socket under one time limit for the whole request and answers 408
 * when it runs out. process_and_close_socket loops over a connection: it waits for a first byte,
 * starts the deadline, gives the stream to the library's process_request and then asks the stream
 * whether it was late. Once late, the stream fails further reads and swallows what the library
 * writes, which leaves the loop free to send its own answer. Lateness is not cleared, so the
 * connection has to end after it.
 */
#include "server/request_deadline.h"

#include <arpa/inet.h>
#include <limits.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

namespace hopper::server {
namespace {

using Clock = std::chrono::steady_clock;

// Rounds up, so 0.0004 s left becomes 1 ms and not a zero wait that would spin. The lower bound
// matters because poll takes a negative timeout as no limit; the upper bound is an hour.
int Millis(double seconds) {
    return static_cast<int>(std::clamp(std::ceil(seconds * 1000.0), 0.0, 3600.0 * 1000.0));
}

// For any other address family ip becomes empty and port keeps the caller's value.
void Address(const sockaddr_storage& a, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = "";
    if (a.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (a.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

// A socket read through a buffer (the library reads a request's head a byte at a time), every read
// bounded by both the read timeout and the request's deadline.
class DeadlineStream final : public httplib::Stream {
public:
    DeadlineStream(socket_t sock, double readSeconds, double writeSeconds)
        : sock_(sock), readSeconds_(readSeconds), writeSeconds_(writeSeconds) {}

    // Waits up to `seconds` for the next request's first byte, giving up early when `stop` says so.
    template <class Stop>
    bool WaitForRequest(double seconds, Stop stop) {
        // Bytes left in the buffer belong to a request sent right behind the previous one. The
        // socket may have nothing more to offer, so polling it could wait in vain.
        if (begin_ < end_) return true;
        const auto until = Clock::now() + std::chrono::milliseconds(Millis(seconds));
        while (!stop()) {
            const double left = std::chrono::duration<double>(until - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p{sock_, POLLIN, 0};
            // Waits in slices of at most 100 ms so that stop is asked about ten times a second,
            // even when the keep-alive time is many seconds. An interrupted poll goes round again
            // with the time left worked out anew.
            int n = ::poll(&p, 1, std::min(Millis(left), 100));
            if (n > 0) return true;
            if (n < 0 && errno != EINTR) return false;
        }
        return false;
    }
    void StartRequest(double seconds) {
        deadline_ = Clock::now() + std::chrono::milliseconds(Millis(seconds));
    }
    // The request did not arrive in time: what the library would answer is not sent.
    bool late() const { return late_; }

    bool is_readable() const override { return begin_ < end_ || Wait(POLLIN, readSeconds_); }
    bool is_writable() const override { return Wait(POLLOUT, writeSeconds_); }

    // Returns what is buffered, up to size, and touches the clock and the socket only when the
    // buffer is empty. With 300 bytes buffered and one asked for, it copies one and leaves 299.
    ssize_t read(char* ptr, size_t size) override {
        if (late_) return -1;
        if (begin_ == end_) {
            const double left = std::chrono::duration<double>(deadline_ - Clock::now()).count();
            // The shorter limit wins: with a read timeout of 5 s and 3 s to the deadline it waits
            // 3 s. Running out of either marks the request late.
            if (left <= 0 || !Wait(POLLIN, std::min(readSeconds_, left))) {
                late_ = true;
                return -1;
            }
            ssize_t n;
            do n = ::recv(sock_, buffer_, sizeof buffer_, 0);
            while (n < 0 && errno == EINTR);
            // A client that closed, or a socket error, is passed on without setting late_, so no
            // 408 follows.
            if (n <= 0) return n;
            begin_ = 0;
            end_ = static_cast<size_t>(n);
        }
        const size_t n = std::min(size, end_ - begin_);
        std::memcpy(ptr, buffer_ + begin_, n);
        begin_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        // Claiming the full size keeps the library from seeing a failed write.
        if (late_) return static_cast<ssize_t>(size);  // the 408 is sent instead
        return Send(ptr, size);
    }

    // Reads and drops what arrives until the client closes or `seconds` have gone by.
    void Drain(double seconds) {
        const auto until = Clock::now() + std::chrono::milliseconds(Millis(seconds));
        char sink[512];
        for (;;) {
            // The time left is recomputed for each read, so a client that keeps sending cannot
            // stretch the total.
            const double left = std::chrono::duration<double>(until - Clock::now()).count();
            if (left <= 0 || !Wait(POLLIN, left)) return;
            if (::recv(sock_, sink, sizeof sink, 0) <= 0) return;
        }
    }

    // Skips the late_ check in write, which is how the 408 gets out. The write timeout applies to
    // each wait, not the whole text, and a failure after some bytes returns the count sent so far.
    ssize_t Send(const char* ptr, size_t size) {
        size_t sent = 0;
        while (sent < size) {
            if (!Wait(POLLOUT, writeSeconds_)) return sent ? static_cast<ssize_t>(sent) : -1;
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
            // SIGPIPE could end the process.
            ssize_t n = ::send(sock_, ptr + sent, size - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return sent ? static_cast<ssize_t>(sent) : -1;
            sent += static_cast<size_t>(n);
        }
        return static_cast<ssize_t>(sent);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&a), &len) == 0) Address(a, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&a), &len) == 0) Address(a, ip, port);
    }
    socket_t socket() const override { return sock_; }

private:
    bool Wait(short events, double seconds) const {
        pollfd p{sock_, events, 0};
        int n;
        do n = ::poll(&p, 1, Millis(seconds));
        while (n < 0 && errno == EINTR);
        // A hang-up or socket error counts as ready, so that the recv or send that follows reports
        // it.
        return n > 0 && (p.revents & (events | POLLHUP | POLLERR));
    }

    socket_t sock_;
    double readSeconds_, writeSeconds_;
    // Already past when the first read comes, so StartRequest must run before the library reads.
    Clock::time_point deadline_ = Clock::now();
    bool late_ = false;
    char buffer_[4096];
    // The unread bytes are those from begin_ up to end_. They outlive a request, which is why one
    // stream serves the whole connection.
    size_t begin_ = 0, end_ = 0;
};

}  // namespace

void DeadlineServer::WidenBacklog() {
    // On Linux, listen on a socket that already listens just changes its queue length. Before the
    // server is bound there is no socket and nothing happens.
    if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, SOMAXCONN);
}

bool DeadlineServer::process_and_close_socket(socket_t sock) {
    DeadlineStream stream(sock, read_timeout_sec_ + read_timeout_usec_ / 1e6,
                          write_timeout_sec_ + write_timeout_usec_ / 1e6);
    bool ok = false;
    for (size_t left = keep_alive_max_count_; left > 0; --left) {
        // Between requests a connection may idle for the keep-alive time; the deadline starts at
        // the next request's first byte.
        if (!stream.WaitForRequest(static_cast<double>(keep_alive_timeout_sec_),
                                   [this] { return svr_sock_ == INVALID_SOCKET; }))
            break;
        stream.StartRequest(requestSeconds_);
        bool closed = false;
        // On the last request allowed, left == 1 tells the library to announce the close to the
        // client.
        ok = process_request(stream, left == 1, closed, nullptr);
        // Asked before ok is looked at, since the swallowed write may have made the library report
        // success.
        if (stream.late()) {
            const std::string body = "{\"error\":\"the request did not arrive in time; send it whole\"}";
            const std::string answer =
                "HTTP/1.1 408 Request Timeout\r\nContent-Type: application/json\r\n"
                "Access-Control-Allow-Origin: *\r\nConnection: close\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body;
            stream.Send(answer.data(), answer.size());
            // What the client still sends is read away for a moment, so closing does not reset
            // the connection before the answer is read.
            ::shutdown(sock, SHUT_WR);
            stream.Drain(0.5);
            ok = false;
            break;
        }
        if (!ok || closed) break;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

}  // namespace hopper::server
