// The tap script: a script that parses keeps within the frame cap, and written back one token a
// space it parses to the same steps; a refusal is one line.
#include "app/options.h"
#include "fuzz/fuzz_support.h"

using hopper::app::TapStep;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string script(reinterpret_cast<const char*>(data), size);
    std::vector<TapStep> steps;
    std::string error;
    if (!hopper::app::ParseTapScript(script, steps, error)) {
        fuzz::RequireOneLine(error, script);
        return 0;
    }
    int64_t total = 0;
    std::string again;
    for (const TapStep& s : steps) {
        fuzz::Require(s.frames >= 1, "a step of no frames: " + s.token, script);
        total += s.frames;
        again += s.token + " ";
    }
    fuzz::Require(total <= hopper::app::kMaxScriptFrames, "the script runs past the cap", script);
    fuzz::Require(hopper::app::ScriptFrames(steps) == total, "the frame total is not the sum", script);
    std::vector<TapStep> reread;
    fuzz::Require(hopper::app::ParseTapScript(again, reread, error), "written back, it is refused: " + error,
                  script);
    fuzz::Require(reread.size() == steps.size(), "written back, it has another length", script);
    for (size_t i = 0; i < steps.size(); ++i)
        fuzz::Require(reread[i].kind == steps[i].kind && reread[i].frames == steps[i].frames &&
                          reread[i].widget == steps[i].widget,
                      "written back, step " + std::to_string(i) + " differs", script);
    return 0;
}
