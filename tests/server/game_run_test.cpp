// A desktop run as a player makes it: the game binary, told of a local server, posts its run under
// a name of its own (never the device's id), claims it, and posts its next runs with the token the
// claim brought, kept in its enciphered store across a restart.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/server/server_process.h"

namespace {

using nlohmann::json;

std::string Escaped(const std::string& t) {
    std::string out;
    char hex[4];
    for (unsigned char ch : t) {
        if (std::isalnum(ch)) {
            out += static_cast<char>(ch);
        } else {
            std::snprintf(hex, sizeof hex, "%%%02X", ch);
            out += hex;
        }
    }
    return out;
}

// Plays one scripted run headless against the server; its final score (-1 when it did not end).
long long PlayOnce(const std::string& dataDir, const std::string& server, int seed, std::string& out) {
    const std::string cmd = std::string(HOPPER_BINARY) + " --headless --scene InGame --seed " + std::to_string(seed) +
                            " --events --data-dir " + dataDir + " --server " + server +
                            " --taps 'w0.5 R w0.3 L w0.3 R w0.3 R w8' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    out.clear();
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    if (pclose(p) != 0) return -1;
    long long score = -1;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        json e = json::parse(line, nullptr, false);
        if (e.is_object() && e.value("event", "") == "die") score = e.value("score", -1LL);
    }
    return score;
}

TEST(GameToServer, TheGameClaimsANameOfItsOwnAndPostsItsNextRunsWithItsToken) {
    servertest::EmptyPostgres();
    testsupport::TempDir serverDir, gameDir;
    servertest::ServerProcess server(serverDir.str());
    ASSERT_TRUE(server.Start()) << server.log;
    auto c = server.Client();

    std::string out;
    const long long first = PlayOnce(gameDir.str(), server.url(), 7, out);
    ASSERT_GE(first, 0) << "the run ends within its script:\n" << out;
    auto r = c.Get("/v1/leaderboard");
    ASSERT_TRUE(r);
    json board = json::parse(r->body);
    ASSERT_EQ(board["rows"].size(), 1u) << r->body;
    const std::string name = board["rows"][0]["player"];
    std::string device = testsupport::ReadFile(gameDir / "device-id");
    while (!device.empty() && (device.back() == '\n' || device.back() == '\r')) device.pop_back();
    ASSERT_FALSE(device.empty());
    EXPECT_EQ(r->body.find(device.substr(0, 8)), std::string::npos) << "the board shows no device id: " << r->body;
    EXPECT_EQ(name.rfind("Player ", 0), 0u) << name;
    EXPECT_EQ(board["rows"][0]["score"], first);

    // The game starts again: its next run goes under the same name, which only its token can do.
    const long long second = PlayOnce(gameDir.str(), server.url(), 8, out);
    ASSERT_GE(second, 0) << out;
    r = c.Get(("/v1/leaderboard?player=" + Escaped(name)).c_str());
    ASSERT_TRUE(r);
    board = json::parse(r->body);
    ASSERT_EQ(board["rows"].size(), 1u) << "one player, not a second name: " << r->body;
    EXPECT_EQ(board["player"]["score"], std::max(first, second));
    auto metrics = c.Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->body.find("status=\"401\""), std::string::npos) << "no post went without its token";
    EXPECT_EQ(metrics->body.find("status=\"403\""), std::string::npos);

    // The token is in the enciphered store, never in the clear in the data folder (the outbox holds
    // runs only). The server answered it once; the game has it, so it must be somewhere: enciphered.
    for (const auto& f : std::filesystem::recursive_directory_iterator(gameDir.str())) {
        if (!f.is_regular_file()) continue;
        const std::string text = testsupport::ReadFile(f.path().string());
        EXPECT_EQ(text.find("\"token\""), std::string::npos) << f.path();
    }
}

}  // namespace
