#pragma once
// Shared by the fuzz targets: the game's real assets and backends, and the checks every target
// makes on what a parser answers. A broken property aborts, which the fuzzer reports as a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "content/templates.h"
#include "engine/asset_reader.h"
#include "engine/log.h"
#include "platform/file_assets.h"
#include "platform/openssl_crypto.h"

namespace fuzz {

[[noreturn]] inline void Fail(const std::string& what, std::string_view input) {
    std::fprintf(stderr, "property broken: %s\ninput (%zu bytes)\n", what.c_str(), input.size());
    std::abort();
}

inline void Require(bool ok, const std::string& what, std::string_view input) {
    if (!ok) Fail(what, input);
}

// A message the player or a modder reads: one line, no control characters from outside text.
inline void RequireOneLine(const std::string& message, std::string_view input) {
    for (unsigned char c : message)
        if (c < 0x20 || c == 0x7f) Fail("message is not one plain line: " + message, input);
}

// The game's backends and assets, and the log kept quiet (thousands of runs a second).
inline void SetUpGame(bool templates) {
    platform::InstallOpenSslCrypto();
    platform::InstallFileAssets();
    engine::Debug::SetSink([](engine::LogLevel, const std::string& line) { RequireOneLine(line, {}); });
    if (engine::Assets::Dir().empty()) {
        std::fprintf(stderr, "fuzz: no assets beside the fuzz target\n");
        std::exit(1);
    }
    std::string error;
    if (templates && !hopper::content::BuildAllTemplates(&error)) {
        std::fprintf(stderr, "fuzz: the game's own data does not load: %s\n", error.c_str());
        std::exit(1);
    }
}

// Deepest nesting of brackets outside strings: a reformatting check is skipped past a sane depth.
inline int Depth(std::string_view text) {
    int depth = 0, most = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            most = std::max(most, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return most;
}

// A data file's loader, as text -> error ("" when it loads). Checks that every refusal is one line
// that names the file, and that the verdict depends on the document, not on how it is written: the
// same document reformatted loads the same or fails with the same line.
template <class Load>
void CheckDataFile(std::string_view input, const std::string& source, Load load) {
    const std::string text(input);
    const std::string error = load(text);
    if (!error.empty()) {
        RequireOneLine(error, input);
        Require(error.rfind(source, 0) == 0, "message does not start with the file: " + error, input);
    }
    if (Depth(text) > 200) return;
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) {
        Require(!error.empty(), "a text that is not JSON was accepted", input);
        return;
    }
    const std::string again = load(doc.dump(2));
    Require(again == error, "the same document reformatted gives '" + again + "' instead of '" + error + "'",
            input);
}

}  // namespace fuzz
