// The board scene values.
#include "content/world_content.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetUpGame(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string source = "data/board_scene.json";
    fuzz::CheckDataFile(input, source, [&](const std::string& text) {
        // Values and error are new on each call, because CheckDataFile may load a document twice
        // and compares the two answers.
        hopper::content::BoardSceneValues v;
        std::string error;
        hopper::content::ParseBoardScene(text, source, v, &error);
        return error;
    });
    return 0;
}
