// The score server's request reader, fed what a hostile client may send: it never reads past its
// bounds, the same bytes read the same however they arrive (at once, or in pieces), and a refusal
// is one short line with an HTTP error status.
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "server/http_message.h"

using hopper::server::RequestParser;

namespace {

struct Read {
    std::vector<std::string> requests;  // each request's method, target, body and framing, as one text
    int status = 0;
    std::string error;
};

// Reads every request in `bytes`, handing them over in pieces of `piece` bytes (0: all at once).
Read ReadAll(const std::string& bytes, size_t piece) {
    RequestParser::Limits limits;
    limits.maxBody = 4096;
    limits.maxRequestLine = 512;
    limits.maxHeaderBytes = 2048;
    limits.maxHeaders = 16;
    RequestParser p(limits);
    Read out;
    std::string_view rest(bytes);
    std::string_view pending;
    while (!rest.empty() || !pending.empty()) {
        if (pending.empty()) {
            const size_t n = piece == 0 ? rest.size() : std::min(piece, rest.size());
            pending = rest.substr(0, n);
            rest.remove_prefix(n);
        }
        const size_t taken = p.Feed(pending);
        fuzz::Require(taken <= pending.size(), "took more than it was given", bytes);
        pending.remove_prefix(taken);
        if (p.state() == RequestParser::State::Failed) {
            out.status = p.status();
            out.error = p.error();
            return out;
        }
        if (p.state() == RequestParser::State::Done) {
            auto r = p.Take();
            fuzz::Require(r.body.size() <= limits.maxBody, "a body over the limit was read", bytes);
            out.requests.push_back(r.method + " " + r.target + " " + std::to_string(r.keepAlive) + " " + r.body);
            continue;
        }
        if (taken == 0 && pending.empty() && rest.empty()) break;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const Read whole = ReadAll(bytes, 0);
    if (whole.status) {
        fuzz::RequireOneLine(whole.error, bytes);
        fuzz::Require(whole.status >= 400 && whole.status < 600, "a refusal that is not an error status", bytes);
    }
    for (size_t piece : {size_t{1}, size_t{7}}) {
        const Read split = ReadAll(bytes, piece);
        fuzz::Require(split.status == whole.status, "read in pieces, it is refused otherwise", bytes);
        fuzz::Require(split.requests == whole.requests, "read in pieces, it gives other requests", bytes);
    }
    return 0;
}
