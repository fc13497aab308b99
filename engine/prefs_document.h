#pragma once
// The stored form of the preference store: one JSON object from entry name to value text, one entry
// a line. Reading is forgiving: every entry that can be read is kept, and what cannot be read (a
// value that is not a text, a broken line, a cut-off end) is reported so the caller can keep the
// whole text aside and tell the player. Shared by every storage backend (file, browser storage).
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "engine/prefs.h"
#include "engine/result.h"

namespace engine {

// The game stores about a hundred short entries (a few kilobytes); these bounds leave a wide margin
// and keep one save cheap. A longer text is damaged: only its first kMaxPrefsDocumentBytes are read.
inline constexpr size_t kMaxPrefsDocumentBytes = 1024 * 1024;
inline constexpr size_t kMaxPrefsNameBytes = 1024;
inline constexpr size_t kMaxPrefsValueBytes = 64 * 1024;
inline constexpr size_t kMaxPrefsEntries = 4096;

struct PrefsDocument {
    PrefsEntries entries;  // every entry that could be read
    bool damaged = false;  // something in the text could not be read
    int unreadable = 0;    // how many entries (or broken stretches) were left out
    std::string problem;   // the first thing that could not be read, one line for the log
};

// Never throws and never reads past the text; a text of any bytes gives a document.
PrefsDocument ParsePrefsDocument(std::string_view text);

// The text a backend stores. Reading it back gives the same entries, undamaged. Fails (nothing to
// store) when a name or a value is not UTF-8 text or the whole would be over the bounds above.
Result<std::string> FormatPrefsDocument(const PrefsEntries& entries);

// The same text, for a backend that stores again and again: each entry's line is kept until its value
// changes, so a save after a frame that changed one entry formats that one only.
class PrefsDocumentFormatter {
public:
    Result<std::string> Format(const PrefsEntries& entries);
    // The checks of Format and the length of its text, without making the text.
    Result<size_t> Measure(const PrefsEntries& entries);

private:
    struct Line {
        std::string value;  // what the line was made from
        std::string text;   // `"name": "value"`, escaped as the document has it
    };
    std::map<std::string, Line, std::less<>> lines_;
};

}  // namespace engine
