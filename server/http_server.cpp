/*
 * Serves HTTP from one epoll loop and two pools of worker threads. The loop accepts connections,
 * feeds their bytes to a RequestParser and matches finished requests to routes; a worker runs the
 * handler, serializes the answer and hands the bytes back through a locked list and an eventfd
 * that wakes the loop. While it runs, only the loop touches the connections, so workers name them
 * by id. Listen() must succeed before Run(), as it creates the descriptors the loop waits on, and
 * routes must be in place by then. Drain() asks the loop to finish what is under way and return.
 */
#include "server/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace hopper::server {
namespace {

using Clock = std::chrono::steady_clock;

// Seconds from `t` to `now`; negative when `t` is the later of the two.
double Since(Clock::time_point t, Clock::time_point now) {
    return std::chrono::duration<double>(now - t).count();
}

// Fixed threads taking work in the order it came.
class WorkQueue {
public:
    // A count of zero or less still starts one thread, since posted work would otherwise wait
    // forever.
    explicit WorkQueue(int threads) {
        for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { Serve(); });
    }
    // Sets the stop flag under the lock so that no worker can miss it between testing its
    // condition and going to sleep. The joins wait for running work and for all that is still
    // queued.
    ~WorkQueue() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    void Post(std::function<void()> work) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(work));
        }
        wake_.notify_one();
    }

private:
    void Serve() {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
                // An empty queue here means stop_ is set. Testing the queue rather than stop_ lets
                // work queued before the stop run to its end.
                if (queue_.empty()) return;
                work = std::move(queue_.front());
                queue_.pop_front();
            }
            // Runs outside the lock, so a slow handler blocks neither Post() nor the other
            // workers.
            work();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

// The text of an address, IPv4 addresses mapped into IPv6 written as IPv4.
std::string AddressText(const sockaddr_storage& a) {
    // Starts empty, so a family other than IPv4 or IPv6 gives an empty string.
    char text[INET6_ADDRSTRLEN] = "";
    if (a.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
    } else if (a.ss_family == AF_INET6) {
        // A socket listening on IPv6 may report an IPv4 client as a mapped address, whose last
        // four bytes (from offset 12) are the IPv4 one. Writing it as plain IPv4 gives one client
        // the same text for the per-address count and the trusted proxy list, whichever way it
        // came in.
        const in6_addr& v6 = reinterpret_cast<const sockaddr_in6&>(a).sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&v6))
            inet_ntop(AF_INET, &v6.s6_addr[12], text, sizeof text);
        else
            inet_ntop(AF_INET6, &v6, text, sizeof text);
    }
    return text;
}

// An address in its one written form; nothing when the text is not an address.
std::optional<std::string> CanonicalAddress(std::string_view text) {
    // inet_pton needs a terminated string, which a string_view does not promise. Parsing and
    // writing back turns the different spellings of one IPv6 address (upper case, written-out
    // zeros) into the same text, so addresses can be compared as strings.
    const std::string t(text);
    sockaddr_storage a{};
    if (inet_pton(AF_INET, t.c_str(), &reinterpret_cast<sockaddr_in&>(a).sin_addr) == 1) {
        a.ss_family = AF_INET;
        return AddressText(a);
    }
    if (inet_pton(AF_INET6, t.c_str(), &reinterpret_cast<sockaddr_in6&>(a).sin6_addr) == 1) {
        a.ss_family = AF_INET6;
        return AddressText(a);
    }
    return std::nullopt;
}

// Splits at each '/' after the leading one and keeps empty parts: "/v1/runs" gives {"v1", "runs"},
// "/v1/runs/" gives {"v1", "runs", ""} and "/" gives {""}. A trailing slash therefore makes a
// different path. Text that does not start with '/' gives no parts. Patterns and request paths
// both go through here, so they are compared part by part on equal terms.
std::vector<std::string> SplitPath(std::string_view path) {
    std::vector<std::string> parts;
    if (path.empty() || path.front() != '/') return parts;
    path.remove_prefix(1);
    for (;;) {
        const size_t slash = path.find('/');
        parts.emplace_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

// Quotes and backslashes are escaped and control characters dropped, as JSON allows none of them
// bare in a string. The cast matters where char is signed: bytes from 0x80 up would compare as
// negative and be dropped too.
std::string JsonError(const std::string& why) {
    std::string out = "{\"error\":\"";
    for (char c : why) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
    return out + "\"}";
}

// Ids carried in epoll's event data. Connections are numbered from 2 (see nextId), so these two
// cannot collide with one.
constexpr uint64_t kListenerId = 0;
constexpr uint64_t kWakeId = 1;
constexpr double kLingerSeconds = 1.0;
constexpr size_t kLingerBytes = 1u << 20;
constexpr double kScanSeconds = 0.05;

}  // namespace

// Tells which client a request speaks for. The header counts only when the peer itself is a
// trusted proxy; otherwise anyone could claim any address. With trusted proxies P and Q, peer P
// and the list "X, C, Q", the walk accepts Q, goes on because Q is trusted, and returns C; X is
// never looked at, since C could have written it. The comparison is by text, so trustedProxies
// must hold addresses in the form AddressText() writes.
std::string ClientAddress(const std::string& peer, const std::string* forwardedFor,
                          const std::vector<std::string>& trustedProxies) {
    auto trusted = [&](const std::string& a) {
        return std::find(trustedProxies.begin(), trustedProxies.end(), a) != trustedProxies.end();
    };
    if (!forwardedFor || !trusted(peer)) return peer;
    std::string_view list(*forwardedFor);
    std::string client = peer;
    // From the right: each proxy appends the address it was reached from, so only the entries our
    // own proxies wrote can be believed; the first one they did not write is the client.
    while (!list.empty()) {
        const size_t comma = list.rfind(',');
        std::string_view entry = comma == std::string_view::npos ? list : list.substr(comma + 1);
        while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t')) entry.remove_prefix(1);
        while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.remove_suffix(1);
        std::optional<std::string> address = CanonicalAddress(entry);
        // An entry that is no address ends the walk at the last one accepted, or at the peer if
        // there was none.
        if (!address) return client;
        client = *address;
        if (!trusted(client)) return client;
        if (comma == std::string_view::npos) break;
        list = list.substr(0, comma);
    }
    // Reached when every entry was a trusted proxy: the leftmost is the answer. An empty list
    // gives the peer.
    return client;
}

struct HttpServer::Impl {
    struct RouteEntry {
        std::string method, pattern;
        std::vector<std::string> parts;
        Handler handler;
        // Chooses the worker pool, so that quick handlers need not queue behind slow ones.
        bool quick;
    };
    // A connection goes from Idle to Reading at the first byte of a request, to Handling while a
    // worker has it, to Writing while the answer is sent, then back to Idle or, if it is to close,
    // to Lingering. Answers made by the loop itself skip Handling. Scan() sets a time limit for
    // each state.
    enum class State { Idle, Reading, Handling, Writing, Lingering };
    struct Conn {
        Conn(uint64_t i, int f, std::string p, RequestParser::Limits limits)
            : id(i), fd(f), peer(std::move(p)), parser(limits) {}
        uint64_t id;
        int fd;
        std::string peer;
        RequestParser parser;
        State state = State::Idle;
        // Bytes received that the parser has not taken yet. While an answer is pending this holds
        // the start of any request sent right behind the first.
        std::string in;
        std::string out;
        // How much of `out` the kernel has taken; the bytes before it are sent.
        size_t outAt = 0;
        bool closeAfter = false;
        // The last send would have blocked, so EPOLLOUT is needed to go on.
        bool wantOut = false;
        // The event mask epoll holds now, kept so that Watch() can skip calls that change nothing.
        uint32_t events = 0;
        size_t discarded = 0;
        // `since` is when the current state's clock began and `lastRead` when bytes last came in.
        // Scan() uses the first for whole-state limits and the second for stalls.
        Clock::time_point since, lastRead;
    };
    // A worker's finished answer, already serialized. It carries the connection's id because the
    // connection may have closed while the handler ran.
    struct Done {
        uint64_t conn;
        std::string bytes;
        bool close;
    };

    // The parameter `o` hides the member and has been moved from by the time the pools are built,
    // so the thread counts are read through this->o. This relies on the member `o` being declared
    // before the pools.
    Impl(HttpServer& owner, Options o)
        : self(owner),
          o(std::move(o)),
          normal(this->o.threads),
          quick(this->o.quickThreads) {}

    HttpServer& self;
    Options o;
    // Workers hold pointers to these entries, and adding one may move them all, so the list must
    // not change once requests are being served.
    std::vector<RouteEntry> routes;
    int listener = -1, epoll = -1, wake = -1;
    std::unordered_map<uint64_t, std::unique_ptr<Conn>> conns;
    // Open connections by peer address. Close() erases an entry that reaches zero, so the map does
    // not keep addresses that have left.
    std::unordered_map<std::string, int> perAddress;
    // Ids are not reused, unlike descriptors. A late event or answer for a closed connection finds
    // no entry instead of reaching a newer connection that got the same descriptor.
    uint64_t nextId = 2;
    bool acceptPaused = false;
    Clock::time_point acceptAgain;
    Clock::time_point lastScan = Clock::now();

    // Guards `done`, the list shared by the workers and the loop.
    std::mutex doneMutex;
    std::vector<Done> done;
    // drainAsked and drainSeconds are written by Drain() and read by the loop; `draining` is set
    // by the loop and read by workers too when they decide whether to keep a connection, hence the
    // atomics. The deadline and gaveUp belong to the loop alone.
    std::atomic<bool> drainAsked{false};
    std::atomic<double> drainSeconds{10};
    std::atomic<bool> draining{false};
    Clock::time_point drainDeadline;
    bool gaveUp = false;

    // Declared last so that they are destroyed first: their destructors join the workers, which
    // still use the routes, the options and the finished list above.
    WorkQueue normal, quick;

    bool Trusted(const std::string& a) const {
        return std::find(o.trustedProxies.begin(), o.trustedProxies.end(), a) != o.trustedProxies.end();
    }

    // Tells epoll which events the connection's state calls for. In Handling and Writing reading
    // is off, so a client that keeps sending fills its socket buffer rather than this process's
    // memory.
    void Watch(Conn& c) {
        uint32_t want = 0;
        if (c.state == State::Idle || c.state == State::Reading || c.state == State::Lingering) want |= EPOLLIN;
        if (c.wantOut) want |= EPOLLOUT;
        if (want == c.events) return;
        epoll_event e{};
        e.events = want;
        e.data.u64 = c.id;
        epoll_ctl(epoll, EPOLL_CTL_MOD, c.fd, &e);
        c.events = want;
    }

    void Close(Conn& c) {
        epoll_ctl(epoll, EPOLL_CTL_DEL, c.fd, nullptr);
        ::close(c.fd);
        // Trusted proxies are counted here as well; only the limit in Accept() passes them by.
        if (auto it = perAddress.find(c.peer); it != perAddress.end() && --it->second <= 0) perAddress.erase(it);
        self.open_.fetch_sub(1);
        conns.erase(c.id);  // `c` is gone after this
    }

    void Linger(Conn& c) {
        // Closing with the client's bytes unread would reset the connection and could lose the
        // answer on its way: the sending side is closed and what still comes is read away briefly.
        ::shutdown(c.fd, SHUT_WR);
        c.state = State::Lingering;
        c.since = Clock::now();
        c.in.clear();
        c.discarded = 0;
        Watch(c);
    }

    // Sends what waits; false when the connection was closed.
    bool Flush(Conn& c) {
        // A send may take part of the bytes: of 100 waiting, 60 may go, outAt becomes 60, and if
        // the next send would block the other 40 wait for EPOLLOUT, which calls back in here.
        // MSG_NOSIGNAL turns a write to a vanished peer into an error instead of a signal that
        // ends the process.
        while (c.outAt < c.out.size()) {
            ssize_t n = ::send(c.fd, c.out.data() + c.outAt, c.out.size() - c.outAt, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                c.outAt += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                c.wantOut = true;
                Watch(c);
                return true;
            }
            // Any other failure means the peer cannot be reached. `c` is destroyed here, so a
            // caller that gets false must not touch it again.
            Close(c);
            return false;
        }
        c.out.clear();
        c.outAt = 0;
        c.wantOut = false;
        // Only a finished answer moves the state on. An interim "100 Continue" is sent while still
        // Reading and must leave the request in progress alone.
        if (c.state == State::Writing) {
            if (c.closeAfter) {
                Linger(c);
                return true;
            }
            c.state = State::Idle;
            c.since = Clock::now();
            Watch(c);
            // Those bytes are already in `in`, so epoll would not report them again; without this
            // call the request would sit until more data came.
            return Pump(c);  // a request sent right behind the last one
        }
        Watch(c);
        return true;
    }

    // Appends rather than replaces, as an unsent "100 Continue" may still be waiting and has to go
    // out first. `since` starts here, so the write limit covers the whole answer, not each piece.
    bool Answer(Conn& c, std::string bytes, bool close) {
        c.out += bytes;
        c.state = State::Writing;
        c.closeAfter = close;
        c.since = Clock::now();
        return Flush(c);
    }

    // An answer made here, not by a handler: a refusal of a request that could not be read, a
    // missing route, a preflight.
    bool AnswerHere(Conn& c, const HttpRequest& req, HttpResponse& res, const std::string& route, bool close) {
        // Any one of these reasons ends the connection, and the same value goes into the header
        // and into closeAfter, so the client is told what will happen. onExchange is called here
        // on the loop thread and in Dispatch()'s work on worker threads, so it must cope with
        // calls at the same time.
        const bool keep = !close && req.keepAlive && !res.close && !draining.load();
        if (self.onExchange) self.onExchange(Exchange{req, res, route, 0.0});
        return Answer(c, SerializeResponse(res, keep, o.headers), !keep);
    }

    // Closes the connection after the answer, since the request was not read to its end and what
    // follows cannot be split into requests. The client is filled in from the peer because a
    // request refused here has not been through Dispatch().
    bool Refuse(Conn& c, HttpRequest req, int status, const std::string& why) {
        HttpResponse res;
        res.status = status;
        res.body = JsonError(why);
        // A 503 here is the server's state (stopping), not the request's fault: say when to come back.
        if (status == 503) res.SetHeader("Retry-After", "5");
        if (req.client.empty()) req.client = req.peer = c.peer;
        return AnswerHere(c, req, res, "", true);
    }

    // Feeds buffered bytes to the reader; false when the connection was closed.
    bool Pump(Conn& c) {
        // Stops once a request has been handed on, which keeps one request at a time per
        // connection and the answers in the order asked. What is left in `in` is taken up by
        // Flush() after the answer is sent.
        while ((c.state == State::Idle || c.state == State::Reading) && !c.in.empty()) {
            const size_t n = c.parser.Feed(c.in);
            c.in.erase(0, n);
            // Blank lines before a request do not count as its start, so the connection stays
            // under the idle limit. From the first real byte the request's own clock runs.
            if (c.parser.started() && c.state == State::Idle) {
                c.state = State::Reading;
                c.since = Clock::now();
            }
            switch (c.parser.state()) {
                case RequestParser::State::Failed: {
                    // Status and error are copied out first, because Take() readies the parser for
                    // the next request.
                    const int status = c.parser.status();
                    const std::string why = c.parser.error();
                    return Refuse(c, c.parser.Take(), status, why);
                }
                case RequestParser::State::Done:
                    return Dispatch(c, c.parser.Take());
                case RequestParser::State::NeedMore:
                    if (c.parser.WantsContinue()) {
                        // Marked as sent before flushing, so the interim answer goes out once even
                        // if the body arrives in many pieces.
                        c.parser.ContinueSent();
                        c.out += "HTTP/1.1 100 Continue\r\n\r\n";
                        if (!Flush(c)) return false;
                    }
                    break;
            }
        }
        return true;
    }

    // Matches the path and method to a route. The first registered route that fits both wins, so a
    // fixed path such as /v1/runs/latest must be registered before /v1/runs/{id}. Routes that fit
    // the path but not the method are gathered in `allowed`, which tells a 404 (nothing fits the
    // path) from a 405 or an OPTIONS answer.
    bool Dispatch(Conn& c, HttpRequest req) {
        req.peer = c.peer;
        // All its lines: the nearest proxy's entry is in the last one, the client's own in the first.
        const std::optional<std::string> forwardedFor = req.HeaderList("x-forwarded-for");
        req.client = ClientAddress(c.peer, forwardedFor ? &*forwardedFor : nullptr, o.trustedProxies);
        const std::vector<std::string> parts = SplitPath(req.path);
        const RouteEntry* found = nullptr;
        std::string allowed, matched;
        for (const RouteEntry& r : routes) {
            if (r.parts.size() != parts.size()) continue;
            std::map<std::string, std::string> params;
            bool match = true;
            for (size_t i = 0; i < parts.size() && match; ++i) {
                const std::string& p = r.parts[i];
                // "{id}" stores the request's part under "id". An empty part does not match, so
                // "/v1/runs/" does not reach /v1/runs/{id}. A bare "{}" is compared as plain text.
                if (p.size() > 2 && p.front() == '{' && p.back() == '}') {
                    if (parts[i].empty()) match = false;
                    else params[p.substr(1, p.size() - 2)] = parts[i];
                } else {
                    match = p == parts[i];
                }
            }
            if (!match) continue;
            matched = r.pattern;
            if (allowed.find(r.method) == std::string::npos) allowed += (allowed.empty() ? "" : ", ") + r.method;
            if (r.method == req.method && !found) {
                found = &r;
                req.pathParams = std::move(params);
            }
        }
        if (!found) {
            HttpResponse res;
            if (allowed.empty()) {
                res.status = 404;
                res.body = JsonError("no such resource");
            } else if (req.method == "OPTIONS") {
                // A page from another origin asks before it posts.
                res.status = 204;
                res.SetHeader("Access-Control-Allow-Methods", allowed + ", OPTIONS");
                res.SetHeader("Access-Control-Allow-Headers", "Content-Type, Authorization");
                res.SetHeader("Access-Control-Max-Age", "600");
            } else {
                res.status = 405;
                res.SetHeader("Allow", allowed + ", OPTIONS");
                res.body = JsonError("method not allowed here");
            }
            return AnswerHere(c, req, res, matched, false);
        }
        // Reading stops before the work is posted. The state has to be Handling by the time the
        // answer comes back, or TakeDone() would drop it.
        c.state = State::Handling;
        Watch(c);
        // Shared because std::function must be copyable: copies of the work then point to one
        // request instead of duplicating its body.
        auto shared = std::make_shared<HttpRequest>(std::move(req));
        const uint64_t id = c.id;
        const RouteEntry* route = found;
        // Runs on a worker thread, so it takes the connection's id and not `c`, which the loop may
        // destroy at any moment.
        auto work = [this, id, route, shared] {
            const auto start = Clock::now();
            HttpResponse res;
            try {
                route->handler(*shared, res);
            } catch (...) {
                // Starts from a fresh response, as the handler may have filled in part of one
                // before it threw.
                res = HttpResponse{};
                res.status = 500;
                res.body = JsonError("internal error");
            }
            const bool keep = shared->keepAlive && !res.close && !draining.load();
            if (self.onExchange) self.onExchange(Exchange{*shared, res, route->pattern, Since(start, Clock::now())});
            Finished(Done{id, SerializeResponse(res, keep, o.headers), !keep});
        };
        (route->quick ? quick : normal).Post(std::move(work));
        return true;
    }

    // Called from workers. The answer is in the list before the wake is sent, so the loop finds it
    // when it looks.
    void Finished(Done d) {
        {
            std::lock_guard lock(doneMutex);
            done.push_back(std::move(d));
        }
        Wake();
    }

    // Adds one to the eventfd, which makes it readable and ends the loop's epoll_wait. Several
    // wakes before the loop looks add up to one event, which is enough because TakeDone() empties
    // the whole list.
    void Wake() {
        const uint64_t one = 1;
        (void)!::write(wake, &one, sizeof one);
    }

    void OnReadable(Conn& c) {
        char buf[16384];
        // A few reads a turn: a client that sends as fast as it can is read in turns with everyone
        // else instead of holding the loop (the connection stays readable and is seen again).
        for (int turn = 0; turn < 4; ++turn) {
            // At most four reads of 16,384 bytes, so 64 KiB a turn. epoll is level-triggered here,
            // so what is left is reported again in the next round.
            ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (n <= 0) {
                // The client hung up (or the connection broke). A request it had begun is lost.
                return Close(c);
            }
            c.lastRead = Clock::now();
            if (c.state == State::Lingering) {
                c.discarded += static_cast<size_t>(n);
                // A client that goes on sending after its answer is cut off past 1 MiB, even
                // within the linger time.
                if (c.discarded > kLingerBytes) return Close(c);
                continue;
            }
            if (c.state != State::Idle && c.state != State::Reading) return;
            c.in.append(buf, static_cast<size_t>(n));
            if (!Pump(c)) return;
            // Past a request's end the rest waits in the kernel until its answer has gone.
            if (c.state != State::Idle && c.state != State::Reading && c.state != State::Lingering) return;
        }
    }

    // Turns a connection away before it gets a Conn. The answer is tried once without blocking, so
    // a client that does not read cannot hold up the accept loop.
    void RefuseAtDoor(int fd, const char* why) {
        HttpResponse res;
        res.status = 503;
        res.body = JsonError(why);
        res.SetHeader("Retry-After", "1");
        const std::string bytes = SerializeResponse(res, false, o.headers);
        (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(fd);
    }

    void Accept() {
        for (;;) {
            sockaddr_storage a{};
            socklen_t len = sizeof a;
            int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&a), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                // A signal, or a client that left before it was accepted, says nothing about the
                // next connection in the queue. Errors not named here, EAGAIN among them when the
                // queue is empty, end the round.
                if (errno == EINTR || errno == ECONNABORTED) continue;
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    // Out of sockets: stop taking connections for a moment instead of spinning.
                    acceptPaused = true;
                    acceptAgain = Clock::now() + std::chrono::milliseconds(100);
                    // An event mask of zero silences the listener, which would otherwise be
                    // reported as readable in every round while connections wait. Scan() turns it
                    // on again once acceptAgain has passed.
                    epoll_event e{};
                    e.data.u64 = kListenerId;
                    epoll_ctl(epoll, EPOLL_CTL_MOD, listener, &e);
                }
                return;
            }
            std::string peer = AddressText(a);
            if (self.open_.load() >= o.maxConnections) {
                RefuseAtDoor(fd, "the server has all the connections it can take; try again shortly");
                continue;
            }
            // Trusted proxies are exempt because they carry many clients over one address.
            if (!Trusted(peer) && perAddress[peer] >= o.maxPerAddress) {
                RefuseAtDoor(fd, "too many connections from this address");
                continue;
            }
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            auto c = std::make_unique<Conn>(nextId++, fd, peer, o.limits);
            c->since = c->lastRead = Clock::now();
            epoll_event e{};
            e.events = EPOLLIN;
            e.data.u64 = c->id;
            if (epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &e) != 0) {
                ::close(fd);
                continue;
            }
            // Counted only once epoll has taken the descriptor, so that each count here is matched
            // by one in Close().
            c->events = EPOLLIN;
            ++perAddress[peer];
            self.open_.fetch_add(1);
            conns.emplace(c->id, std::move(c));
        }
    }

    void TakeDone() {
        uint64_t count;
        (void)!::read(wake, &count, sizeof count);
        std::vector<Done> ready;
        {
            std::lock_guard lock(doneMutex);
            // Swapping keeps the lock short: workers can add answers while these are being sent.
            ready.swap(done);
        }
        for (Done& d : ready) {
            auto it = conns.find(d.conn);
            // The state check also drops a handler's answer that comes after Scan() has already
            // answered 503 for it at the drain deadline.
            if (it == conns.end() || it->second->state != State::Handling) continue;  // gone meanwhile
            Answer(*it->second, std::move(d.bytes), d.close);
        }
    }

    // Applies the time limits of each state. When at least three quarters of the connections are
    // in use (750 of 1,000), the busy idle limit takes over. While draining the idle limit is
    // zero, so each idle connection is closed at once.
    void Scan(Clock::time_point now) {
        const bool crowded = self.open_.load() * 4 >= o.maxConnections * 3;
        const double idle = draining.load() ? 0.0 : crowded ? o.busyIdleSeconds : o.idleSeconds;
        const bool pastDeadline = draining.load() && now >= drainDeadline;
        // The ids are copied first because closing a connection erases it from `conns`, which
        // would break a loop running over the map itself.
        std::vector<uint64_t> ids;
        ids.reserve(conns.size());
        for (const auto& [id, c] : conns) ids.push_back(id);
        for (uint64_t id : ids) {
            auto it = conns.find(id);
            if (it == conns.end()) continue;
            Conn& c = *it->second;
            switch (c.state) {
                case State::Idle:
                    if (Since(c.since, now) >= idle) Close(c);
                    break;
                case State::Reading:
                    if (pastDeadline) {
                        // Makes Run() return false: a request was turned away unfinished.
                        gaveUp = true;
                        Refuse(c, c.parser.Take(), 503, "the server is stopping; send it again");
                    } else if (Since(c.since, now) > o.requestSeconds || Since(c.lastRead, now) > o.stallSeconds) {
                        Refuse(c, c.parser.Take(), 408, "the request did not arrive in time; send it whole");
                    }
                    break;
                case State::Handling:
                    if (pastDeadline) {
                        gaveUp = true;
                        HttpResponse res;
                        res.status = 503;
                        res.SetHeader("Retry-After", "5");
                        res.body = JsonError("the server is stopping; send it again");
                        // The real request belongs to the worker, which may still be using it, so
                        // the exchange is reported with just the peer's address. The handler is
                        // not interrupted.
                        HttpRequest unknown;
                        unknown.peer = unknown.client = c.peer;
                        AnswerHere(c, unknown, res, "", true);
                    }
                    break;
                case State::Writing:
                    if (Since(c.since, now) > o.writeSeconds) Close(c);
                    break;
                case State::Lingering:
                    if (Since(c.since, now) > kLingerSeconds || (pastDeadline && Since(drainDeadline, now) > 1.0))
                        Close(c);
                    break;
            }
        }
        if (acceptPaused && now >= acceptAgain && listener >= 0) {
            acceptPaused = false;
            epoll_event e{};
            e.events = EPOLLIN;
            e.data.u64 = kListenerId;
            epoll_ctl(epoll, EPOLL_CTL_MOD, listener, &e);
        }
    }

    // Sets `draining` first, so that answers made from here on close their connections. The
    // listener goes last, and -1 tells the rest of the loop that it is gone.
    void StartDrain() {
        draining = true;
        drainDeadline = Clock::now() + std::chrono::milliseconds(static_cast<long>(drainSeconds.load() * 1000));
        // A request already sent is under way, even if this loop has not read it yet: connections the
        // system has accepted are taken, and idle ones read, before anything idle is closed.
        if (listener >= 0) Accept();
        // Copied for the same reason as in Scan(): OnReadable() may close a connection and change
        // the map.
        std::vector<uint64_t> idle;
        for (const auto& [id, c] : conns)
            if (c->state == State::Idle) idle.push_back(id);
        for (uint64_t id : idle)
            if (auto it = conns.find(id); it != conns.end()) OnReadable(*it->second);
        if (listener >= 0) {
            epoll_ctl(epoll, EPOLL_CTL_DEL, listener, nullptr);
            ::close(listener);
            listener = -1;
        }
    }

    bool Run() {
        epoll_event events[256];
        for (;;) {
            // Looked at in every round. The wait below lasts at most 50 ms, so timeouts and a
            // drain are noticed even when no event comes.
            if (drainAsked.load() && !draining.load()) StartDrain();
            // True when each request got its own answer or ran into an ordinary limit; false when
            // the drain deadline cut one off.
            if (draining.load() && conns.empty()) return !gaveUp;
            const int n = epoll_wait(epoll, events, 256, static_cast<int>(kScanSeconds * 1000));
            if (n < 0 && errno != EINTR) return false;
            for (int i = 0; i < n; ++i) {
                const uint64_t id = events[i].data.u64;
                if (id == kListenerId) {
                    if (listener >= 0) Accept();
                    continue;
                }
                if (id == kWakeId) {
                    TakeDone();
                    continue;
                }
                auto it = conns.find(id);
                // An earlier event in the same batch may have closed this connection.
                if (it == conns.end()) continue;
                Conn& c = *it->second;
                const uint32_t ev = events[i].events;
                // epoll reports hang-ups and errors even when no events are asked for, so this
                // also catches a client that vanishes during Handling. In the reading states the
                // event goes on to OnReadable(), where recv sees the end.
                if ((ev & (EPOLLHUP | EPOLLERR)) && (c.state == State::Handling || c.state == State::Writing)) {
                    // Gone both ways: its answer has nowhere to go.
                    Close(c);
                    continue;
                }
                if (ev & EPOLLOUT) {
                    if (!Flush(c)) continue;
                }
                if (ev & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
                    auto again = conns.find(id);
                    if (again == conns.end()) continue;
                    // Read afresh because Flush() may have finished an answer and started on the
                    // next request, in which case nothing more should be read now.
                    const State s = again->second->state;
                    if (s == State::Idle || s == State::Reading || s == State::Lingering)
                        OnReadable(*again->second);
                }
            }
            const auto now = Clock::now();
            if (Since(lastScan, now) >= kScanSeconds || draining.load()) {
                lastScan = now;
                Scan(now);
            }
        }
    }
};

HttpServer::HttpServer(Options options) : impl_(std::make_unique<Impl>(*this, std::move(options))) {}

// A Conn does not close its own descriptor, so those still open are closed here. Run() must have
// returned, as nothing guards these members against the loop.
HttpServer::~HttpServer() {
    if (!impl_) return;
    for (auto& [id, c] : impl_->conns) ::close(c->fd);
    if (impl_->listener >= 0) ::close(impl_->listener);
    if (impl_->epoll >= 0) ::close(impl_->epoll);
    if (impl_->wake >= 0) ::close(impl_->wake);
}

// The pattern is split once here, so Dispatch() only has to split the request's path.
void HttpServer::Route(std::string method, std::string pattern, Handler handler, bool quick) {
    Impl::RouteEntry r{std::move(method), pattern, SplitPath(pattern), std::move(handler), quick};
    impl_->routes.push_back(std::move(r));
}

engine::Result<int> HttpServer::Listen() {
    Impl& m = *impl_;
    // Every connection is a file descriptor: the soft limit (often 1,024) is raised toward the cap.
    rlimit fds{};
    // The extra 256 leave room for descriptors that are not connections. If the system allows
    // less, the cap shrinks to fit: 4,000 connections want 4,256, and with a hard limit of 1,024
    // the cap becomes 768. It does not go below 16.
    const rlim_t want = static_cast<rlim_t>(m.o.maxConnections) + 256;
    if (getrlimit(RLIMIT_NOFILE, &fds) == 0 && fds.rlim_cur < want) {
        fds.rlim_cur = std::min(want, fds.rlim_max);
        setrlimit(RLIMIT_NOFILE, &fds);
        getrlimit(RLIMIT_NOFILE, &fds);
        if (fds.rlim_cur < want) m.o.maxConnections = std::max(16, static_cast<int>(fds.rlim_cur) - 256);
    }

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(m.o.port);
    if (int rc = getaddrinfo(m.o.host.c_str(), port.c_str(), &hints, &found); rc != 0)
        return engine::Error{"cannot listen on " + m.o.host + ": " + gai_strerror(rc)};
    std::string why = "no address";
    // The host may resolve to several addresses; the first that can be bound and listened on is
    // used, and the others are not tried.
    for (addrinfo* a = found; a; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0) {
            m.listener = fd;
            break;
        }
        // Kept as text before close(), which may change errno.
        why = std::strerror(errno);
        ::close(fd);
    }
    freeaddrinfo(found);
    if (m.listener < 0) return engine::Error{"cannot listen on " + m.o.host + ":" + port + " (" + why + ")"};

    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    getsockname(m.listener, reinterpret_cast<sockaddr*>(&bound), &len);
    // Asked of the socket rather than taken from the options: with port 0 the system picks one,
    // and the caller learns it from this result.
    const int actual = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6&>(bound).sin6_port)
                                                   : ntohs(reinterpret_cast<sockaddr_in&>(bound).sin_port);

    m.epoll = epoll_create1(EPOLL_CLOEXEC);
    m.wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m.epoll < 0 || m.wake < 0) return engine::Error{std::string("event loop: ") + std::strerror(errno)};
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u64 = kListenerId;
    epoll_ctl(m.epoll, EPOLL_CTL_ADD, m.listener, &e);
    e.data.u64 = kWakeId;
    epoll_ctl(m.epoll, EPOLL_CTL_ADD, m.wake, &e);
    return actual;
}

bool HttpServer::Run() {
    return impl_->Run();
}

// Returns at once; the stop itself happens in Run(). The seconds are stored before the flag, since
// the loop reads them as soon as it sees the flag. Listen() must have run, because the wake goes
// through the eventfd it creates.
void HttpServer::Drain(double seconds) {
    impl_->drainSeconds = seconds;
    impl_->drainAsked = true;
    impl_->Wake();
}

}  // namespace hopper::server
