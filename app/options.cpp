/*
 * Turns the command line into an Options value and a tap script into timed steps, giving the first
 * problem back as a line of text. Each word takes its value after "=" or from the next word, and
 * rules about combinations are checked once all words are read. The tap script is parsed last, so
 * a bad token is reported before a game is set up. On an error the options may be half filled, so
 * a caller has to look at the error first.
 */
#include "app/options.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <optional>
#include <sstream>

#include "app/watch_link.h"
#include "engine/json_text.h"

namespace hopper::app {

namespace {

// Accepts a whole decimal number within lo..hi. The end check refuses trailing text such as "12x",
// and a number too large for long long fails through the error code. `out` may already hold a
// number when the range check fails, so use it after a true result.
bool ParseInt(const std::string& s, long long lo, long long hi, long long& out) {
    if (s.empty()) return false;
    const char* b = s.data();
    const char* e = s.data() + s.size();
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e && out >= lo && out <= hi;
}

// A wait's length: decimal seconds ("0.5", "2", "1.25"), nothing else (no sign, exponent, hex or
// spaces), from one frame's worth up to an hour. Worked out in whole numbers, so no rounding or
// locale can turn a tiny or odd value into 0 frames.
constexpr int kWaitMaxSeconds = 3600;
constexpr int kWaitMaxDecimals = 6;
std::optional<int> WaitFrames(const std::string& text) {
    size_t dot = text.find('.');
    std::string whole = text.substr(0, dot);
    std::string frac = dot == std::string::npos ? "" : text.substr(dot + 1);
    auto digits = [](const std::string& d) {
        return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Six digits at most keep stoll from throwing and, with six decimals, keep the products below
    // far inside 64 bits.
    if (whole.empty() || whole.size() > 6 || !digits(whole)) return std::nullopt;
    // A dot needs digits after it, so "1." is refused, as is a seventh decimal.
    if (dot != std::string::npos && (frac.empty() || frac.size() > kWaitMaxDecimals || !digits(frac)))
        return std::nullopt;
    // The value is kept as the fraction parts / scale: "1.25" becomes 125 / 100, which the
    // rounding below turns into (15000 + 100) / 200 = 75 frames.
    int64_t scale = 1, parts = std::stoll(whole);
    for (char c : frac) {
        scale *= 10;
        parts = parts * 10 + (c - '0');
    }
    // Compared before rounding, so 3600.000001 is refused although it would round to the same
    // frame as 3600.
    if (parts > kWaitMaxSeconds * scale) return std::nullopt;
    // Nearest frame at 60 frames a second, halves up.
    const int64_t frames = (parts * 60 * 2 + scale) / (2 * scale);
    // "0.01" gives (120 + 100) / 200 = 1 frame and passes; "0.008" gives (960 + 1000) / 2000 = 0
    // and is refused.
    if (frames < 1) return std::nullopt;
    return static_cast<int>(frames);
}

std::string BadToken(const std::string& tok, const std::string& why) {
    return "bad tap token: '" + engine::OneLine(tok) + "'" + (why.empty() ? "" : " (" + why + ")");
}

}  // namespace

std::string Usage() {
    return "usage: hopper [--headless] [--seed N] [--scene NAME] [--data-dir DIR] [--assets DIR] [--taps "
           "SCRIPT]\n"
           "              [--frames N] [--events[=sound]] [--grow N] [--dump-board FILE]\n"
           "              [--screenshot FILE.png --size WxH] [--server http://HOST:PORT] [--daily]\n"
           "       hopper --replay FILE [--headless --events] | hopper --verify FILE\n"
           "       hopper --watch ID|URL [--server http://HOST:PORT] [--headless --events]\n"
           "taps: L R (tap left/right half)  . (one idle frame)  wS (S seconds idle)  S E (Space/Escape)\n"
           "      @NAME (tap the visible widget named NAME)\n";
}

ParseResult ParseOptions(const std::vector<std::string>& args) {
    ParseResult r;
    Options& o = r.options;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        std::string value;
        bool hasInline = false;
        // Splits at the first "=", so "--assets=a=b" has the value "a=b". Words without the
        // leading "--" are left whole.
        if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
            hasInline = true;
        }
        // An inline value wins even when empty, leaving each option to judge it. Otherwise the
        // next word is taken whatever it looks like, and moving `i` keeps the loop from reading it
        // again as an option.
        auto need = [&](std::string& out) -> bool {
            if (hasInline) {
                out = value;
                return true;
            }
            if (i + 1 >= args.size()) {
                r.error = "option " + engine::OneLine(a) + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        // Sets the error and returns nothing; the callers' `return bad(v), r` relies on the comma
        // running it before `r` is copied out.
        auto bad = [&](const std::string& v) {
            r.error = "bad value for " + engine::OneLine(a) + ": '" + engine::OneLine(v) + "'";
        };
        long long n = 0;
        std::string v;
        // With an inline value this does not match, so "--headless=1" ends as an unknown option.
        if (a == "--headless" && !hasInline) {
            o.headless = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--events") {
            o.events = true;
            if (hasInline) {
                // "--events=" or "--events=sound," name an extra that is not there.
                size_t start = 0;
                while (true) {
                    size_t comma = value.find(',', start);
                    // After a trailing comma `start` equals the length, which substr allows: the
                    // item is then empty and fails the check below.
                    std::string item =
                        value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                    if (item != "sound") {
                        bad(value);
                        return r;
                    }
                    o.eventExtras.insert(item);
                    if (comma == std::string::npos) break;
                    start = comma + 1;
                }
            }
        } else if (a == "--seed") {
            if (!need(v)) return r;
            // The upper bound of 2^62 fits both long long and the unsigned seed.
            if (!ParseInt(v, 0, (1LL << 62), n)) return bad(v), r;
            o.seed = static_cast<uint64_t>(n);
        } else if (a == "--scene") {
            if (!need(v)) return r;
            if (v.empty()) return bad(v), r;
            o.scene = v;
        } else if (a == "--data-dir") {
            if (!need(v)) return r;
            if (v.empty()) return bad(v), r;
            o.dataDir = v;
        } else if (a == "--assets") {
            if (!need(v)) return r;
            if (v.empty()) return bad(v), r;
            o.assetsDir = v;
        } else if (a == "--taps") {
            if (!need(v)) return r;
            o.taps = v;
        } else if (a == "--frames") {
            if (!need(v)) return r;
            if (!ParseInt(v, 1, 100000000, n)) return bad(v), r;
            o.frames = static_cast<int>(n);
        } else if (a == "--grow") {
            if (!need(v)) return r;
            if (!ParseInt(v, 0, 10000000, n)) return bad(v), r;
            o.grow = static_cast<int>(n);
        } else if (a == "--server") {
            if (!need(v)) return r;
            if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0) return bad(v), r;
            o.server = v;
        } else if (a == "--daily") {
            o.daily = true;
        } else if (a == "--dump-board") {
            if (!need(v)) return r;
            if (v.empty()) return bad(v), r;
            o.dumpBoard = v;
        } else if (a == "--screenshot") {
            if (!need(v)) return r;
            if (v.empty()) return bad(v), r;
            o.screenshot = v;
        } else if (a == "--character") {
            if (!need(v)) return r;
            if (v.empty()) return bad(v), r;
            o.character = v;
        } else if (a == "--watch") {
            if (!need(v)) return r;
            // Parsed here just to refuse a bad target early; the text itself is stored and the
            // runner parses it again.
            if (auto t = ParseWatchTarget(v); !t.ok()) {
                r.error = engine::OneLine("bad value for --watch: '" + v + "' (" + t.error() + ")");
                return r;
            }
            o.watch = v;
        } else if (a == "--replay" || a == "--verify") {
            if (!need(v)) return r;
            if (v.empty()) return bad(v), r;
            (a == "--replay" ? o.replay : o.verify) = v;
        } else if (a == "--size") {
            if (!need(v)) return r;
            // Splits at the first "x": "540x960" gives 540 and 960, while "540x" and "540x960x2"
            // fail in the second number.
            auto x = v.find('x');
            long long w = 0, h = 0;
            if (x == std::string::npos || !ParseInt(v.substr(0, x), 16, 8192, w) ||
                !ParseInt(v.substr(x + 1), 16, 8192, h))
                return bad(v), r;
            o.width = static_cast<int>(w);
            o.height = static_cast<int>(h);
        } else {
            // Shows the word as typed, with any "=value" that was cut from `a`.
            r.error = "unknown option: " + engine::OneLine(args[i]);
            return r;
        }
    }
    // These checks wait for the end of the loop because options may come in any order.
    if (o.screenshot && o.headless) {
        r.error = "option --screenshot needs a window: drop --headless";
        return r;
    }
    if (o.character && !o.headless) {
        r.error = "option --character is for headless runs: add --headless";
        return r;
    }
    if ((o.replay ? 1 : 0) + (o.verify ? 1 : 0) + (o.watch ? 1 : 0) > 1) {
        r.error = "options --replay, --verify and --watch go one at a time";
        return r;
    }
    // Naming the default scene outright passes, but --grow 0 counts as given. A tap script is
    // allowed here, unlike with a recorded file below.
    if (o.watch && (o.seed || o.grow || o.scene != "InMenuV2")) {
        r.error = "a watched run brings its own seed and scene: drop --seed, --grow and --scene";
        return r;
    }
    if ((o.replay || o.verify) && (!o.taps.empty() || o.seed || o.grow || o.scene != "InMenuV2")) {
        r.error =
            "a recorded run brings its own seed, taps and scene: drop --seed, --taps, --grow and --scene";
        return r;
    }
    // The steps are dropped: this pass is for the error, and the runner parses the script again.
    // An empty script passes with no steps.
    std::vector<TapStep> steps;
    std::string err;
    if (!ParseTapScript(o.taps, steps, err)) r.error = err;
    return r;
}

// Tokens are separated by any whitespace. On failure `steps` still holds those before the bad
// token; on success `error` is left untouched.
bool ParseTapScript(const std::string& script, std::vector<TapStep>& steps, std::string& error) {
    steps.clear();
    std::stringstream ss(script);
    std::string tok;
    int64_t total = 0;
    while (ss >> tok) {
        TapStep s;
        s.token = tok;
        if (tok == "L") {
            s.kind = TapStep::Kind::Left;
        } else if (tok == "R") {
            s.kind = TapStep::Kind::Right;
        } else if (tok == ".") {
            s.kind = TapStep::Kind::Idle;
        } else if (tok == "S") {
            s.kind = TapStep::Kind::Space;
        } else if (tok == "E") {
            s.kind = TapStep::Kind::Escape;
        } else if (tok.size() > 1 && tok[0] == '@') {
            // A lone "@" or "w" has no name or length, so it falls through to the bad token case.
            s.kind = TapStep::Kind::Widget;
            s.widget = tok.substr(1);
        } else if (tok.size() > 1 && tok[0] == 'w') {
            std::optional<int> frames = WaitFrames(tok.substr(1));
            if (!frames) {
                error = BadToken(tok, "a wait is w and decimal seconds from 0.01 to " +
                                          std::to_string(kWaitMaxSeconds) + ", such as w0.5");
                return false;
            }
            s.kind = TapStep::Kind::Idle;
            s.frames = *frames;
        } else {
            error = BadToken(tok, "");
            return false;
        }
        total += s.frames;
        // Checked after each step, so the sum stays small: 46 waits of w3600 make 9,936,000 frames
        // and pass, the 47th goes over.
        if (total > kMaxScriptFrames) {
            error = "tap script too long: more than " + std::to_string(kMaxScriptFrames) +
                    " frames (at 60 a second) by token '" + engine::OneLine(tok) + "'";
            return false;
        }
        steps.push_back(std::move(s));
    }
    return true;
}

int ScriptFrames(const std::vector<TapStep>& steps) {
    // Summed wide and capped: a script built by hand never reaches the cap, one built elsewhere may.
    int64_t n = 0;
    // Capping at every step keeps the sum within int range before the next one is added.
    for (auto& s : steps) n = std::min<int64_t>(n + s.frames, INT_MAX);
    return static_cast<int>(n);
}

}  // namespace hopper::app
