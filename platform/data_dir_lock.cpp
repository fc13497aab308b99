/*
 * Holds an exclusive, non-blocking flock on a file in the data folder, remembering the descriptor
 * per folder so that it stays open.
 */
#include "platform/data_dir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "platform/atomic_file.h"

namespace platform {
namespace {

// Folder -> the open lock file; never closed: the lock lasts as long as the process.
std::map<std::string, int>& held() {
    static std::map<std::string, int> fds;
    return fds;
}

}  // namespace

engine::Status LockDataDir(const std::string& dataDir) {
    // A second open would have its own lock state, and its flock would clash with the one this
    // process already holds.
    if (held().count(dataDir)) return {};
    if (engine::Status made = EnsureDirectory(dataDir); !made.ok()) return made;
    const std::string path = dataDir + "/lock";
    // O_CLOEXEC keeps a program started from this one from inheriting the descriptor and holding
    // the lock on.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return engine::Error{"cannot open " + path + ": " + std::strerror(errno)};
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // Saved first, because close may change errno.
        int why = errno;
        ::close(fd);
        if (why == EWOULDBLOCK)
            return engine::Error{"another copy of the game is already playing with the progress in " +
                                 dataDir + "; close it first (or give this one another --data-dir)"};
        return engine::Error{"cannot lock " + path + ": " + std::strerror(why)};
    }
    held()[dataDir] = fd;
    return {};
}

}  // namespace platform
