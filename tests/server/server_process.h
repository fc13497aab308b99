#pragma once
// A real hopper-server on loopback for the tests: started as its own process, stopped (or killed)
// by the test. With HOPPER_TEST_DB set (a postgresql:// URL) it keeps its scores there, and every
// start of a fresh test empties that database first; otherwise SQLite in a temporary folder.
#include <fcntl.h>
#include <httplib.h>
#include <map>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <pqxx/pqxx>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace servertest {

inline const char* PostgresUrl() {
    const char* url = std::getenv("HOPPER_TEST_DB");
    return url && *url ? url : nullptr;
}

inline void EmptyPostgres() {
    if (!PostgresUrl()) return;
    pqxx::connection c(PostgresUrl());
    pqxx::work w(c);
    // Every table, whatever the schema's version.
    w.exec("DROP SCHEMA public CASCADE");
    w.exec("CREATE SCHEMA public");
    w.commit();
}

class ServerProcess {
public:
    explicit ServerProcess(std::string dataDir) : dataDir_(std::move(dataDir)) {}
    ~ServerProcess() { Stop(); }

    // Starts it with `extra` options; the port is the one it was given, or the free one it took.
    // False (with its output in `log`) when it did not come up.
    bool Start(std::vector<std::string> extra = {}, int port = 0) {
        std::vector<std::string> args = wrapper;
        args.insert(args.end(), {HOPPER_SERVER_BINARY, "--port", std::to_string(port)});
        if (PostgresUrl()) {
            args.push_back("--db");
            args.push_back(PostgresUrl());
        } else {
            args.push_back("--data-dir");
            args.push_back(dataDir_);
        }
        args.insert(args.end(), extra.begin(), extra.end());
        // Checks in the sanitizer build on a busy machine are slow: a generous CPU budget, unless
        // the test is about the budget.
        if (std::find(extra.begin(), extra.end(), "--cpu-seconds") == extra.end()) {
            args.push_back("--cpu-seconds");
            args.push_back("60");
        }
        // Two checkers are plenty for a test and keep many servers side by side light.
        if (std::find(extra.begin(), extra.end(), "--workers") == extra.end()) {
            args.push_back("--workers");
            args.push_back("2");
        }
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        // Its log (one JSON line an event) goes to a file the test can read.
        posix_spawn_file_actions_addopen(&fa, 2, logPath().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = posix_spawn(&pid_, args[0].c_str(), &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        if (rc != 0) {
            close(out[0]);
            pid_ = -1;
            return false;
        }
        // The first line says where it listens; end of output before it means it gave up.
        std::string line;
        char ch;
        while (::read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
        close(out[0]);
        log = line;
        const std::string tag = "listening on http://127.0.0.1:";
        auto at = line.find(tag);
        if (at == std::string::npos) {
            Wait();
            return false;
        }
        port_ = std::atoi(line.c_str() + at + tag.size());
        return port_ > 0;
    }

    void Stop(int signal = SIGTERM) {
        if (pid_ <= 0) return;
        kill(pid_, signal);
        Wait();
    }
    // Sends a signal and leaves the server to it.
    void Signal(int signal) {
        if (pid_ > 0) kill(pid_, signal);
    }
    // Waits for the server to end; its wait status.
    int WaitExit() { return Wait(); }
    // The processes it started (its checkers).
    std::vector<pid_t> Children() const {
        std::vector<pid_t> out;
        std::error_code ec;
        for (const auto& task :
             std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/task", ec)) {
            std::ifstream in(task.path() / "children");
            for (pid_t p; in >> p;) out.push_back(p);
        }
        return out;
    }
    void Kill() { Stop(SIGKILL); }

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    std::string logPath() const { return dataDir_ + "/server.log"; }
    // What it has logged so far.
    std::string Log() const { return testsupport::ReadFile(logPath()); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    httplib::Client Client() const {
        httplib::Client c("127.0.0.1", port_);
        c.set_read_timeout(60, 0);
        return c;
    }
    // Posts a run as the game does: under a name it claimed, with the token its first run was given.
    httplib::Result PostRun(const std::string& player, const std::string& replay) {
        auto c = Client();
        httplib::Headers headers;
        if (auto t = tokens_.find(player); t != tokens_.end()) headers.emplace("Authorization", "Bearer " + t->second);
        auto r = c.Post("/v1/runs", headers, nlohmann::json{{"player", player}, {"replay", replay}}.dump(),
                        "application/json");
        if (r && r->status == 201) {
            auto body = nlohmann::json::parse(r->body, nullptr, false);
            if (body.is_object() && body.contains("token")) tokens_[player] = body["token"];
        }
        return r;
    }

    std::string log;
    // A command the server is started under, e.g. {"/usr/bin/prlimit", "--fsize=65536"}.
    std::vector<std::string> wrapper;

private:
    int Wait() {
        int status = 0;
        if (pid_ > 0) waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

    std::string dataDir_;
    std::map<std::string, std::string> tokens_;  // name -> token
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace servertest
