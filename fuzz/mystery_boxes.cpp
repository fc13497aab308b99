// The mystery boxes file.
#include "fuzz/fuzz_support.h"
#include "profile/mystery_box.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetUpGame(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string source = "data/mystery_boxes.json";
    fuzz::CheckDataFile(input, source, [&](const std::string& text) {
        auto r = hopper::ParseMysteryBoxes(text, source);
        // Turns the result into the form CheckDataFile expects: empty text for success, the
        // refusal otherwise.
        return r.ok() ? std::string() : r.error();
    });
    return 0;
}
