// The models file: every refusal is one line naming the file, and the verdict is the document's.
#include "engine/mesh.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetUpGame(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string source = "data/models.json";
    fuzz::CheckDataFile(input, source, [&](const std::string& text) {
        engine::ModelLibrary::Clear();  // only this input's models
        std::string error;
        engine::ModelLibrary::LoadText(text, source, &error);
        return error;
    });
    return 0;
}
