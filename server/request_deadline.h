#pragma once
// The HTTP library bounds each read and each write, not a whole request: a client that sends one
// byte every few seconds could hold a request thread for as long as it liked, and a handful of them
// would leave none for anyone else. This server reads every request under a deadline of its own,
// counted from the request's first byte; a request that has not arrived whole by then (or that
// stalls longer than the read timeout) is answered 408 and its connection closed. Handlers run
// with no deadline: a long run's check takes the time it needs.
#include <httplib.h>

namespace hopper::server {

class DeadlineServer : public httplib::Server {
public:
    explicit DeadlineServer(double requestSeconds) : requestSeconds_(requestSeconds) {}
    // The library listens with a queue of 5; a crowd of clients connecting at once needs a longer one.
    void WidenBacklog();

private:
    bool process_and_close_socket(socket_t sock) override;

    double requestSeconds_;
};

}  // namespace hopper::server
