// The real game on its data folder: a second copy on the same folder stops with one line, and with
// HOME unset it never saves in the folder it was started from.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/data_dir_lock.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

TEST(DataDirLock, ASecondGameOnTheSameFolderStopsWithOneLine) {
    TempDir tmp;
    const std::string dir = tmp / "data";
    ASSERT_TRUE(platform::LockDataDir(dir).ok());
    ASSERT_TRUE(platform::LockDataDir(dir).ok()) << "this process already holds it";

    const std::string err = tmp / "err.txt";
    const std::string cmd =
        std::string(HOPPER_BINARY) + " --headless --frames 1 --data-dir " + dir + " 2>" + err;
    int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 1);
    std::string text = testsupport::ReadFile(err);
    EXPECT_NE(text.find("another copy of the game"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_FALSE(fs::exists(dir + "/prefs.json")) << "it wrote nothing";

    // Another folder is free.
    const std::string other = tmp / "other";
    const std::string ok =
        std::string(HOPPER_BINARY) + " --headless --frames 1 --data-dir " + other + " 2>/dev/null";
    rc = std::system(ok.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 0);
}

TEST(DataDirLock, WithoutHomeTheGameNeverSavesWhereItWasStarted) {
    // HOME unset: XDG_DATA_HOME still counts (the password database's home comes after it, and its
    // cases are in the data-folder table), and nothing lands in the folder the game was started in.
    TempDir tmp;
    const std::string err = tmp / "err.txt";
    const std::string cmd = "cd " + tmp.str() + " && env -u HOME XDG_DATA_HOME=" + tmp.str() + "/xdg " +
                            HOPPER_BINARY + " --headless --frames 1 2>" + err;
    int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 0) << testsupport::ReadFile(err);
    EXPECT_TRUE(fs::exists(tmp / "xdg/hopper/device-id"));
    EXPECT_FALSE(fs::exists(tmp / ".hopper")) << "never the folder it was started from";
}

}  // namespace
