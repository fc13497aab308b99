// The configuration: the cipher settings and the two services' identifiers.
#include "fuzz/fuzz_support.h"
#include "profile/cipher_config.h"
#include "services/services_config.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetUpGame(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string source = "data/config.json";
    fuzz::CheckDataFile(input, source, [&](const std::string& text) {
        auto cipher = hopper::ParseCipherConfig(text, source);
        // The cipher settings are judged first and their refusal ends the check, so a text with
        // faults in both parts gives the same single message each time it is loaded.
        if (!cipher.ok()) return cipher.error();
        auto services = hopper::ParseServicesConfig(text, source);
        return services.ok() ? std::string() : services.error();
    });
    return 0;
}
