// Stored floats read and write the same text on every build: the portable way (the browser's)
// against the standard library's shortest form, where this build's library has one.
#include "engine/number_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

using engine::detail::PortableFloatText;
using engine::detail::PortableParseFloat;

// The text has the fewest digits that still identify the float, in whichever notation is shorter:
// 1e10 becomes "1e+10", 5 characters against 11. On a tie plain notation wins, as with "0.001"
// against "1e-03". Exponents have at least two digits, and negative zero keeps its sign.
TEST(NumberText, ShortestTextOfTypicalValues) {
    const std::pair<float, const char*> cases[] = {{0.0f, "0"},
                                                   {-0.0f, "-0"},
                                                   {1.0f, "1"},
                                                   {0.1f, "0.1"},
                                                   {100.0f, "100"},
                                                   {1e10f, "1e+10"},
                                                   {123456.0f, "123456"},
                                                   {1.5e-7f, "1.5e-07"},
                                                   {-2.25f, "-2.25"},
                                                   {3.4028235e38f, "3.4028235e+38"},
                                                   {0.001f, "0.001"},
                                                   {1e-5f, "1e-05"},
                                                   {std::numeric_limits<float>::infinity(), "inf"}};
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(PortableFloatText(value), text) << value;
        EXPECT_EQ(engine::FloatText(value), text) << value;
    }
}

// Random bit patterns reach tiny, huge and negative values alike, which evenly drawn numbers would
// hardly do. The generator's sequence is set by the C++ standard, so the fixed seed gives the same
// values on each build.
TEST(NumberText, EveryTextReadsBackToTheSameFloat) {
    std::mt19937 rng(11);
    for (int i = 0; i < 20000; ++i) {
        uint32_t bits = rng();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        // Infinities and NaN are left out, since a NaN's bits need not survive a trip through
        // text.
        if (!std::isfinite(value)) continue;
        std::string text = PortableFloatText(value);
        auto back = PortableParseFloat(text);
        ASSERT_TRUE(back.has_value()) << text;
        // Compares bits because == would accept 0 in place of -0.
        ASSERT_EQ(std::memcmp(&*back, &value, sizeof value), 0) << text;
#if defined(__cpp_lib_to_chars)
        // to_chars writes no terminating zero, so the string is built from the end pointer it
        // returns.
        char buffer[64];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
        ASSERT_EQ(text, std::string(buffer, end));
#endif
    }
}

// Both parsers must agree, and the whole text has to be a number: leading or trailing spaces, a
// plus sign, hex, a decimal comma and an unfinished exponent are refused. A leading dot is
// accepted.
TEST(NumberText, ReadsOnlyTheStoredForm) {
    const std::pair<const char*, float> good[] = {
        {"0", 0.0f}, {"-1.5", -1.5f}, {"2e3", 2000.0f}, {".5", 0.5f}};
    for (const auto& [text, value] : good) {
        EXPECT_EQ(PortableParseFloat(text), value) << text;
        EXPECT_EQ(engine::ParseFloat(text), value) << text;
    }
    // "1e99" is well formed but beyond the largest float, about 3.4e38, so it gives no value
    // instead of infinity.
    for (const char* bad : {"", "-", " 1", "1 ", "+1", "0x10", "1,5", "abc", "1e", "1e99"}) {
        EXPECT_FALSE(PortableParseFloat(bad).has_value()) << bad;
        EXPECT_FALSE(engine::ParseFloat(bad).has_value()) << bad;
    }
}

}  // namespace
