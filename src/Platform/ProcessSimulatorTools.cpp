/*
 * Runs the given executable to list the booted devices and returns what it wrote to standard
 * output. The child writes into a pipe, which is read to its end before the child is reaped, all
 * against one deadline. A timeout or a read error kills the child's process group and reaps the
 * child, and the partial output is dropped.
 */
#include "Platform/ProcessSimulatorTools.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quorvelin {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as a wait without end.
int millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

// Closes a descriptor once, whichever way the function is left.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    void reset() {
        if (m_fd >= 0) {
            ::close(m_fd);
            // Forgetting the number keeps the destructor from closing it again after it may have
            // been given to another file.
            m_fd = -1;
        }
    }

private:
    int m_fd;
};

// Waits for the child until the deadline; true when it was reaped.
bool reapBefore(pid_t pid, Clock::time_point deadline) {
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // An error other than an interruption means there is no such child to wait for, so it
        // counts as reaped and the caller does not kill that pid.
        if (done == pid || (done < 0 && errno != EINTR)) {
            return true;
        }
        if (millisecondsLeft(deadline) == 0) {
            return false;
        }
        // Standard output is already closed; nothing is left to wait on but the exit.
        ::poll(nullptr, 0, std::min(millisecondsLeft(deadline), 5));
    }
}

void killAndReap(pid_t pid) {
    // The child leads its own process group, so whatever it started goes with it.
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int status = 0;
    // Blocking is acceptable here because SIGKILL cannot be caught or ignored. An interrupted wait
    // is repeated, or the child would stay a zombie.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

ProcessSimulatorTools::ProcessSimulatorTools(std::string executable, std::chrono::milliseconds limit)
    : m_executable(std::move(executable))
    , m_limit(limit) {}

std::optional<std::string> ProcessSimulatorTools::bootedDevicesJson() {
    if (::access(m_executable.c_str(), X_OK) != 0) {
        return std::nullopt;
    }
    std::array<int, 2> fds{};
    // Close-on-exec keeps other spawned programs from inheriting the write end and holding off end
    // of file. The copy made by dup2 in the child does not carry the flag.
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    Descriptor readEnd(fds[0]);
    Descriptor writeEnd(fds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    // An ignored signal stays ignored across exec, so SIGPIPE is put back to its default for the
    // child.
    sigset_t defaults;
    ::sigemptyset(&defaults);
    ::sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    // The signal mask is inherited too; the child starts with nothing blocked.
    sigset_t none;
    ::sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setflags(&attributes,
                               POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> arguments{m_executable, "simctl", "list", "devices", "booted", "-j"};
    // Points into `arguments`, which must stay unchanged until the spawn has returned.
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, m_executable.c_str(), &actions, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    // Must be closed before reading: while this process holds a write end, the pipe never reports
    // end of file.
    writeEnd.reset();
    if (spawned != 0) {
        return std::nullopt;
    }

    const auto deadline = Clock::now() + m_limit;
    std::string output;
    std::array<char, 4096> buffer{};
    for (;;) {
        pollfd entry{readEnd.get(), POLLIN, 0};
        const int ready = ::poll(&entry, 1, millisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // Zero means that the deadline has passed.
        if (ready <= 0) {
            killAndReap(pid);
            return std::nullopt;
        }
        const ssize_t n = ::read(readEnd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            killAndReap(pid);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        output.append(buffer.data(), static_cast<std::size_t>(n));
    }
    // End of file shows only that the output was closed, not that the child has exited.
    if (!reapBefore(pid, deadline)) {
        killAndReap(pid);
        return std::nullopt;
    }
    return output;
}

} // namespace quorvelin
