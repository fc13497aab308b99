// Watching a run from the score server with the real binary: however the run is named (its id, its
// address, the link the game shares), it plays as its replay plays headless, byte for byte; the
// player's saved progress is the same before and after; and a run watched once plays offline.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/server/recorded_runs.h"
#include "tests/server/server_process.h"

namespace {

using nlohmann::json;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// The code stays -1 when the game did not exit by itself, for example when a signal ended it, so
// it matches no expected exit code.
struct Output {
    int code = -1;
    std::string out, err;
};

// Runs the game through the shell and waits for it. The arguments are pasted in as they are, so
// callers quote whatever the shell would interpret. Output and errors go to separate files, which
// lets a test compare the events alone, byte for byte.
Output Hopper(const std::string& args) {
    TempDir tmp;
    const std::string cmd = std::string("'") + HOPPER_BINARY + "' " + args + " >'" + (tmp / "out") + "' 2>'" +
                            (tmp / "err") + "'";
    Output o;
    int status = std::system(cmd.c_str());
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = ReadFile(tmp / "out");
    o.err = ReadFile(tmp / "err");
    return o;
}

TEST(Watch, ARunFromTheServerPlaysAsItsReplayDoesHeadless) {
    servertest::EmptyPostgres();
    TempDir serverDir, dir;
    servertest::ServerProcess server(serverDir.str());
    ASSERT_TRUE(server.Start()) << server.log;
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port());
    const std::string replay = servertest::Text(servertest::Record(81, servertest::Taps(9, 18, "RRLR")));
    auto c = server.Client();
    auto posted = c.Post("/v1/runs", json{{"player", "ann"}, {"replay", replay}}.dump(), "application/json");
    ASSERT_TRUE(posted);
    ASSERT_EQ(posted->status, 201) << posted->body;
    // The id is a number in the answer; as text it can go into the command line and the addresses
    // below.
    const std::string id = std::to_string(json::parse(posted->body)["id"].get<long long>());

    WriteFile(dir / "run.json", replay);
    // The replay played from a local file is the yardstick for each watched run below.
    const Output expected = Hopper("--replay '" + (dir / "run.json") + "' --headless --events");
    ASSERT_EQ(expected.code, 0) << expected.err;
    // The death shows that the run was played to its end, so the comparisons below are not between
    // two outputs cut short.
    ASSERT_NE(expected.out.find("\"event\":\"die\""), std::string::npos) << expected.out;

    // A player with progress of their own watches.
    const std::string data = dir / "player";
    ASSERT_EQ(Hopper("--headless --scene InGame --seed 3 --taps 'w1 R w0.4 R w0.4 L w3' --data-dir '" + data + "'")
                  .code,
              0);
    const std::string saved = ReadFile(data + "/prefs.json");
    // Were nothing saved, comparing the file before and after would prove nothing.
    ASSERT_FALSE(saved.empty());

    const std::vector<std::string> names = {
        id,
        url + "/v1/runs/" + id,
        "http://localhost:8000/index.html?watch=" + id + "&server=" + "http%3A%2F%2F127.0.0.1%3A" +
            std::to_string(server.port()),
    };
    for (const std::string& name : names) {
        // Only the bare id needs --server, as the other two forms carry the server's address. This
        // string hides the outer server inside the loop.
        const std::string server = name == id ? " --server " + url : "";
        Output watched = Hopper("--watch '" + name + "'" + server + " --headless --events --data-dir '" + data + "'");
        ASSERT_EQ(watched.code, 0) << name << ": " << watched.err;
        EXPECT_EQ(watched.out, expected.out) << name;
        EXPECT_EQ(ReadFile(data + "/prefs.json"), saved) << name << ": the watched run's coins are not the player's";
    }

    // Stop waits for the process to end, so nothing answers at the address any more. The next
    // command must use the same data folder as the watched runs, since the copy it plays was kept
    // there.
    server.Stop();
    Output offline = Hopper("--watch " + id + " --server " + url + " --headless --events --data-dir '" + data + "'");
    EXPECT_EQ(offline.code, 0) << offline.err;
    EXPECT_EQ(offline.out, expected.out) << "the run kept from before";
    // This id was not watched before, so there is no copy to fall back on. The request is well
    // formed but fails, hence exit code 1 and not the 2 of a wrong argument.
    Output never = Hopper("--watch 999 --server " + url + " --headless --data-dir '" + data + "'");
    EXPECT_EQ(never.code, 1);
    EXPECT_NE(never.err.find("cannot be reached"), std::string::npos) << never.err;
}

TEST(Watch, WhatIsNotARunIsOneLineAndExitCodeTwo) {
    // Numbers can be wrong too: 0 and -3 are refused as ids. The last link has a good id, 4, but
    // its server decodes to javascript:alert(1), which is no http address.
    for (const char* bad : {"0", "-3", "abc", "http://h/v1/runs/x", "ftp://h/v1/runs/3", "page.html?watch=",
                            "page.html?watch=4&server=javascript%3Aalert(1)"}) {
        // The single quotes keep the shell from acting on the ?, & and brackets in these names.
        Output o = Hopper(std::string("--watch '") + bad + "' --headless");
        EXPECT_EQ(o.code, 2) << bad;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << bad << ": " << o.err;
        EXPECT_NE(o.err.find("--watch"), std::string::npos) << o.err;
    }
}

}  // namespace
