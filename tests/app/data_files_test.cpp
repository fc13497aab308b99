// Damaged authored data never ends the game with an abort or a silent wrong value: start-up stops
// with one line that names the file and the field (and the unit, for a number out of its range).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "replay/simulation/game_setup.h"
#include "content/motion/motion_data.h"
#include "content/profile_content.h"
#include "content/templates.h"
#include "engine/asset_reader.h"
#include "engine/log.h"
#include "engine/mesh.h"
#include "engine/world.h"
#include "profile/cipher_config.h"
#include "services/services_config.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A full copy of the game's assets in a temporary folder, to damage one file of.
class AssetCopy {
public:
    // The temporary folder is a member, so it exists before this body copies into it. The source
    // is whatever folder the engine currently reads assets from, which is why StartUp must put
    // that folder back after each run.
    AssetCopy() { fs::copy(engine::Assets::Dir(), dir_.str(), fs::copy_options::recursive); }
    std::string str() const { return dir_.str(); }
    std::string Path(const std::string& file) const { return dir_ / file; }
    // Writes `raw` (any text, even one no JSON writer would produce) at `pointer` in `file`.
    void SetRaw(const std::string& file, const std::string& pointer, const std::string& raw) {
        // The damage goes in as text because a JSON value could not hold 1e400. A marker string is
        // stored at the pointer, the document is written out, and the marker is then swapped for
        // the raw text.
        json doc = json::parse(testsupport::ReadFile(Path(file)));
        // On an object this creates a missing member instead of failing, so a misspelt pointer
        // would add a new field and leave the intended one undamaged.
        doc[json::json_pointer(pointer)] = "@@RAW@@";
        std::string text = doc.dump(2);
        // The 9 characters are the seven of the marker plus its two quotes. Leaving the quotes
        // behind would turn the raw number into a string and test a different mistake.
        text.replace(text.find("\"@@RAW@@\""), 9, raw);
        testsupport::WriteFile(Path(file), text);
    }
    // For damage that still leaves well-formed JSON: the callback changes the parsed document in
    // place, and the whole file is written again from it.
    void Edit(const std::string& file, const std::function<void(json&)>& change) {
        json doc = json::parse(testsupport::ReadFile(Path(file)));
        change(doc);
        testsupport::WriteFile(Path(file), doc.dump(2));
    }

private:
    testsupport::TempDir dir_;
};

// Start-up as the game does it, from a clean slate (a game of its own), with the assets in `assets`.
std::string StartUp(const std::string& assets) {
    engine::World game;
    testsupport::TempDir data;
    std::ostringstream err;
    const std::string before = engine::Assets::Dir();
    const bool ok = hopper::replay::SetUpGame(data.str(), err, assets);
    engine::Assets::SetDir(before);  // the folder is the test's, shared with the game
    return ok ? "" : err.str();
}

// Checks a refusal as a player would see it: one line, ended by its line break, that holds every
// fragment. The fragments may appear in any order.
void ExpectOneLineNaming(const std::string& message, const std::vector<std::string>& fragments) {
    // This must come first. On an empty message, find gives npos and size() - 1 wraps round to the
    // same value, so the one-line check below would pass. The assertion leaves only this helper,
    // and the caller's loop goes on to its next case.
    ASSERT_FALSE(message.empty()) << "start-up should have refused the file";
    EXPECT_EQ(message.find('\n'), message.size() - 1) << "one line: " << message;
    for (const std::string& f : fragments)
        EXPECT_NE(message.find(f), std::string::npos) << f << " in: " << message;
}

// One number to damage: the file, the JSON pointer to the field, and the text to paste there
// exactly as written.
struct RawCase {
    const char* file;
    const char* pointer;
    const char* raw;
    std::vector<std::string> mentions;  // besides the file
};

// The values are picked by where they stop fitting. 1e400 is beyond a double, whose limit is about
// 1.8e308; 1e308 fits a double but not a float, whose limit is about 3.4e38. 4294967299 is 2^32 +
// 3, which cut to 32 bits would be a believable 3, and 18446744073709551615 is 2^64 - 1, which
// would become -1.
TEST(DataFiles, NumbersTooLargeOrOutOfRangeAreRefusedNamingFileFieldAndUnit) {
    const RawCase cases[] = {
        // Too large for a double: the parser's overflow is a message, not an abort.
        {"data/board_scene.json", "/boardRow", "1e400", {"boardRow", "number overflow"}},
        {"data/board_preset.json", "/treePriority", "1e400", {"treePriority"}},
        {"data/motion.json", "/hop/duration", "1e400", {"hop.duration"}},
        {"data/models.json",
         "/models/land_safe_a/boxes/0/c/1",
         "1e400",
         {"models.land_safe_a.boxes[0].c[1]"}},
        {"data/hazards.json", "/eagle/speed", "1e400", {"eagle.speed"}},
        {"data/player.json", "/idleTimer", "1e400", {"idleTimer"}},
        {"data/characters.json", "/characters/1/price", "1e400", {"characters[1].price"}},
        {"data/mystery_boxes.json", "/boxes/0/maxGoal", "1e400", {"boxes[0].maxGoal"}},
        {"data/config.json", "/ads/readySeconds", "1e400", {"ads.readySeconds"}},
        // Whole numbers that used to wrap round when narrowed.
        {"data/board_scene.json", "/boardRow", "4294967299", {"boardRow", "cells across a row"}},
        {"data/mystery_boxes.json", "/boxes/0/maxGoal", "18446744073709551615", {"boxes[0].maxGoal", "hops"}},
        {"data/characters.json",
         "/characters/1/price",
         "18446744073709551615",
         {"characters[1].price", "coins"}},
        {"data/motion.json", "/water/rowsAhead", "18446744073709551615", {"water.rowsAhead", "rows"}},
        // Finite for a double, infinite for a float: times, speeds, weights and sizes.
        {"data/player.json", "/invincibleTime", "1e308", {"invincibleTime", "seconds"}},
        {"data/player.json", "/fallingSpeed", "1e308", {"fallingSpeed", "cells per second"}},
        {"data/hazards.json", "/eagle/speed", "1e308", {"eagle.speed", "cells per second"}},
        {"data/hazards.json", "/tnt/tntTimeExplode", "1e308", {"tnt.tntTimeExplode", "seconds"}},
        {"data/board_preset.json", "/safeLandPriority", "1e308", {"safeLandPriority", "weight"}},
        {"data/board_preset.json", "/coinPriority", "1e308", {"coinPriority", "chance"}},
        {"data/motion.json", "/hop/duration", "1e308", {"hop.duration", "seconds"}},
        {"data/models.json",
         "/models/land_safe_a/boxes/0/s/0",
         "1e308",
         {"land_safe_a", "field 's'", "cells"}},
        {"data/config.json", "/ads/rewardedSeconds", "1e308", {"ads.rewardedSeconds", "seconds"}},
    };
    for (const RawCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + c.pointer + " = " + c.raw);
        // A fresh copy for each case, so that the refusal can only come from this row's damage and
        // not from an earlier one.
        AssetCopy assets;
        assets.SetRaw(c.file, c.pointer, c.raw);
        std::vector<std::string> mentions = c.mentions;
        // Every message must name its file, so the file is added here once and the rows list only
        // the rest.
        mentions.push_back(c.file);
        ExpectOneLineNaming(StartUp(assets.str()), mentions);
    }
}

// These files stay valid JSON with fields of the right type; only a name no longer leads anywhere.
// Start-up can notice that only by comparing entries with each other, often across two files.
TEST(DataFiles, EveryNameThatRefersToAnotherEntryMustResolve) {
    struct Case {
        const char* what;
        // A function rather than a pointer and a value, since some cases erase an entry or search
        // a list for the one to change.
        std::function<void(AssetCopy&)> damage;
        std::vector<std::string> mentions;
    };
    const Case cases[] = {
        {"a character's model that exists nowhere",
         [](AssetCopy& a) {
             a.Edit("data/characters.json", [](json& d) { d["characters"][2]["model"] = "animal_unicorn"; });
         },
         {"data/characters.json", "characters[2].model", "\"animal_unicorn\""}},
        {"a model a template uses, removed from the models file",
         [](AssetCopy& a) { a.Edit("data/models.json", [](json& d) { d["models"].erase("trap_lava"); }); },
         {"data/models.json", "\"trap_lava\""}},
        {"the player's armor look",
         [](AssetCopy& a) {
             a.Edit("data/player.json", [](json& d) { d["models"]["armor"] = "fx_nothing"; });
         },
         {"data/player.json", "models.armor", "\"fx_nothing\""}},
        {"a particle's model",
         [](AssetCopy& a) {
             // The whole list is replaced by a single particle, so the index in the expected
             // message is 0 whatever the list held before.
             a.Edit("data/motion.json",
                    [](json& d) { d["bursts"]["spikeHit"] = json::parse(R"([{"model": "fx_gone"}])"); });
         },
         {"data/motion.json", "bursts.spikeHit[0].model", "\"fx_gone\""}},
        {"a character renamed while a box still names it",
         [](AssetCopy& a) {
             // The entry is found by its name and not by its position, so reordering the
             // characters does not matter. It is spelled "pig" here while the message quotes
             // "PIG", the two differing only in case.
             a.Edit("data/characters.json", [](json& d) {
                 for (json& c : d["characters"])
                     if (c["characterName"] == "pig") c["characterName"] = "boar";
             });
         },
         {"data/characters.json: no character named \"PIG\"", "mystery_boxes.json: boxes["}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AssetCopy assets;
        c.damage(assets);
        ExpectOneLineNaming(StartUp(assets.str()), c.mentions);
    }
}

TEST(DataFiles, OutsideTextCannotBreakTheLineAndEachProblemIsSaidOnce) {
    {  // A key with a line break in it.
        AssetCopy assets;
        // The key holds a real line break once parsed. The message must show it as a backslash and
        // an n, or the refusal would spread over two lines.
        assets.Edit("data/motion.json", [](json& d) { d["hop"]["dura\ntion"] = 1; });
        ExpectOneLineNaming(StartUp(assets.str()), {"data/motion.json", "hop.dura\\ntion", "unknown field"});
    }
    {  // An unknown template: the loader's line, and no second one in the log.
        AssetCopy assets;
        assets.Edit("data/board_preset.json", [](json& d) { d["obstacles"][0]["template"] = "Boulder\r"; });
        // The capture has to be in place before StartUp runs, or a second report written to the
        // log during loading would be missed.
        engine::LogCapture log;
        const std::string message = StartUp(assets.str());
        ExpectOneLineNaming(message, {"data/board_preset.json", "obstacles[0].template", "\"Boulder\\r\""});
        EXPECT_EQ(log.Count("Boulder"), 0) << "said once, by the loader";
    }
    {  // A missing file: its path once, from the asset check and from the loader alike.
        AssetCopy assets;
        fs::remove(assets.Path("data/motion.json"));
        const std::string message = StartUp(assets.str());
        ExpectOneLineNaming(message, {"data/motion.json"});
        // The first and last positions being equal means one occurrence. It would also hold for
        // none, which the check before it rules out.
        EXPECT_EQ(message.find("motion.json"), message.rfind("motion.json")) << message;
        std::string error;
        // The loader is called directly here, with no asset check ahead of it, so its own message
        // for a missing file is tested too.
        EXPECT_FALSE(hopper::LoadMotionFile(assets.Path("data/motion.json"), &error));
        EXPECT_NE(error.find("motion.json"), std::string::npos) << error;
        EXPECT_EQ(error.find("motion.json"), error.rfind("motion.json")) << error;
    }
}

// The control for the tests above: an undamaged copy must start, which shows that copying the
// assets is not itself what makes start-up refuse.
TEST(DataFiles, TheShippedFilesStartTheGame) {
    AssetCopy assets;
    EXPECT_EQ(StartUp(assets.str()), "");
}

}  // namespace
