#pragma once
// The score server's HTTP front. One event loop owns every socket: it accepts, reads each request
// whole (under the reader's size bounds and a deadline counted from the request's first byte),
// and writes each answer; only a whole request reaches a handler thread. An idle, slow or dripping
// connection therefore costs a socket and a few kilobytes, never a thread, and the server answers
// others meanwhile. Connections are capped per client address and in all; one that idles between
// requests is closed after a short while, sooner when the server nears its cap.
//
// Routes are a method and a path pattern whose `{name}` segments are handed to the handler
// (`/v1/runs/{id}`). A route marked quick (health, metrics) has threads of its own, so it answers in
// milliseconds however long the other requests take.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/result.h"
#include "server/http_message.h"

namespace hopper::server {

class HttpServer {
public:
    struct Options {
        std::string host = "127.0.0.1";
        int port = 0;                  // 0: any free port (Listen says which)
        int maxConnections = 2048;     // open at once, in all
        int maxPerAddress = 64;        // open at once from one client address (trusted proxies exempt)
        double idleSeconds = 2;        // a connection with no request under way is closed after this
        double busyIdleSeconds = 0.2;  // ... once three quarters of maxConnections are open
        double requestSeconds = 10;    // a request must arrive whole this soon after its first byte
        double stallSeconds = 5;       // and with no gap longer than this
        double writeSeconds = 10;      // an answer the client will not read is given up after this
        RequestParser::Limits limits;
        int threads = 64;       // handler threads
        int quickThreads = 2;   // threads of the quick routes
        std::vector<std::string> trustedProxies;  // their X-Forwarded-For names the client
        std::vector<std::pair<std::string, std::string>> headers;  // sent with every answer
    };
    using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;

    // What a finished exchange was, for the log and the metrics. `route` is the pattern that
    // matched ("" when none did); `seconds` runs from the whole request's arrival to its answer.
    struct Exchange {
        const HttpRequest& request;
        const HttpResponse& response;
        const std::string& route;
        double seconds;
    };

    explicit HttpServer(Options options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Before Listen.
    void Route(std::string method, std::string pattern, Handler handler, bool quick = false);
    // Called on the thread that made the answer; must be cheap and thread-safe.
    std::function<void(const Exchange&)> onExchange;

    // Binds the listening socket; the port it listens on.
    engine::Result<int> Listen();
    // Serves until a drain ends. True when everything under way was answered; false when the drain
    // deadline passed first (what was unfinished was answered 503, and handlers may still run).
    bool Run();
    // From any thread: stop taking connections, finish what is under way, and give up after
    // `seconds`.
    void Drain(double seconds);

    int openConnections() const { return open_.load(); }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::atomic<int> open_{0};
};

// The client address a request speaks for: the socket's far end, or, when that is a trusted proxy,
// the nearest address in X-Forwarded-For that is not one (the proxy appends the address it saw).
std::string ClientAddress(const std::string& peer, const std::string* forwardedFor,
                          const std::vector<std::string>& trustedProxies);

}  // namespace hopper::server
