#pragma once
// Small file helpers for the data directory: capped whole-file reads, all-or-nothing writes through
// exclusively created temporary files, and keeping a damaged file aside instead of writing over it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/result.h"

namespace platform {

// Creates the directory (and its parents) when it does not exist.
engine::Status EnsureDirectory(const std::string& dir);

// The file's bytes; nullopt when there is no such file; an error when it exists but cannot be read.
engine::Result<std::optional<std::string>> ReadWholeFile(const std::string& path);

struct FileText {
    std::string bytes;      // at most the cap asked for
    bool tooLarge = false;  // the file holds more than that
};

// The file's bytes, at most `cap` of them; nullopt when there is no such file; an error when it
// exists but cannot be read or is not a regular file. A link is followed.
engine::Result<std::optional<FileText>> ReadFileCapped(const std::string& path, size_t cap);

// Where a write to `path` lands: `path` itself, or, when `path` is a link, the file it leads to, so
// that saving through a link keeps one store. An error for a link that leads nowhere.
engine::Result<std::string> WriteTarget(const std::string& path);

enum class Durability {
    Lazy,     // a killed process keeps the new file; a power cut may undo the change
    Durable,  // flushed to disk before and after the rename
};

// Writes a fresh, exclusively created temporary file beside the target (never following a link
// planted at its name), then renames it over the target: a crash at any point leaves either the old
// file or the new one, never a torn one.
engine::Status WriteFileAtomically(const std::string& path, std::string_view contents,
                                   Durability durability = Durability::Durable);

// Flushes the file (and the directory holding its name) to disk.
engine::Status SyncFile(const std::string& path);

// Renames `path` to the first free `path.damaged-<n>` (never replacing one) and returns the new name.
engine::Result<std::string> MoveAside(const std::string& path);

// Writes `bytes` to the first free `path.damaged-<n>` (created exclusively, flushed) and returns its
// name; `path` itself stays as it is.
engine::Result<std::string> CopyAside(const std::string& path, std::string_view bytes);

// Removes temporary files that a killed process left beside `path` (links are removed, not followed).
void RemoveStaleTemporaries(const std::string& path);

// Tests: when set, WriteFileAtomically stops after the temporary file is written, as if the
// process died before the rename, and reports an error.
void SetStopBeforeRenameForTests(bool stop);

// A file that grows by whole records, kept open: each Append is one write to the end, so a process
// killed during an Append leaves at most a cut-off last record, which its reader drops.
class AppendLog {
public:
    AppendLog() = default;
    AppendLog(const AppendLog&) = delete;
    AppendLog& operator=(const AppendLog&) = delete;
    ~AppendLog() { Close(); }

    // Opens `path` for appending, created (0600) when missing; a link planted at the name is refused.
    engine::Status Open(const std::string& path);
    void Close();
    bool open() const { return fd_ >= 0; }
    bool linked() const;  // still under a name (not removed since it was opened)
    size_t size() const { return size_; }
    engine::Status Append(std::string_view record);
    engine::Status Clear();  // back to empty
    engine::Status Sync();   // flushed to disk

private:
    int fd_ = -1;
    size_t size_ = 0;
    std::string path_;
};

// Tests: called at each step of WriteFileAtomically and of AppendLog::Append, so a test can end the
// process right there.
enum class WritePhase { Created, HalfWritten, Written, Renamed, AppendHalfWritten, Appended };
void SetWriteHookForTests(void (*hook)(WritePhase));

}  // namespace platform
