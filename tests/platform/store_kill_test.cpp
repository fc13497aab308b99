// The store against a game that is killed: at every step of a save, the next start reads a whole
// store holding either the last saved value or the one being saved, and finds no debris. And two
// games on one data folder: the second one stops with one line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "app/runner.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "platform/atomic_file.h"
#include "platform/data_dir_lock.h"
#include "platform/file_prefs_storage.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using engine::PlayerPrefs;
using platform::WritePhase;
using testsupport::TempDir;

WritePhase killPhase;
int killAtSave = 0;
int savesSeen = 0;

void KillHere(WritePhase phase) {
    if (phase == WritePhase::Created) ++savesSeen;
    if (phase == killPhase && savesSeen == killAtSave) ::raise(SIGKILL);
}

// Plays frames that each bank one more coin until the hook kills the process.
void PlayUntilKilled(const std::string& dir) {
    PlayerPrefs::ResetForTests();
    platform::AttachFilePrefs(dir);
    platform::SetWriteHookForTests(KillHere);
    for (int frame = 1; frame < 1000; ++frame) {
        PlayerPrefs::SetString("coins", std::to_string(frame));
        (void)PlayerPrefs::EndOfFrame(frame / 60.0);
    }
    ::_exit(3);  // never killed: the test fails
}

TEST(StoreKill, EveryStepOfASaveLeavesAWholeStore) {
    const WritePhase phases[] = {WritePhase::Created, WritePhase::HalfWritten, WritePhase::Written,
                                 WritePhase::Renamed};
    for (WritePhase phase : phases) {
        for (int save : {1, 2, 7}) {
            SCOPED_TRACE("phase " + std::to_string(static_cast<int>(phase)) + ", save " +
                         std::to_string(save));
            TempDir tmp;
            killPhase = phase;
            killAtSave = save;
            savesSeen = 0;
            std::fflush(nullptr);
            pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) PlayUntilKilled(tmp.str());
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

            PlayerPrefs::ResetForTests();
            engine::LogCapture log;
            platform::AttachFilePrefs(tmp.str());
            EXPECT_TRUE(log.lines().empty()) << "the store reads whole after the kill";
            // The save under way counts once its rename is done; every earlier one always does.
            const int banked = phase == WritePhase::Renamed ? save : save - 1;
            EXPECT_EQ(PlayerPrefs::GetString("coins", "none"), banked > 0 ? std::to_string(banked) : "none");
            for (const auto& e : fs::directory_iterator(tmp.str()))
                EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
            PlayerPrefs::ResetForTests();
        }
    }
}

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

TEST(DataDirLock, AReplacedDeviceIdIsToldAsLostProgress) {
    // The entries stored under the old id can no longer be found: the menu's notice is due.
    for (bool damagedId : {false, true}) {
        SCOPED_TRACE(damagedId ? "damaged id" : "good id");
        TempDir tmp;
        testsupport::WriteFile(tmp / "prefs.json", "{\"someone's coins\": \"SPjdrAgKBpg=\"}\n");
        testsupport::WriteFile(tmp / "device-id",
                               damagedId ? "not an id\n" : "0123456789abcdef0123456789abcdef\n");
        std::ostringstream err;
        ASSERT_TRUE(hopper::app::SetUpGame(tmp.str(), err)) << err.str();
        EXPECT_EQ(PlayerPrefs::SomethingWasUnreadable(), damagedId);
        PlayerPrefs::ResetForTests();
    }
}

}  // namespace
