// The board preset: its obstacles name the game's templates.
#include "world/board_preset.h"

#include "fuzz/fuzz_support.h"

// Runs once, so the templates built here serve every input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetUpGame(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string source = "data/board_preset.json";
    fuzz::CheckDataFile(input, source, [&](const std::string& text) {
        std::string error;
        // The parsed preset is dropped; only the error text counts, and it must stay empty for a
        // preset that loads.
        hopper::ParseBoardPreset(text, source, &error);
        return error;
    });
    return 0;
}
