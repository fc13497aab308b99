// The player data, and the models it names.
#include "content/player_content.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetUpGame(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string source = "data/player.json";
    fuzz::CheckDataFile(input, source, [&](const std::string& text) {
        std::string error;
        // The error text alone is the verdict, so the parser must fill it on every refusal; an
        // empty one counts as a successful load.
        hopper::content::ParsePlayerData(text, source, &error);
        return error;
    });
    return 0;
}
