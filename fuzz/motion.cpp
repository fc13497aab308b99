// The motion tuning, and the models it names.
#include "content/motion/motion_data.h"
#include "engine/mesh.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetUpGame(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string source = "data/motion.json";
    fuzz::CheckDataFile(input, source, [&](const std::string& text) {
        std::string error;
        // A failed load returns here, so the model names are looked up only in tuning that this
        // text has supplied.
        if (!hopper::LoadMotionText(text, source, &error)) return error;
        std::string unknown = hopper::UnknownMotionModel(
            hopper::Motion(), [](const std::string& m) { return engine::ModelLibrary::Get(m) != nullptr; });
        // CheckDataFile wants refusals to start with the file's name, yet an empty answer must
        // stay empty to count as success.
        return unknown.empty() ? unknown : source + ": " + unknown;
    });
    return 0;
}
