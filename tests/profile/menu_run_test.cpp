// The real game binary on the main menu: what it leaves in the data directory, read from outside
// with the openssl command line and the shipped cipher settings.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>

#include "tests/support/temp_dir.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;

// Standard output of a shell command, trailing newline dropped; nothing when it failed.
std::optional<std::string> Shell(const std::string& command) {
    // Only standard output comes through the pipe; error text of the command stays on the test's
    // own standard error.
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return std::nullopt;
    std::string out;
    char buffer[4096];
    // The byte count is passed to append, so output with zero bytes in it is kept whole. Reading
    // goes on until the command closes its end of the pipe.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    // This is a wait status, not a plain exit code: zero means a normal exit with code 0, and a
    // death by signal also counts as failure. For a pipeline the shell reports its last command.
    int status = ::pclose(p);
    if (status != 0) return std::nullopt;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Inside single quotes the shell changes nothing, but a single quote cannot stand there itself. It
// is written by closing, adding an escaped quote and opening again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Gives two lower-case digits per byte, the form openssl takes for -K and -iv. The loop variable
// is unsigned so that bytes above 127 do not give a negative index; "A" becomes "41".
std::string Hex(const std::string& text) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Runs the game for 30 frames without a window. The shell opens out.txt and err.txt inside the
// data directory, so that directory must exist already. A run ended by a signal gives -1, which
// can't be mistaken for an exit code.
int RunMenu(const std::string& dataDir) {
    std::string cmd = Quote(HOPPER_BINARY) + " --headless --scene InMenuV2 --data-dir " + Quote(dataDir) +
                      " --frames 30 >" + Quote(dataDir + "/out.txt") + " 2>" + Quote(dataDir + "/err.txt");
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The key is used as its plain text bytes. Single DES sits in the legacy provider of OpenSSL 3,
// and once one provider is named the default one has to be named too. A failure gives a marker
// text, so the caller's checks fail with something readable.
std::string DesOpen(const std::string& keyText, const std::string& stored) {
    auto plain = Shell("printf '%s' " + Quote(stored) +
                       " | openssl base64 -d -A | openssl enc -d -des-ecb -provider legacy " +
                       "-provider default -K " + Hex(keyText));
    return plain.value_or("<does not decipher>");
}

// The stored name of a plain name: AES-256-CBC under the pass phrase's extended SHA-1 key.
std::string StoredName(const std::string& plain, const nlohmann::json& cipher, const TempDir& work) {
    // SHA-1 is applied 99 times to the pass phrase, leaving 20 bytes in t. One more hash of t
    // gives the first 20 key bytes; the hash of the character 1 followed by t gives the other 12.
    // Together that is 32 bytes, printed as hex.
    std::string script =
        "set -e; cd " + Quote(work.str()) + "; printf '%s' " +
        Quote(cipher["passPhrase"].get<std::string>()) +
        " > t; i=0; while [ $i -lt 99 ]; do openssl dgst -sha1 -binary < t > u; mv u t; i=$((i+1)); done;"
        " openssl dgst -sha1 -binary < t > b0; { printf 1; cat t; } | openssl dgst -sha1 -binary > b1;"
        " { cat b0; head -c 12 b1; } | od -An -tx1 | tr -d ' \\n'";
    auto key = Shell("sh -c " + Quote(script));
    // 32 bytes make 64 hex digits; a key of another length would otherwise be passed on to
    // openssl.
    if (!key || key->size() != 64) return "<no key>";
    // -A keeps the base64 on one line, so it can be compared with a key of the JSON store.
    auto name = Shell("printf '%s' " + Quote(plain) + " | openssl enc -aes-256-cbc -K " + *key + " -iv " +
                      Hex(cipher["initVector"].get<std::string>()) + " | openssl base64 -A");
    return name.value_or("<no name>");
}

TEST(MenuRun, LeavesTheInstallNumberAndAFullSpinTokenRecordInTheStore) {
    TempDir dir;
    // The game's error output is read only when the run failed, and is then shown with the
    // failure.
    ASSERT_EQ(RunMenu(dir.str()), 0) << ReadFile(dir / "err.txt");

    nlohmann::json cipher = nlohmann::json::parse(ReadFile(HOPPER_ASSET_DIR "/data/config.json"))["cipher"];
    std::string prefix = cipher["PRIVATE_KEY_PREFIX"], rand = cipher["PRIVATE_KEY_RAND"],
                suffix = cipher["PRIVATE_KEY_SUFFIX"];
    std::string deviceId = ReadFile(dir / "device-id");
    while (!deviceId.empty() && deviceId.back() == '\n') deviceId.pop_back();
    // The first 8 characters of the device id name the entry of the install number, so a shorter
    // id could not be used below.
    ASSERT_GE(deviceId.size(), 8u);
    nlohmann::json prefs = nlohmann::json::parse(ReadFile(dir / "prefs.json"));
    ASSERT_TRUE(prefs.is_object());

    const std::string randKey = deviceId.substr(0, 8);
    ASSERT_TRUE(prefs.contains(randKey)) << prefs.dump();
    // The install number is enciphered with the fixed middle part from the settings. It has to be
    // read first, because it takes the place of that part in the key for the other entries.
    std::string number = DesOpen(prefix + rand + suffix, prefs[randKey]);
    ASSERT_EQ(number.size(), 3u) << number;
    EXPECT_TRUE(std::stoi(number) >= 100 && std::stoi(number) <= 999) << number;

    TempDir work;
    std::string name = StoredName("KEY_SPIN_COUNTER_" + deviceId, cipher, work);
    ASSERT_TRUE(prefs.contains(name)) << name << " in " << prefs.dump();
    // Same prefix and suffix as before, but with the deciphered number in the middle.
    std::string record = DesOpen(prefix + number + suffix, prefs[name]);
    // The record is a date and time followed by 1, 1 and 60, separated by question marks. Only the
    // shape of the time is checked, as the game runs on the real clock.
    EXPECT_TRUE(std::regex_match(
        record, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\?1\\?1\\?60")))
        << record;
}

TEST(MenuRun, ADamagedStoreStartsWithDefaultsAndKeepsTheDamagedFileAside) {
    TempDir dir;
    // JSON cut off in the middle of a string, as after a write that stopped half way.
    const std::string damaged = "{\"half\": \"a saved fi";
    testsupport::WriteFile(dir / "prefs.json", damaged);
    ASSERT_EQ(RunMenu(dir.str()), 0) << ReadFile(dir / "err.txt");

    bool kept = false;
    // Only the start of the file name is fixed here, so a suffix is allowed. The content must be
    // the damaged text byte for byte.
    for (const auto& entry : std::filesystem::directory_iterator(dir.str()))
        if (entry.path().filename().string().rfind("prefs.json.damaged", 0) == 0)
            kept = kept || ReadFile(entry.path().string()) == damaged;
    EXPECT_TRUE(kept);
    // With exceptions turned off, broken JSON gives a discarded value, which the next check
    // reports as not an object.
    nlohmann::json prefs = nlohmann::json::parse(ReadFile(dir / "prefs.json"), nullptr, false);
    ASSERT_TRUE(prefs.is_object());
    EXPECT_EQ(prefs.size(), 2u) << prefs.dump();  // a fresh install number and the spin-token record
}

}  // namespace
