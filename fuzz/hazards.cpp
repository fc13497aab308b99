// The traps, vehicles and birds: the board section names the game's templates.
#include "content/hazard_content.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetUpGame(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string source = "data/hazards.json";
    fuzz::CheckDataFile(input, source, [&](const std::string& text) {
        // A new HazardData for each call keeps the first load from colouring the second,
        // reformatted one, whose error text must be identical.
        hopper::content::HazardData d;
        std::string error;
        hopper::content::ParseHazardData(text, source, d, &error);
        return error;
    });
    return 0;
}
