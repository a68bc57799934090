/*
 * Starts the built application under a private home directory and gives tests the means to wait
 * for it, watch it and end it. The constructor forks and executes the program; a caller then waits
 * for the port to answer, talks to it, and reads its standard error or its exit status. Waiting,
 * checking and stopping share one stored status, because a child can be reaped just once. The free
 * functions cover what surrounds a run: reading files, waiting for one to change and running shell
 * tools.
 */
#pragma once

// The built application as a process of its own, for the tests that drive it from outside.

#include "Server/HTTPServer.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quorvelin::testing {

using namespace std::chrono_literals;

// The application's fixed port: it must refuse to start beside itself, so no test can move it.
inline constexpr std::uint16_t kPort = 8377;

using Clock = std::chrono::steady_clock;

// A file that is missing or can't be opened reads as an empty string, so callers can poll for one
// that doesn't exist yet.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One run of the application with its standard error in a file.
class AppProcess {
public:
    AppProcess(const std::filesystem::path& home, const std::string& platform, const std::string& name)
        : m_stderr(home / (name + ".stderr")) {
        // Keyed by name so that the settings below replace inherited ones instead of adding a
        // second entry. The split is at the first equals sign: A=b=c becomes A with the value b=c.
        std::map<std::string, std::string> env;
        for (char** each = environ; *each != nullptr; ++each) {
            const std::string entry(*each);
            const auto equals = entry.find('=');
            env[entry.substr(0, equals)] = equals == std::string::npos ? "" : entry.substr(equals + 1);
        }
        std::filesystem::create_directories(home / "runtime");
        std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
        env["HOME"] = home.string();
        env["XDG_CONFIG_HOME"] = (home / ".config").string();
        env["XDG_RUNTIME_DIR"] = (home / "runtime").string();
        env["QT_QPA_PLATFORM"] = platform;
        std::vector<std::string> flat;
        for (const auto& [key, value] : env) {
            flat.push_back(key + "=" + value);
        }
        // Holds pointers into the strings of `flat`, which must not change or go away before
        // execve has run.
        std::vector<char*> envp;
        for (auto& entry : flat) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);

        // Everything that allocates is done before the fork, because a child forked from a
        // threaded process may hold a locked heap. The child makes just system calls, and exits
        // with 127 if the program can't be executed.
        const std::string errPath = m_stderr.string();
        m_pid = ::fork();
        if (m_pid == 0) {
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, STDERR_FILENO);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            char* argv[] = {const_cast<char*>(QUORVELIN_APP), nullptr};
            ::execve(QUORVELIN_APP, argv, envp.data());
            ::_exit(127);
        }
    }
    ~AppProcess() { stop(); }
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    pid_t pid() const { return m_pid; }
    std::string standardError() const { return readFile(m_stderr); }

    // The exit status once the process has ended within `limit`; absent while it runs.
    std::optional<int> waitForExit(std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (!m_status) {
            int status = 0;
            // Asked before the deadline is checked, so a limit of zero still notices a process
            // that has ended.
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                // A death by signal maps to 128 plus its number, as shells do: SIGTERM, 15, gives
                // 143.
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (Clock::now() > deadline) {
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        return m_status;
    }
    bool running() { return !waitForExit(0ms); }

    // Until the port answers, as long as the process runs.
    bool waitUntilServing(std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        // An answer doesn't tell whose port it is, so the port must be free before the start. A
        // process that dies early ends the wait at once.
        while (Clock::now() < deadline && running()) {
            if (HTTPServer::isPortInUse(kPort, 200ms)) {
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // Safe to repeat: once a status is stored no signal is sent, since the system may have given
    // the pid to another process.
    void stop() {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGTERM);
            if (!waitForExit(10s)) {
                ::kill(m_pid, SIGKILL);
                waitForExit(10s);
            }
        }
    }

private:
    std::filesystem::path m_stderr;
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// Waits, without polling, for `file` to be replaced or written, and for `done` to hold of its text.
inline bool waitForFile(const std::filesystem::path& file,
                        const std::function<bool(const std::string&)>& done,
                        std::chrono::milliseconds limit) {
    // The directory is watched, not the file, so a rename over it is seen too. The watch is set
    // before the first read, so a change in between is queued.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ::inotify_add_watch(watch, file.parent_path().c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE);
    const auto deadline = Clock::now() + limit;
    bool ok = done(readFile(file));
    while (!ok && Clock::now() < deadline) {
        pollfd descriptor{watch, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // At least 1 ms, because a negative timeout would make poll wait forever.
        if (::poll(&descriptor, 1, int(std::max<std::int64_t>(left.count(), 1))) > 0) {
            char events[4096];
            // Drained so that the next poll blocks again; any event in the directory just leads to
            // another look at the file.
            [[maybe_unused]] const auto n = ::read(watch, events, sizeof events);
        }
        ok = done(readFile(file));
    }
    ::close(watch);
    return ok;
}

// The standard output of a shell command.
inline std::string shell(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        // Longer lines arrive in pieces of up to 255 characters and are joined here.
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        ::pclose(pipe);
    }
    return output;
}

} // namespace quorvelin::testing
