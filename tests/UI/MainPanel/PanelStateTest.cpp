/*
 * Fixes what a PanelState starts with and when it announces a change. A Recorder listens to the
 * signal and keeps the announced properties in order, and the test compares that list whole, so a
 * missing, doubled or misplaced announcement fails.
 */
#include "UI/MainPanel/PanelState.h"

#include <gtest/gtest.h>
#include <vector>

namespace quorvelin {
namespace {

using Property = PanelState::Property;

// The slot captures this, so a Recorder must stay where it was built. The list is declared before
// the connection and therefore exists before the first announcement can arrive.
struct Recorder {
    explicit Recorder(PanelState& state)
        : connection(state.changed.connect([this](Property property) { seen.push_back(property); })) {}
    std::vector<Property> seen;
    Signal<Property>::Connection connection;
};

TEST(PanelState, StartsFromTheInitialValues) {
    const PanelState state(PanelState::Tab::groups);
    EXPECT_EQ(state.tab(), PanelState::Tab::groups);
    EXPECT_FALSE(state.pointerIsOverTraffic());
    EXPECT_EQ(state.listFraction(), 0.5);
    EXPECT_FALSE(state.dragStartFraction());
    EXPECT_FALSE(state.groupPrompt());
    EXPECT_EQ(state.groupPromptName(), "");
    EXPECT_TRUE(state.collapsedGroups().empty());
    EXPECT_EQ(state.sort(), (TrafficSort{TrafficSort::Key::time, false}));
    EXPECT_EQ(state.query(), "");
}

TEST(PanelState, AnnouncesEachChangeOnceAndEqualValuesNotAtAll) {
    PanelState state(PanelState::Tab::traffic);
    Recorder recorder(state);
    const Uuid group = Uuid::random();

    // Each property is given the value it already has as well as a new one. Only real changes
    // count: the 21 calls below make 10 announcements.
    state.setTab(PanelState::Tab::traffic);
    state.setTab(PanelState::Tab::rules);
    state.setPointerIsOverTraffic(false);
    state.setPointerIsOverTraffic(true);
    state.setListFraction(0.5);
    state.setListFraction(0.3);
    state.setDragStartFraction(std::nullopt);
    state.setDragStartFraction(0.3);
    state.setDragStartFraction(0.3);
    // Prompts are compared by content: the second {"a"} is equal and silent, while {"a", "b"} is
    // announced, which makes two in the list.
    state.setGroupPrompt(PanelState::CreateGroup{{"a"}});
    state.setGroupPrompt(PanelState::CreateGroup{{"a"}});
    state.setGroupPrompt(PanelState::CreateGroup{{"a", "b"}});
    state.setGroupPromptName("");
    state.setGroupPromptName("Login");
    state.setCollapsedGroups({});
    state.setCollapsedGroups({group});
    state.setSort({TrafficSort::Key::time, false});
    state.setSort({TrafficSort::Key::status, true});
    state.setQuery("");
    state.setQuery("5xx");
    state.setQuery("5xx");

    EXPECT_EQ(recorder.seen,
              (std::vector<Property>{Property::tab, Property::pointerIsOverTraffic, Property::listFraction,
                                     Property::dragStartFraction, Property::groupPrompt,
                                     Property::groupPrompt, Property::groupPromptName,
                                     Property::collapsedGroups, Property::sort, Property::query}));
    // The value is in place by the time it is announced.
    std::string seenQuery;
    // Reads the state from inside the signal; a setter that announced before storing would leave
    // the old "5xx" here.
    auto connection = state.changed.connect([&](Property) { seenQuery = state.query(); });
    state.setQuery("login");
    EXPECT_EQ(seenQuery, "login");
}

} // namespace
} // namespace quorvelin
