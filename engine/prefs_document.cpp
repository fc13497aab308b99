#include "engine/prefs_document.h"

#include <nlohmann/json.hpp>
#include <optional>

namespace engine {
namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Outside text in a log line: printable ASCII as it is, anything else as \xNN, cut short, so a name
// can never break the line.
std::string Quote(std::string_view s) {
    static const char* hex = "0123456789abcdef";
    std::string out = "\"";
    size_t shown = 0;
    for (char ch : s) {
        // Counts input bytes, not output characters: 40 are shown and the 41st becomes the dots. A
        // newline among them comes out as \x0a.
        if (++shown > 40) {
            out += "...";
            break;
        }
        // Unsigned, so that a byte of 0x80 or more gives a table index from 0 to 15 below instead
        // of a negative one.
        auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out += ch;
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out + "\"";
}

// One JSON string token (quotes included) decoded to its text; nullopt when it is not UTF-8 text
// or has a bad escape.
std::optional<std::string> Decode(std::string_view token) {
    try {
        // With exceptions off, a parse failure gives a discarded value, which is not a string and
        // so ends as nullopt below.
        auto v = nlohmann::json::parse(token.begin(), token.end(), nullptr, /*allow_exceptions=*/false);
        if (!v.is_string()) return std::nullopt;
        return v.get<std::string>();
    } catch (...) {
        return std::nullopt;
    }
}

// Walks the text once with pos_ as its cursor. Read moves the finished document out, so a Reader
// serves for one call.
class Reader {
public:
    explicit Reader(std::string_view text) : t_(text) {}

    PrefsDocument Read() {
        if (t_.size() > kMaxPrefsDocumentBytes) {
            t_ = t_.substr(0, kMaxPrefsDocumentBytes);
            Damage("larger than " + std::to_string(kMaxPrefsDocumentBytes) +
                   " bytes; only the start was read");
        }
        SkipSpace();
        if (pos_ < t_.size() && t_[pos_] == '{') {
            ++pos_;
        } else {
            Lose("not a JSON object");
            SkipLine();
        }
        // What came last, used to judge commas. Start also follows a skipped line, so one broken
        // entry is not reported a second time as a missing comma.
        enum class At { Start, Member, Comma } at = At::Start;
        bool closed = false;
        while (true) {
            SkipSpace();
            if (pos_ >= t_.size()) {
                if (!closed) Damage("cut off before the closing brace");
                break;
            }
            if (closed) {
                Damage("text after the closing brace");
                break;
            }
            char c = t_[pos_];
            if (c == '}') {
                if (at == At::Comma) Damage("a comma before the closing brace");
                closed = true;
                ++pos_;
                // Goes round once more, so that trailing white space is accepted and anything else
                // is reported as text after the brace.
                continue;
            }
            if (c == ',') {
                if (at != At::Member) Damage("a stray comma");
                at = At::Comma;
                ++pos_;
                continue;
            }
            if (at == At::Member) Damage("a missing comma");
            if (c != '"') {
                Lose("a line that is not an entry");
                SkipLine();
                at = At::Start;
                continue;
            }
            at = ReadMember() ? At::Member : At::Start;
        }
        return std::move(doc_);
    }

private:
    // False when the line was broken and reading goes on from the next line.
    bool ReadMember() {
        std::string_view nameToken;
        if (!StringToken(nameToken)) {
            Lose("a broken entry name");
            SkipLine();
            return false;
        }
        std::optional<std::string> name = Decode(nameToken);
        // A name that does not decode is shown as its raw token, so the log can still point to the
        // entry.
        const std::string shown = name ? Quote(*name) : Quote(nameToken);
        SkipSpace();
        if (pos_ >= t_.size() || t_[pos_] != ':') {
            Lose("entry " + shown + " has no value");
            SkipLine();
            return false;
        }
        ++pos_;
        SkipSpace();
        if (pos_ < t_.size() && t_[pos_] == '"') {
            std::string_view valueToken;
            if (!StringToken(valueToken)) {
                Lose("the value of entry " + shown + " is broken");
                SkipLine();
                return false;
            }
            std::optional<std::string> value = Decode(valueToken);
            // Both tokens were well delimited, so whatever is refused here costs this entry alone
            // and reading goes on right after the value. In a full document a repeated name still
            // gets through, because it adds no entry. insert_or_assign gives false when it
            // overwrote a value, and the overwritten one is counted as lost.
            if (!name)
                Lose("entry " + shown + " has a name that is not UTF-8 text");
            else if (!value)
                Lose("the value of entry " + shown + " is not UTF-8 text");
            else if (name->size() > kMaxPrefsNameBytes)
                Lose("entry " + shown + " has a name longer than " + std::to_string(kMaxPrefsNameBytes) +
                     " bytes");
            else if (value->size() > kMaxPrefsValueBytes)
                Lose("the value of entry " + shown + " is longer than " +
                     std::to_string(kMaxPrefsValueBytes) + " bytes");
            else if (doc_.entries.size() >= kMaxPrefsEntries && doc_.entries.count(*name) == 0)
                Lose("more than " + std::to_string(kMaxPrefsEntries) + " entries");
            else if (!doc_.entries.insert_or_assign(*name, std::move(*value)).second)
                Lose("entry " + shown + " appears twice; the later one was kept");
            return true;
        }
        if (!SkipValue()) {
            Lose("the value of entry " + shown + " is broken");
            SkipLine();
            return false;
        }
        Lose("the value of entry " + shown + " is not a text");
        return true;
    }

    // The string token at pos_ (which is a quote), or false when a raw control character or the end of
    // the text comes before its closing quote.
    bool StringToken(std::string_view& token) {
        for (size_t i = pos_ + 1; i < t_.size(); ++i) {
            auto c = static_cast<unsigned char>(t_[i]);
            if (c == '"') {
                token = t_.substr(pos_, i + 1 - pos_);
                pos_ = i + 1;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                if (i + 1 >= t_.size() || static_cast<unsigned char>(t_[i + 1]) < 0x20) return false;
                // Steps over the escaped character, so the middle quote in "a\"b" does not end the
                // token. Whether the escape is valid is left to Decode.
                ++i;
            }
        }
        return false;
    }

    // Steps over a value that is not a text (a number, a literal, an object or a list).
    bool SkipValue() {
        if (pos_ >= t_.size()) return false;
        char c = t_[pos_];
        if (c == '{' || c == '[') {
            // Braces and brackets share one counter: {"a":[1]} goes 1, 2, 1, 0 and ends at the
            // last brace. Strings are stepped over whole, so a brace inside a text is not counted.
            int depth = 0;
            while (pos_ < t_.size()) {
                char d = t_[pos_];
                if (d == '"') {
                    std::string_view ignored;
                    if (!StringToken(ignored)) return false;
                    continue;
                }
                if (d == '{' || d == '[') ++depth;
                if (d == '}' || d == ']') --depth;
                ++pos_;
                if (depth == 0) return true;
            }
            return false;
        }
        size_t start = pos_;
        while (pos_ < t_.size()) {
            char d = t_[pos_];
            if (IsSpace(d) || d == ',' || d == '}' || d == '"' || d == '{' || d == '[' || d == ':') break;
            ++pos_;
        }
        // False when nothing was there, as in "a": , where the comma stops the scan at once.
        return pos_ > start;
    }

    void SkipSpace() {
        while (pos_ < t_.size() && IsSpace(t_[pos_])) ++pos_;
    }
    void SkipLine() {
        size_t end = t_.find('\n', pos_);
        pos_ = end == std::string_view::npos ? t_.size() : end + 1;
    }

    // Something in the text is wrong but no entry was lost with it.
    void Damage(const std::string& why) {
        doc_.damaged = true;
        // Only the first problem is kept, so the line count, which scans from the start of the
        // text, is made at most once per document.
        if (doc_.problem.empty()) doc_.problem = "line " + std::to_string(Line()) + ": " + why;
    }
    // An entry, or a stretch of text, could not be read.
    void Lose(const std::string& why) {
        Damage(why);
        ++doc_.unreadable;
    }
    size_t Line() const {
        size_t line = 1;
        for (size_t i = 0; i < pos_ && i < t_.size(); ++i) line += t_[i] == '\n';
        return line;
    }

    std::string_view t_;
    size_t pos_ = 0;
    PrefsDocument doc_;
};

}  // namespace

PrefsDocument ParsePrefsDocument(std::string_view text) {
    return Reader(text).Read();
}

namespace {
// The bounds on what is stored, checked before any text is made, in the order the entries come.
Status CheckBounds(const PrefsEntries& entries) {
    if (entries.size() > kMaxPrefsEntries)
        return Error{"more than " + std::to_string(kMaxPrefsEntries) + " entries to store"};
    for (const auto& [name, value] : entries) {
        if (name.size() > kMaxPrefsNameBytes)
            return Error{"entry " + Quote(name) + " has too long a name to store"};
        if (value.size() > kMaxPrefsValueBytes)
            return Error{"entry " + Quote(name) + " has too long a value to store"};
    }
    return {};
}
}  // namespace

Result<std::string> PrefsDocumentFormatter::Format(const PrefsEntries& entries) {
    auto size = Measure(entries);
    if (!size.ok()) return Error{size.error()};
    if (entries.empty()) return std::string("{}\n");
    std::string text;
    text.reserve(*size);
    text += "{\n";
    bool first = true;
    for (const auto& [name, kept] : lines_) {
        if (!first) text += ",\n";
        first = false;
        text += ' ';
        text += kept.text;
    }
    text += "\n}\n";
    return text;
}

Result<size_t> PrefsDocumentFormatter::Measure(const PrefsEntries& entries) {
    if (Status bounds = CheckBounds(entries); !bounds.ok()) return Error{bounds.error()};
    // The lines kept and the entries are both in name order: walk them together, dropping the lines of
    // entries gone and making those of entries new or changed.
    auto line = lines_.begin();
    size_t size = 3;
    try {
        for (const auto& [name, value] : entries) {
            while (line != lines_.end() && line->first < name) line = lines_.erase(line);
            if (line == lines_.end() || line->first != name) line = lines_.emplace_hint(line, name, Line{});
            if (line->second.text.empty() || line->second.value != value) {
                // What nlohmann's dump(1) writes for one member of the object, escaping included.
                line->second.text = nlohmann::json(name).dump() + ": " + nlohmann::json(value).dump();
                line->second.value = value;
            }
            size += line->second.text.size() + 3;
            ++line;
        }
    } catch (const nlohmann::json::exception&) {
        lines_.clear();
        return Error{"an entry is not UTF-8 text"};
    }
    lines_.erase(line, lines_.end());
    // "{\n" + the lines, each " " and ",\n" or "\n" after it + "}\n"; "{}\n" when there are none.
    if (entries.empty()) size = 3;
    if (size > kMaxPrefsDocumentBytes)
        return Error{"the store would be larger than " + std::to_string(kMaxPrefsDocumentBytes) + " bytes"};
    return size;
}

Result<std::string> FormatPrefsDocument(const PrefsEntries& entries) {
    if (entries.size() > kMaxPrefsEntries)
        return Error{"more than " + std::to_string(kMaxPrefsEntries) + " entries to store"};
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [name, value] : entries) {
        if (name.size() > kMaxPrefsNameBytes)
            return Error{"entry " + Quote(name) + " has too long a name to store"};
        if (value.size() > kMaxPrefsValueBytes)
            return Error{"entry " + Quote(name) + " has too long a value to store"};
        doc[name] = value;
    }
    std::string text;
    try {
        // An indent of 1 puts every entry on its own line, which the reader's recovery by line
        // relies on. By default dump throws on text that is not UTF-8.
        text = doc.dump(1) + "\n";
    } catch (const nlohmann::json::exception&) {
        return Error{"an entry is not UTF-8 text"};
    }
    // Measured on the finished text, because entries within their own limits can still add up:
    // sixteen values of 64 KiB fill the 1 MiB before names and quotes are counted.
    if (text.size() > kMaxPrefsDocumentBytes)
        return Error{"the store would be larger than " + std::to_string(kMaxPrefsDocumentBytes) + " bytes"};
    return text;
}

}  // namespace engine
