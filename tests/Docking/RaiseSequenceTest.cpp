/*
 * Checks the repeated attempts that bring the panel directly behind the Simulator window. A
 * sequence asks for its target, requests the order, reads the stacking back and tries again on a
 * timer until the panel is in place or the attempts run out. The scheduler is fired by hand, so no
 * time passes, and the fake stacking records the calls and answers with whatever order the test
 * sets. Each finished sequence must leave no timer running.
 */
#include "Docking/RaiseSequence.h"

#include "support/ManualScheduler.h"
#include "support/gui/PlatformFakes.h"

#include <gtest/gtest.h>
#include <vector>

namespace quorvelin {
namespace {

using testing::FakeStacking;
using testing::ManualScheduler;
using Call = FakeStacking::Call;
using Kind = FakeStacking::Call::Kind;

// The two ids only have to differ from each other and from the other windows in the lists below.
constexpr std::uint32_t kPanel = 5;
constexpr std::uint32_t kSimulator = 9;

TEST(RaiseSequence, OrdersBehindTheSimulatorAndRetriesEvery50msUpToSevenAttemptsThenFront) {
    struct Case {
        const char* name;
        int stackedAtAttempt; // -1: never
        int belowRequests;
        bool frontAtEnd;
    };
    const std::vector<Case> cases = {
        {"stacked at once", 0, 1, false},
        {"stacked at the third attempt", 2, 3, false},
        {"stacked at the last attempt", 6, 7, false},
        {"never stacked", -1, 7, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeStacking stacking;
        ManualScheduler scheduler;
        int attempts = 0;
        // Answers one reading per attempt and counts them from 0. With stackedAtAttempt 2 the
        // first two readings show the panel in front and the third shows it behind the Simulator,
        // hence three requests. The count never equals -1, so that case uses up all seven
        // attempts.
        stacking.order = [&]() -> std::optional<std::vector<std::uint32_t>> {
            const bool stacked = attempts++ == c.stackedAtAttempt;
            if (stacked) {
                return std::vector<std::uint32_t>{1, kSimulator, kPanel, 2};
            }
            return std::vector<std::uint32_t>{kPanel, 1, kSimulator, 2};
        };
        RaiseSequence sequence(stacking, scheduler, [] { return RaiseSequence::Target{kPanel, kSimulator}; });
        sequence.start();
        // The first attempt is made inside start, so a case stacked at once never enters the loop.
        // The limit of 20 keeps a sequence that does not finish from hanging the test.
        for (int fired = 0; !sequence.finished() && fired < 20; ++fired) {
            EXPECT_EQ(scheduler.onlyInterval(), RaiseSequence::kRetryInterval);
            scheduler.fireAll();
        }
        EXPECT_TRUE(sequence.finished());
        EXPECT_EQ(stacking.count(Kind::orderBelow), c.belowRequests);
        EXPECT_EQ(stacking.count(Kind::orderFront), c.frontAtEnd ? 1 : 0);
        EXPECT_EQ(stacking.calls.front(), (Call{Kind::orderBelow, kPanel, kSimulator}));
        // Coming to the front is the last resort after seven failed attempts, and names no other
        // window, hence the 0.
        if (c.frontAtEnd) {
            EXPECT_EQ(stacking.calls.back(), (Call{Kind::orderFront, kPanel, 0}));
        }
        EXPECT_EQ(scheduler.liveTimers(), 0u);
    }
}

TEST(RaiseSequence, WithoutAVisiblePanelNothingHappensAndWithoutASimulatorThePanelComesFront) {
    FakeStacking stacking;
    ManualScheduler scheduler;
    // An empty target means there is no panel to order. The sequence is over within start and
    // makes no stacking call.
    RaiseSequence hidden(stacking, scheduler, [] { return std::optional<RaiseSequence::Target>(); });
    hidden.start();
    EXPECT_TRUE(hidden.finished());
    EXPECT_TRUE(stacking.calls.empty());

    // A panel without a Simulator has nothing to be placed behind, so a single request for the
    // front finishes the sequence with no retry.
    RaiseSequence alone(stacking, scheduler, [] { return RaiseSequence::Target{kPanel, std::nullopt}; });
    alone.start();
    EXPECT_TRUE(alone.finished());
    EXPECT_EQ(stacking.calls, (std::vector<Call>{{Kind::orderFront, kPanel, 0}}));
    EXPECT_EQ(scheduler.liveTimers(), 0u);
}

TEST(RaiseSequence, EachAttemptLooksAgainAtThePanelAndTheSimulator) {
    FakeStacking stacking;
    ManualScheduler scheduler;
    std::optional<RaiseSequence::Target> target = RaiseSequence::Target{kPanel, kSimulator};
    stacking.order = [] {
        return std::optional<std::vector<std::uint32_t>>(std::vector<std::uint32_t>{kPanel, kSimulator});
    };
    // The target is captured by reference, so changing it between timer firings changes what the
    // next attempt sees.
    RaiseSequence sequence(stacking, scheduler, [&] { return target; });
    sequence.start();
    ASSERT_FALSE(sequence.finished());
    target->simulator = 77; // the user chose another Simulator window meanwhile
    // The panel is now directly behind the old window 9 but in front of 77. A sequence that had
    // kept the first target would take this for success and stop.
    stacking.order = [] {
        return std::optional<std::vector<std::uint32_t>>(std::vector<std::uint32_t>{kSimulator, kPanel, 77});
    };
    scheduler.fireAll();
    EXPECT_EQ(stacking.calls[2], (Call{Kind::orderBelow, kPanel, 77}));
    ASSERT_FALSE(sequence.finished());
    target.reset(); // the panel was hidden from the menu
    scheduler.fireAll();
    // The empty target ends the sequence without a third request, so the count stays at 2.
    EXPECT_TRUE(sequence.finished());
    EXPECT_EQ(stacking.count(Kind::orderBelow), 2);
}

// An order that is unreadable or lacks one of the two windows counts as stacked, because trying
// again could not be checked either. In the last case the first places are 0 and 2, not adjacent;
// the adjacent pair at 3 and 4 is not considered.
TEST(RaiseSequence, StackedMeansThePanelIsTheVeryNextWindowOrTheOrderCannotTellOtherwise) {
    using Order = std::optional<std::vector<std::uint32_t>>;
    struct Case {
        const char* name;
        Order order;
        bool stacked;
    };
    const std::vector<Case> cases = {
        {"directly behind", Order({3, kSimulator, kPanel, 4}), true},
        {"one window between", Order({kSimulator, 3, kPanel}), false},
        {"in front", Order({kPanel, kSimulator}), false},
        {"the order cannot be read", std::nullopt, true},
        {"the Simulator is not listed", Order({3, kPanel}), true},
        {"the panel is not listed", Order({kSimulator, 3}), true},
        {"the first places count", Order({kSimulator, 3, kPanel, kSimulator, kPanel}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RaiseSequence::isStacked(c.order, kSimulator, kPanel), c.stacked);
    }
}

} // namespace
} // namespace quorvelin
