#include "platform/file_prefs_storage.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/log.h"
#include "engine/prefs_document.h"
#include "platform/atomic_file.h"

namespace platform {
namespace {

// An unset variable and an empty one both count as not absolute.
bool Absolute(const char* dir) {
    return dir != nullptr && dir[0] == '/';
}

std::optional<std::string> PasswdHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no size, hence the fixed fallback.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A user without an entry is not an error for getpwuid_r: it returns 0 and leaves `found`
    // null.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr)
        return std::nullopt;
    // pw_dir points into `buffer`, which ends with this function, so the text is copied out.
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
    // The password database is asked only when neither variable is usable.
    if (Absolute(xdg) || Absolute(home)) return DataDirFrom(xdg, home, std::nullopt);
    return DataDirFrom(xdg, home, PasswdHome());
}

// path_ is built from dir_, which works because dir_ is declared first in the class and so is
// initialised first.
FilePrefsStorage::FilePrefsStorage(std::string dataDir)
    : dir_(std::move(dataDir)), path_(dir_ + "/prefs.json") {}

engine::PrefsEntries FilePrefsStorage::Load() {
    refuseSaves_.clear();
    journal_.Close();
    savedKnown_ = false;
    saved_.clear();
    // Beside the file the store is written to; a link that leads nowhere gets no journal (every save
    // then meets the refusal of the file itself).
    journalPath_.clear();
    if (auto target = WriteTarget(path_); target.ok()) journalPath_ = *target + ".journal";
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
    if (!read->has_value()) return ReplayJournal({});
    const FileText& file = **read;

    engine::PrefsDocument doc = engine::ParsePrefsDocument(file.bytes);
    if (file.tooLarge) {
        doc.damaged = true;
        ++doc.unreadable;
        doc.problem = "larger than " + std::to_string(engine::kMaxPrefsDocumentBytes) + " bytes";
    }
    if (!doc.damaged) return ReplayJournal(std::move(doc.entries));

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
    return ReplayJournal(std::move(doc.entries));
}

engine::PrefsEntries FilePrefsStorage::ReplayJournal(engine::PrefsEntries entries) {
    if (journalPath_.empty()) return entries;
    auto read = ReadFileCapped(journalPath_, engine::kMaxPrefsDocumentBytes + kJournalFoldBytes);
    if (!read.ok()) {
        refuseSaves_ = read.error();
        engine::Debug::LogError("prefs: " + read.error() +
                                "; playing without its latest changes and not saving");
        return entries;
    }
    bool any = false;
    if (read->has_value()) {
        const FileText& file = **read;
        any = !file.bytes.empty();
        // One line a save: an object of the entries it changed (a text, or null for one removed). A
        // last line with no end is a save the game was killed in: it never counted.
        std::string problem = file.tooLarge ? "longer than a journal grows" : "";
        for (size_t at = 0; problem.empty();) {
            const size_t end = file.bytes.find('\n', at);
            if (end == std::string::npos) break;
            const nlohmann::json line =
                nlohmann::json::parse(std::string_view(file.bytes).substr(at, end - at), nullptr, false);
            at = end + 1;
            bool whole = line.is_object();
            if (whole)
                for (const auto& [name, value] : line.items())
                    whole = whole && (value.is_string() || value.is_null());
            if (!whole) {
                problem = "a line that is not a change of entries";
                break;
            }
            for (const auto& [name, value] : line.items())
                if (value.is_null())
                    entries.erase(name);
                else
                    entries[name] = value.get<std::string>();
        }
        if (!problem.empty()) {
            // As for the file: what could not be read stays on disk, and the player hears of it once.
            auto aside = CopyAside(journalPath_, file.bytes);
            engine::PlayerPrefs::ReportUnreadable();
            if (!aside.ok()) {
                refuseSaves_ = journalPath_ + " could not all be read and could not be kept aside";
                engine::Debug::LogError("prefs: " + journalPath_ + " could not all be read (" + problem +
                                        ") and could not be kept aside (" + aside.error() +
                                        "); playing with what it held up to there and not saving over it");
                return entries;
            }
            engine::Debug::LogError("prefs: " + journalPath_ + " could not all be read (" + problem +
                                    "); kept it as " + *aside + " and went on with what it held up to there");
        }
    }
    // The journal is folded into the file now, so a start that follows a kill begins clean; a
    // journal that cannot be opened only means every save writes the whole file.
    if (any) {
        (void)Rewrite(entries, Durability::Durable);
    } else if (journal_.Open(journalPath_).ok()) {
        saved_ = entries;
        savedKnown_ = journal_.size() == 0;
    }
    return entries;
}

engine::Status FilePrefsStorage::Rewrite(const engine::PrefsEntries& entries, Durability durability) {
    auto text = formatter_.Format(entries);
    if (!text.ok()) return engine::Error{text.error()};
    if (engine::Status written = WriteFileAtomically(path_, *text, durability); !written.ok()) return written;
    saved_ = entries;
    savedKnown_ = true;
    // Emptied only once the file holds all it said: a kill in between replays lines the file already has.
    if (!journal_.open() && !journalPath_.empty()) (void)journal_.Open(journalPath_);
    if (journal_.open() && !journal_.Clear().ok()) journal_.Close();
    return {};
}

engine::Status FilePrefsStorage::Save(const engine::PrefsEntries& entries) {
    if (!refuseSaves_.empty()) return engine::Error{"not saving: " + refuseSaves_};
    // The journal's file must still be in the folder (a player may have removed the folder).
    const bool journalThere = journal_.open() && journal_.linked();
    if (!savedKnown_ || !journalThere || journal_.size() > kJournalFoldBytes) {
        if (engine::Status made = EnsureDirectory(dir_); !made.ok()) return made;
        if (journal_.open() && !journalThere) journal_.Close();
        return Rewrite(entries, Durability::Lazy);
    }
    // What changed since the last save, in name order (both lists are).
    nlohmann::json changes = nlohmann::json::object();
    auto was = saved_.begin();
    for (const auto& [name, value] : entries) {
        for (; was != saved_.end() && was->first < name; ++was) changes[was->first] = nullptr;
        if (was != saved_.end() && was->first == name) {
            if (was->second != value) changes[name] = value;
            ++was;
        } else {
            changes[name] = value;
        }
    }
    for (; was != saved_.end(); ++was) changes[was->first] = nullptr;
    if (changes.empty()) return {};
    // The same bounds as a whole file (and the same words when one is crossed).
    if (auto size = formatter_.Measure(entries); !size.ok()) return engine::Error{size.error()};
    if (engine::Status appended = journal_.Append(changes.dump() + "\n"); !appended.ok()) {
        // Nothing of the line stays; the whole file takes the change instead.
        journal_.Close();
        return Rewrite(entries, Durability::Lazy);
    }
    for (const auto& [name, value] : changes.items())
        if (value.is_null())
            saved_.erase(name);
        else
            saved_[name] = value.get<std::string>();
    return {};
}

engine::Status FilePrefsStorage::Sync() {
    if (!refuseSaves_.empty()) return {};
    if (!savedKnown_ || (journal_.open() && journal_.size() == 0)) return SyncFile(path_);
    return Rewrite(saved_, Durability::Durable);
}

void AttachFilePrefs(const std::string& dataDir) {
    engine::PlayerPrefs::Attach(std::make_unique<FilePrefsStorage>(dataDir));
}

}  // namespace platform
