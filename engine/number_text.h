#pragma once
// Floats as stored text: the shortest text that reads back to the same float, and its strict
// reading, both independent of the process locale and the same on every build (the browser's
// standard library has no float to_chars / from_chars).
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// "0.1", "100", "1e+10", "-2.5e-07", "inf", "nan": what std::to_chars writes in its shortest form.
std::string FloatText(float value);
// The whole text as a float, in the form std::from_chars reads (no spaces, no '+', no hex);
// nothing for anything else or a value out of range.
std::optional<float> ParseFloat(std::string_view text);

namespace detail {
// The portable way, used where the standard library lacks it (and compared with it in tests).
std::string PortableFloatText(float value);
std::optional<float> PortableParseFloat(std::string_view text);
}  // namespace detail

}  // namespace engine
