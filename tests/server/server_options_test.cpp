/*
 * Checks how the server's command line is read, mostly by calling ParseServerOptions in-process
 * with a list of arguments. The result carries both an error text and the options, so a good list
 * is judged by an empty error and then its values, a wrong one by the error alone. The last test
 * runs the real binary to see the same kind of error reach the terminal and the exit code.
 */
#include <gtest/gtest.h>

#include "server/options.h"

namespace {

using hopper::server::ParseServerOptions;

TEST(ServerOptions, TheDefaultsListenOnLoopbackWithSqlite) {
    auto r = ParseServerOptions({});
    ASSERT_TRUE(r.error.empty());
    EXPECT_EQ(r.options.host, "127.0.0.1");
    EXPECT_EQ(r.options.port, 8080);
    // No --db leaves this unset, which is how the default differs from a given PostgreSQL URL.
    EXPECT_FALSE(r.options.db);
}

TEST(ServerOptions, EachGoodOptionIsTaken) {
    auto r = ParseServerOptions({"--port", "0", "--data-dir", "/tmp/x", "--db", "postgresql://u@h/d",
                                 "--workers", "3", "--rate-limit", "0", "--cpu-seconds", "0.5",
                                 "--request-seconds", "2.5", "--threads", "4", "--checkers", "processes"});
    ASSERT_TRUE(r.error.empty()) << r.error;
    EXPECT_EQ(r.options.port, 0);
    EXPECT_EQ(*r.options.dataDir, "/tmp/x");
    EXPECT_EQ(*r.options.db, "postgresql://u@h/d");
    EXPECT_EQ(r.options.workers, 3);
    EXPECT_EQ(r.options.rateLimit, 0);
    // 0.5 and 2.5 are exact in binary floating point, so plain equality holds.
    EXPECT_EQ(r.options.cpuSeconds, 0.5);
    EXPECT_EQ(r.options.requestSeconds, 2.5);
    EXPECT_EQ(r.options.threads, 4);
    EXPECT_TRUE(r.options.checkerProcesses);
    // Parsed again without options, to show that the true above came from --checkers and is not
    // the default.
    EXPECT_FALSE(ParseServerOptions({}).options.checkerProcesses);
}

TEST(ServerOptions, AWrongOptionIsOneLineNamingIt) {
    // Each pair is the arguments and a text the error must contain: the option, or the value where
    // that is what is wrong.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--bogus"}, "--bogus"},
        {{"--port"}, "--port"},
        {{"--port", "80a"}, "80a"},
        {{"--port", "70000"}, "70000"},
        {{"--port", "-1"}, "-1"},
        {{"--db", "mysql://x"}, "mysql://x"},
        {{"--data-dir", ""}, "--data-dir"},
        {{"--workers", "0"}, "--workers"},
        {{"--rate-limit", "fast"}, "fast"},
        {{"--cpu-seconds", "0"}, "--cpu-seconds"},
        {{"--request-seconds", "0"}, "--request-seconds"},
        {{"--threads", "0"}, "--threads"},
        {{"--checkers", "fibers"}, "fibers"},
    };
    for (const auto& [args, named] : cases) {
        auto r = ParseServerOptions(args);
        // An option wrongly accepted fails here too, since an empty error contains none of these
        // texts.
        EXPECT_NE(r.error.find(named), std::string::npos) << args[0] << ": " << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
    }
}

TEST(ServerOptions, TheBinaryExitsWithTwoOnAWrongOption) {
    // popen reads only standard output, so 2>&1 brings the error message into the same pipe.
    std::string cmd = std::string(HOPPER_SERVER_BINARY) + " --port nope 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    int status = pclose(p);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(out, "hopper-server: --port: 'nope' is not a port (0 to 65535)\n");
}

}  // namespace
