/*
 * Starts a helper program with its output on a pipe, hands that output out line by line and ends
 * the program again. Start stores the process id and the pipe's read end, ReadLine keeps bytes not
 * yet handed out in pending_, and Stop resets all three, so an object can be started again. Two
 * free functions help around this, one looking a program up on PATH and one polling until a path
 * exists.
 */
#include "child_process.h"

#include "test_helpers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace kptest {

ChildProcess::~ChildProcess() {
    Stop();
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    // A second Start ends the earlier program first; otherwise its process id and pipe would be
    // overwritten and lost.
    Stop();
    if (argv.empty()) return false;
    int fds[2];
    // Close-on-exec keeps both original ends out of the program; only the copy made on descriptor
    // 1 stays open there.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

    std::vector<std::string> envStrings = MergedEnvironment(env);
    std::vector<char*> envp, args;
    // The pointers lead into envStrings and argCopy, so neither may change or go before the spawn
    // call.
    for (std::string& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (std::string& s : argCopy) args.push_back(s.data());
    args.push_back(nullptr);

    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    // The parent's write end is closed next. If it stayed open, read would never report the end of
    // the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return false;
    }
    pid_ = pid;
    out_ = fds[0];
    return true;
}

std::string ChildProcess::ReadLine(int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        // One read may bring several lines: after "a\nb\nc", two calls return "a" and "b" without
        // polling, and "c" waits for more.
        size_t nl = pending_.find('\n');
        if (nl != std::string::npos) {
            std::string line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return line;
        }
        if (out_ < 0) return {};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        pollfd p{out_, POLLIN, 0};
        // A time-out or an interrupted poll goes round again, where the deadline check decides.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[512];
        ssize_t n = ::read(out_, buf, sizeof buf);
        if (n <= 0) {
            ::close(out_);
            out_ = -1;
            // Text without a final newline is returned once; later calls find no pipe and return
            // empty.
            std::string rest = pending_;
            pending_.clear();
            return rest;
        }
        pending_.append(buf, static_cast<size_t>(n));
    }
}

void ChildProcess::Stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        // Allows about two seconds (100 times 20 ms) before SIGKILL.
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    if (out_ >= 0) {
        ::close(out_);
        out_ = -1;
    }
    pending_.clear();
}

bool HaveProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // With "/usr/bin:/bin", start goes 0, 9, then 14, which is past the length of 13 and ends the
    // loop.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

bool WaitForPath(const std::string& path, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    struct stat st {};
    // The path is tested before the clock, so an existing one succeeds even with a time-out of 0.
    while (::stat(path.c_str(), &st) != 0) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace kptest
