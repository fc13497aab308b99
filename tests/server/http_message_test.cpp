// The server's request reader on its own: where a request ends, and what it refuses.
#include "server/http_message.h"

#include <gtest/gtest.h>

#include "server/api.h"
#include "server/http_server.h"

namespace {

using hopper::server::RequestParser;

// Bounds tight enough for short literals to cross: a Content-Length of 17 passes the body bound by
// one, and nine header lines pass the header count by one. The accepted requests have to fit as
// well, such as the 53-character leaderboard request line under 64, so lowering a bound can break
// tests that are not about limits.
RequestParser::Limits Small() {
    RequestParser::Limits l;
    l.maxBody = 16;
    l.maxRequestLine = 64;
    l.maxHeaderBytes = 256;
    l.maxHeaders = 8;
    return l;
}

// What one parse came to. The request is filled in only when the state is Done and otherwise stays
// default, so check the state before reading it.
struct Read {
    RequestParser::State state;
    int status = 0;
    hopper::server::HttpRequest request;
    size_t taken = 0;
};

// Feeds the whole text at once, or a byte at a time: both must read the same.
Read Parse(const std::string& text, bool byteAtATime = false) {
    RequestParser p(Small());
    Read r;
    if (byteAtATime) {
        // Stops as soon as the parser is done or has failed, so bytes after that point are never
        // offered and the count taken is where the request ended.
        for (size_t i = 0; i < text.size() && p.state() == RequestParser::State::NeedMore; ++i)
            r.taken += p.Feed(std::string_view(text).substr(i, 1));
    } else {
        r.taken = p.Feed(text);
    }
    r.state = p.state();
    r.status = p.status();
    if (r.state == RequestParser::State::Done) r.request = p.Take();
    return r;
}

// Each case is read both ways through Parse, so a line end or chunk size split between two feeds
// has to give the same body as one that arrives whole.
TEST(RequestReader, ReadsWhatAClientSendsWhateverTheFraming) {
    struct Case {
        const char* what;
        std::string text;
        std::string body;
    };
    // The chunked case joins 5 and 6 bytes into the 11 of "hello world", within the body bound of
    // 16; neither the ";x=1" extension nor the X-Sum trailer may end up in the body. The capital
    // in "Chunked" shows that the coding's name matches in either case.
    const std::vector<Case> cases = {
        {"no body", "GET /v1/leaderboard?board=any&player=a%20b+c HTTP/1.1\r\nHost: x\r\n\r\n", ""},
        {"a length", "POST /v1/runs HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", "hello"},
        {"chunks with an extension and a trailer",
         "POST /v1/runs HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n5\r\nhello\r\n6;x=1\r\n world\r\n0\r\n"
         "X-Sum: 1\r\n\r\n",
         "hello world"},
        {"blank lines before it", "\r\n\r\nGET / HTTP/1.0\r\n\r\n", ""},
    };
    for (const Case& c : cases) {
        for (bool bytes : {false, true}) {
            Read r = Parse(c.text, bytes);
            ASSERT_EQ(r.state, RequestParser::State::Done) << c.what << " status " << r.status;
            EXPECT_EQ(r.request.body, c.body) << c.what;
            // Everything must be consumed, leading blank lines and trailer included: bytes left
            // over would be taken for the start of the next request on the connection.
            EXPECT_EQ(r.taken, c.text.size()) << c.what;
        }
    }
    // In the query both %20 and + stand for a space, so "a%20b+c" reads as "a b c". The header
    // went out as "Host" and is found as "host".
    Read get = Parse(cases[0].text);
    EXPECT_EQ(get.request.path, "/v1/leaderboard");
    EXPECT_EQ(get.request.Param("player"), "a b c");
    EXPECT_EQ(*get.request.Header("host"), "x");
}

// Each of these could end the body somewhere else for another reader of the same bytes, or makes
// the reader hold more than its bounds: all are refused the moment they show.
TEST(RequestReader, RefusesAmbiguousFramingMalformedLengthsAndOversizeParts) {
    struct Case {
        const char* what;
        std::string text;
        int status;
    };
    // Only the request line: each case adds its own headers and the blank line that ends them.
    const std::string post = "POST /v1/runs HTTP/1.1\r\n";
    // The status tells the kinds apart: 400 for malformed or ambiguous text, 413 for the body, 414
    // for the request line, 431 for the headers, 505 for the version. Chunks of 8 and 9 make 17,
    // over the bound of 16, and the text stops after the second size line, so the refusal must
    // come from the announced size alone. The nine short headers are some 70 bytes, well under
    // 256, so it is their number that is refused.
    const std::vector<Case> cases = {
        {"a length and chunks", post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
        {"chunks and a length", post + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n", 400},
        {"two lengths", post + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n", 400},
        {"the same length twice", post + "Content-Length: 5\r\nContent-Length: 5\r\n\r\n", 400},
        {"a length in exponent form", post + "Content-Length: 1e3\r\n\r\n", 400},
        {"a negative length", post + "Content-Length: -1\r\n\r\n", 400},
        {"a signed length", post + "Content-Length: +5\r\n\r\n", 400},
        {"an empty length", post + "Content-Length:\r\n\r\n", 400},
        {"a list of lengths", post + "Content-Length: 5, 5\r\n\r\n", 400},
        {"a coding other than chunked", post + "Transfer-Encoding: gzip\r\n\r\n", 400},
        {"chunked twice in one header", post + "Transfer-Encoding: chunked, chunked\r\n\r\n", 400},
        {"two coding headers", post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
        {"chunks in HTTP/1.0", "POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
        {"a space before the colon", post + "Content-Length : 5\r\n\r\n", 400},
        {"a folded header", post + "X-A: 1\r\n 2\r\n\r\n", 400},
        {"a bare line feed", "GET / HTTP/1.1\nHost: x\n\n", 400},
        {"a bare carriage return", "GET / HTTP/1.1\rHost: x\r\n\r\n", 400},
        {"a control character in a value", post + "X-A: a\x01b\r\n\r\n", 400},
        {"a chunk size that is not hex", post + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
        {"a chunk longer than its size", post + "Transfer-Encoding: chunked\r\n\r\n3\r\nabcd\r\n", 400},
        {"a broken escape in the query", "GET /?a=%zz HTTP/1.1\r\n\r\n", 400},
        {"no version", "GET /\r\n\r\n", 400},
        {"a target that is not a path", "GET http://x/ HTTP/1.1\r\n\r\n", 400},
        {"another version", "GET / HTTP/2.0\r\n\r\n", 505},
        {"a length over the body limit", post + "Content-Length: 17\r\n\r\n", 413},
        {"chunks over the body limit", post + "Transfer-Encoding: chunked\r\n\r\n8\r\n12345678\r\n9\r\n", 413},
        {"a chunk over the body limit", post + "Transfer-Encoding: chunked\r\n\r\nffffffff\r\n", 413},
        {"a long request line", "GET /" + std::string(80, 'a') + " HTTP/1.1\r\n\r\n", 414},
        {"long headers", post + "X-A: " + std::string(300, 'a') + "\r\n\r\n", 431},
        {"many headers", post + std::string("X-A: 1\r\n") + "X-A: 1\r\nX-A: 1\r\nX-A: 1\r\nX-A: 1\r\nX-A: 1\r\n"
                                "X-A: 1\r\nX-A: 1\r\nX-A: 1\r\n\r\n", 431},
    };
    for (const Case& c : cases) {
        for (bool bytes : {false, true}) {
            Read r = Parse(c.text, bytes);
            EXPECT_EQ(r.state, RequestParser::State::Failed) << c.what;
            EXPECT_EQ(r.status, c.status) << c.what;
        }
    }
}

TEST(RequestReader, StopsAtTheEndOfARequestSoTheNextIsReadOnItsOwn) {
    RequestParser p(Small());
    const std::string two = "POST /a HTTP/1.1\r\nContent-Length: 2\r\n\r\nokGET /b HTTP/1.1\r\nConnection: close\r\n\r\n";
    // Feed returns how much it used, here 41 bytes: 39 of request line, header and blank line,
    // then "ok". The caller has to offer the rest again.
    const size_t first = p.Feed(two);
    ASSERT_EQ(p.state(), RequestParser::State::Done);
    // Take comes before the next Feed: it hands over the finished request and leaves the same
    // parser ready for another.
    auto a = p.Take();
    EXPECT_EQ(a.path, "/a");
    EXPECT_EQ(a.body, "ok");
    EXPECT_TRUE(a.keepAlive);
    EXPECT_EQ(p.Feed(std::string_view(two).substr(first)), two.size() - first);
    ASSERT_EQ(p.state(), RequestParser::State::Done);
    auto b = p.Take();
    EXPECT_EQ(b.path, "/b");
    EXPECT_FALSE(b.keepAlive);
}

TEST(RequestReader, KeepsAliveUnlessToldAndAsksToContinueOnlyWhenABodyIsDue) {
    EXPECT_FALSE(Parse("GET / HTTP/1.0\r\n\r\n").request.keepAlive);
    EXPECT_TRUE(Parse("GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n").request.keepAlive);
    EXPECT_FALSE(Parse("GET / HTTP/1.1\r\nConnection: Close\r\n\r\n").request.keepAlive);

    // Only the headers are fed, so the body is still due and the client is waiting to be told to
    // go on. Once ContinueSent is called the parser stops asking, which keeps the interim answer
    // from going out twice.
    RequestParser p(Small());
    p.Feed("POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n");
    EXPECT_TRUE(p.WantsContinue());
    p.ContinueSent();
    EXPECT_FALSE(p.WantsContinue());
    p.Feed("ok");
    EXPECT_EQ(p.state(), RequestParser::State::Done);
}

TEST(ClientAddress, IsBelievedFromTrustedProxiesOnly) {
    using hopper::server::ClientAddress;
    const std::vector<std::string> proxies = {"10.0.0.1", "10.0.0.2"};
    const std::string xff = "6.6.6.6, 1.2.3.4";
    struct Case {
        const char* what;
        std::string peer;
        // Null when the request carried no such header.
        const std::string* header;
        std::string client;
    };
    const std::string chain = "6.6.6.6, 1.2.3.4, 10.0.0.2";
    // The rightmost entry is no address, so the answer falls back to the peer instead of moving
    // left to 1.2.3.4.
    const std::string junk = "1.2.3.4, not-an-address";
    const std::vector<Case> cases = {
        {"no proxy: the header is the client's word only", "1.2.3.4", &xff, "1.2.3.4"},
        {"a proxy: the address it appended", "10.0.0.1", &xff, "1.2.3.4"},
        {"two proxies: past both", "10.0.0.1", &chain, "1.2.3.4"},
        {"a proxy without the header", "10.0.0.1", nullptr, "10.0.0.1"},
        {"a proxy that appended junk", "10.0.0.1", &junk, "10.0.0.1"},
    };
    for (const Case& c : cases) EXPECT_EQ(ClientAddress(c.peer, c.header, proxies), c.client) << c.what;
}

TEST(DailyBoard, IsOpenFromJustBeforeItsDayUntilTheGraceAfterIt) {
    using namespace std::chrono;
    hopper::server::ApiLimits limits;  // ten minutes early, six hours late
    // Builds a UTC time, since sys_days counts days on the system clock.
    auto at = [](int y, unsigned m, unsigned d, int h, int min) {
        return system_clock::time_point(sys_days{year{y} / month{m} / day{d}}) + hours{h} + minutes{min};
    };
    struct Case {
        const char* board;
        system_clock::time_point now;
        bool open;
    };
    // For 24 December the window runs from 23:50 on the 23rd up to, but not including, 06:00 on
    // the 25th; the cases stand a minute either side of the opening, and at 05:59 and 06:00 for
    // the close. The board "any" has no day and stays open. The leap day's grace runs into 1
    // March.
    const std::vector<Case> cases = {
        {"any", at(2099, 1, 1, 0, 0), true},
        {"daily-2026-12-24", at(2026, 12, 24, 12, 0), true},
        {"daily-2026-12-24", at(2026, 12, 23, 23, 51), true},   // a clock a little ahead
        {"daily-2026-12-24", at(2026, 12, 23, 23, 49), false},  // pre-played
        {"daily-2026-12-24", at(2026, 12, 25, 5, 59), true},    // waited offline
        {"daily-2026-12-24", at(2026, 12, 25, 6, 0), false},    // reopened
        {"daily-2099-12-31", at(2026, 12, 24, 12, 0), false},
        {"daily-2024-02-29", at(2024, 3, 1, 1, 0), true},
    };
    // BoardClosed gives the reason a board is closed, and an empty text means it is open.
    for (const Case& c : cases)
        EXPECT_EQ(hopper::server::BoardClosed(c.board, c.now, limits).empty(), c.open)
            << c.board << ": " << hopper::server::BoardClosed(c.board, c.now, limits);
}

}  // namespace
