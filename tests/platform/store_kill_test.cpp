// The store against a game that is killed: at every step of a save, the next start reads a whole
// store holding either the last saved value or the one being saved, and finds no debris. A damaged
// device id is told to the player like lost progress.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "replay/simulation/game_setup.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "platform/atomic_file.h"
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

// A save starts a whole file (Created) or a journal line (its first half); a sync's whole file counts
// as a save of its own here.
void KillHere(WritePhase phase) {
    if (phase == WritePhase::Created || phase == WritePhase::AppendHalfWritten) ++savesSeen;
    if (phase == killPhase && savesSeen == killAtSave) ::raise(SIGKILL);
}

// Plays frames that each bank one more coin until the hook kills the process.
void PlayUntilKilled(const std::string& dir) {
    platform::AttachFilePrefs(dir);
    platform::SetWriteHookForTests(KillHere);
    for (int frame = 1; frame < 1000; ++frame) {
        PlayerPrefs::SetString("coins", std::to_string(frame));
        (void)PlayerPrefs::EndOfFrame(frame / 60.0);
    }
    ::_exit(3);  // never killed: the test fails
}

TEST(StoreKill, EveryStepOfASaveLeavesAWholeStore) {
#ifdef __EMSCRIPTEN__
    GTEST_SKIP() << "no child processes here";
#endif
    // Frame n banks n coins. Its save is a line on the journal; the journal is folded into the whole
    // file when the game makes the store durable (3 s after the first frame: frame 181, whose line is
    // save 181 and whose whole file is save 182). `banked`: what the next start must find.
    struct Case {
        WritePhase phase;
        int save;
        int banked;
    };
    const Case cases[] = {
        {WritePhase::AppendHalfWritten, 1, 0},     {WritePhase::Appended, 1, 1},
        {WritePhase::AppendHalfWritten, 7, 6},     {WritePhase::Appended, 7, 7},
        {WritePhase::Created, 182, 181},           {WritePhase::HalfWritten, 182, 181},
        {WritePhase::Written, 182, 181},           {WritePhase::Renamed, 182, 181},
        {WritePhase::AppendHalfWritten, 183, 181}, {WritePhase::Appended, 183, 182},
    };
    for (const Case& c : cases) {
        const WritePhase phase = c.phase;
        const int save = c.save;
        {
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

            engine::LogCapture log;
            platform::AttachFilePrefs(tmp.str());
            EXPECT_TRUE(log.lines().empty()) << "the store reads whole after the kill";
            EXPECT_EQ(PlayerPrefs::GetString("coins", "none"),
                      c.banked > 0 ? std::to_string(c.banked) : "none");
            for (const auto& e : fs::directory_iterator(tmp.str()))
                EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
        }
    }
}

TEST(StoreStart, AReplacedDeviceIdIsToldAsLostProgress) {
    // The entries stored under the old id can no longer be found: the menu's notice is due.
    for (bool damagedId : {false, true}) {
        SCOPED_TRACE(damagedId ? "damaged id" : "good id");
        TempDir tmp;
        testsupport::WriteFile(tmp / "prefs.json", "{\"someone's coins\": \"SPjdrAgKBpg=\"}\n");
        testsupport::WriteFile(tmp / "device-id",
                               damagedId ? "not an id\n" : "0123456789abcdef0123456789abcdef\n");
        std::ostringstream err;
        ASSERT_TRUE(hopper::replay::SetUpGame(tmp.str(), err)) << err.str();
        EXPECT_EQ(PlayerPrefs::SomethingWasUnreadable(), damagedId);
    }
}

}  // namespace
