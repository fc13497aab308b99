/*
 * Reads HTTP/1.x requests from a byte stream and writes responses as text. Feed drives a state
 * machine through request line, headers and an optional sized or chunked body, and may be called
 * with pieces cut at any point, because the partial line, the phase and the remaining byte count
 * live in the parser. The first error moves it to Failed with a status and a reason, and Feed then
 * consumes nothing more. When the state is Done, the caller collects the request with Take, which
 * also readies the parser for the next one on the same connection.
 */
#include "server/http_message.h"

#include <algorithm>
#include <cctype>

namespace hopper::server {
namespace {

// Takes an unsigned char because isalnum is undefined for negative values, which a plain char
// above 0x7f can be.
bool IsTokenChar(unsigned char c) {
    return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) !=
                                  std::string_view::npos;
}

std::string Lower(std::string_view t) {
    std::string out(t);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The sizes are compared first, so the walk over a cannot run past the end of b.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// Strips spaces and tabs only. The result is a view into the caller's text and must not outlive
// it.
std::string_view Trim(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}

// Whether a comma-separated header value lists `token` (case-insensitive), e.g. Connection: close.
bool ListsToken(std::string_view value, std::string_view token) {
    // For "keep-alive, Close" the first pass compares "keep-alive" and the second, after trimming,
    // "Close". A trailing comma leaves an empty rest and ends the loop.
    while (!value.empty()) {
        size_t comma = value.find(',');
        if (EqualsNoCase(Trim(value.substr(0, comma)), token)) return true;
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

// Returns -1 for a character that is not a hex digit; callers test for it before using the value.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Compares exactly, so the name must be given in lower case, the form HeaderLine stores. The first
// of several equal headers is returned, as a pointer into this request.
const std::string* HttpRequest::Header(std::string_view lowerName) const {
    for (const auto& [name, value] : headers)
        if (name == lowerName) return &value;
    return nullptr;
}

// Joins repeated headers in arrival order: two lines with values "a" and "b" give "a, b". A header
// that is absent gives nullopt, while one present with no value gives an empty string.
std::optional<std::string> HttpRequest::HeaderList(std::string_view lowerName) const {
    std::optional<std::string> list;
    for (const auto& [name, value] : headers) {
        if (name == lowerName) list = list ? *list + ", " + value : value;
    }
    return list;
}

// The first match wins: for "?n=1&n=2", n is "1". Names are matched after decoding and are
// case-sensitive.
std::optional<std::string> HttpRequest::Param(std::string_view name) const {
    for (const auto& [key, value] : query)
        if (key == name) return value;
    return std::nullopt;
}

// Replaces the value of a header already set under any casing, keeping the spelling first used, so
// setting a name twice does not send it twice.
void HttpResponse::SetHeader(std::string name, std::string value) {
    for (auto& [n, v] : headers)
        if (EqualsNoCase(n, name)) {
            v = std::move(value);
            return;
        }
    headers.emplace_back(std::move(name), std::move(value));
}

const std::string* HttpResponse::Header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (EqualsNoCase(n, name)) return &v;
    return nullptr;
}

const char* ReasonPhrase(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 411: return "Length Required";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 422: return "Unprocessable Content";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 503: return "Service Unavailable";
        case 505: return "HTTP Version Not Supported";
        default: return "Unknown";
    }
}

std::string SerializeResponse(const HttpResponse& r, bool keepAlive,
                              const std::vector<std::pair<std::string, std::string>>& extraHeaders) {
    std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + ReasonPhrase(r.status) + "\r\n";
    // These statuses end at the blank line by the protocol. Sending a body with them would make
    // the client read its bytes as the start of the next response.
    const bool noBody = r.status == 204 || r.status == 304 || (r.status >= 100 && r.status < 200);
    if (!noBody && !r.contentType.empty()) out += "Content-Type: " + r.contentType + "\r\n";
    // Sent even when the body is empty, as "Content-Length: 0"; without it a client on a kept
    // connection could not tell where the response ends.
    if (!noBody) out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    for (const auto& [n, v] : extraHeaders) out += n + ": " + v + "\r\n";
    for (const auto& [n, v] : r.headers) out += n + ": " + v + "\r\n";
    if (!keepAlive || r.close) out += "Connection: close\r\n";
    out += "\r\n";
    if (!noBody) out += r.body;
    return out;
}

// Turns "a%2Fb" into "a/b" and gives nullopt for a cut or non-hex escape such as "%4" or "%zz". A
// plus becomes a space only when plusIsSpace is set; "%2B" gives a real plus either way.
std::optional<std::string> PercentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: for "%41", i is 0 and the size 3, so 2 is the
            // last index read.
            if (i + 2 >= text.size()) return std::nullopt;
            const int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// ---- The reader -----------------------------------------------------------------------------------

bool RequestParser::Fail(int status, std::string why) {
    state_ = State::Failed;
    status_ = status;
    error_ = std::move(why);
    return false;
}

// Collects one CRLF-ended line, without its ending, and returns true once it is whole. False means
// either that the data ran out or that the line was refused; state_ tells which. The unfinished
// part stays in line_ for the next call, and max counts characters without the CRLF, so a line of
// exactly max is accepted.
bool RequestParser::Line(std::string_view data, size_t& at, size_t max, int tooLongStatus, const char* what,
                         std::string& out) {
    while (at < data.size()) {
        const char c = data[at++];
        // Kept as a member because the carriage return may be the last byte of one piece and its
        // line feed the first of the next.
        if (sawCr_) {
            if (c != '\n') return Fail(400, "a bare carriage return in the request");
            sawCr_ = false;
            out.swap(line_);
            line_.clear();
            return true;
        }
        if (c == '\r') {
            sawCr_ = true;
        } else if (c == '\n') {
            return Fail(400, "a line of the request ends without a carriage return");
        } else {
            if (line_.size() >= max) return Fail(tooLongStatus, std::string(what) + " is too long");
            line_ += c;
            // Blank lines do not reach this, so they alone do not count as a request begun.
            started_ = true;
        }
    }
    return false;
}

// Returns how many bytes were used. It stops at the end of one request, so the bytes of a
// following request sent in the same piece stay with the caller, who must feed them again after
// Take.
size_t RequestParser::Feed(std::string_view data) {
    size_t at = 0;
    std::string line;
    while (state_ == State::NeedMore && at < data.size()) {
        switch (phase_) {
            case Phase::RequestLine:
                if (!Line(data, at, limits_.maxRequestLine, 414, "the request line", line)) break;
                // Four blank lines are passed over and the fifth is refused, so a stream of them
                // cannot go on without end.
                if (line.empty()) {
                    // A blank line or two before a request is tolerated (some clients end a body with one).
                    if (++blankLines_ > 4) Fail(400, "blank lines where a request should start");
                    break;
                }
                RequestLineDone(line);
                break;
            case Phase::Headers:
            case Phase::Trailers: {
                // The two bytes added for each line ending can carry the count past the limit:
                // with a limit of 100, a first line of 100 characters makes it 102. The unsigned
                // subtraction would then wrap to a huge allowance, hence the zero. Trailers draw
                // on the same allowance as the headers.
                const size_t room = limits_.maxHeaderBytes > headerBytes_ ? limits_.maxHeaderBytes - headerBytes_ : 0;
                if (!Line(data, at, room, 431, "the request's headers", line)) break;
                headerBytes_ += line.size() + 2;
                if (phase_ == Phase::Trailers) {
                    // Trailers are read and dropped: nothing here is decided by them.
                    if (line.empty()) state_ = State::Done;
                    break;
                }
                if (line.empty())
                    HeadDone();
                else
                    HeaderLine(line);
                break;
            }
            case Phase::Body:
            case Phase::ChunkData: {
                // Takes no more than the body still lacks, so bytes after it are left alone.
                // bodyLeft_ is above zero on entering either phase, as HeadDone and ChunkSizeLine
                // handle a zero size themselves.
                const size_t n = std::min(bodyLeft_, data.size() - at);
                req_.body.append(data.data() + at, n);
                at += n;
                bodyLeft_ -= n;
                if (bodyLeft_ == 0) {
                    if (phase_ == Phase::Body)
                        state_ = State::Done;
                    else
                        phase_ = Phase::ChunkEnd;
                }
                break;
            }
            case Phase::ChunkEnd:
                // Exactly CRLF after a chunk's data: anything else means the size did not frame it.
                if (!Line(data, at, 0, 400, "a chunk's data past its size", line)) break;
                // Back to the next size line; the body ends only when a size of zero arrives.
                phase_ = Phase::ChunkSize;
                break;
            case Phase::ChunkSize:
                if (!Line(data, at, 1024, 400, "a chunk's size line", line)) break;
                ChunkSizeLine(line);
                break;
        }
    }
    return at;
}

// Splits the line at exactly two spaces, checks the parts and fills in the method, target, path
// and query. The path is kept as sent, with its escapes undecoded; query names and values are
// decoded.
bool RequestParser::RequestLineDone(const std::string& line) {
    const size_t sp1 = line.find(' ');
    const size_t sp2 = sp1 == std::string::npos ? std::string::npos : line.find(' ', sp1 + 1);
    if (sp2 == std::string::npos || line.find(' ', sp2 + 1) != std::string::npos)
        return Fail(400, "the request line is not METHOD TARGET VERSION");
    // Views into line, which Feed keeps alive through this call; what the request keeps is copied
    // out below.
    const std::string_view method(line.data(), sp1), target(line.data() + sp1 + 1, sp2 - sp1 - 1),
        version(line.data() + sp2 + 1, line.size() - sp2 - 1);
    if (method.empty() || !std::all_of(method.begin(), method.end(), IsTokenChar))
        return Fail(400, "the method is not a token");
    // The version is case-sensitive: "HTTP/2.0" gets 505, while "http/1.1" is taken for no version
    // at all and gets 400.
    if (version == "HTTP/1.1")
        req_.minorVersion = 1;
    else if (version == "HTTP/1.0")
        req_.minorVersion = 0;
    else if (version.substr(0, 5) == "HTTP/")
        return Fail(505, "only HTTP/1.0 and HTTP/1.1 are spoken here");
    else
        return Fail(400, "the request line has no HTTP version");
    // Full URLs are refused, as are spaces, control characters and bytes above 0x7e, which must
    // come percent-encoded.
    if (target.empty() || (target.front() != '/' && target != "*") ||
        !std::all_of(target.begin(), target.end(), [](unsigned char c) { return c > 0x20 && c < 0x7f; }))
        return Fail(400, "the request target must be a path");
    req_.method = std::string(method);
    req_.target = std::string(target);
    const size_t q = target.find('?');
    req_.path = std::string(target.substr(0, q));
    if (q != std::string_view::npos) {
        std::string_view rest = target.substr(q + 1);
        // A fragment is never sent by a client; if one is, it is not part of the query.
        rest = rest.substr(0, rest.find('#'));
        // Splits before decoding, so an escaped "%26" or "%3D" stays part of its name or value.
        // "a=1&&b" gives a with "1" and b with an empty value; the empty pair is skipped.
        while (!rest.empty()) {
            const size_t amp = rest.find('&');
            const std::string_view pair = rest.substr(0, amp);
            if (!pair.empty()) {
                const size_t eq = pair.find('=');
                auto key = PercentDecode(pair.substr(0, eq), true);
                auto value = PercentDecode(eq == std::string_view::npos ? "" : pair.substr(eq + 1), true);
                if (!key || !value) return Fail(400, "the query has a broken %-escape");
                req_.query.emplace_back(std::move(*key), std::move(*value));
            }
            if (amp == std::string_view::npos) break;
            rest.remove_prefix(amp + 1);
        }
    }
    phase_ = Phase::Headers;
    return true;
}

bool RequestParser::HeaderLine(const std::string& line) {
    // Reading the first character relies on Feed sending empty lines to HeadDone instead.
    if (line.front() == ' ' || line.front() == '\t')
        return Fail(400, "a folded header line (obsolete, and read two ways)");
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return Fail(400, "a header line without a name");
    const std::string_view name(line.data(), colon);
    if (!std::all_of(name.begin(), name.end(), [](unsigned char c) { return IsTokenChar(c); }))
        return Fail(400, "a header name that is not a token (no space before its colon)");
    const std::string_view value = Trim(std::string_view(line).substr(colon + 1));
    // Runs on the trimmed value: a tab inside it is allowed, and bytes from 0x80 up pass
    // unchanged.
    if (std::any_of(value.begin(), value.end(),
                    [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; }))
        return Fail(400, "a header value with a control character");
    if (req_.headers.size() >= limits_.maxHeaders) return Fail(431, "too many headers");
    // Names are lowered here once, which lets later lookups compare them exactly.
    req_.headers.emplace_back(Lower(name), std::string(value));
    return true;
}

// Runs at the blank line after the headers and decides how the body is framed: chunked, by length,
// or not there at all. With neither header, or a length of zero, the request is complete at once.
bool RequestParser::HeadDone() {
    const std::string* length = nullptr;
    const std::string* coding = nullptr;
    int lengths = 0, codings = 0;
    for (const auto& [name, value] : req_.headers) {
        if (name == "content-length") ++lengths, length = &value;
        if (name == "transfer-encoding") ++codings, coding = &value;
    }
    // Two ways of framing one body, or two lengths: two readers of this stream could end the body in
    // different places, so the request is refused and nothing after it on the connection is read.
    if (lengths && codings) return Fail(400, "both Content-Length and Transfer-Encoding: the body's end is unclear");
    if (lengths > 1) return Fail(400, "more than one Content-Length");
    if (codings > 1) return Fail(400, "more than one Transfer-Encoding");

    const std::string* connection = req_.Header("connection");
    // HTTP/1.1 stays open unless "close" is listed; HTTP/1.0 closes unless "keep-alive" is.
    req_.keepAlive = req_.minorVersion == 1 ? !(connection && ListsToken(*connection, "close"))
                                            : (connection && ListsToken(*connection, "keep-alive"));
    const std::string* expect = req_.Header("expect");
    expectContinue_ = req_.minorVersion == 1 && expect && EqualsNoCase(*expect, "100-continue");

    if (coding) {
        if (req_.minorVersion == 0) return Fail(400, "Transfer-Encoding in an HTTP/1.0 request");
        if (!EqualsNoCase(*coding, "chunked"))
            return Fail(400, "Transfer-Encoding other than chunked is not accepted");
        phase_ = Phase::ChunkSize;
        inBody_ = true;
        return true;
    }
    if (length) {
        // Eighteen digits always fit in 64 bits, so stoull below cannot throw; signs and inner
        // spaces fail the digit test.
        if (length->empty() || length->size() > 18 ||
            !std::all_of(length->begin(), length->end(), [](unsigned char c) { return std::isdigit(c); }))
            return Fail(400, "Content-Length must be a whole number of bytes");
        const unsigned long long n = std::stoull(*length);
        // Checked before the reserve below, so an announced length cannot claim more memory than
        // the limit. A body of exactly maxBody is accepted.
        if (n > limits_.maxBody) return Fail(413, "the body is too large");
        if (n > 0) {
            bodyLeft_ = static_cast<size_t>(n);
            req_.body.reserve(bodyLeft_);
            phase_ = Phase::Body;
            inBody_ = true;
            return true;
        }
    }
    state_ = State::Done;
    return true;
}

bool RequestParser::ChunkSizeLine(const std::string& line) {
    // Anything after a semicolon is an extension and is ignored: "1a; x=y" gives "1a", a chunk of
    // 26 bytes.
    const std::string_view size = Trim(std::string_view(line).substr(0, line.find(';')));
    // Eight hex digits reach at most 4294967295, which fits even a 32-bit unsigned long, so stoul
    // cannot throw. Leading zeros count towards the eight.
    if (size.empty() || size.size() > 8 || !std::all_of(size.begin(), size.end(), [](char c) { return HexDigit(c) >= 0; }))
        return Fail(400, "a chunk size that is not hexadecimal");
    if (!std::all_of(line.begin(), line.end(), [](unsigned char c) { return c >= 0x20 && c != 0x7f; }))
        return Fail(400, "a control character in a chunk's size line");
    const size_t n = std::stoul(std::string(size), nullptr, 16);
    // The zero chunk carries no data; trailer lines follow, up to a blank one.
    if (n == 0) {
        phase_ = Phase::Trailers;
        return true;
    }
    // Bounded as it arrives: a chunked body is held to the same limit as one with a length.
    if (n > limits_.maxBody || req_.body.size() + n > limits_.maxBody) return Fail(413, "the body is too large");
    bodyLeft_ = n;
    phase_ = Phase::ChunkData;
    return true;
}

// Hands over the request and clears all that belonged to it, while the limits stay. Each field
// must be reset here: a headerBytes_ left over, for example, would shrink the next request's
// allowance.
HttpRequest RequestParser::Take() {
    HttpRequest out = std::move(req_);
    req_ = HttpRequest{};
    state_ = State::NeedMore;
    phase_ = Phase::RequestLine;
    line_.clear();
    sawCr_ = false;
    started_ = false;
    blankLines_ = 0;
    headerBytes_ = 0;
    bodyLeft_ = 0;
    inBody_ = false;
    expectContinue_ = false;
    status_ = 0;
    error_.clear();
    return out;
}

}  // namespace hopper::server
