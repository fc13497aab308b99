#include "app/options.h"

#include <charconv>
#include <cmath>
#include <sstream>

namespace hopper::app {

namespace {

bool ParseInt(const std::string& s, long long lo, long long hi, long long& out) {
    if (s.empty()) return false;
    const char* b = s.data();
    const char* e = s.data() + s.size();
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e && out >= lo && out <= hi;
}

}  // namespace

std::string Usage() {
    return "usage: hopper [--headless] [--seed N] [--scene NAME] [--data-dir DIR] [--taps SCRIPT] [--frames "
           "N]\n"
           "              [--events[=sound]] [--grow N] [--dump-board FILE] [--screenshot FILE.png --size "
           "WxH]\n"
           "              [--server http://HOST:PORT]\n"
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
        if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
            hasInline = true;
        }
        auto need = [&](std::string& out) -> bool {
            if (hasInline) {
                out = value;
                return true;
            }
            if (i + 1 >= args.size()) {
                r.error = "option " + a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        auto bad = [&](const std::string& v) { r.error = "bad value for " + a + ": '" + v + "'"; };
        long long n = 0;
        std::string v;
        if (a == "--headless" && !hasInline) {
            o.headless = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--events") {
            o.events = true;
            if (hasInline) {
                std::stringstream ss(value);
                std::string item;
                while (std::getline(ss, item, ',')) {
                    if (item != "sound") {
                        bad(value);
                        return r;
                    }
                    o.eventExtras.insert(item);
                }
            }
        } else if (a == "--seed") {
            if (!need(v)) return r;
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
        } else if (a == "--dump-board") {
            if (!need(v)) return r;
            if (v.empty()) return bad(v), r;
            o.dumpBoard = v;
        } else if (a == "--screenshot") {
            if (!need(v)) return r;
            if (v.empty()) return bad(v), r;
            o.screenshot = v;
        } else if (a == "--size") {
            if (!need(v)) return r;
            auto x = v.find('x');
            long long w = 0, h = 0;
            if (x == std::string::npos || !ParseInt(v.substr(0, x), 16, 8192, w) ||
                !ParseInt(v.substr(x + 1), 16, 8192, h))
                return bad(v), r;
            o.width = static_cast<int>(w);
            o.height = static_cast<int>(h);
        } else {
            r.error = "unknown option: " + args[i];
            return r;
        }
    }
    if (o.screenshot && o.headless) {
        r.error = "option --screenshot needs a window: drop --headless";
        return r;
    }
    std::vector<TapStep> steps;
    std::string err;
    if (!ParseTapScript(o.taps, steps, err)) r.error = err;
    return r;
}

bool ParseTapScript(const std::string& script, std::vector<TapStep>& steps, std::string& error) {
    steps.clear();
    std::stringstream ss(script);
    std::string tok;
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
            s.kind = TapStep::Kind::Widget;
            s.widget = tok.substr(1);
        } else if (tok.size() > 1 && tok[0] == 'w') {
            std::string num = tok.substr(1);
            char* end = nullptr;
            double sec = std::strtod(num.c_str(), &end);
            if (end != num.c_str() + num.size() || !std::isfinite(sec) || sec < 0 || sec > 100000) {
                error = "bad tap token: '" + tok + "'";
                return false;
            }
            s.kind = TapStep::Kind::Idle;
            s.frames = static_cast<int>(std::lround(sec * 60.0));
        } else {
            error = "bad tap token: '" + tok + "'";
            return false;
        }
        steps.push_back(std::move(s));
    }
    return true;
}

int ScriptFrames(const std::vector<TapStep>& steps) {
    int n = 0;
    for (auto& s : steps) n += s.frames;
    return n;
}

}  // namespace hopper::app
