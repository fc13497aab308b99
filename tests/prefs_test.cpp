// The preference store in memory and in its file, and the device identifier beside it.
#include "engine/prefs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/log.h"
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
    void SetUp() override { PlayerPrefs::ResetForTests(); }
    void TearDown() override {
        PlayerPrefs::ResetForTests();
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
    EXPECT_FALSE(PlayerPrefs::HasKey("a"));
    EXPECT_EQ(PlayerPrefs::GetString("a", "dflt"), "dflt");
}

TEST_F(Prefs, FailedSaveKeepsChangesLogsOnceAndRetries) {
    auto shelf = AttachMemory();
    shelf->failSaves = true;
    engine::LogCapture log;
    PlayerPrefs::SetString("coins", "7");
    for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(PlayerPrefs::FlushIfDirty().ok());
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(PlayerPrefs::IsDirty());

    shelf->failSaves = false;
    EXPECT_TRUE(PlayerPrefs::FlushIfDirty().ok());
    EXPECT_EQ(shelf->entries.at("coins"), "7");
    EXPECT_FALSE(PlayerPrefs::IsDirty());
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

    PlayerPrefs::ResetForTests();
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
    const char* damaged[] = {"{\"a\": \"1\"", "[\"a\"]", "{\"a\": 1}", "", "\xff\xfe{}"};
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        TempDir tmp;
        WriteFile(tmp / "prefs.json", text);
        WriteFile(tmp / "prefs.json.damaged-1", "older damage");
        engine::LogCapture log;
        PlayerPrefs::ResetForTests();
        platform::AttachFilePrefs(tmp.str());
        EXPECT_FALSE(PlayerPrefs::HasKey("a"));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.Contains("prefs.json.damaged-2"));
        EXPECT_EQ(ReadFile(tmp / "prefs.json.damaged-2"), text);
        EXPECT_EQ(ReadFile(tmp / "prefs.json.damaged-1"), "older damage");

        PlayerPrefs::SetString("a", "2");
        ASSERT_TRUE(PlayerPrefs::Save().ok());
        EXPECT_EQ(ReadFile(tmp / "prefs.json.damaged-2"), text);
    }
}

TEST_F(Prefs, CrashBetweenWriteAndRenameLeavesTheOldFile) {
    TempDir tmp;
    platform::AttachFilePrefs(tmp.str());
    PlayerPrefs::SetString("score", "old");
    ASSERT_TRUE(PlayerPrefs::Save().ok());

    platform::SetStopBeforeRenameForTests(true);
    PlayerPrefs::SetString("score", "new");
    EXPECT_FALSE(PlayerPrefs::Save().ok());
    EXPECT_TRUE(fs::exists(tmp / "prefs.json.tmp"));
    platform::SetStopBeforeRenameForTests(false);

    // The next start finds the last complete file and ignores the stray temporary one.
    PlayerPrefs::ResetForTests();
    engine::LogCapture log;
    platform::AttachFilePrefs(tmp.str());
    EXPECT_EQ(PlayerPrefs::GetString("score"), "old");
    EXPECT_TRUE(log.lines().empty());
    PlayerPrefs::SetString("score", "newer");
    ASSERT_TRUE(PlayerPrefs::Save().ok());
    EXPECT_FALSE(fs::exists(tmp / "prefs.json.tmp"));
}

// Puts an environment variable back as it was.
class EnvRestore {
public:
    explicit EnvRestore(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
    }
    ~EnvRestore() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DataDir, FollowsXdgThenHome) {
    EnvRestore xdg("XDG_DATA_HOME"), home("HOME");
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {{"/x/data", "/home/p", "/x/data/hopper"},
                          {nullptr, "/home/p", "/home/p/.local/share/hopper"},
                          {"relative", "/home/p", "/home/p/.local/share/hopper"},
                          {"", "/home/p", "/home/p/.local/share/hopper"}};
    for (const auto& c : cases) {
        if (c.xdg)
            ::setenv("XDG_DATA_HOME", c.xdg, 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        ::setenv("HOME", c.home, 1);
        EXPECT_EQ(platform::DefaultDataDir(), c.expected);
    }
}

TEST(DeviceIdFile, MadeOnceThenReadBack) {
    TempDir tmp;
    std::string first = platform::LoadOrCreateDeviceId(tmp.str());
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(ReadFile(tmp / "device-id"), first + "\n");
    EXPECT_EQ(platform::LoadOrCreateDeviceId(tmp.str()), first);

    WriteFile(tmp / "device-id", "hand-made-id\r\n");
    EXPECT_EQ(platform::LoadOrCreateDeviceId(tmp.str()), "hand-made-id");
}

TEST(DeviceIdFile, DamagedFileIsKeptAsideAndReplaced) {
    for (const char* text : {"", "short\n", "has space in it\n", "two\nlines-here\n"}) {
        SCOPED_TRACE(text);
        TempDir tmp;
        WriteFile(tmp / "device-id", text);
        engine::LogCapture log;
        std::string id = platform::LoadOrCreateDeviceId(tmp.str());
        EXPECT_EQ(id.size(), 32u);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.Contains("device-id.damaged-1"));
        EXPECT_EQ(ReadFile(tmp / "device-id.damaged-1"), text);
        EXPECT_EQ(platform::LoadOrCreateDeviceId(tmp.str()), id);
    }
}

}  // namespace
