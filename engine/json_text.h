#pragma once
// Reading authored JSON safely: every failure becomes one line of text, never an exception that
// ends the game, and outside text never breaks that line.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "engine/result.h"

namespace engine {

// Parses a whole document. On failure the reason says where (a dotted path of keys and list
// positions, when the parser got that far) and why, e.g. "hop.duration: number overflow parsing
// '1e400'"; the caller puts the file's name in front.
Result<nlohmann::json> ParseJsonText(std::string_view text);

// Outside text (a key, a name, an argument) made safe for a one-line message: control characters
// and bytes that are not UTF-8 are written as escapes (\n, \t, \x01); the rest is left as it is.
std::string OneLine(std::string_view text);
// The same in double quotes, for names inside a sentence: "ObstacleRock".
std::string Quoted(std::string_view text);

// A whole number as written, when it fits in 64 bits (a value like 2^64 - 1 does not: it is never
// read back as -1). Nothing for fractions and other kinds.
std::optional<int64_t> JsonInt(const nlohmann::json& value);
// A number as a double: nothing unless it is a finite number.
std::optional<double> JsonNumber(const nlohmann::json& value);
// A number as a float: nothing unless it is finite as a float too (1e308 is not), so ranges are
// then compared in the float the game will use.
std::optional<float> JsonFloat(const nlohmann::json& value);

// A number for a message: 0.01, 1000, 1e+20.
std::string NumberText(double v);
// "0.01 to 2 seconds": a range for a message, with the unit when there is one.
std::string RangeText(double lo, double hi, std::string_view unit);

}  // namespace engine
