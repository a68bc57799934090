#pragma once

#include "Platform/SimulatorTools.h"

#include <chrono>
#include <string>

namespace quorvelin {

// Runs `<executable> simctl list devices booted -j` as a child process with its standard output
// piped and its standard error discarded. The exit status is not looked at. A child that has not
// finished within the time limit is killed, with everything it started, and gives nothing; an
// executable that does not exist starts no process and gives nothing.
class ProcessSimulatorTools : public SimulatorTools {
public:
    static constexpr std::chrono::milliseconds kDefaultLimit{10000};

    explicit ProcessSimulatorTools(std::string executable = "/usr/bin/xcrun",
                                   std::chrono::milliseconds limit = kDefaultLimit);

    std::optional<std::string> bootedDevicesJson() override;

private:
    std::string m_executable;
    std::chrono::milliseconds m_limit;
};

} // namespace quorvelin
