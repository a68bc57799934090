/*
 * Checks in one table how ZoomGesture::decide() turns a scroll into a zoom step and whether the
 * event is kept from going further.
 */
#include "Docking/ZoomGesture.h"

#include <gtest/gtest.h>
#include <vector>

namespace quorvelin {
namespace {

TEST(ZoomGesture, CommandScrollOverThePanelStepsAndIsSwallowedAnythingElsePassesOn) {
    using Step = ZoomGesture::Step;
    struct Case {
        const char* name;
        bool command;
        bool overPanel;
        double deltaY;
        ZoomGesture::Decision decision;
    };
    // The threshold is exclusive on both sides: 0.51 steps, while 0.5 and -0.5 do not. Swallowing
    // depends on Command and the panel alone, so a delta of 0.0 is swallowed too.
    const std::vector<Case> cases = {
        {"up over the panel", true, true, 1.0, {Step::bigger, true}},
        {"down over the panel", true, true, -3.0, {Step::smaller, true}},
        {"just above the threshold", true, true, 0.51, {Step::bigger, true}},
        {"a small delta changes nothing but is still swallowed", true, true, 0.4, {Step::none, true}},
        {"exactly the threshold", true, true, 0.5, {Step::none, true}},
        {"exactly minus the threshold", true, true, -0.5, {Step::none, true}},
        {"sideways only", true, true, 0.0, {Step::none, true}},
        {"without Command", false, true, 3.0, {Step::none, false}},
        {"over another window", true, false, 3.0, {Step::none, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZoomGesture::decide(c.command, c.overPanel, c.deltaY), c.decision);
    }
}

} // namespace
} // namespace quorvelin
