// The real binary, as the done-when check runs it: `--grow 300 --frames 2 --dump-board`. A few seeds
// here; HOPPER_BOARD_SEEDS=N (scripts/check_boards) runs seeds 1..N.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/world/board_invariants.h"

namespace {
// The game scene's initial board length, as authored.
size_t SceneBoardLength() {
    // The length is read from the scene's data, so the expected row counts follow it when it is
    // edited. A file that cannot be opened gives empty text, and parse() throws on that.
    std::ifstream in(std::string(HOPPER_ASSET_DIR) + "/data/board_scene.json");
    std::stringstream text;
    text << in.rdbuf();
    return nlohmann::json::parse(text.str())["boardLength"].get<size_t>();
}
}  // namespace

namespace hopper::testing {
namespace {

std::string ReadFile(const std::string& path) {
    // Binary mode keeps the bytes as written, since whole dumps are compared as text. A file that
    // cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int RunBoard(uint64_t seed, const std::string& out) {
    // The data folder and the error log take their names from `out`, so runs with different
    // outputs share no saved state. The paths sit in single quotes and must not contain one.
    std::string cmd = std::string("'") + HOPPER_BINARY + "' --headless --scene InGame --seed " +
                      std::to_string(seed) + " --grow 300 --frames 2 --data-dir '" + out +
                      ".data' --dump-board '" + out + "' 2>'" + out + ".err'";
    return std::system(cmd.c_str());
}

TEST(BoardDumpBinary, GrownBoardsKeepEveryRuleAndRepeatPerSeed) {
    int seeds = 3;
    // Text that is not a number reads as 0 and is raised to 1, so at least one seed runs.
    if (const char* env = std::getenv("HOPPER_BOARD_SEEDS")) seeds = std::max(1, std::atoi(env));
    testsupport::TempDir tmp;  // other checkouts may run the same test at the same time
    const std::string dir = tmp.str() + "/";
    std::string firstDump;
    for (int seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::string path = dir + "hopper_board_" + std::to_string(seed) + ".json";
        ASSERT_EQ(RunBoard(static_cast<uint64_t>(seed), path), 0) << ReadFile(path + ".err");
        std::string text = ReadFile(path);
        nlohmann::json dump = nlohmann::json::parse(text);
        EXPECT_EQ(dump["boardRow"], 7);
        EXPECT_EQ(dump["rows"].size(), SceneBoardLength() + 300u)
            << "no row has finished sinking after two frames";
        auto problems = BoardProblems(dump);
        // Ten problems a seed are enough to see the pattern; one broken row can set off many more.
        for (size_t i = 0; i < problems.size() && i < 10; ++i) ADD_FAILURE() << problems[i];
        if (seed == 1) firstDump = text;
    }
    std::string again = dir + "hopper_board_1_again.json";
    ASSERT_EQ(RunBoard(1, again), 0);
    EXPECT_EQ(ReadFile(again), firstDump) << "the same seed gives the same board";
    // With a single seed there is no second dump, and the empty text read in its place would
    // differ without proving anything.
    if (seeds >= 2) EXPECT_NE(ReadFile(dir + "hopper_board_2.json"), firstDump);
}

// A dump's rows by name.
std::map<std::string, nlohmann::json> RowsOf(const std::string& path) {
    std::map<std::string, nlohmann::json> out;
    const nlohmann::json dump = nlohmann::json::parse(ReadFile(path));
    // Keyed by name, rows can be matched between boards of different lengths, whatever their place
    // in the dump.
    for (const auto& row : dump["rows"]) out[row["name"]] = row["cells"];
    return out;
}

// The same hops at other moments, and a board grown without a hop, dump the same rows: a row is
// its seed's and its number's, whatever the player does and whenever.
TEST(BoardDumpBinary, TheSameSeedDumpsTheSameRowsWhateverTheTimingOfTheHops) {
    // Both strings hold the same sixteen hops in the same order; only the waits between them
    // differ.
    std::string quick, slow;
    for (int i = 0; i < 8; ++i) {
        quick += " R w0.3 L w0.3";
        slow += " R w1.1 L w0.9";
    }
    testsupport::TempDir tmp;
    const int initialRows = static_cast<int>(SceneBoardLength());
    for (int seed : {21, 5}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::map<std::string, std::map<std::string, nlohmann::json>> dumps;
        for (const auto& [name, args] :
             std::map<std::string, std::string>{{"quick", "--taps '" + quick + "'"},
                                                {"slow", "--taps '" + slow + "'"},
                                                {"grown", "--grow 60 --frames 2"}}) {
            std::string out = tmp / (name + std::to_string(seed) + ".json");
            std::string cmd = std::string("'") + HOPPER_BINARY + "' --headless --scene InGame --seed " +
                              std::to_string(seed) + " " + args + " --data-dir '" + out +
                              ".data' --dump-board '" + out + "' >/dev/null 2>'" + out + ".err'";
            ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadFile(out + ".err");
            dumps[name] = RowsOf(out);
        }
        // Both played boards agree with the grown one, so with each other too.
        for (const char* played : {"quick", "slow"}) {
            int madeInPlay = 0;
            for (const auto& [name, cells] : dumps[played]) {
                // Row names count downwards: "RowGroup : -37" is row 37. A number at or past the
                // initial length marks a row that was added during play.
                const int number = -std::stoi(name.substr(std::string("RowGroup : ").size()));
                madeInPlay += number >= initialRows;
                // Checked before the lookup, because [] on the map would quietly add an empty
                // entry for a missing row. The 60 grown rows have to cover whatever the hops
                // brought in.
                ASSERT_TRUE(dumps["grown"].count(name)) << name;
                EXPECT_EQ(cells, dumps["grown"][name]) << played << " " << name;
            }
            // Without a row made in play, the comparison would have covered nothing but the
            // initial layout.
            EXPECT_GT(madeInPlay, 0) << played << " made rows while playing";
        }
    }
}

TEST(BoardDumpBinary, ASceneWithoutABoardHasNothingToDump) {
    testsupport::TempDir tmp;
    std::string path = tmp / "hopper_board_menu.json";
    std::string cmd = std::string("'") + HOPPER_BINARY +
                      "' --headless --scene InMenuV2 --frames 1 --data-dir '" + path +
                      ".data' --dump-board '" + path + "' 2>/dev/null";
    int rc = std::system(cmd.c_str());
    // system() gives a wait status, not the exit code, and WEXITSTATUS means something only after
    // a normal exit. Asking for exactly 2 also rules out the shell's 127 for a command it cannot
    // find.
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 2);
}

}  // namespace
}  // namespace hopper::testing
