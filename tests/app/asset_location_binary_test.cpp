// The game finds its assets where it is installed, not where it was built from: beside the binary,
// under share/hopper/assets of an installed layout, or wherever --assets points; an incomplete
// folder is one line naming what is missing.
#include "platform/asset_location.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Exit {
    // Stays -1 when the command did not end in a normal exit, so it matches none of the codes
    // expected below.
    int code = -1;
    std::string err;
};

// Runs a game binary headless for two frames; its standard error is kept.
Exit RunGame(const std::string& binary, const std::string& args, const testsupport::TempDir& tmp) {
    const std::string errFile = tmp / "stderr.txt";
    // The paths built here are quoted for the shell, but args goes in as it is, so callers must
    // quote any path inside it.
    const std::string cmd = "'" + binary + "' --headless --frames 2 --data-dir '" + (tmp / "data") + "' " +
                            args + " >/dev/null 2>'" + errFile + "'";
    const int status = std::system(cmd.c_str());
    // std::system returns a packed wait status, not the exit code: on Linux an exit with 2 arrives
    // as 512, so it has to be unpacked before comparing.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testsupport::ReadFile(errFile)};
}

void ExpectOneLine(const std::string& text) {
    // Needed before the next check: for empty text, find gives npos and size() - 1 wraps to the
    // same value, so the comparison would pass.
    ASSERT_FALSE(text.empty());
    // The first newline must also be the last character: "abc\n" passes with 3 == 3, while a
    // second line or a missing final newline fails.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
}

TEST(AssetLocation, AnInstalledGameRunsFromItsOwnLayoutAndSaysWhatIsMissing) {
    testsupport::TempDir tmp;
    const std::string prefix = tmp / "prefix";
    // The folder holding the binary is taken as the build tree, which is what the install command
    // needs.
    const std::string build = fs::path(HOPPER_BINARY).parent_path().string();
    const std::string install = "'" HOPPER_CMAKE "' --install '" + build + "' --prefix '" + prefix + "' >'" +
                                (tmp / "install.txt") + "' 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << testsupport::ReadFile(tmp / "install.txt");
    const std::string game = prefix + "/bin/hopper";
    ASSERT_TRUE(fs::exists(prefix + "/share/hopper/assets/data/models.json"));

    // The complete layout runs first, so the exit code 2 below can be put down to the one file
    // removed in between.
    Exit ok = RunGame(game, "", tmp);
    EXPECT_EQ(ok.code, 0) << ok.err;

    fs::remove(prefix + "/share/hopper/assets/data/hazards.json");
    Exit broken = RunGame(game, "", tmp);
    EXPECT_EQ(broken.code, 2);
    ExpectOneLine(broken.err);
    EXPECT_NE(broken.err.find("data/hazards.json"), std::string::npos) << broken.err;
}

TEST(AssetLocation, AssetsOptionPointsTheGameAtAnotherCopy) {
    testsupport::TempDir tmp;
    const std::string copy = tmp / "mod";
    const std::string own = fs::path(HOPPER_BINARY).parent_path().string() + "/assets";
    fs::copy(own, copy, fs::copy_options::recursive);
    // Only the copy gets a boardRow of 5, so finding 5 in the dumped board shows that the game
    // read the folder given by --assets.
    testsupport::WriteFile(copy + "/data/board_scene.json", R"({"boardRow": 5, "boardLength": 20})");

    Exit run = RunGame(HOPPER_BINARY,
                       "--scene InGame --assets '" + copy + "' --dump-board '" + (tmp / "b.json") + "'", tmp);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(testsupport::ReadFile(tmp / "b.json"))["boardRow"], 5)
        << "the copy's board";

    struct Case {
        std::string folder, mentions;
    };
    // Removed only after the good run above, because the same copy now serves as the incomplete
    // folder; the other case is a folder that was never created.
    fs::remove(copy + "/shaders/GradientBackground.glsl");
    const Case cases[] = {{tmp / "nowhere", "nowhere"}, {copy, "shaders/GradientBackground.glsl"}};
    for (const Case& c : cases) {
        Exit bad = RunGame(HOPPER_BINARY, "--assets '" + c.folder + "'", tmp);
        EXPECT_EQ(bad.code, 2) << c.folder;
        ExpectOneLine(bad.err);
        EXPECT_NE(bad.err.find(c.mentions), std::string::npos) << bad.err;
    }
}

TEST(AssetLocation, AFolderLackingManyFilesIsStillOneLine) {
    testsupport::TempDir tmp;
    // An empty data folder leaves every asset missing, which forces the message to shorten its
    // list.
    fs::create_directories(tmp / "data");
    auto found = platform::LocateAssets(tmp.str());
    ASSERT_FALSE(found.ok());
    // The returned error holds no newline at all, unlike the program's standard error, where
    // ExpectOneLine wants one at the end.
    EXPECT_EQ(found.error().find('\n'), std::string::npos);
    EXPECT_NE(found.error().find("data/board_preset.json"), std::string::npos) << found.error();
    // One missing file is named and "more" stands for the rest, so the line stays short however
    // many are lacking.
    EXPECT_NE(found.error().find("more"), std::string::npos) << found.error();
    // With no folder given, the lookup settles on the assets beside the running executable; the
    // expected path is normalised so that both spellings compare equal.
    EXPECT_EQ(platform::LocateAssets(std::nullopt).value(),
              fs::path(platform::ExecutableDir() + "/assets").lexically_normal().string())
        << "the test binary reads the build's own copy";
}

}  // namespace
