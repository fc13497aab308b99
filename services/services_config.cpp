/*
 * Turns the text of data/config.json into a checked ServicesConfig and holds the one in use.
 * LoadServicesConfig reads the file and hands the text to ParseServicesConfig, which runs one
 * parser per section over a fresh config. The parsers share a convention: an empty string means
 * success, other text describes the first problem found, and ParseServicesConfig puts the file and
 * section names in front. Loading installs nothing; Services returns what InstallServicesConfig
 * last stored in the current engine context, or the defaults before that.
 */
#include "services/services_config.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/asset_reader.h"
#include "engine/context.h"
#include "engine/json_text.h"

namespace hopper {
namespace {

using nlohmann::json;

constexpr std::string_view kConfigFile = "data/config.json";
constexpr size_t kIdentifierLength = 18;

// The lambda takes unsigned char because std::isalnum is undefined for negative values, which a
// plain char can hold for bytes above 127.
bool IsIdentifier(const std::string& t) {
    return t.size() == kIdentifierLength && std::all_of(t.begin(), t.end(), [](unsigned char c) {
               return std::isalnum(c) || c == '_' || c == '-';
           });
}

// Reads one optional field; an error text when it is there with the wrong form.
std::string Number(const json& section, const char* name, float& out, float min, float max) {
    // A missing field is not an error: `out` keeps the default from the struct.
    auto it = section.find(name);
    if (it == section.end()) return {};
    const std::string range = engine::NumberText(min) + " and " + engine::NumberText(max) + " seconds";
    if (!it->is_number()) return std::string(name) + " must be a number between " + range;
    std::optional<float> v = engine::JsonFloat(*it);
    // Both ends of the range are allowed. Written as a negated "inside the range" test, the
    // condition also turns away NaN, for which every comparison is false.
    if (!v || !(*v >= min && *v <= max)) return std::string(name) + " must be between " + range;
    out = *v;
    return {};
}

// Same contract as Number: absent leaves `out` alone, and a wrong type is an error. The numbers 0
// and 1 are not taken as booleans.
std::string Bool(const json& section, const char* name, bool& out) {
    auto it = section.find(name);
    if (it == section.end()) return {};
    if (!it->is_boolean()) return std::string(name) + " must be true or false";
    out = it->get<bool>();
    return {};
}

std::string ParseAds(const json& s, AdsConfig& c) {
    static const char* kKnown[] = {
        "gameId",           "placements",      "readySeconds", "interstitialSeconds",
        "skipAfterSeconds", "rewardedSeconds", "forceReady",   "forceResult"};
    // Unknown names are refused before anything is read, so a misspelt optional setting gives an
    // error instead of silently leaving its default in force. A new setting must be added to
    // kKnown as well as read below.
    for (const auto& item : s.items())
        if (const std::string& name = item.key();
            std::none_of(std::begin(kKnown), std::end(kKnown), [&](const char* k) { return name == k; }))
            return engine::OneLine(name) + " is not an ads setting";

    auto id = s.find("gameId");
    if (id == s.end()) return "gameId is missing";
    if (!id->is_string()) return "gameId must be a text of 7 digits";
    c.gameId = id->get<std::string>();
    if (c.gameId.size() != 7 ||
        !std::all_of(c.gameId.begin(), c.gameId.end(), [](unsigned char ch) { return std::isdigit(ch); }))
        return "gameId must be a text of 7 digits";

    auto pl = s.find("placements");
    if (pl == s.end()) return "placements is missing";
    // At least one placement is required: an empty object fails just as a list or a text does.
    if (!pl->is_object() || pl->empty())
        return "placements must be an object of placement: \"interstitial\" or \"rewarded\"";
    for (const auto& [name, kind] : pl->items()) {
        if (!kind.is_string() || (kind != "interstitial" && kind != "rewarded"))
            return "placements." + engine::OneLine(name) + " must be \"interstitial\" or \"rewarded\"";
        // The map stores whether the placement is rewarded, so "interstitial" becomes false and
        // "rewarded" true.
        c.placements[name] = kind == "rewarded";
    }

    // Each row gives a field's name, where its value goes and its inclusive limits. The two video
    // lengths must be at least 0.1, while the two waits may be 0: readySeconds 0 passes,
    // interstitialSeconds 0 is an error.
    for (auto [name, slot, min, max] :
         {std::tuple{"readySeconds", &c.readySeconds, 0.0f, 600.0f},
          std::tuple{"interstitialSeconds", &c.interstitialSeconds, 0.1f, 600.0f},
          std::tuple{"skipAfterSeconds", &c.skipAfterSeconds, 0.0f, 600.0f},
          std::tuple{"rewardedSeconds", &c.rewardedSeconds, 0.1f, 600.0f}})
        if (auto e = Number(s, name, *slot, min, max); !e.empty()) return e;
    if (auto e = Bool(s, "forceReady", c.forceReady); !e.empty()) return e;
    // Null counts the same as leaving the field out: forceResult stays empty and no result is
    // forced. A value that is not a text equals none of the three names and so ends in the error.
    if (auto fr = s.find("forceResult"); fr != s.end() && !fr->is_null()) {
        if (*fr == "Finished")
            c.forceResult = engine::ShowResult::Finished;
        else if (*fr == "Skipped")
            c.forceResult = engine::ShowResult::Skipped;
        else if (*fr == "Failed")
            c.forceResult = engine::ShowResult::Failed;
        else
            return "forceResult must be \"Finished\", \"Skipped\", \"Failed\" or null";
    }
    return {};
}

// Spaces are allowed inside the name but not at either end, so "A b" passes and "A b " does not.
bool IsServerPlayer(const std::string& t) {
    if (t.empty() || t.size() > 40 || t.front() == ' ' || t.back() == ' ') return false;
    return std::all_of(t.begin(), t.end(), [](unsigned char ch) {
        return std::isalnum(ch) || ch == ' ' || ch == '.' || ch == '_' || ch == '-';
    });
}

// Fills serverUrl and serverPlayer. The url is required once the server object exists; without a
// player, serverPlayer stays empty.
std::string ParseScoreServer(const json& s, GameServicesConfig& c) {
    if (!s.is_object()) return "server must be an object with url and, if wanted, player";
    for (const auto& item : s.items())
        if (item.key() != "url" && item.key() != "player")
            return "server." + item.key() + " is not a server setting";
    auto url = s.find("url");
    if (url == s.end() || !url->is_string()) return "server.url must be a text such as http://127.0.0.1:8080";
    std::string u = url->get<std::string>();
    if ((u.rfind("http://", 0) != 0 && u.rfind("https://", 0) != 0) || u.size() < 10 ||
        u.find_first_of(" \t\r\n") != std::string::npos)
        return "server.url must be a text such as http://127.0.0.1:8080";
    while (!u.empty() && u.back() == '/') u.pop_back();
    c.serverUrl = u;
    if (auto p = s.find("player"); p != s.end()) {
        if (!p->is_string() || !IsServerPlayer(p->get<std::string>()))
            return "server.player must be 1 to 40 letters, digits, spaces, '.', '_' or '-'";
        c.serverPlayer = p->get<std::string>();
    }
    return {};
}

std::string ParseGameServices(const json& s, GameServicesConfig& c) {
    static const char* kKnown[] = {"leaderboard", "localPlayer", "achievements", "forceSignInFailure",
                                   "server"};
    for (const auto& item : s.items())
        if (const std::string& name = item.key();
            std::none_of(std::begin(kKnown), std::end(kKnown), [&](const char* k) { return name == k; }))
            return engine::OneLine(name) + " is not a gameServices setting";

    auto lb = s.find("leaderboard");
    if (lb == s.end()) return "leaderboard is missing";
    if (!lb->is_string() || !IsIdentifier(lb->get<std::string>()))
        return "leaderboard must be an 18-character identifier (letters, digits, _ or -)";
    c.leaderboard = lb->get<std::string>();

    if (auto p = s.find("localPlayer"); p != s.end()) {
        if (!p->is_string() || p->get<std::string>().empty() || p->get<std::string>().size() > 32)
            return "localPlayer must be a text of 1 to 32 characters";
        c.localPlayer = p->get<std::string>();
    }
    if (auto e = Bool(s, "forceSignInFailure", c.forceSignInFailure); !e.empty()) return e;
    // The whole server object is optional; when it is absent, serverUrl stays empty.
    if (auto server = s.find("server"); server != s.end())
        if (std::string e = ParseScoreServer(*server, c); !e.empty()) return e;

    auto ach = s.find("achievements");
    if (ach == s.end()) return "achievements is missing";
    if (!ach->is_object()) return "achievements must be an object of key name: identifier";
    // This pass catches names that are not in the key table, and the next one catches keys the
    // file lacks. Together they make the file's names match the table exactly.
    for (const auto& [name, v] : ach->items())
        if (std::find(AchievementKeys().begin(), AchievementKeys().end(), name) == AchievementKeys().end())
            return "achievements." + engine::OneLine(name) + " is not an achievement key name";
    // Walking the key table, not the file's object, gives c.achievements the table's order
    // whatever order the file uses. Entries are appended, so `c` must arrive with an empty list,
    // as the fresh config in ParseServicesConfig does.
    for (std::string_view key : AchievementKeys()) {
        auto it = ach->find(std::string(key));
        std::string where = "achievements." + std::string(key);
        if (it == ach->end()) return where + " is missing";
        if (!it->is_string() || !IsIdentifier(it->get<std::string>()))
            return where + " must be an 18-character identifier (letters, digits, _ or -)";
        c.achievements.emplace_back(std::string(key), it->get<std::string>());
    }
    return {};
}

// Read once from the game's data; shared with every world made inside the context that read it.
struct Current {
    static constexpr bool kSharedWithNewWorlds = true;
    ServicesConfig config;
};
// Returns a reference to the context's own copy, so Services and InstallServicesConfig work on the
// same object.
ServicesConfig& current() {
    return engine::Context::Current().Get<Current>().config;
}

}  // namespace

// The list is built on the first call from the entries of the .inc file, each turned into a string
// literal by the macro. The views point at those literals, so they stay valid for the whole run.
const std::vector<std::string_view>& AchievementKeys() {
    static const std::vector<std::string_view> keys = {
#define HOPPER_ACHIEVEMENT_KEY(name) #name,
#include "services/achievement_keys.inc"
#undef HOPPER_ACHIEVEMENT_KEY
    };
    return keys;
}

engine::Result<ServicesConfig> ParseServicesConfig(std::string_view jsonText, const std::string& fileName) {
    auto parsed = engine::ParseJsonText(jsonText);
    if (!parsed) return engine::Error{fileName + ": " + parsed.error()};
    const json& doc = *parsed;
    if (!doc.is_object()) return engine::Error{fileName + ": must be a JSON object"};
    ServicesConfig config;
    struct Section {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing; each one
        // picks its own part of the config for its parser.
        std::string (*parse)(const json&, ServicesConfig&);
    };
    const Section sections[] = {
        {"ads", [](const json& s, ServicesConfig& c) { return ParseAds(s, c.ads); }},
        {"gameServices",
         [](const json& s, ServicesConfig& c) { return ParseGameServices(s, c.gameServices); }},
    };
    for (const Section& section : sections) {
        auto it = doc.find(section.name);
        if (it == doc.end()) return engine::Error{fileName + ": missing object \"" + section.name + "\""};
        if (!it->is_object()) return engine::Error{fileName + ": \"" + section.name + "\" must be an object"};
        if (std::string e = section.parse(*it, config); !e.empty())
            return engine::Error{fileName + ": " + section.name + "." + e};
    }
    return config;
}

// A read failure passes on the asset reader's error; a parse failure names the path that PathOf
// gives for the file.
engine::Result<ServicesConfig> LoadServicesConfig() {
    auto text = engine::Assets::ReadText(kConfigFile);
    if (!text.ok()) return engine::Error{text.error()};
    return ParseServicesConfig(*text, engine::Assets::PathOf(kConfigFile));
}

const ServicesConfig& Services() {
    return current();
}
// Replaces the whole configuration in place. A reference from Services in the same context then
// sees the new values, but references or iterators into its old strings and lists must not be kept
// across this call.
void InstallServicesConfig(ServicesConfig config) {
    current() = std::move(config);
}

}  // namespace hopper
