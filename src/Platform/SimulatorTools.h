#pragma once

#include <optional>
#include <string>

namespace quorvelin {

// The Simulator tools' list of booted devices. Blocking: call it off the UI thread. Safe to call
// from one thread at a time.
class SimulatorTools {
public:
    virtual ~SimulatorTools() = default;
    // The standard output of `simctl list devices booted -j`; absent when the tools cannot be run
    // or did not finish in time.
    virtual std::optional<std::string> bootedDevicesJson() = 0;
};

} // namespace quorvelin
