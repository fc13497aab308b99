/*
 * Gives each test a scratch directory whose life is tied to a TempDir object, with helpers that
 * write and read whole files as raw bytes.
 */
#pragma once
// A fresh directory per test, removed afterwards.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

class TempDir {
public:
    TempDir() {
        static int counter = 0;
        // The process id separates parallel test runs and the counter separates directories within
        // one, as in hopper-test-123-1 and hopper-test-123-2.
        path_ = std::filesystem::temp_directory_path() /
                ("hopper-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        // Process ids are reused, so an earlier run may have left this name behind.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code form does not throw on a failed removal, which would end the program from
        // a destructor.
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string str() const { return path_.string(); }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace testsupport
