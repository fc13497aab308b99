/*
 * Turns JSON text into a value or a one-line reason, and converts numbers and outside text for use
 * in checks and messages. A failed parse is run a second time through PathTracker, which keeps one
 * level per open object or array and builds the path to the failure from them. The reason then
 * goes through OneLine, which relies on Utf8Length to tell characters from stray bytes. The number
 * readers return nothing instead of a wrapped, infinite or out-of-range value.
 */
#include "engine/json_text.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace engine {
namespace {

using nlohmann::json;

// Follows the parser through the document so that a failure can say where it happened.
class PathTracker : public nlohmann::json_sax<json> {
public:
    bool null() override { return Value(); }
    bool boolean(bool) override { return Value(); }
    bool number_integer(number_integer_t) override { return Value(); }
    bool number_unsigned(number_unsigned_t) override { return Value(); }
    bool number_float(number_float_t, const string_t&) override { return Value(); }
    bool string(string_t&) override { return Value(); }
    bool binary(binary_t&) override { return Value(); }
    bool start_object(std::size_t) override {
        levels_.push_back({false, 0, {}, false});
        return true;
    }
    bool key(string_t& k) override {
        // The key stays until the next one replaces it, so an error inside its value, or just
        // after it, is reported under this name.
        levels_.back().key = k;
        levels_.back().hasKey = true;
        return true;
    }
    bool end_object() override { return End(); }
    bool start_array(std::size_t) override {
        levels_.push_back({true, 0, {}, false});
        return true;
    }
    bool end_array() override { return End(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        std::string what = ex.what();
        // "[json.exception.parse_error.101] parse error at ...": the bracketed code helps no one.
        if (!what.empty() && what[0] == '[')
            if (auto close = what.find("] "); close != std::string::npos) what.erase(0, close + 2);
        std::string where = Path();
        // The parser's message can quote the document and the path holds its keys, so both are
        // escaped together.
        reason = OneLine(where.empty() ? what : where + ": " + what);
        return false;
    }

    std::string reason;

private:
    struct Level {
        bool array;
        size_t index;
        std::string key;
        bool hasKey;
    };
    bool Value() {
        // The index moves on only after an element is complete, so while one is being parsed it is
        // that element's own position. Objects go by key and need no count.
        if (!levels_.empty() && levels_.back().array) ++levels_.back().index;
        return true;
    }
    bool End() {
        // The level must go first: the closed container then counts as one finished value of its
        // parent.
        levels_.pop_back();
        return Value();
    }
    // For {"a": [1, {"b": ?}]} the levels are key a, index 1 and key b, which gives "a[1].b". An
    // object that has not reached its first key adds nothing.
    std::string Path() const {
        std::string p;
        for (const Level& l : levels_) {
            if (l.array) {
                p += "[" + std::to_string(l.index) + "]";
            } else if (l.hasKey) {
                if (!p.empty()) p += ".";
                p += l.key;
            }
        }
        return p;
    }
    std::vector<Level> levels_;
};

// Length of the UTF-8 sequence at `s[i]`, 0 when it is not one.
size_t Utf8Length(std::string_view s, size_t i, uint32_t& code) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The leading bits of the first byte give the length; a continuation byte or an impossible
    // lead gives 0. The caller must keep i below s.size(), and must not use code when the result
    // is 0, since it may be half built.
    size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    code = n == 1 ? b : n == 2 ? (b & 0x1f) : n == 3 ? (b & 0x0f) : (b & 0x07);
    for (size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c >> 6) != 0x2) return 0;
        code = (code << 6) | (c & 0x3f);
    }
    // Refuses characters written in more bytes than they need, surrogates and values past the
    // Unicode range. Bytes c0 af decode to 0x2f, which is below the two-byte minimum of 0x80, so
    // they are not accepted as a slash.
    static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[n] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    return n;
}

}  // namespace

std::string NumberText(double v) {
    char text[32];
    // Whole numbers below 1e15 print in full: 1234567 stays "1234567", where %.6g would give
    // 1.23457e+06. The limit also keeps the text well inside the buffer.
    if (v == std::floor(v) && std::abs(v) < 1e15)
        std::snprintf(text, sizeof text, "%.0f", v);
    else
        std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

Result<json> ParseJsonText(std::string_view text) {
    // With exceptions off, a failure yields only a discarded value and no reason, so the second
    // pass below is paid for only by bad input.
    json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_discarded()) return doc;
    PathTracker tracker;
    json::sax_parse(text, &tracker);
    return Error{tracker.reason.empty() ? std::string("not valid JSON")
                                        : "not valid JSON: " + tracker.reason};
}

std::string OneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char esc[16];
    for (size_t i = 0; i < text.size();) {
        uint32_t code = 0;
        size_t n = Utf8Length(text, i, code);
        // Escapes a single byte and moves on by one, so a valid character right after a bad byte
        // is still read whole. Backslashes already in the text are not doubled, so the result
        // cannot be turned back into the original.
        if (n == 0) {
            std::snprintf(esc, sizeof esc, "\\x%02x", static_cast<unsigned char>(text[i]));
            out += esc;
            ++i;
            continue;
        }
        if (code == '\n') {
            out += "\\n";
        } else if (code == '\r') {
            out += "\\r";
        } else if (code == '\t') {
            out += "\\t";
        } else if (code < 0x20 || code == 0x7f) {
            std::snprintf(esc, sizeof esc, "\\x%02x", static_cast<unsigned>(code));
            out += esc;
        } else if ((code >= 0x80 && code <= 0x9f) || code == 0x2028 || code == 0x2029) {
            // Terminal controls and line separators in their multi-byte forms.
            std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(code));
            out += esc;
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out;
}

// Quotes inside the text stay as they are: the result is for reading, not for parsing.
std::string Quoted(std::string_view text) {
    return "\"" + OneLine(text) + "\"";
}

std::optional<int64_t> JsonInt(const json& value) {
    // Must come before the is_number_integer() test, which is true for unsigned values too and
    // would let a large one wrap to a negative number.
    if (value.is_number_unsigned()) {
        const auto u = value.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<int64_t>();
    return std::nullopt;
}

std::optional<double> JsonNumber(const json& value) {
    // Tested first because get<double>() throws on a value such as a string.
    if (!value.is_number()) return std::nullopt;
    const double d = value.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<float> JsonFloat(const json& value) {
    std::optional<double> d = JsonNumber(value);
    // Compared while still a double, because converting a value outside float's range is undefined
    // behaviour.
    if (!d || std::abs(*d) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(*d);
}

std::string RangeText(double lo, double hi, std::string_view unit) {
    std::string s = NumberText(lo) + " to " + NumberText(hi);
    if (!unit.empty()) s += " " + std::string(unit);
    return s;
}

}  // namespace engine
