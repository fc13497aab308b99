/*
 * Follows a command line from its arguments to the exit code of the run. ParseOptions gives either
 * options or a one-line error, and the options are meant to be used only when that error is empty.
 * A tap script is parsed into steps, whose total length is counted in frames of 1/60 s. Run then
 * plays the options and returns 0 for a finished run, 1 when the board dump cannot be written and
 * 2 for a scene or widget it cannot find. The tests that run the game give it a temporary data
 * folder.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/runner.h"
#include "tests/support/temp_dir.h"

using namespace hopper::app;

// Covers both ways to give a value, as the next argument and after an equals sign. The optional
// seed and frame count are dereferenced below, so the empty error has to be asserted first.
TEST(Options, GoodCommandLine) {
    ParseResult r = ParseOptions({"--headless", "--seed", "7", "--scene=InGame", "--data-dir", "/tmp/x",
                                  "--taps", "R w0.5 L . S E @btnSpin", "--frames", "30", "--events=sound",
                                  "--grow", "3", "--dump-board", "b.json"});
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(r.options.headless);
    EXPECT_EQ(*r.options.seed, 7u);
    EXPECT_EQ(r.options.scene, "InGame");
    EXPECT_EQ(*r.options.frames, 30);
    EXPECT_TRUE(r.options.events);
    EXPECT_EQ(r.options.eventExtras.count("sound"), 1u);
    std::vector<TapStep> steps;
    std::string err;
    ASSERT_TRUE(ParseTapScript(r.options.taps, steps, err));
    ASSERT_EQ(steps.size(), 7u);
    EXPECT_EQ(steps[1].frames, 30);
    EXPECT_EQ(steps[6].widget, "btnSpin");
    // The wait of half a second is 30 frames and each of the other six steps takes one, which
    // makes 36.
    EXPECT_EQ(ScriptFrames(steps), 36);
}

// Each row has one mistake, and the message must quote the option or the script token at fault. In
// the last row both options are known, but a screenshot cannot be combined with a headless run.
TEST(Options, EveryBadInputNamesWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        std::string mentions;
    };
    const Case cases[] = {
        {{"--no-such-option"}, "--no-such-option"},
        {{"--seed", "-1"}, "--seed"},
        {{"--seed", "12x"}, "--seed"},
        {{"--frames", "0"}, "--frames"},
        {{"--frames"}, "--frames"},
        {{"--size", "540by960"}, "--size"},
        {{"--events=music"}, "--events"},
        {{"--taps", "L Q"}, "'Q'"},
        {{"--taps", "w"}, "'w'"},
        {{"--taps", "w-1"}, "'w-1'"},
        {{"--taps", "@"}, "'@'"},
        {{"--headless", "--screenshot", "a.png"}, "--screenshot"},
    };
    for (const Case& c : cases) {
        ParseResult r = ParseOptions(c.args);
        EXPECT_NE(r.error.find(c.mentions), std::string::npos) << c.args[0] << " -> " << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << "one line";
    }
}

TEST(Runner, HeadlessRunEndsCleanlyAndUnknownWidgetOrSceneExitsTwo) {
    std::ostringstream out, err;
    testsupport::TempDir tmp;
    ParseResult r =
        ParseOptions({"--headless", "--frames", "10", "--seed", "1", "--events", "--data-dir", tmp.str()});
    EXPECT_EQ(hopper::app::Run(r.options, out, err), 0);
    EXPECT_NE(out.str().find("\"event\":\"scene\""), std::string::npos);

    r = ParseOptions({"--headless", "--taps", "@nothingHere", "--data-dir", tmp.str()});
    // A new error stream for each run, so that text left by an earlier one cannot satisfy the
    // check. The data folder is shared, which works only if each run has let go of it on
    // returning.
    std::ostringstream err2;
    EXPECT_EQ(hopper::app::Run(r.options, out, err2), 2);
    EXPECT_NE(err2.str().find("nothingHere"), std::string::npos);

    r = ParseOptions({"--headless", "--scene", "Atlantis", "--data-dir", tmp.str()});
    std::ostringstream err3;
    EXPECT_EQ(hopper::app::Run(r.options, out, err3), 2);
    EXPECT_NE(err3.str().find("Atlantis"), std::string::npos);
}

TEST(Runner, BoardDumpToAnUnwritablePlaceFailsNamingIt) {
    std::ostringstream out, err;
    testsupport::TempDir tmp;  // a data folder of its own: another game holding one is refused
    const std::string dir = tmp.str();
    ParseResult r = ParseOptions({"--headless", "--scene", "InGame", "--seed", "2", "--frames", "2",
                                  "--data-dir", dir, "--dump-board", "/nonexistent-dir/x.json"});
    // Parsing accepts the path without trying it; the failure shows only when the run comes to
    // write the file.
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(hopper::app::Run(r.options, out, err), 1);
    EXPECT_NE(err.str().find("/nonexistent-dir/x.json"), std::string::npos) << err.str();
}

TEST(Runner, BackToBackWidgetTapsClickBoth) {
    // The settings screen's about panel: open it, close it again at once; both taps must click.
    std::ostringstream out, err;
    testsupport::TempDir tmp;  // a data folder of its own: another game holding one is refused
    const std::string dir = tmp.str();
    // The wait is 12 frames, so 40 leave room for the three taps. The exit code carries the
    // result, since a tap on a widget that cannot be found ends the run with 2.
    ParseResult r = ParseOptions({"--headless", "--scene", "InSetting", "--seed", "1", "--data-dir", dir,
                                  "--taps", "w0.2 @btnAbout @btnBackAbout @btnAbout", "--frames", "40"});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(hopper::app::Run(r.options, out, err), 0) << err.str();
}

// Seconds become frames at 60 a second, rounded to the nearest: 0.025 s is 1.5 frames and gives 2,
// while 0.001 s is 0.06 and is refused because it would give none. Signs, exponents, hex and a
// point without digits on both sides are refused; leading zeros are not.
TEST(Options, WaitsAreDecimalSecondsInTheirRange) {
    struct Case {
        const char* token;
        int frames;  // 0: refused
    };
    const Case cases[] = {
        {"w0.5", 30}, {"w1", 60},        {"w1.25", 75},  {"w0.01", 1},   {"w0.025", 2}, {"w3600", 216000},
        {"w0x10", 0}, {"w1e-400", 0},    {"w0.001", 0},  {"w0", 0},      {"w1e3", 0},   {"w3600.5", 0},
        {"w-1", 0},   {"w+1", 0},        {"w.5", 0},     {"w1.", 0},     {"winf", 0},   {"wnan", 0},
        {"w1,5", 0},  {"w0.0000001", 0}, {"w00001", 60}, {"w100000", 0},
    };
    for (const Case& c : cases) {
        std::vector<TapStep> steps;
        std::string err;
        const bool ok = ParseTapScript(c.token, steps, err);
        EXPECT_EQ(ok, c.frames > 0) << c.token << ": " << err;
        if (ok) {
            EXPECT_EQ(ScriptFrames(steps), c.frames) << c.token;
        } else {
            EXPECT_NE(err.find(c.token), std::string::npos) << err;
            EXPECT_NE(err.find("3600"), std::string::npos) << "the range is stated: " << err;
        }
    }
}

TEST(Options, AScriptLongerThanTheCapIsRefusedAndNeverOverflows) {
    auto waits = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "w3600 ";
        return s;
    };
    // An hour is 3600 × 60 = 216000 frames. The division rounds down, so one more wait is the
    // first script over the cap.
    const int most = static_cast<int>(kMaxScriptFrames / 216000);  // whole hours that fit
    std::vector<TapStep> steps;
    std::string err;
    ASSERT_TRUE(ParseTapScript(waits(most), steps, err)) << err;
    EXPECT_EQ(ScriptFrames(steps), most * 216000);
    // The longest script would come to 21,600,000,000 frames, far beyond a 32-bit int, so it must
    // be refused before a wrapped total could look short enough.
    for (int n : {most + 1, 358, 100000}) {
        ParseResult r = ParseOptions({"--headless", "--frames", "5", "--taps", waits(n)});
        EXPECT_NE(r.error.find("too long"), std::string::npos) << n << ": " << r.error;
    }
    // With --frames the script's own length is never needed, and the run ends at once.
    std::ostringstream out, errs;
    testsupport::TempDir tmp;
    ParseResult r =
        ParseOptions({"--headless", "--frames", "3", "--taps", waits(most), "--data-dir", tmp.str()});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(hopper::app::Run(r.options, out, errs), 0) << errs.str();
}

TEST(Options, BadInputIsOneLineWhateverItHolds) {
    const std::vector<std::vector<std::string>> cases = {
        {"--events="},      {"--events=sound,"}, {"--events=,sound"},    {"--bogus\nsecond line"},
        {"--seed", "1\n2"}, {"--taps", "L\x01"}, {"--taps", "w\x1b[2J"}, {"--scene", ""},
        {"--assets", ""},
    };
    for (const auto& args : cases) {
        ParseResult r = ParseOptions(args);
        ASSERT_NE(r.error, "") << args[0];
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
        // An escape character printed as it is could drive the terminal, so it must not appear in
        // the message either.
        EXPECT_EQ(r.error.find('\x1b'), std::string::npos) << r.error;
    }
    // Text that reaches the runner is escaped too.
    std::ostringstream out, err;
    testsupport::TempDir tmp;
    // Parsing takes any scene name that is not empty; only the run finds that no such scene
    // exists, so the escaping is needed there as well.
    ParseResult r = ParseOptions({"--headless", "--scene", "In\nGame", "--data-dir", tmp.str()});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(hopper::app::Run(r.options, out, err), 2);
    EXPECT_NE(err.str().find("In\\nGame"), std::string::npos) << err.str();
    EXPECT_EQ(err.str().find('\n'), err.str().size() - 1) << err.str();
}
