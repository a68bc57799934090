/*
 * Checks the decisions behind the request list without showing one: when to scroll to a new
 * capture, what a click does to the selected ids, and whether the comparison of two rows agrees
 * with the sort of the whole log. FollowNewest keeps state between updates, so its steps form one
 * session and depend on their order. The selection and the ordering are static functions whose
 * result depends on their arguments alone.
 */
#include "UI/MainPanel/FollowNewest.h"
#include "UI/MainPanel/TrafficOrder.h"
#include "UI/MainPanel/TrafficSelection.h"

#include <algorithm>
#include <deque>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace quorvelin {
namespace {

using Key = TrafficSort::Key;

TEST(FollowNewest, FollowsANewNewestIdUnlessSomethingHoldsTheList) {
    // One update and the scroll it should cause. The defaults describe a list free to follow: rows
    // shown, nothing selected, pointer elsewhere, newest first.
    struct Step {
        const char* name;
        std::optional<std::string> newest;
        bool rowsShown = true;
        bool selectionEmpty = true;
        bool pointerOver = false;
        TrafficSort sort{Key::time, false};
        // Holds the id to scroll to and whether it belongs at the bottom; no value means that the
        // list stays where it is.
        std::optional<FollowNewest::Scroll> scroll;
    };
    const TrafficSort ascending{Key::time, true};
    const TrafficSort byStatus{Key::status, false};
    // One list through a session, step by step.
    const std::vector<Step> steps = {
        {"the first capture makes the rows appear: no scroll", "a", true, true, false, {}, std::nullopt},
        {"a capture", "b", true, true, false, {}, FollowNewest::Scroll{"b", false}},
        {"time ascending puts it at the bottom", "c", true, true, false, ascending,
         FollowNewest::Scroll{"c", true}},
        {"a report: same newest id", "c", true, true, false, {}, std::nullopt},
        {"a selection holds the list", "d", true, false, false, {}, std::nullopt},
        {"the pointer over the list holds it", "e", true, true, true, {}, std::nullopt},
        {"another sort key holds it", "f", true, true, false, byStatus, std::nullopt},
        // At the log's limit the count stays the same; the newest id still changes.
        {"a full log still follows", "g", true, true, false, {}, FollowNewest::Scroll{"g", false}},
        {"no match: nothing shown", "h", false, true, false, {}, std::nullopt},
        {"the rows come back: no scroll in that update", "i", true, true, false, {}, std::nullopt},
        {"and follow again after it", "j", true, true, false, {}, FollowNewest::Scroll{"j", false}},
        {"the log is cleared", std::nullopt, false, true, false, {}, std::nullopt},
        {"the first capture after it", "k", true, true, false, {}, std::nullopt},
    };
    // Starts with no newest id and no rows on screen, as a list over an empty log does.
    FollowNewest follow(std::nullopt, false);
    // The same object takes each step. "i" causes no scroll because the step before it showed no
    // rows, and "j" scrolls because "i" did show them.
    for (const auto& step : steps) {
        EXPECT_EQ(
            follow.update(step.newest, step.rowsShown, step.selectionEmpty, step.pointerOver, step.sort),
            step.scroll)
            << step.name;
    }
    // A list first shown with rows does not scroll on that showing.
    FollowNewest shown("a", true);
    // The id equals the one given at construction, so nothing new has arrived; "b" is the first
    // change.
    EXPECT_EQ(shown.update("a", true, true, false, {}), std::nullopt);
    EXPECT_EQ(shown.update("b", true, true, false, {}), (FollowNewest::Scroll{"b", false}));
}

TEST(TrafficSelection, ClicksAndHiddenIds) {
    // model is the selection before the click, shownSelected what the view has selected after it,
    // and replacing tells a plain click from one with a modifier.
    struct Case {
        const char* name;
        std::set<std::string> model;
        std::set<std::string> shownSelected;
        bool replacing;
        std::set<std::string> result;
    };
    // The rows a, b and c are shown; h is hidden by the filter, gone has left the log.
    const std::set<std::string> shown = {"a", "b", "c"};
    // Without replacing, ids that are not among the shown rows are carried over. From a and h,
    // with a and b now selected in view, the result is a, b and h. A shown id missing from the
    // view's selection is dropped.
    const std::vector<Case> cases = {
        {"plain click drops hidden ids", {"a", "h", "gone"}, {"b"}, true, {"b"}},
        {"ctrl-click adds and keeps hidden ids", {"a", "h"}, {"a", "b"}, false, {"a", "b", "h"}},
        {"ctrl-click takes away", {"a", "b", "h"}, {"a"}, false, {"a", "h"}},
        {"shift-click selects a range", {"a", "gone"}, {"a", "b", "c"}, false, {"a", "b", "c", "gone"}},
        {"ctrl-click on the last selected row", {"a"}, {}, false, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrafficSelection::afterClick(c.model, shown, c.shownSelected, c.replacing), c.result)
            << c.name;
    }
}

// Sorting the log one comparison at a time gives what TrafficSort::apply gives the whole log.
TEST(TrafficOrder, AgreesWithTheSortOfTheWholeLog) {
    // The fixed seed repeats the same log on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    // Includes case variants and the same accented letter in composed and decomposed form, so the
    // comparisons meet texts that differ in bytes but may tie.
    const std::vector<std::string> methods = {"GET", "get", "POST", "DELETE", "G\u00c9T", "GE\u0301T"};
    const std::vector<std::optional<std::string>> apps = {std::nullopt, "",           "Shop",
                                                          "shop",       "\u00c9cole", "Zoo"};
    std::deque<TrafficEntry> log;
    // 120 entries drawn from a handful of values per field produce many equal keys, which is where
    // two orderings are likeliest to part.
    for (int i = 0; i < 120; ++i) {
        TrafficEntry e;
        e.id = std::to_string(i);
        e.method = methods[random() % methods.size()];
        e.url = "https://h/" + std::string(1, char('a' + random() % 4)) + (random() % 2 ? "\u00e9" : "E");
        e.app = apps[random() % apps.size()];
        e.ms = std::int64_t(random() % 5);
        e.status = std::int64_t(random() % 3) * 100;
        log.push_back(e);
    }
    for (const Key key : {Key::time, Key::app, Key::method, Key::url, Key::duration, Key::status}) {
        for (const bool ascending : {true, false}) {
            const TrafficSort sort{key, ascending};
            std::vector<std::size_t> rows(log.size());
            std::iota(rows.begin(), rows.end(), 0);
            // std::sort does not keep equal elements in order, so the comparison must settle ties
            // itself. It gets the log positions along with the entries for that and for the time
            // key.
            std::sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
                return TrafficOrder::showsBefore(sort, log[a], a, log[b], b);
            });
            std::vector<std::string> byRow;
            for (const std::size_t row : rows) {
                byRow.push_back(log[row].id);
            }
            std::vector<std::string> expected;
            for (const TrafficEntry& e : sort.apply(log)) {
                expected.push_back(e.id);
            }
            EXPECT_EQ(byRow, expected) << int(key) << " " << ascending;
        }
    }
}

} // namespace
} // namespace quorvelin
