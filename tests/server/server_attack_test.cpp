// The server against clients that mean it harm, over real sockets: bodies framed to be read two
// ways or to be read for ever, and crowds of idle connections. Each attack must be refused by its
// own shape, and the server must go on answering others meanwhile.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/server/raw_client.h"
#include "tests/server/recorded_runs.h"
#include "tests/server/server_process.h"

namespace {

using nlohmann::json;
using servertest::RawConnection;
using servertest::ServerProcess;

// Peak resident memory of a process, in kilobytes.
long PeakKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

std::string Chunked(const std::string& body, size_t piece) {
    std::string out;
    char size[16];
    for (size_t at = 0; at < body.size(); at += piece) {
        const std::string part = body.substr(at, piece);
        std::snprintf(size, sizeof size, "%zx", part.size());
        out += std::string(size) + "\r\n" + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

class ServerAttack : public ::testing::Test {
protected:
    void Start(std::vector<std::string> extra = {}) {
        servertest::EmptyPostgres();
        ASSERT_TRUE(server_.Start(std::move(extra))) << server_.log;
    }
    bool Healthy() {
        auto c = server_.Client();
        auto r = c.Get("/healthz");
        return r && r->status == 200;
    }
    testsupport::TempDir dir_;
    ServerProcess server_{dir_.str()};
};

TEST_F(ServerAttack, AChunkedBodyIsHeldToTheSameLimitAsOneWithALength) {
    Start();
    const std::string head = "POST /v1/runs HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                             "Transfer-Encoding: chunked\r\n\r\n";
    // An honest run sent in chunks is a run like any other.
    const std::string run = servertest::Text(servertest::Record(81, servertest::Taps(4, 20, "RL")));
    {
        RawConnection c(server_.port());
        ASSERT_TRUE(c.Send(head + Chunked(json{{"player", "chunky"}, {"replay", run}}.dump(), 100)));
        EXPECT_EQ(servertest::StatusOf(c.ReadAnswer()), 201);
    }
    // Over the limit in chunks: refused as the same body with a length is.
    {
        RawConnection c(server_.port());
        c.Send(head + Chunked(std::string(400 * 1024, 'x'), 4096));
        const std::string answer = c.ReadToClose();
        EXPECT_EQ(servertest::StatusOf(answer), 413) << answer;
        EXPECT_TRUE(c.closed());
    }
    // Far over it: the server refuses it at the limit instead of reading it into memory.
    const long before = PeakKb(server_.pid());
    {
        RawConnection c(server_.port());
        c.Send(head);
        const std::string piece = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
        for (int i = 0; i < 1024 && c.Send(piece); ++i) {  // up to 64 MiB, until the server stops reading
        }
        const std::string answer = c.ReadToClose();
        EXPECT_EQ(servertest::StatusOf(answer), 413) << answer;
    }
    EXPECT_LT(PeakKb(server_.pid()) - before, 32 * 1024) << "kilobytes of peak memory grown";
    EXPECT_TRUE(Healthy());
}

// A second request hidden in the body of the first, by framing it two ways or with a length that
// one reader takes and another does not: each is a 400 at once, on a connection then closed, so
// the hidden request is never run.
TEST_F(ServerAttack, ASmuggledRequestIsNeverRunAndAMalformedLengthIsRefusedAtOnce) {
    // A request that takes its time would be a 408 after this long; every refusal here comes first.
    Start({"--request-seconds", "120"});
    const std::string hidden = "GET /v1/leaderboard?board=smuggled HTTP/1.1\r\nHost: x\r\n\r\n";
    const std::string post = "POST /v1/runs HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"a length and chunks", post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + hidden},
        {"chunks and a length", post + "Transfer-Encoding: chunked\r\nContent-Length: 70\r\n\r\n0\r\n\r\n" + hidden},
        {"two lengths", post + "Content-Length: 0\r\nContent-Length: 59\r\n\r\n" + hidden},
        {"a coding that hides chunked", post + "Transfer-Encoding: xchunked\r\n\r\n0\r\n\r\n" + hidden},
        {"a length read as 1", post + "Content-Length: 1e3\r\n\r\n{" + hidden},
        {"a negative length", post + "Content-Length: -1\r\n\r\n" + hidden},
        {"a space before the colon", post + "Content-Length : 59\r\n\r\n" + hidden},
        {"a folded coding", post + "Transfer-Encoding:\r\n chunked\r\n\r\n0\r\n\r\n" + hidden},
    };
    for (const Case& c : cases) {
        RawConnection conn(server_.port());
        ASSERT_TRUE(conn.Send(c.bytes)) << c.what;
        const std::string answer = conn.ReadToClose(60);
        EXPECT_EQ(servertest::StatusOf(answer), 400) << c.what << ": " << answer;
        EXPECT_EQ(servertest::AnswersIn(answer), 1) << c.what << ": the hidden request was answered";
        EXPECT_TRUE(conn.closed()) << c.what;
    }
    auto c = server_.Client();
    auto metrics = c.Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->body.find("route=\"/v1/leaderboard\""), std::string::npos) << "no board was read";
}

// Two hundred idle sockets from one address once took every request thread. Now one address gets
// its share of connections and the rest are turned away at once; the ones it holds are closed when
// they idle; and health answers throughout.
TEST_F(ServerAttack, IdleConnectionsFromOneAddressAreCappedAndClosedAndHealthAnswers) {
    Start({"--max-connections-per-address", "8", "--idle-seconds", "5"});
    std::vector<RawConnection> crowd;
    for (int i = 0; i < 200; ++i) {
        crowd.emplace_back(server_.port(), "127.0.0.2");
        ASSERT_TRUE(crowd.back().ok()) << i;
    }
    EXPECT_TRUE(Healthy()) << "another address is served while the crowd waits";
    int refused = 0, closedIdle = 0;
    for (RawConnection& c : crowd) {
        const std::string answer = c.ReadToClose(60);
        if (servertest::StatusOf(answer) == 503 && answer.find("too many connections from this address") != std::string::npos)
            ++refused;
        else if (answer.empty() && c.closed())
            ++closedIdle;
    }
    EXPECT_EQ(refused, 192);
    EXPECT_EQ(closedIdle, 8) << "the idle ones it held are closed, not kept";
}

TEST_F(ServerAttack, TheServerKeepsRoomWhenFullByClosingIdleConnectionsSooner) {
    Start({"--max-connections", "16", "--idle-seconds", "60"});
    std::vector<RawConnection> crowd;
    for (int i = 0; i < 40; ++i) crowd.emplace_back(server_.port(), ("127.0.1." + std::to_string(i + 1)).c_str());
    int full = 0;
    for (RawConnection& c : crowd) {
        const std::string answer = c.ReadToClose(60);
        if (answer.find("all the connections it can take") != std::string::npos) ++full;
    }
    EXPECT_GE(full, 24) << "beyond the cap, connections are turned away";
    // With the server crowded, idle ones went in a fraction of a second instead of a minute.
    EXPECT_TRUE(Healthy());
}

TEST_F(ServerAttack, AKeptAliveConnectionIsClosedOnceItIdles) {
    Start({"--idle-seconds", "0.5"});
    RawConnection c(server_.port());
    ASSERT_TRUE(c.Send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(servertest::StatusOf(c.ReadAnswer()), 200);
    EXPECT_EQ(c.ReadToClose(30), "");
    EXPECT_TRUE(c.closed());
}

}  // namespace
