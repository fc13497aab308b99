// The preference store in memory and in its file, and the device identifier beside it.
#include "engine/prefs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "engine/log.h"
#include "engine/prefs_document.h"
#include "engine/world.h"
#include "platform/atomic_file.h"
#include "platform/file_device_id.h"
#include "platform/file_prefs_storage.h"
#include "tests/support/temp_dir.h"

namespace {

using engine::PlayerPrefs;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
namespace fs = std::filesystem;

class Prefs : public ::testing::Test {
protected:
    void TearDown() override {
        platform::SetStopBeforeRenameForTests(false);
    }
    std::shared_ptr<engine::MemoryPrefsStorage::Shelf> AttachMemory() {
        auto storage = std::make_unique<engine::MemoryPrefsStorage>();
        auto shelf = storage->shelf();
        PlayerPrefs::Attach(std::move(storage));
        return shelf;
    }
};

TEST_F(Prefs, FlushWritesOnlyAfterARealChange) {
    auto shelf = AttachMemory();
    // A flush with nothing to write is a success, not an error, and does not reach the storage.
    EXPECT_TRUE(PlayerPrefs::FlushIfDirty().ok());
    EXPECT_EQ(shelf->saves, 0);

    PlayerPrefs::SetString("a", "1");
    EXPECT_TRUE(PlayerPrefs::IsDirty());
    EXPECT_TRUE(PlayerPrefs::FlushIfDirty().ok());
    EXPECT_EQ(shelf->saves, 1);
    EXPECT_EQ(shelf->entries.at("a"), "1");

    // Writing the same text again, or deleting what is not there, changes nothing.
    PlayerPrefs::SetString("a", "1");
    PlayerPrefs::DeleteKey("missing");
    EXPECT_FALSE(PlayerPrefs::IsDirty());

    PlayerPrefs::DeleteKey("a");
    EXPECT_TRUE(PlayerPrefs::IsDirty());
    // Reads see the deletion at once, although it has not been flushed yet.
    EXPECT_FALSE(PlayerPrefs::HasKey("a"));
    EXPECT_EQ(PlayerPrefs::GetString("a", "dflt"), "dflt");
}

TEST_F(Prefs, FailedSaveKeepsChangesLogsOnceAndRetries) {
    auto shelf = AttachMemory();
    shelf->failSaves = true;
    engine::LogCapture log;
    PlayerPrefs::SetString("coins", "7");
    // FlushIfDirty runs again and again in a game loop, so each failure is returned to the caller
    // but only the first is logged. The store stays dirty, and that is what makes the next call
    // try again.
    for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(PlayerPrefs::FlushIfDirty().ok());
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(PlayerPrefs::IsDirty());

    shelf->failSaves = false;
    EXPECT_TRUE(PlayerPrefs::FlushIfDirty().ok());
    EXPECT_EQ(shelf->entries.at("coins"), "7");
    EXPECT_FALSE(PlayerPrefs::IsDirty());
}

TEST_F(Prefs, AnEntryOverTheBoundsIsRefusedAloneAndTheRestKeepsSaving) {
    auto shelf = AttachMemory();
    engine::LogCapture log;
    // Both the value and the name are one byte over their limit. They are turned away when set,
    // not when saved, so they never enter the store and cannot block the save of "coins". The two
    // refusals share one log line.
    EXPECT_FALSE(PlayerPrefs::SetString("huge", std::string(engine::kMaxPrefsValueBytes + 1, 'v')));
    EXPECT_FALSE(PlayerPrefs::SetString(std::string(engine::kMaxPrefsNameBytes + 1, 'n'), "1"));
    EXPECT_TRUE(PlayerPrefs::SetString("coins", "7"));
    EXPECT_FALSE(PlayerPrefs::HasKey("huge"));
    EXPECT_EQ(log.lines().size(), 1u);
    ASSERT_TRUE(PlayerPrefs::FlushIfDirty().ok());
    EXPECT_EQ(shelf->entries, (engine::PrefsEntries{{"coins", "7"}}));
}

// A watched run writes coins and scores as any run does; none of it may reach the player's store,
// and what the player had (even a change not yet saved) is all there afterwards.
TEST_F(Prefs, AScratchStoreLeavesThePlayersEntriesAsTheyWere) {
    auto shelf = AttachMemory();
    PlayerPrefs::SetString("key", "install");
    PlayerPrefs::SetString("coins", "7");
    ASSERT_TRUE(PlayerPrefs::Save().ok());
    PlayerPrefs::SetString("best", "12");  // not saved yet: saved before the scratch begins
    const int savesBefore = shelf->saves;

    PlayerPrefs::BeginScratch({"key", "absent"});
    EXPECT_TRUE(PlayerPrefs::InScratch());
    EXPECT_EQ(shelf->saves, savesBefore + 1);
    EXPECT_EQ(shelf->entries.at("best"), "12");
    EXPECT_EQ(PlayerPrefs::Entries(), (engine::PrefsEntries{{"key", "install"}})) << "only what is carried";
    PlayerPrefs::SetString("coins", "99");
    PlayerPrefs::DeleteKey("key");
    EXPECT_TRUE(PlayerPrefs::EndOfFrame(100.0).ok());
    EXPECT_TRUE(PlayerPrefs::Sync().ok());
    EXPECT_TRUE(PlayerPrefs::Save().ok());
    PlayerPrefs::BeginScratch({"coins"});  // watched again: a fresh scratch
    EXPECT_EQ(PlayerPrefs::Entries(), (engine::PrefsEntries{{"coins", "7"}}))
        << "carried from the player's entries, not the last scratch";
    EXPECT_EQ(shelf->saves, savesBefore + 1) << "nothing of the scratch was written";

    PlayerPrefs::EndScratch();
    EXPECT_FALSE(PlayerPrefs::InScratch());
    EXPECT_EQ(PlayerPrefs::Entries(), (engine::PrefsEntries{{"best", "12"}, {"coins", "7"}, {"key", "install"}}));
    EXPECT_FALSE(PlayerPrefs::IsDirty());
    PlayerPrefs::EndScratch();  // once is enough
    EXPECT_EQ(PlayerPrefs::GetString("coins"), "7");
}

TEST_F(Prefs, AChangeThatCouldNotBeSavedBeforeAScratchIsSavedAfterIt) {
    auto shelf = AttachMemory();
    shelf->failSaves = true;
    PlayerPrefs::SetString("coins", "7");
    PlayerPrefs::BeginScratch({});
    shelf->failSaves = false;
    EXPECT_TRUE(PlayerPrefs::EndOfFrame(1.0).ok());
    EXPECT_TRUE(shelf->entries.empty());
    PlayerPrefs::EndScratch();
    EXPECT_TRUE(PlayerPrefs::IsDirty());
    EXPECT_TRUE(PlayerPrefs::FlushIfDirty().ok());
    EXPECT_EQ(shelf->entries.at("coins"), "7");
}

TEST_F(Prefs, FileRoundTripCreatesTheDirectory) {
    TempDir tmp;
    const std::string dir = tmp / "nested/hopper";
    platform::AttachFilePrefs(dir);
    PlayerPrefs::SetString("KEY+/=", "SPjdrAgKBpg=");
    PlayerPrefs::SetString("MusicPreference", "");
    ASSERT_TRUE(PlayerPrefs::Save().ok());

    auto doc = nlohmann::json::parse(ReadFile(dir + "/prefs.json"));
    EXPECT_EQ(doc, (nlohmann::json{{"KEY+/=", "SPjdrAgKBpg="}, {"MusicPreference", ""}}));
    EXPECT_FALSE(fs::exists(dir + "/prefs.json.tmp"));

    platform::AttachFilePrefs(dir);
    EXPECT_EQ(PlayerPrefs::GetString("KEY+/="), "SPjdrAgKBpg=");
    EXPECT_TRUE(PlayerPrefs::HasKey("MusicPreference"));
}

TEST_F(Prefs, MissingFileStartsEmptySilently) {
    TempDir tmp;
    engine::LogCapture log;
    platform::AttachFilePrefs(tmp.str());
    EXPECT_FALSE(PlayerPrefs::HasKey("anything"));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(Prefs, DamagedFileIsKeptAsideNeverOverwritten) {
    struct Case {
        std::string text;
        engine::PrefsEntries kept;  // what could still be read
        bool notice;                // the player is told that something was lost
    };
    const Case cases[] = {
        {"{\"a\": \"1\"", {{"a", "1"}}, false},  // cut off after its last entry: nothing lost
        {"[\"a\"]", {}, true},
        {"{\"a\": 1}", {}, true},
        {"", {}, true},
        {"\xff\xfe{}", {}, true},
        {"{\n \"coins\": \"SPjdrAgKBpg=\",\n \"a\": 1,\n \"best\": \"\xff\",\n \"score\": \"x\"\n}\n",
         {{"coins", "SPjdrAgKBpg="}, {"score", "x"}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempDir tmp;
        WriteFile(tmp / "prefs.json", c.text);
        WriteFile(tmp / "prefs.json.damaged-1", "older damage");
        engine::LogCapture log;
        platform::AttachFilePrefs(tmp.str());
        EXPECT_EQ(PlayerPrefs::Entries(), c.kept);
        EXPECT_EQ(PlayerPrefs::SomethingWasUnreadable(), c.notice);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.Contains("prefs.json.damaged-2"));
        EXPECT_EQ(ReadFile(tmp / "prefs.json.damaged-2"), c.text);
        EXPECT_EQ(ReadFile(tmp / "prefs.json.damaged-1"), "older damage");

        PlayerPrefs::SetString("a", "2");
        ASSERT_TRUE(PlayerPrefs::Save().ok());
        EXPECT_EQ(ReadFile(tmp / "prefs.json.damaged-2"), c.text);

        // The next start reads a whole file: no new copy, nothing to tell.
        engine::LogCapture quiet;
        platform::AttachFilePrefs(tmp.str());
        EXPECT_EQ(PlayerPrefs::GetString("a"), "2");
        EXPECT_FALSE(PlayerPrefs::SomethingWasUnreadable());
        EXPECT_TRUE(quiet.lines().empty());
        EXPECT_FALSE(fs::exists(tmp / "prefs.json.damaged-3"));
    }
}

// The journal beside the file: its lines are the saves since the file was last written whole. A line
// a kill cut off never counted; a line that is not a change of entries is damage, kept aside and told.
TEST_F(Prefs, TheJournalsLinesAreReplayedAndItsDamageKeptAside) {
    struct Case {
        std::string journal;
        engine::PrefsEntries kept;
        bool damaged;
    };
    const Case cases[] = {
        {"", {{"coins", "1"}, {"best", "5"}}, false},
        {"{\"coins\":\"2\"}\n{\"best\":null,\"new\":\"x\"}\n", {{"coins", "2"}, {"new", "x"}}, false},
        {"{\"coins\":\"2\"}\n{\"coins\":\"3", {{"coins", "2"}, {"best", "5"}}, false},  // killed mid-line
        {"{\"coins\":\"2\"}\n[1]\n{\"coins\":\"4\"}\n", {{"coins", "2"}, {"best", "5"}}, true},
        {"{\"coins\":3}\n", {{"coins", "1"}, {"best", "5"}}, true},
        {"\xff\n", {{"coins", "1"}, {"best", "5"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.journal);
        TempDir tmp;
        WriteFile(tmp / "prefs.json", "{\n \"best\": \"5\",\n \"coins\": \"1\"\n}\n");
        WriteFile(tmp / "prefs.json.journal", c.journal);
        engine::LogCapture log;
        platform::AttachFilePrefs(tmp.str());
        EXPECT_EQ(PlayerPrefs::Entries(), c.kept);
        EXPECT_EQ(PlayerPrefs::SomethingWasUnreadable(), c.damaged);
        EXPECT_EQ(log.lines().size(), c.damaged ? 1u : 0u);
        EXPECT_EQ(fs::exists(tmp / "prefs.json.journal.damaged-1"), c.damaged);
        if (c.damaged) EXPECT_EQ(ReadFile(tmp / "prefs.json.journal.damaged-1"), c.journal);
        // Folded into the file at once: the file alone holds the store, and the journal starts empty.
        EXPECT_EQ(ReadFile(tmp / "prefs.json.journal"), "");
        PlayerPrefs::Attach(std::make_unique<platform::FilePrefsStorage>(tmp.str()));
        EXPECT_EQ(PlayerPrefs::Entries(), c.kept);
    }
}

// Each frame's save is a line on the journal, not a whole file; the next start, after a kill, reads
// them all. A folder taken away during play comes back at the next save.
TEST_F(Prefs, SavesGoOntoTheJournalAndSurviveTheFolderGoing) {
    TempDir tmp;
    const std::string dir = tmp / "data";
    platform::AttachFilePrefs(dir);
    for (int frame = 1; frame <= 5; ++frame) {
        PlayerPrefs::SetString("coins", std::to_string(frame));
        ASSERT_TRUE(PlayerPrefs::FlushIfDirty().ok());
    }
    EXPECT_FALSE(fs::exists(dir + "/prefs.json")) << "no whole file yet";
    const std::string journal = ReadFile(dir + "/prefs.json.journal");
    EXPECT_EQ(std::count(journal.begin(), journal.end(), '\n'), 5);
    fs::remove_all(dir);
    PlayerPrefs::SetString("coins", "6");
    ASSERT_TRUE(PlayerPrefs::FlushIfDirty().ok());
    PlayerPrefs::SetString("coins", "7");
    ASSERT_TRUE(PlayerPrefs::FlushIfDirty().ok());
    // Killed: gone without a quit, nothing made durable. The next start is a game of its own over the
    // same folder, and the killed one's store is never touched again.
    engine::World nextStart;
    platform::AttachFilePrefs(dir);
    EXPECT_EQ(PlayerPrefs::GetString("coins"), "7");
}

TEST_F(Prefs, AFileOverTheCapIsKeptAsideWholeAndItsStartIsRead) {
    TempDir tmp;
    std::string text = "{\n \"coins\": \"SPjdrAgKBpg=\",\n";
    // Adds entries of about 1 KB until the text is more than 1000 bytes over the cap. The current
    // size is part of each name, and since it keeps growing no name repeats. "coins" lies at the
    // very start and "z" beyond the cap, so the two show where reading stops.
    while (text.size() <= engine::kMaxPrefsDocumentBytes + 1000)
        text += " \"filler" + std::to_string(text.size()) + "\": \"" + std::string(1000, 'f') + "\",\n";
    text += " \"z\": \"1\"\n}\n";
    WriteFile(tmp / "prefs.json", text);
    engine::LogCapture log;
    platform::AttachFilePrefs(tmp.str());
    EXPECT_EQ(PlayerPrefs::GetString("coins"), "SPjdrAgKBpg=");
    // "z" lies past the cap and is lost, which is why the notice must be set although the JSON
    // itself is well formed.
    EXPECT_FALSE(PlayerPrefs::HasKey("z"));
    EXPECT_TRUE(PlayerPrefs::SomethingWasUnreadable());
    EXPECT_TRUE(log.Contains("larger than"));
    EXPECT_EQ(ReadFile(tmp / "prefs.json.damaged-1"), text);
    // No save is called in this test, and file_size throws for a missing file. Attaching alone
    // must therefore leave a prefs.json in place that fits the cap, so that the next start does
    // not find an oversized file again.
    EXPECT_LE(fs::file_size(tmp / "prefs.json"), engine::kMaxPrefsDocumentBytes);
}

// The temporary files beside the store, whatever their random names.
std::vector<std::string> Temporaries(const std::string& dir) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        // Looks for ".tmp" anywhere in the name, not only at its end, because a random part can
        // follow it, as in ".prefs.json.tmp-0123456789abcdef".
        if (name.find(".tmp") != std::string::npos) found.push_back(name);
    }
    return found;
}

TEST_F(Prefs, CrashBetweenWriteAndRenameLeavesTheOldFile) {
    TempDir tmp;
    platform::AttachFilePrefs(tmp.str());
    PlayerPrefs::SetString("score", "old");
    ASSERT_TRUE(PlayerPrefs::Save().ok());
    PlayerPrefs::SetString("score", "new");
    ASSERT_TRUE(PlayerPrefs::FlushIfDirty().ok());  // onto the journal

    // Making it durable writes the whole file: stopped before its rename.
    platform::SetStopBeforeRenameForTests(true);
    EXPECT_FALSE(PlayerPrefs::Sync().ok());
    EXPECT_EQ(Temporaries(tmp.str()).size(), 1u);
    platform::SetStopBeforeRenameForTests(false);
    EXPECT_EQ(nlohmann::json::parse(ReadFile(tmp / "prefs.json"))["score"], "old") << "never replaced";

    // The next start finds the last complete file and its journal, and clears the stray temporary away.
    engine::LogCapture log;
    platform::AttachFilePrefs(tmp.str());
    EXPECT_EQ(PlayerPrefs::GetString("score"), "new");
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(Temporaries(tmp.str()).empty());
    PlayerPrefs::SetString("score", "newer");
    ASSERT_TRUE(PlayerPrefs::Save().ok());
    EXPECT_TRUE(Temporaries(tmp.str()).empty());
}

TEST_F(Prefs, APlantedLinkAtATemporaryNameIsNeverFollowed) {
    // Links planted where a temporary file was (or would be) made, each pointing at a file that
    // must come through untouched.
    for (const char* planted : {"prefs.json.tmp", "device-id.tmp", ".prefs.json.tmp-0123456789abcdef",
                                ".device-id.tmp-0123456789abcdef"}) {
        SCOPED_TRACE(planted);
        TempDir tmp;
        const std::string victim = tmp / "elsewhere/victim.txt";
        WriteFile(victim, "not yours");
        fs::create_directories(tmp / "data");
        fs::create_symlink(victim, tmp / (std::string("data/") + planted));

        platform::InstallFileDeviceId(tmp / "data");
        platform::AttachFilePrefs(tmp / "data");
        for (int save = 0; save < 3; ++save) {
            PlayerPrefs::SetString("coins", std::to_string(save));
            ASSERT_TRUE(PlayerPrefs::Save().ok());
        }
        EXPECT_EQ(ReadFile(victim), "not yours");
        EXPECT_FALSE(fs::is_symlink(tmp / "data/prefs.json"));
        EXPECT_EQ(nlohmann::json::parse(ReadFile(tmp / "data/prefs.json"))["coins"], "2");
    }
}

TEST_F(Prefs, ALinkedStoreIsSavedWhereTheLinkLeads) {
    TempDir tmp;
    const std::string real = tmp / "synced/hopper-prefs.json";
    WriteFile(real, "{\"coins\": \"old\"}");
    fs::create_directories(tmp / "data");
    fs::create_symlink(real, tmp / "data/prefs.json");

    platform::AttachFilePrefs(tmp / "data");
    EXPECT_EQ(PlayerPrefs::GetString("coins"), "old");
    PlayerPrefs::SetString("coins", "new");
    ASSERT_TRUE(PlayerPrefs::FlushIfDirty().ok());
    ASSERT_TRUE(PlayerPrefs::Sync().ok());

    // One store: the link still leads to it and it holds the new value.
    EXPECT_TRUE(fs::is_symlink(tmp / "data/prefs.json"));
    EXPECT_EQ(nlohmann::json::parse(ReadFile(real))["coins"], "new");
    EXPECT_TRUE(Temporaries(tmp / "synced").empty());
    platform::AttachFilePrefs(tmp / "data");
    EXPECT_EQ(PlayerPrefs::GetString("coins"), "new");
}

TEST_F(Prefs, ALinkThatLeadsNowhereIsRefusedNotReplaced) {
    TempDir tmp;
    fs::create_directories(tmp / "data");
    fs::create_symlink(tmp / "gone/prefs.json", tmp / "data/prefs.json");
    engine::LogCapture log;
    platform::AttachFilePrefs(tmp / "data");
    PlayerPrefs::SetString("coins", "1");
    // The store cannot tell what the link was meant to reach, so each save fails instead of
    // replacing it. Attaching and three failed flushes together give a single log line.
    for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(PlayerPrefs::FlushIfDirty().ok());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.Contains("prefs.json is a link"));
    EXPECT_TRUE(fs::is_symlink(tmp / "data/prefs.json"));
    // The missing folder must not be created on the way either.
    EXPECT_FALSE(fs::exists(tmp / "gone"));
}

TEST_F(Prefs, DurableAtMostEveryFewSecondsAndAtEveryAskedMoment) {
    auto shelf = AttachMemory();
    // Ten seconds of frames that each change the store: every frame saves, few sync.
    const double frame = 1.0 / 60.0;
    int frames = 0;
    // The clock passed to EndOfFrame is the frame number times 1/60, so the last of these frames
    // is at 599/60, about 9.98 seconds. The first frame, at 0, saves without a sync.
    for (; frames < 600; ++frames) {
        PlayerPrefs::SetString("coins", std::to_string(frames));
        ASSERT_TRUE(PlayerPrefs::EndOfFrame(frames * frame).ok());
    }
    EXPECT_EQ(shelf->saves, 600);
    EXPECT_EQ(shelf->syncs, 3) << "at 3, 6 and 9 seconds";
    EXPECT_EQ(shelf->entries.at("coins"), "599");

    // A frame that asks (a run ends, a scene changes) syncs at its end; a quiet one does nothing.
    PlayerPrefs::SetString("coins", "final");
    PlayerPrefs::RequestSync();
    // Frame 600 is at 10 seconds, only one second after the last timed sync, so this sync can come
    // only from the request.
    ASSERT_TRUE(PlayerPrefs::EndOfFrame(frames++ * frame).ok());
    EXPECT_EQ(shelf->syncs, 4);
    ASSERT_TRUE(PlayerPrefs::EndOfFrame(frames++ * frame).ok());
    PlayerPrefs::RequestSync();
    // The request meets a store with no change since the last sync, so neither count moves. Still
    // before 12 seconds, no timed sync can blur the result.
    ASSERT_TRUE(PlayerPrefs::EndOfFrame(frames++ * frame).ok());
    EXPECT_EQ(shelf->saves, 601);
    EXPECT_EQ(shelf->syncs, 4) << "nothing new to make durable";

    // Pause and quit: saved and durable at once.
    PlayerPrefs::SetString("coins", "quit");
    // Sync does not wait for the end of a frame: it saves the pending change and makes it durable
    // in one call.
    ASSERT_TRUE(PlayerPrefs::Sync().ok());
    EXPECT_EQ(shelf->entries.at("coins"), "quit");
    EXPECT_EQ(shelf->syncs, 5);
    EXPECT_EQ(PlayerPrefs::counts().saves, 602);
    EXPECT_EQ(PlayerPrefs::counts().syncs, 5);
}

// Puts an environment variable back as it was.
class EnvRestore {
public:
    // The value is copied, since the pointer from getenv may become invalid once the variable is
    // changed. An empty optional means the variable was not set, which differs from set but empty.
    explicit EnvRestore(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
    }
    // Runs on every way out of the scope, also after a failed assertion, so later tests see the
    // old environment.
    ~EnvRestore() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DataDir, FollowsXdgThenHomeThenThePasswordDatabase) {
    struct Case {
        const char* xdg;
        const char* home;
        std::optional<std::string> passwd;
        const char* expected;  // empty: no folder, the game refuses to start
    };
    // Each source counts only if it is an absolute path; an unset, empty or relative one passes
    // the choice on to the next. XDG gets just "/hopper" added, the two home folders
    // "/.local/share/hopper". A password entry of "/" is refused too, so that row ends with no
    // folder.
    const Case cases[] = {{"/x/data", "/home/p", "/home/q", "/x/data/hopper"},
                          {nullptr, "/home/p", "/home/q", "/home/p/.local/share/hopper"},
                          {"relative", "/home/p", std::nullopt, "/home/p/.local/share/hopper"},
                          {"", "/home/p", std::nullopt, "/home/p/.local/share/hopper"},
                          {nullptr, nullptr, "/home/q", "/home/q/.local/share/hopper"},
                          {nullptr, "", "/home/q", "/home/q/.local/share/hopper"},
                          {nullptr, "relative", "/home/q", "/home/q/.local/share/hopper"},
                          {"/x/data", nullptr, std::nullopt, "/x/data/hopper"},
                          {nullptr, nullptr, std::nullopt, ""},
                          {nullptr, nullptr, "", ""},
                          {nullptr, nullptr, "/", ""},
                          {nullptr, nullptr, "home/q", ""}};
    for (const auto& c : cases) {
        // A std::string must not be built from a null pointer, so unset variables are spelled out
        // for the trace.
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        EXPECT_EQ(platform::DataDirFrom(c.xdg, c.home, c.passwd), c.expected);
    }

    // The environment itself, with HOME unset: the password database's home, never "./".
    EnvRestore xdg("XDG_DATA_HOME"), home("HOME");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    std::string dir = platform::DefaultDataDir();
    // An empty answer is accepted, because the machine running the test may have no usable
    // password entry.
    if (!dir.empty()) {
        EXPECT_EQ(dir.front(), '/');
        EXPECT_NE(dir.find("/.local/share/hopper"), std::string::npos);
    }
    EXPECT_NE(std::string(platform::kNoDataDirMessage).find("XDG_DATA_HOME"), std::string::npos);
}

TEST(DeviceIdFile, MadeOnceThenReadBack) {
    TempDir tmp;
    std::string first = platform::LoadOrCreateDeviceId(tmp.str());
    // The id is 32 lower-case hex digits. The file adds a line end, which is not part of the
    // returned id.
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(ReadFile(tmp / "device-id"), first + "\n");
    EXPECT_EQ(platform::LoadOrCreateDeviceId(tmp.str()), first);

    // A hand-kept copy of the same id reads the same, with or without its line end.
    for (const char* ending : {"", "\r\n"}) {
        WriteFile(tmp / "device-id", first + ending);
        EXPECT_EQ(platform::LoadOrCreateDeviceId(tmp.str()), first);
    }
}

TEST(DeviceIdFile, DamagedFileIsKeptAsideAndReplaced) {
    const std::string hex32 = "0123456789abcdef0123456789abcdef";
    // Near misses matter most here: upper-case digits, 33 digits, 31 digits, and a correct id with
    // two line ends where one is allowed. The last entry is 10 MiB, to show that a huge file is
    // also kept whole.
    const std::string damaged[] = {"",
                                   "short\n",
                                   "has space in it\n",
                                   "two\nlines-here\n",
                                   "hand-made-id\r\n",
                                   "0123456789ABCDEF0123456789ABCDEF\n",
                                   hex32 + "0\n",
                                   hex32.substr(1) + "\n",
                                   hex32 + "\n\n",
                                   std::string(10 * 1024 * 1024, 'a')};
    for (const std::string& text : damaged) {
        // Cut to 40 characters so that the 10 MiB case does not flood the output.
        SCOPED_TRACE(text.substr(0, 40));
        TempDir tmp;
        WriteFile(tmp / "device-id", text);
        engine::LogCapture log;
        std::string id = platform::LoadOrCreateDeviceId(tmp.str());
        EXPECT_EQ(id.size(), 32u);
        // Some entries are a correct id with something added; trimming them into shape would give
        // hex32, but a new id is wanted.
        EXPECT_NE(id, hex32);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.Contains("device-id.damaged-1"));
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both texts on a mismatch.
        EXPECT_TRUE(ReadFile(tmp / "device-id.damaged-1") == text) << "kept byte for byte";
        // The new id must have been written to the file, or this second call would make yet
        // another one.
        EXPECT_EQ(platform::LoadOrCreateDeviceId(tmp.str()), id);
    }
}

}  // namespace
