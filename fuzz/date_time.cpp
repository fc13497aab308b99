// The saved date form: what it reads, it writes back exactly; what it writes, it reads back.
#include <chrono>

#include "engine/clock.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto t = engine::ParseDateTime(text))
        fuzz::Require(engine::FormatDateTime(*t) == text, "read and written back it changes", text);

    // Any moment of years 0 to 9999, to the millisecond, from the first eight bytes.
    if (size >= 8) {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = bits << 8 | data[i];
        using namespace std::chrono;
        const engine::LocalTime first = engine::MakeLocalTime(0, 1, 1, 0, 0, 0);
        const engine::LocalTime last = engine::MakeLocalTime(9999, 12, 31, 23, 59, 59, 999);
        const int64_t span = (last - first).count() + 1;
        const engine::LocalTime t =
            first + milliseconds{static_cast<int64_t>(bits % static_cast<uint64_t>(span))};
        const std::string written = engine::FormatDateTime(t);
        auto back = engine::ParseDateTime(written);
        fuzz::Require(back.has_value(), "a written date is not read back: " + written, text);
        fuzz::Require(*back == floor<seconds>(t), "a written date reads back as another: " + written, text);
    }
    return 0;
}
