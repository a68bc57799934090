/*
 * Feeds one filter a scripted sequence of activations and checks what it announces after each.
 * Reports come in two ways: facts read from the active window, and the toolkit's word that this
 * application is active. The filter remembers the last active application across both, so a repeat
 * from either source yields nothing.
 */
#include "Platform/X11ActivationMonitor.h"

#include <gtest/gtest.h>
#include <vector>

namespace quorvelin {
namespace {

constexpr std::uint32_t kOwnPid = 4242;

// The instance name is the same for all windows, so only the class and the process id can tell the
// applications apart.
ActiveWindowFacts window(std::uint32_t id, const char* wmClass, std::optional<std::uint32_t> pid) {
    return {id, "instance", wmClass, pid};
}

TEST(ActivationFilter, AnnouncesEachChangeOfTheActiveApplicationOnce) {
    struct Step {
        const char* name;
        std::optional<ActiveWindowFacts> facts; // absent: our own activation from the toolkit
        std::optional<ActiveApplication> announced;
    };
    using A = ActiveApplication;
    // The order matters, as each expectation depends on the steps before it. Editor and terminal
    // are both announced as "other" because the application changed (process 777, then 778),
    // though the announced value did not.
    const std::vector<Step> steps = {
        {"the Simulator", window(10, "Simulator", 900), A::simulator},
        {"the same window again (the notification comes twice)", window(10, "Simulator", 900), std::nullopt},
        {"another Simulator window", window(11, "Simulator", 900), std::nullopt},
        {"one of our windows", window(20, "quorvelin", kOwnPid), A::thisApplication},
        {"the toolkit says the same", std::nullopt, std::nullopt},
        {"another of our windows", window(21, "quorvelin", kOwnPid), std::nullopt},
        {"an editor", window(30, "Gedit", 777), A::other},
        {"a second window of that editor", window(31, "Gedit", 777), std::nullopt},
        {"a terminal", window(40, "XTerm", 778), A::other},
        {"the toolkit: we are active", std::nullopt, A::thisApplication},
        {"no active window", ActiveWindowFacts{}, A::other},
        {"still none", ActiveWindowFacts{}, std::nullopt},
        {"a window that vanished before it was read", ActiveWindowFacts{50, "", "", std::nullopt}, A::other},
        {"back to the Simulator", window(10, "Simulator", 900), A::simulator},
    };
    // Created once, outside the loop, so that its memory carries over from step to step.
    ActivationFilter filter(kOwnPid);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(step.facts ? filter.next(*step.facts) : filter.nextOwn(), step.announced);
    }
}

} // namespace
} // namespace quorvelin
