/*
 * Checks the text size steps against a fake defaults store that records its writes: how a stored
 * value becomes a step from 0 to 7, which factor and label belong to it, and when a change is
 * announced and saved. A scale takes its step from the store when it is built, so the tests fill
 * the store first. From then on a step that really moves is announced and then written, while one
 * that stays put does neither.
 */
#include "Settings/TextScale.h"

#include "support/gui/PlatformFakes.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace quorvelin {
namespace {

using testing::FakeUserDefaults;

TEST(TextScale, TheStoredStepIsReadOnceClampedAndNeverWrittenBack) {
    struct Case {
        const char* name;
        std::optional<DefaultsValue> stored;
        int index;
    };
    // Step 2 is the default, used for a missing value, a wrong kind, a fraction or NaN. Whole
    // numbers are clamped instead: 12 gives 7 and -1 gives 0. 1e300 also gives 7, though it fits
    // no integer type, so it has to be bounded before it is converted.
    const std::vector<Case> cases = {
        {"nothing stored", std::nullopt, 2},
        {"a step", DefaultsValue(std::int64_t{5}), 5},
        {"12", DefaultsValue(std::int64_t{12}), 7},
        {"-1", DefaultsValue(std::int64_t{-1}), 0},
        {"the largest integer", DefaultsValue(std::numeric_limits<std::int64_t>::max()), 7},
        {"the text 3", DefaultsValue(std::string("3")), 2},
        {"a fraction", DefaultsValue(2.5), 2},
        {"a whole number written as a fraction", DefaultsValue(3.0), 3},
        {"a huge whole number", DefaultsValue(1e300), 7},
        {"not a number", DefaultsValue(std::nan("")), 2},
        {"a boolean is not an integer", DefaultsValue(true), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUserDefaults defaults;
        if (c.stored) {
            defaults.values["textScaleIndex"] = *c.stored;
        }
        const TextScale scale(defaults);
        EXPECT_EQ(scale.index(), c.index);
        // Clamping changes only the step in use; the stored value is not corrected.
        EXPECT_TRUE(defaults.writes.empty());
    }
}

TEST(TextScale, EightStepsFromThreeQuartersToDouble) {
    FakeUserDefaults defaults;
    const std::vector<double> factors = {0.75, 0.85, 1.0, 1.15, 1.3, 1.5, 1.75, 2.0};
    const std::vector<std::string> labels = {"75%", "85%", "100%", "115%", "130%", "150%", "175%", "200%"};
    for (int index = 0; index < 8; ++index) {
        SCOPED_TRACE(index);
        defaults.values["textScaleIndex"] = std::int64_t{index};
        const TextScale scale(defaults);
        // The factors are compared exactly, with no tolerance. Both lists are indexed by step, so
        // their order is part of the check.
        EXPECT_EQ(scale.factor(), factors[std::size_t(index)]);
        EXPECT_EQ(scale.label(), labels[std::size_t(index)]);
    }
}

TEST(TextScale, OnlyARealStepIsAnnouncedAndStored) {
    enum class Op { bigger, smaller, reset };
    struct Step {
        const char* name;
        Op op;
        int index;
        bool stored;
    };
    // The rows run in order on one scale, so each index depends on the rows before it. A reset
    // from 4 goes straight to 2 and counts as a single change, not two.
    const std::vector<Step> steps = {
        {"reset at the default", Op::reset, 2, false},
        {"bigger", Op::bigger, 3, true},
        {"bigger", Op::bigger, 4, true},
        {"reset", Op::reset, 2, true},
        {"smaller", Op::smaller, 1, true},
        {"smaller", Op::smaller, 0, true},
        {"smaller at the bottom", Op::smaller, 0, false},
        {"reset", Op::reset, 2, true},
        {"bigger", Op::bigger, 3, true},
        {"bigger", Op::bigger, 4, true},
        {"bigger", Op::bigger, 5, true},
        {"bigger", Op::bigger, 6, true},
        {"bigger", Op::bigger, 7, true},
        {"bigger at the top", Op::bigger, 7, false},
    };
    FakeUserDefaults defaults;
    TextScale scale(defaults);
    int announced = 0;
    std::size_t writesWhenAnnounced = 0;
    // Notes how many writes there were at the moment of the announcement, which lets the loop
    // check the order of the two. The counters are captured by reference and must outlive the
    // connection.
    auto connection = scale.changed.connect([&] {
        ++announced;
        writesWhenAnnounced = defaults.writes.size();
    });
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const int announcedBefore = announced;
        const std::size_t writesBefore = defaults.writes.size();
        switch (step.op) {
        case Op::bigger:
            scale.bigger();
            break;
        case Op::smaller:
            scale.smaller();
            break;
        case Op::reset:
            scale.reset();
            break;
        }
        EXPECT_EQ(scale.index(), step.index);
        // The differences cover this row alone. The announcement must have arrived by the time the
        // call returns, since nothing here waits for it.
        EXPECT_EQ(announced - announcedBefore, step.stored ? 1 : 0);
        EXPECT_EQ(defaults.writes.size() - writesBefore, step.stored ? 1u : 0u);
        if (step.stored) {
            EXPECT_EQ(defaults.values.at("textScaleIndex"), DefaultsValue(std::int64_t{step.index}));
            EXPECT_EQ(writesWhenAnnounced, writesBefore); // observers are told before the step is stored
        }
    }
}

TEST(TextScale, AClampedStoredStepStaysAsStoredUntilTheUserSteps) {
    FakeUserDefaults defaults;
    defaults.values["textScaleIndex"] = std::int64_t{12};
    TextScale scale(defaults);
    // The stored 12 is in use as 7, the top step, so going bigger moves nothing and the 12 stays.
    scale.bigger();
    EXPECT_EQ(defaults.values.at("textScaleIndex"), DefaultsValue(std::int64_t{12}));
    scale.smaller();
    // The step down starts from the clamped 7, not from the stored 12, so 6 is written and not 11.
    EXPECT_EQ(defaults.values.at("textScaleIndex"), DefaultsValue(std::int64_t{6}));
}

} // namespace
} // namespace quorvelin
