#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace quorvelin::testing {

// One run of the built application under `home` (as HOME, with its own config and runtime folders)
// on the Qt platform `platform`, its standard error in home/<name>.stderr. Stopped (SIGTERM, then
// SIGKILL) when the object goes.
class AppProcess {
public:
    AppProcess(const std::filesystem::path& program, const std::filesystem::path& home,
               const std::string& platform, const std::string& name);
    ~AppProcess();
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    pid_t pid() const { return m_pid; }
    std::string standardError() const;

    // The exit status once the process has ended within `limit`; absent while it runs.
    std::optional<int> waitForExit(std::chrono::milliseconds limit);
    bool running();
    // Until `port` on loopback answers, as long as the process runs.
    bool waitUntilServing(std::uint16_t port, std::chrono::milliseconds limit);
    void stop();

private:
    std::filesystem::path m_stderr;
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

std::string readFile(const std::filesystem::path& path);
// Waits, without polling, for `file` to be replaced or written, and for `done` to hold of its text.
bool waitForFile(const std::filesystem::path& file, const std::function<bool(const std::string&)>& done,
                 std::chrono::milliseconds limit);
// The standard output of a shell command (the test's own fixed commands only).
std::string shell(const std::string& command);

} // namespace quorvelin::testing
