/*
 * Turns a recorded run into JSON text and back. Reading is strict: the parser checks the size, the
 * JSON, the set of fields and then the values, and returns at the first failure with a one-line
 * reason, so a caller gets a fully checked run or none. The taps are checked against the run's
 * frame count, which is therefore read before them. Writing checks nothing and leaves out what the
 * reader fills in by default; both directions share one table of side letters.
 */
#include "replay/replay.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

namespace hopper::replay {

namespace {

using nlohmann::json;

engine::Error Fail(const std::string& what) {
    return engine::Error{"replay: " + what};
}

// A whole number in [lo, hi], or false.
bool IntIn(const json& v, long long lo, long long hi, int& out) {
    if (!v.is_number_integer()) return false;
    // An unsigned value above `hi` becomes hi + 1 and fails the range test below. Cast directly,
    // 2^64 - 1 would turn into -1 and the error would depend on `lo`. The comparison needs `hi` to
    // be zero or more.
    long long n = v.is_number_unsigned() ? (v.get<unsigned long long>() > static_cast<unsigned long long>(hi)
                                                ? hi + 1
                                                : static_cast<long long>(v.get<unsigned long long>()))
                                         : v.get<long long>();
    if (n < lo || n > hi) return false;
    out = static_cast<int>(n);
    return true;
}

// Indexed by the value of Side, for reading and writing alike, so the order must stay that of the
// enum: "M" is at 2, which is Side::Middle.
const char* const kSides[] = {"L", "R", "M", "H", "B"};

bool SideOf(const std::string& text, Side& side) {
    for (int i = 0; i < 5; ++i)
        if (text == kSides[i]) {
            side = static_cast<Side>(i);
            return true;
        }
    return false;
}

bool KnownCause(const std::string& c) {
    static const std::set<std::string> causes = {"fall", "ground", "eagle", "spike",
                                                 "mud",  "tnt",    "lava",  "enemy"};
    return causes.count(c) > 0;
}

// Checks only the form of the name, 1 to 64 characters of A-Z, 0-9 and '_'; whether the game has
// such a character is not decided here.
bool PlainName(const std::string& s) {
    if (s.empty() || s.size() > 64) return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

}  // namespace

engine::Result<Replay> ParseReplay(std::string_view text) {
    if (text.size() > kMaxReplayBytes)
        return Fail("the file is larger than " + std::to_string(kMaxReplayBytes) + " bytes");
    json j = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) return Fail("not valid JSON (damaged or cut short)");
    if (!j.is_object()) return Fail("not a JSON object");

    static const std::set<std::string> known = {"format",     "version", "game",  "seed",  "character",
                                                "boardWidth", "frames",  "score", "cause", "taps"};
    // With unknown fields refused here and missing ones below, each later j["..."] finds its key;
    // on a non-const object that operator would otherwise insert a null. "board" is optional, so
    // it stays out of `known`.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (!known.count(it.key()) && it.key() != "board") return Fail("unknown field '" + it.key() + "'");
    for (const std::string& k : known)
        if (!j.contains(k)) return Fail("missing field '" + k + "'");

    if (!j["format"].is_string() || j["format"].get<std::string>() != "hopper-replay")
        return Fail("'format' is not \"hopper-replay\"");
    Replay r;
    // The range is wider than the supported version so that a 2 gets the "not supported" message
    // below, while 0 or "1" is reported as malformed.
    if (!IntIn(j["version"], 1, 1000000, r.version)) return Fail("'version' is not a positive whole number");
    if (r.version != kReplayVersion)
        return Fail("version " + std::to_string(r.version) + " is not supported (this game reads version " +
                    std::to_string(kReplayVersion) + ")");
    if (!j["game"].is_string() || j["game"].get<std::string>().empty() ||
        j["game"].get<std::string>().size() > 64)
        return Fail("'game' is not a short text");
    r.gameVersion = j["game"].get<std::string>();

    if (!j["seed"].is_string()) return Fail("'seed' is not a decimal text");
    const std::string seed = j["seed"].get<std::string>();
    auto [end, ec] = std::from_chars(seed.data(), seed.data() + seed.size(), r.seed);
    // Each seed has one accepted spelling, the one std::to_string writes: "0" and "5" pass, "05"
    // does not. Comparing `end` refuses trailing text such as "5x", and `ec` catches 2^64 and
    // above.
    if (seed.empty() || ec != std::errc() || end != seed.data() + seed.size() ||
        (seed.size() > 1 && seed[0] == '0'))
        return Fail("'seed' is not a decimal number below 2^64");

    if (!j["character"].is_string() || !PlainName(j["character"].get<std::string>()))
        return Fail("'character' is not an upper-case character name");
    r.character = j["character"].get<std::string>();
    if (!IntIn(j["boardWidth"], 3, 64, r.boardWidth))
        return Fail("'boardWidth' is not a whole number in [3, 64]");
    if (!IntIn(j["frames"], 1, kMaxRunFrames, r.frames))
        return Fail("'frames' is not a whole number in [1, " + std::to_string(kMaxRunFrames) + "]");
    if (!IntIn(j["score"], 0, 100000000, r.score))
        return Fail("'score' is not a whole number in [0, 100000000]");
    if (!j["cause"].is_string() || !KnownCause(j["cause"].get<std::string>()))
        return Fail("'cause' is not a cause of death");
    r.cause = j["cause"].get<std::string>();
    // Files from before boards had names were all played on any seed.
    if (j.contains("board")) {
        if (!j["board"].is_string() || !IsBoardKind(j["board"].get<std::string>()))
            return Fail("'board' is not \"any\" or a day's board such as \"daily-2026-12-24\"");
        r.board = j["board"].get<std::string>();
    }

    const json& taps = j["taps"];
    if (!taps.is_array()) return Fail("'taps' is not a list");
    if (taps.size() > kMaxTaps) return Fail("more than " + std::to_string(kMaxTaps) + " taps");
    r.taps.reserve(taps.size());
    // The first frame at which the next tap may start.
    int next = 1;
    for (size_t i = 0; i < taps.size(); ++i) {
        const json& t = taps[i];
        const std::string at = "taps[" + std::to_string(i) + "]";
        if (!t.is_array() || t.size() < 2 || t.size() > 3) return Fail(at + " is not a [frame, side] pair");
        Tap tap;
        if (!IntIn(t[0], 1, r.frames, tap.frame))
            return Fail(at + ": the frame is not within the run's frames");
        if (tap.frame < next) return Fail(at + ": frames must increase, one finger at a time");
        if (!t[1].is_string() || !SideOf(t[1].get<std::string>(), tap.side))
            return Fail(at + ": the side is not one of \"L\", \"R\", \"M\", \"H\", \"B\"");
        // Both end frames count: in a run of 466 frames, a finger down at 460 may stay 466 - 460 +
        // 1 = 7 frames. A pair without a third value keeps the default of 1.
        if (t.size() == 3 && !IntIn(t[2], 1, r.frames - tap.frame + 1, tap.frames))
            return Fail(at + ": the finger's frames do not fit within the run");
        // [95,"R",4] covers frames 95 to 98, so the next tap may start at 99 but not at 98.
        next = tap.frame + tap.frames;
        r.taps.push_back(tap);
    }
    return r;
}

std::string WriteReplay(const Replay& r) {
    // The ordered type keeps the fields as inserted; plain nlohmann::json would sort them by name.
    nlohmann::ordered_json j;
    j["format"] = "hopper-replay";
    j["version"] = r.version;
    j["game"] = r.gameVersion;
    j["seed"] = std::to_string(r.seed);
    j["character"] = r.character;
    j["boardWidth"] = r.boardWidth;
    j["frames"] = r.frames;
    j["score"] = r.score;
    j["cause"] = r.cause;
    if (r.board != kAnyBoard) j["board"] = r.board;  // a run on any seed reads as it always did
    nlohmann::ordered_json taps = nlohmann::ordered_json::array();
    for (const Tap& t : r.taps) {
        nlohmann::ordered_json tap = {t.frame, kSides[static_cast<int>(t.side)]};
        if (t.frames != 1) tap.push_back(t.frames);
        taps.push_back(std::move(tap));
    }
    j["taps"] = std::move(taps);
    return j.dump() + "\n";
}

engine::Result<Replay> ReadReplayFile(const std::string& path) {
    std::error_code ec;
    // The error_code overload reports a failed lookup as false instead of throwing; a folder is
    // refused here too.
    if (!std::filesystem::is_regular_file(path, ec)) return engine::Error{path + ": no such replay file"};
    std::ifstream in(path, std::ios::binary);
    if (!in) return engine::Error{path + ": cannot be read"};
    // One byte past the cap is enough to know the file is too large.
    std::string text(kMaxReplayBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets the eof and fail bits, which is the normal case, so only
    // bad() counts as a read error.
    if (in.bad()) return engine::Error{path + ": cannot be read"};
    // Cuts the zero padding off, which would not parse as JSON. A file over the cap keeps its
    // extra byte, and that makes ParseReplay refuse it.
    text.resize(static_cast<size_t>(in.gcount()));
    auto parsed = ParseReplay(text);
    if (!parsed.ok()) return engine::Error{path + ": " + parsed.error()};
    return parsed;
}

}  // namespace hopper::replay
