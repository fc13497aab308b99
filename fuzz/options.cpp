// The command line: a refusal is one line; a command line that parses, written back in its plain
// form, parses to the same options.
#include "app/options.h"

#include "fuzz/fuzz_support.h"

using hopper::app::Options;

namespace {

// Writes each value as a separate argument, such as "--seed" "7". Unset optional values are left
// out so that they stay unset when parsed again.
std::vector<std::string> Plain(const Options& o) {
    std::vector<std::string> a;
    if (o.headless) a.push_back("--headless");
    if (o.seed) a.insert(a.end(), {"--seed", std::to_string(*o.seed)});
    a.insert(a.end(), {"--scene", o.scene});
    if (o.dataDir) a.insert(a.end(), {"--data-dir", *o.dataDir});
    if (o.assetsDir) a.insert(a.end(), {"--assets", *o.assetsDir});
    a.insert(a.end(), {"--taps", o.taps});
    if (o.frames) a.insert(a.end(), {"--frames", std::to_string(*o.frames)});
    // Sound is the only extra written back; Same compares the whole set, so any other would show
    // as a difference.
    if (o.events) a.push_back(o.eventExtras.count("sound") ? "--events=sound" : "--events");
    if (o.grow) a.insert(a.end(), {"--grow", std::to_string(*o.grow)});
    if (o.dumpBoard) a.insert(a.end(), {"--dump-board", *o.dumpBoard});
    if (o.screenshot) a.insert(a.end(), {"--screenshot", *o.screenshot});
    a.insert(a.end(), {"--size", std::to_string(o.width) + "x" + std::to_string(o.height)});
    if (o.help) a.push_back("--help");
    return a;
}

// A new option has to be added here, in Plain and in AllKnown's list, or the round trip does not
// cover it.
bool Same(const Options& x, const Options& y) {
    return x.headless == y.headless && x.seed == y.seed && x.scene == y.scene && x.dataDir == y.dataDir &&
           x.assetsDir == y.assetsDir && x.taps == y.taps && x.frames == y.frames && x.events == y.events &&
           x.eventExtras == y.eventExtras && x.grow == y.grow && x.dumpBoard == y.dumpBoard &&
           x.screenshot == y.screenshot && x.width == y.width && x.height == y.height && x.help == y.help;
}

// Options this check knows how to write back; a command line with any other is only checked for
// its message.
bool AllKnown(const std::vector<std::string>& args) {
    static const char* known[] = {"--headless",   "--seed",   "--scene",  "--data-dir", "--assets",
                                  "--taps",       "--frames", "--events", "--grow",     "--dump-board",
                                  "--screenshot", "--size",   "--help",   "-h"};
    for (size_t i = 0; i < args.size(); ++i) {
        // Cuts "--seed=7" down to "--seed"; without an equals sign the whole argument is the name.
        const std::string name = args[i].substr(0, args[i].find('='));
        if (std::none_of(std::begin(known), std::end(known), [&](const char* k) { return name == k; }))
            return false;
        // In "--scene" "--other" the second argument is a value, so it is stepped over and not
        // judged as an option name. Flags and the "=" form have no separate value to skip.
        if (name != "--headless" && name != "--events" && name != "--help" && name != "-h" &&
            args[i].find('=') == std::string::npos)
            ++i;  // its value
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Arguments are separated by NUL bytes, as the system hands them over.
    std::vector<std::string> args;
    size_t start = 0;
    // With <= an empty input still gives one empty argument, and "--help" followed by a NUL gives
    // "--help" and "". The cap of 24 bounds the work for each input.
    while (start <= input.size() && args.size() < 24) {
        size_t end = input.find('\0', start);
        if (end == std::string_view::npos) end = input.size();
        args.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    hopper::app::ParseResult r = hopper::app::ParseOptions(args);
    if (!r.error.empty()) {
        fuzz::RequireOneLine(r.error, input);
        return 0;
    }
    // Plain cannot write an option it does not know, so comparing would report a difference that
    // is no fault of the parser.
    if (!AllKnown(args)) return 0;
    hopper::app::ParseResult again = hopper::app::ParseOptions(Plain(r.options));
    fuzz::Require(again.error.empty(), "written back, it is refused: " + again.error, input);
    fuzz::Require(Same(r.options, again.options), "written back, it parses to other options", input);
    return 0;
}
