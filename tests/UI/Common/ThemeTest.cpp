/*
 * Pins down in one table which tone Theme::statusTone gives a traffic entry, from its status and
 * its optional error.
 */
#include "UI/Common/Theme.h"

#include "Model/TrafficEntry.h"

#include <gtest/gtest.h>
#include <vector>

namespace quorvelin {
namespace {

TEST(Theme, StatusToneTakesTheErrorFirstThenTheStatusRanges) {
    using Tone = Theme::StatusTone;
    struct Case {
        std::int64_t status;
        std::optional<std::string> error;
        Tone tone;
    };
    // An error that is present decides alone, even when empty: 200 with "" is bad, while 200
    // without one is good. Otherwise anything below 200, negatives included, is muted, and the
    // steps lie at 200, 300 and 400.
    const std::vector<Case> cases = {
        {200, "", Tone::bad},
        {200, "timed out", Tone::bad},
        {0, "offline", Tone::bad},
        {0, std::nullopt, Tone::muted},
        {100, std::nullopt, Tone::muted},
        {199, std::nullopt, Tone::muted},
        {-5, std::nullopt, Tone::muted},
        {200, std::nullopt, Tone::good},
        {299, std::nullopt, Tone::good},
        {300, std::nullopt, Tone::warn},
        {399, std::nullopt, Tone::warn},
        {400, std::nullopt, Tone::bad},
        {599, std::nullopt, Tone::bad},
        {1000, std::nullopt, Tone::bad},
    };
    for (const auto& c : cases) {
        // Names the row in a failure and tells an empty error from none.
        SCOPED_TRACE(std::to_string(c.status) + (c.error ? " with error \"" + *c.error + "\"" : ""));
        TrafficEntry entry;
        entry.status = c.status;
        entry.error = c.error;
        EXPECT_EQ(Theme::statusTone(entry), c.tone);
    }
}

} // namespace
} // namespace quorvelin
