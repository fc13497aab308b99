// A desktop run as a player makes it: the game binary, told of a local server, posts its run, and
// the run is on the server's board under the device's id with the score the game reported.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/server/server_process.h"

namespace {

using nlohmann::json;

TEST(GameToServer, AHeadlessRunIsPostedAndRankedUnderTheDeviceId) {
    servertest::EmptyPostgres();
    testsupport::TempDir serverDir, gameDir;
    servertest::ServerProcess server(serverDir.str());
    ASSERT_TRUE(server.Start()) << server.log;

    const std::string cmd =
        std::string(HOPPER_BINARY) + " --headless --scene InGame --seed 7 --events --data-dir " +
        gameDir.str() + " --server " + server.url() + " --taps 'w0.5 R w0.3 L w0.3 R w0.3 R w8' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ASSERT_EQ(pclose(p), 0) << out;
    long long score = -1;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        json e = json::parse(line, nullptr, false);
        if (e.is_object() && e.value("event", "") == "die") score = e.value("score", -1LL);
    }
    ASSERT_GE(score, 0) << "the run ends within its script:\n" << out;

    std::string device = testsupport::ReadFile(gameDir / "device-id");
    while (!device.empty() && (device.back() == '\n' || device.back() == '\r')) device.pop_back();
    auto c = server.Client();
    auto r = c.Get(("/v1/leaderboard?player=" + device).c_str());
    ASSERT_TRUE(r);
    json board = json::parse(r->body);
    ASSERT_TRUE(board["player"].is_object()) << r->body;
    EXPECT_EQ(board["player"]["score"], score);
    EXPECT_EQ(board["player"]["rank"], 1);
}

}  // namespace
