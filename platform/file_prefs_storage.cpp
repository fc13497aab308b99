#include "platform/file_prefs_storage.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "platform/atomic_file.h"

namespace platform {
namespace {

// Why the text is not a stored preference file, or empty when it is one.
std::string Problem(const nlohmann::json& doc) {
    if (doc.is_discarded()) return "not JSON";
    if (!doc.is_object()) return "not a JSON object";
    for (const auto& [name, value] : doc.items())
        if (!value.is_string()) return "entry \"" + name + "\" is not a text";
    return {};
}

}  // namespace

std::string DefaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Relative values are to be ignored, as the XDG base directory rules say.
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/hopper";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/share/hopper";
    return ".hopper";
}

FilePrefsStorage::FilePrefsStorage(std::string dataDir)
    : dir_(std::move(dataDir)), path_(dir_ + "/prefs.json") {}

engine::PrefsEntries FilePrefsStorage::Load() {
    refuseSaves_.clear();
    if (engine::Status made = EnsureDirectory(dir_); !made.ok()) {
        engine::Debug::LogError("prefs: " + made.error() + "; preferences will not be saved");
        return {};
    }
    auto read = ReadWholeFile(path_);
    if (!read.ok()) {
        refuseSaves_ = read.error();
        engine::Debug::LogError("prefs: " + read.error() +
                                "; starting with defaults and leaving the file untouched");
        return {};
    }
    if (!read->has_value()) return {};

    nlohmann::json doc = nlohmann::json::parse(**read, nullptr, /*allow_exceptions=*/false);
    std::string problem = Problem(doc);
    if (problem.empty()) {
        engine::PrefsEntries entries;
        for (const auto& [name, value] : doc.items()) entries.emplace(name, value.get<std::string>());
        return entries;
    }
    auto aside = MoveAside(path_);
    if (aside.ok()) {
        engine::Debug::LogError("prefs: " + path_ + " is damaged (" + problem + "); kept it as " + *aside +
                                " and started with no saved preferences");
    } else {
        refuseSaves_ = path_ + " is damaged and could not be kept aside";
        engine::Debug::LogError("prefs: " + path_ + " is damaged (" + problem +
                                ") and could not be kept aside (" + aside.error() +
                                "); started with no saved preferences and will not write over it");
    }
    return {};
}

engine::Status FilePrefsStorage::Save(const engine::PrefsEntries& entries) {
    if (!refuseSaves_.empty()) return engine::Error{"not saving: " + refuseSaves_};
    if (engine::Status made = EnsureDirectory(dir_); !made.ok()) return made;
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [name, value] : entries) doc[name] = value;
    std::string text;
    try {
        text = doc.dump(1) + "\n";
    } catch (const nlohmann::json::exception& e) {
        return engine::Error{std::string("an entry is not valid UTF-8 text: ") + e.what()};
    }
    return WriteFileAtomically(path_, text);
}

void AttachFilePrefs(const std::string& dataDir) {
    engine::PlayerPrefs::Attach(std::make_unique<FilePrefsStorage>(dataDir));
}

}  // namespace platform
