/*
 * Decides from the log and the selection what goes under the traffic list, and works out the split
 * height and the texts that go with it; nothing is kept between calls.
 */
#include "UI/MainPanel/TrafficPaneLayout.h"

#include "UI/Detail/TrafficDetailTexts.h"

#include <algorithm>

namespace quorvelin {

TrafficPaneLayout TrafficPaneLayout::choose(const std::deque<TrafficEntry>& traffic,
                                            const std::set<std::string>& selectedIDs) {
    TrafficPaneLayout layout;
    if (selectedIDs.size() == 1) {
        const std::string& id = *selectedIDs.begin();
        const auto newest = std::find_if(traffic.rbegin(), traffic.rend(),
                                         [&](const TrafficEntry& entry) { return entry.id == id; });
        if (newest != traffic.rend()) {
            layout.kind = Kind::detail;
            // Turns the reverse position into an index from the front: in a log of 5 whose last
            // entry matches, 5 - 1 gives 4.
            layout.entryIndex = std::size_t(traffic.rend() - newest) - 1;
        }
    } else if (selectedIDs.size() >= 2) {
        layout.kind = Kind::selection;
        layout.selectedCount = selectedIDs.size();
    }
    return layout;
}

double TrafficPaneLayout::listHeight(double paneHeight, double fraction) {
    // The minimum of 90 wins in a short pane: 600 at 0.9 gives min(540, 480) = 480, but 180 at 0.5
    // gives min(90, 60) = 60, raised to 90.
    return std::max(90.0, std::min(paneHeight * fraction, paneHeight - 120));
}

std::string TrafficPaneLayout::selectionText(std::size_t count) {
    return std::to_string(count) + " selected";
}

std::string TrafficPaneLayout::bodyTitle(const TrafficEntry& entry, BodyDocument::Side side) {
    const char* sideName = side == BodyDocument::Side::request ? "Request" : "Response";
    return std::string(sideName) + " \u00B7 " + entry.method + " " + TrafficDetailTexts::title(entry);
}

} // namespace quorvelin
