#include "platform/file_prefs_storage.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "engine/log.h"
#include "engine/prefs_document.h"
#include "platform/atomic_file.h"

namespace platform {
namespace {

bool Absolute(const char* dir) {
    return dir != nullptr && dir[0] == '/';
}

std::optional<std::string> PasswdHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr)
        return std::nullopt;
    return std::string(found->pw_dir);
}

}  // namespace

std::string DataDirFrom(const char* xdg, const char* home, const std::optional<std::string>& passwdHome) {
    // Relative values are to be ignored, as the XDG base directory rules say.
    if (Absolute(xdg)) return std::string(xdg) + "/hopper";
    if (Absolute(home)) return std::string(home) + "/.local/share/hopper";
    // Never the folder the game happens to be started from: progress would scatter.
    if (passwdHome && Absolute(passwdHome->c_str()) && *passwdHome != "/")
        return *passwdHome + "/.local/share/hopper";
    return {};
}

std::string DefaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (Absolute(xdg) || Absolute(home)) return DataDirFrom(xdg, home, std::nullopt);
    return DataDirFrom(xdg, home, PasswdHome());
}

FilePrefsStorage::FilePrefsStorage(std::string dataDir)
    : dir_(std::move(dataDir)), path_(dir_ + "/prefs.json") {}

engine::PrefsEntries FilePrefsStorage::Load() {
    refuseSaves_.clear();
    if (engine::Status made = EnsureDirectory(dir_); !made.ok()) {
        engine::Debug::LogError("prefs: " + made.error() + "; preferences will not be saved");
        return {};
    }
    RemoveStaleTemporaries(path_);
    if (auto target = WriteTarget(path_); target.ok() && *target != path_) RemoveStaleTemporaries(*target);

    auto read = ReadFileCapped(path_, engine::kMaxPrefsDocumentBytes);
    if (!read.ok()) {
        refuseSaves_ = read.error();
        engine::Debug::LogError("prefs: " + read.error() +
                                "; starting with defaults and leaving the file untouched");
        return {};
    }
    if (!read->has_value()) return {};
    const FileText& file = **read;

    engine::PrefsDocument doc = engine::ParsePrefsDocument(file.bytes);
    if (file.tooLarge) {
        doc.damaged = true;
        ++doc.unreadable;
        doc.problem = "larger than " + std::to_string(engine::kMaxPrefsDocumentBytes) + " bytes";
    }
    if (!doc.damaged) return std::move(doc.entries);

    // What could not be read stays on disk as it was: a copy (or, for a file over the cap, the file
    // itself) under a new name, before anything is written over it.
    auto aside = file.tooLarge ? MoveAside(path_) : CopyAside(path_, file.bytes);
    const std::string kept =
        std::to_string(doc.entries.size()) + " readable entr" + (doc.entries.size() == 1 ? "y" : "ies");
    if (!aside.ok()) {
        refuseSaves_ = path_ + " could not all be read and could not be kept aside";
        engine::Debug::LogError("prefs: " + path_ + " could not all be read (" + doc.problem +
                                ") and could not be kept aside (" + aside.error() + "); playing with its " +
                                kept + " and not saving over it");
        if (doc.unreadable > 0) engine::PlayerPrefs::ReportUnreadable();
        return std::move(doc.entries);
    }
    engine::Debug::LogError("prefs: " + path_ + " could not all be read (" + doc.problem + "); kept it as " +
                            *aside + " and went on with its " + kept);
    if (doc.unreadable > 0) engine::PlayerPrefs::ReportUnreadable();
    // Replace the damaged file now, so the next start reads a whole one and the player hears of the
    // damage once.
    if (auto text = engine::FormatPrefsDocument(doc.entries); text.ok())
        (void)WriteFileAtomically(path_, *text, Durability::Durable);
    return std::move(doc.entries);
}

engine::Status FilePrefsStorage::Save(const engine::PrefsEntries& entries) {
    if (!refuseSaves_.empty()) return engine::Error{"not saving: " + refuseSaves_};
    if (engine::Status made = EnsureDirectory(dir_); !made.ok()) return made;
    auto text = formatter_.Format(entries);
    if (!text.ok()) return engine::Error{text.error()};
    return WriteFileAtomically(path_, *text, Durability::Lazy);
}

engine::Status FilePrefsStorage::Sync() {
    if (!refuseSaves_.empty()) return {};
    return SyncFile(path_);
}

void AttachFilePrefs(const std::string& dataDir) {
    engine::PlayerPrefs::Attach(std::make_unique<FilePrefsStorage>(dataDir));
}

}  // namespace platform
