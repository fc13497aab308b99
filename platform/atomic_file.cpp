/*
 * Reads, replaces, sets aside and appends to files through POSIX calls, handing most failures back
 * as error values that carry the system's message. A replacement goes through a temporary file in
 * the target's own directory: created, written, flushed if durable, closed, then renamed over the
 * target, and that order is what keeps the old file whole until the new one is complete. Links are
 * resolved before a replacement or a flush. An append log instead keeps one descriptor open and
 * tracks the length of its complete records, so a failed append can be cut back to it. Test hooks
 * held in the current engine context can interrupt either path.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/context.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

// Fault drills of the store's tests, per game (the score client's sender thread has none).
struct Drills {
    // Unlike a real failure, this stop leaves the temporary file on disk, as a killed process
    // would.
    bool stopBeforeRename = false;
    void (*writeHook)(WritePhase) = nullptr;
};
Drills& drills() {
    return engine::Context::Current().Get<Drills>();
}

// Does nothing while no hook is set. The hook runs synchronously, between the step just finished
// and the next.
void Reached(WritePhase phase) {
    if (auto hook = drills().writeHook) hook(phase);
}

// Reads errno at the moment of the call, so build the error before any cleanup that may overwrite
// errno.
engine::Error SystemError(const std::string& what, const std::string& path) {
    return engine::Error{what + " " + path + ": " + std::strerror(errno)};
}

// Temporary files are named ".<name>.tmp-<random>" beside the file they replace.
std::string TempPrefix(const fs::path& target) {
    // For "data/save.json" this gives ".save.json.tmp-". RemoveStaleTemporaries recognises
    // leftovers by the same prefix, so both must keep using this function.
    return "." + target.filename().string() + ".tmp-";
}

std::string RandomSuffix() {
    static const char* digits = "0123456789abcdef";
    unsigned char raw[8];
    std::random_device device;  // the system's random source
    for (auto& b : raw) b = static_cast<unsigned char>(device());
    std::string out;
    // High four bits first: byte 0xa3 becomes "a3", so eight bytes give 16 digits.
    for (unsigned char b : raw) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// A single write may take fewer bytes than asked, so the loop goes on from where it stopped. An
// interrupted call is repeated; a return of 0 ends the loop as a failure instead of spinning.
// Empty contents succeed without a write.
engine::Status WriteAll(int fd, std::string_view contents, const std::string& path) {
    size_t done = 0;
    while (done < contents.size()) {
        ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return SystemError("cannot write", path);
        done += static_cast<size_t>(n);
    }
    return {};
}

// A new file that did not exist before under any name we choose, link or not.
engine::Result<std::pair<int, std::string>> CreateExclusive(const fs::path& dir, const std::string& prefix,
                                                            mode_t mode) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = (dir / (prefix + RandomSuffix())).string();
        // O_EXCL makes the open fail with EEXIST when the name is taken, even by a dangling link.
        // That case draws a new suffix, up to 16 times; other errors end the search. The caller
        // owns the returned descriptor.
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) return std::pair{fd, name};
        if (errno != EEXIST) return SystemError("cannot create", name);
    }
    return engine::Error{"no free temporary name in " + dir.string()};
}

engine::Status SyncDirectory(const fs::path& dir) {
    // A bare file name has an empty parent path, which here means the current directory.
    int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return SystemError("cannot open", dir.string());
    int rc = ::fsync(dirFd);
    ::close(dirFd);
    if (rc != 0) return SystemError("cannot flush", dir.string());
    return {};
}

}  // namespace

engine::Status EnsureDirectory(const std::string& dir) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return {};
    fs::create_directories(dir, ec);
    if (ec) return engine::Error{"cannot create directory " + dir + ": " + ec.message()};
    return {};
}

engine::Result<std::optional<std::string>> ReadWholeFile(const std::string& path) {
    std::error_code ec;
    auto status = fs::status(path, ec);
    // Tested before ec, because a missing file may also set ec, and absence is a normal answer
    // here.
    if (status.type() == fs::file_type::not_found) return std::optional<std::string>{};
    if (ec) return engine::Error{"cannot look at " + path + ": " + ec.message()};
    if (status.type() != fs::file_type::regular) return engine::Error{path + " is not a regular file"};
    std::ifstream in(path, std::ios::binary);
    if (!in) return SystemError("cannot open", path);
    std::ostringstream text;
    // An empty file sets the fail bit on the string stream, not on the input, so it still comes
    // back as an empty string.
    text << in.rdbuf();
    if (in.bad()) return SystemError("cannot read", path);
    return std::optional<std::string>{text.str()};
}

// Asks for one byte more than the cap, to tell a full file from an oversized one. With cap 4, a
// 6-byte file stops at done = 5: tooLarge is set and 4 bytes are kept. A 4-byte file ends at done
// = 4 and is not too large. The buffer of cap + 1 bytes is allocated up front, so cap must stay
// below the largest size_t.
engine::Result<std::optional<FileText>> ReadFileCapped(const std::string& path, size_t cap) {
    // O_NONBLOCK: a fifo planted at the name must not hang the start-up; it is refused below.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return std::optional<FileText>{};
        return SystemError("cannot open", path);
    }
    struct stat st {};
    // Checked on the open descriptor, so the file tested is the very file read, even if the name
    // changes meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return engine::Error{path + " is not a regular file"};
    }
    FileText out;
    out.bytes.resize(cap + 1);
    size_t done = 0;
    while (done < cap + 1) {
        ssize_t n = ::read(fd, out.bytes.data() + done, cap + 1 - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Built before the close, which could overwrite errno.
            engine::Error failed = SystemError("cannot read", path);
            ::close(fd);
            return failed;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    out.tooLarge = done > cap;
    out.bytes.resize(std::min(done, cap));
    return std::optional<FileText>{std::move(out)};
}

engine::Result<std::string> WriteTarget(const std::string& path) {
    struct stat st {};
    // lstat looks at the link itself. A path that does not exist yet is returned unchanged, so a
    // first save can create it.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::error_code ec;
    // Follows a whole chain of links and needs the final file to exist, hence the error for a
    // dangling link.
    fs::path target = fs::canonical(path, ec);
    if (ec) return engine::Error{path + " is a link to a file that cannot be reached (" + ec.message() + ")"};
    return target.string();
}

engine::Status WriteFileAtomically(const std::string& path, std::string_view contents,
                                   Durability durability) {
    // Resolved first because a rename replaces the name it is given: done on a link, it would swap
    // the link for a plain file.
    auto target = WriteTarget(path);
    if (!target.ok()) return engine::Error{target.error()};
    const fs::path file = *target;
    const fs::path dir = file.parent_path();

    // Keep the permissions a player gave the file; a new file is theirs alone.
    mode_t mode = 0600;
    if (struct stat st{}; ::stat(file.c_str(), &st) == 0) mode = st.st_mode & 07777;
    // Placed in the target's directory because rename cannot move a file across file systems.
    auto created = CreateExclusive(dir, TempPrefix(file), mode);
    if (!created.ok()) return engine::Error{created.error()};
    auto [fd, temp] = *created;
    // For failures while the descriptor is still open. The error arrives already built, so errno
    // was read before this cleanup runs.
    auto fail = [&, fd = fd, temp = temp](engine::Error e) -> engine::Status {
        ::close(fd);
        ::unlink(temp.c_str());
        return e;
    };
    Reached(WritePhase::Created);
    // Split so the hook can fire midway: 7 bytes go as 3 and 4.
    const size_t half = contents.size() / 2;
    engine::Status written = WriteAll(fd, contents.substr(0, half), temp);
    if (written.ok()) {
        Reached(WritePhase::HalfWritten);
        written = WriteAll(fd, contents.substr(half), temp);
    }
    if (!written.ok()) return fail(engine::Error{written.error()});
    // Must come before the rename, or a power cut could leave the final name on contents that
    // never reached the disk.
    if (durability == Durability::Durable && ::fsync(fd) != 0) return fail(SystemError("cannot flush", temp));
    // A close can report a late write error. The descriptor must not be closed again after this,
    // so the cleanup here skips fail and just removes the file.
    if (::close(fd) != 0) {
        engine::Error failed = SystemError("cannot close", temp);
        ::unlink(temp.c_str());
        return failed;
    }
    Reached(WritePhase::Written);
    if (drills().stopBeforeRename) return engine::Error{"stopped before renaming " + temp};
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        engine::Error failed = SystemError("cannot rename over", file.string());
        ::unlink(temp.c_str());
        return failed;
    }
    Reached(WritePhase::Renamed);
    // The rename itself lives in the directory: flush it too, or a power cut may undo it.
    if (durability == Durability::Durable) (void)SyncDirectory(dir);
    return {};
}

engine::Status SyncFile(const std::string& path) {
    auto target = WriteTarget(path);
    if (!target.ok()) return engine::Error{target.error()};
    // A read-only descriptor is enough for fsync. The link was resolved above, so one found at
    // this name now is refused.
    int fd = ::open(target->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return SystemError("cannot open", *target);
    int rc = ::fsync(fd);
    ::close(fd);
    if (rc != 0) return SystemError("cannot flush", *target);
    return SyncDirectory(fs::path(*target).parent_path());
}

// Tries numbers from 1 up: with ".damaged-1" and ".damaged-2" taken, the file becomes
// ".damaged-3".
engine::Result<std::string> MoveAside(const std::string& path) {
    for (int n = 1; n < 100000; ++n) {
        std::string aside = path + ".damaged-" + std::to_string(n);
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
        // The kernel checks for the name and renames in one step, so nothing created in between
        // can be overwritten.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return aside;
        if (errno == EEXIST) continue;
        // These two codes mean the flag or the call is unsupported, and fall through to the check
        // below; other errors are final.
        if (errno != EINVAL && errno != ENOSYS) return SystemError("cannot rename", path);
#endif
        // A file system without no-replace renames: look first (racy, but the folder is ours).
        struct stat st {};
        // lstat rather than stat, so a dangling link counts as a taken name too.
        if (::lstat(aside.c_str(), &st) == 0) continue;
        if (::rename(path.c_str(), aside.c_str()) != 0) return SystemError("cannot rename", path);
        return aside;
    }
    return engine::Error{"no free name to keep " + path + " aside"};
}

// `path` is used for its name alone and never opened: the caller supplies the bytes it has already
// read.
engine::Result<std::string> CopyAside(const std::string& path, std::string_view bytes) {
    for (int n = 1; n < 100000; ++n) {
        std::string aside = path + ".damaged-" + std::to_string(n);
        int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return SystemError("cannot create", aside);
        }
        engine::Status written = WriteAll(fd, bytes, aside);
        if (written.ok() && ::fsync(fd) != 0) written = SystemError("cannot flush", aside);
        ::close(fd);
        // An incomplete copy is removed, so it can't pass for the kept file or use up a number.
        if (!written.ok()) {
            ::unlink(aside.c_str());
            return engine::Error{written.error()};
        }
        (void)SyncDirectory(fs::path(aside).parent_path());
        return aside;
    }
    return engine::Error{"no free name to keep a copy of " + path};
}

// Must not run while a WriteFileAtomically on the same path is under way: its temporary file
// matches the prefix and would be removed before the rename.
void RemoveStaleTemporaries(const std::string& path) {
    const fs::path file = path;
    const std::string prefix = TempPrefix(file);
    const std::string legacy = file.filename().string() + ".tmp";  // the fixed name older builds used
    std::error_code ec;
    fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    // A directory that is missing or can't be read sets ec, and the loop ends quietly.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) == 0 || name == legacy) ::unlink(it->path().c_str());
    }
}

// Closes any earlier log first, so after a failed Open no log is open.
engine::Status AppendLog::Open(const std::string& path) {
    Close();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return SystemError("cannot open", path);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return engine::Error{path + " is not a regular file"};
    }
    fd_ = fd;
    // Starts from the existing length, so that undoing a failed append keeps the records already
    // there.
    size_ = static_cast<size_t>(st.st_size);
    path_ = path;
    return {};
}

// A removed file stays writable through its descriptor, but its link count drops to 0; appends
// would then go to a file no name leads to.
bool AppendLog::linked() const {
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_nlink > 0;
}

void AppendLog::Close() {
    if (fd_ >= 0) ::close(fd_);
    // Makes a second Close harmless, such as the destructor's after an explicit one.
    fd_ = -1;
    size_ = 0;
}

// size_ moves only once the whole record is written. With size_ 100, a 40-byte record that fails
// after 25 bytes is truncated back to 100. This relies on no one else appending to the same file.
engine::Status AppendLog::Append(std::string_view record) {
    if (fd_ < 0) return engine::Error{"no log open"};
    // Two writes only where a test stops a process between them; otherwise the record goes in one.
    size_t at = 0;
    if (drills().writeHook) {
        const size_t half = record.size() / 2;
        if (engine::Status w = WriteAll(fd_, record.substr(0, half), path_); !w.ok()) {
            (void)::ftruncate(fd_, static_cast<off_t>(size_));
            return w;
        }
        Reached(WritePhase::AppendHalfWritten);
        at = half;
    }
    if (engine::Status w = WriteAll(fd_, record.substr(at), path_); !w.ok()) {
        // A record cut off by a full disk must not run into the next one: drop what got written.
        (void)::ftruncate(fd_, static_cast<off_t>(size_));
        return w;
    }
    size_ += record.size();
    Reached(WritePhase::Appended);
    return {};
}

engine::Status AppendLog::Clear() {
    if (fd_ < 0) return engine::Error{"no log open"};
    // The file was opened with O_APPEND, so the next write lands at the new end, offset 0, without
    // a seek.
    if (::ftruncate(fd_, 0) != 0) return SystemError("cannot empty", path_);
    size_ = 0;
    return {};
}

engine::Status AppendLog::Sync() {
    // With no log open there is nothing to flush, so this succeeds, where Append and Clear report
    // an error.
    if (fd_ < 0) return {};
    if (::fdatasync(fd_) != 0) return SystemError("cannot flush", path_);
    return {};
}

// Stays in force for the current context until set back to false.
void SetStopBeforeRenameForTests(bool stop) {
    drills().stopBeforeRename = stop;
}

// Passing nullptr removes the hook, and Append goes back to a single pass per record.
void SetWriteHookForTests(void (*hook)(WritePhase)) {
    drills().writeHook = hook;
}

}  // namespace platform
