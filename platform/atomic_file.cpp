#include "platform/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform {
namespace fs = std::filesystem;
namespace {

bool stopBeforeRename = false;

engine::Error SystemError(const std::string& what, const std::string& path) {
    return engine::Error{what + " " + path + ": " + std::strerror(errno)};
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
    if (status.type() == fs::file_type::not_found) return std::optional<std::string>{};
    if (ec) return engine::Error{"cannot look at " + path + ": " + ec.message()};
    if (status.type() != fs::file_type::regular) return engine::Error{path + " is not a regular file"};
    std::ifstream in(path, std::ios::binary);
    if (!in) return SystemError("cannot open", path);
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return SystemError("cannot read", path);
    return std::optional<std::string>{text.str()};
}

engine::Status WriteFileAtomically(const std::string& path, std::string_view contents) {
    const std::string temp = path + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return SystemError("cannot create", temp);
    size_t done = 0;
    while (done < contents.size()) {
        ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            engine::Error failed = SystemError("cannot write", temp);
            ::close(fd);
            ::unlink(temp.c_str());
            return failed;
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) {
        engine::Error failed = SystemError("cannot flush", temp);
        ::close(fd);
        ::unlink(temp.c_str());
        return failed;
    }
    if (::close(fd) != 0) {
        engine::Error failed = SystemError("cannot close", temp);
        ::unlink(temp.c_str());
        return failed;
    }
    if (stopBeforeRename) return engine::Error{"stopped before renaming " + temp};
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        engine::Error failed = SystemError("cannot rename over", path);
        ::unlink(temp.c_str());
        return failed;
    }
    // The rename itself lives in the directory: flush it too, or a power cut may undo it.
    fs::path dir = fs::path(path).parent_path();
    int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

engine::Result<std::string> MoveAside(const std::string& path) {
    for (int n = 1; n < 100000; ++n) {
        std::string aside = path + ".damaged-" + std::to_string(n);
        std::error_code ec;
        bool taken = fs::exists(aside, ec);
        if (ec) return engine::Error{"cannot look at " + aside + ": " + ec.message()};
        if (taken) continue;
        if (::rename(path.c_str(), aside.c_str()) != 0) return SystemError("cannot rename", path);
        return aside;
    }
    return engine::Error{"no free name to keep " + path + " aside"};
}

void SetStopBeforeRenameForTests(bool stop) {
    stopBeforeRename = stop;
}

}  // namespace platform
