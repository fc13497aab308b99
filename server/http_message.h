#pragma once
// HTTP/1.1 requests as the score server reads them, and the answers it writes. The reader is strict
// where leniency lets two readers of one byte stream disagree on where a request ends (the way one
// request is smuggled inside another): a body is framed by one Content-Length or by chunked coding,
// never both, never two lengths, never a length that is not plain digits; lines end in CRLF and
// headers are never folded. Every part has a size bound, however the body is framed, and a request
// over one is refused as soon as it shows (its connection is then closed: what follows it on the
// wire cannot be trusted to start a request). Pure: no sockets, safe from any thread.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hopper::server {

struct HttpRequest {
    std::string method;  // as sent: methods are case-sensitive
    std::string target;  // the request target as sent, e.g. /v1/leaderboard?board=any
    std::string path;    // the target up to '?'
    int minorVersion = 1;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, values trimmed
    std::vector<std::pair<std::string, std::string>> query;    // decoded, in order
    std::string body;
    bool keepAlive = true;  // the client will send more on this connection

    // Set by the server: the socket's far end, and the client it speaks for (the same, unless the
    // far end is a trusted proxy that names the client).
    std::string peer;
    std::string client;
    // The named parts of the route's path, e.g. {"id", "12"} for /v1/runs/{id}.
    std::map<std::string, std::string> pathParams;

    // The first header of that name (lower case); nothing when there is none.
    const std::string* Header(std::string_view lowerName) const;
    // Every header of that name joined with ", " in the order sent: a list may come as several lines
    // (a proxy may add its own line instead of appending to the client's), and they are one list.
    std::optional<std::string> HeaderList(std::string_view lowerName) const;
    // The first query parameter of that name.
    std::optional<std::string> Param(std::string_view name) const;
    bool HasParam(std::string_view name) const { return Param(name).has_value(); }
};

struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // beyond the ones every answer gets
    std::string body;
    std::string contentType = "application/json";
    bool close = false;  // close the connection after this answer

    void SetHeader(std::string name, std::string value);
    const std::string* Header(std::string_view name) const;  // case-insensitive
};

// The standard reason phrase ("Not Found"); "Unknown" for a status it does not know.
const char* ReasonPhrase(int status);

// The whole answer on the wire. `keepAlive` false adds "Connection: close"; `extraHeaders` are sent
// with every answer (e.g. the cross-origin header).
std::string SerializeResponse(const HttpResponse& r, bool keepAlive,
                              const std::vector<std::pair<std::string, std::string>>& extraHeaders);

// Decodes %XX escapes, and '+' as a space when `plusIsSpace`; nothing for a broken escape.
std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace);

// Reads one request at a time from the bytes of a connection, fed as they arrive.
class RequestParser {
public:
    struct Limits {
        size_t maxRequestLine = 8 * 1024;
        size_t maxHeaderBytes = 16 * 1024;  // every header line together, trailers included
        size_t maxHeaders = 100;
        size_t maxBody = 256 * 1024;  // the decoded body, however it is framed
    };
    enum class State {
        NeedMore,  // the request is not whole yet
        Done,      // Take() it
        Failed,    // refuse it with status() and error(), then close the connection
    };

    explicit RequestParser(Limits limits) : limits_(limits) {}

    // Reads what it can of `data` and returns how many bytes it took; it takes nothing past the end
    // of the request (the next request's bytes are left for the next call, after Take()).
    size_t Feed(std::string_view data);
    State state() const { return state_; }
    // A byte of a request (not just the blank lines before one) has been read.
    bool started() const { return started_; }
    // The head is whole, a body is still to come and the client waits to hear that it may send it.
    bool WantsContinue() const { return expectContinue_ && state_ == State::NeedMore && inBody_; }
    void ContinueSent() { expectContinue_ = false; }

    int status() const { return status_; }  // when Failed: 400, 413, 414, 431, 505
    const std::string& error() const { return error_; }

    // The finished request; the reader is then ready for the next one.
    HttpRequest Take();

private:
    enum class Phase { RequestLine, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers };

    // One line, CRLF taken off; false while it is not whole (or when the reader failed).
    bool Line(std::string_view data, size_t& at, size_t max, int tooLongStatus, const char* what,
              std::string& out);
    bool Fail(int status, std::string why);
    bool RequestLineDone(const std::string& line);
    bool HeaderLine(const std::string& line);
    bool HeadDone();
    bool ChunkSizeLine(const std::string& line);

    Limits limits_;
    State state_ = State::NeedMore;
    Phase phase_ = Phase::RequestLine;
    HttpRequest req_;
    std::string line_;
    bool sawCr_ = false;
    bool started_ = false;
    int blankLines_ = 0;
    size_t headerBytes_ = 0;
    size_t bodyLeft_ = 0;  // of a Content-Length body, or of the current chunk
    bool inBody_ = false;
    bool expectContinue_ = false;
    int status_ = 0;
    std::string error_;
};

}  // namespace hopper::server
