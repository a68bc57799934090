#pragma once

#include "Model/BodyDocument.h"
#include "Model/TrafficEntry.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <set>
#include <string>

namespace quorvelin {

// What the Traffic tab shows under its list, chosen from the log and the selection alone.
struct TrafficPaneLayout {
    enum class Kind { listAlone, detail, selection };

    Kind kind = Kind::listAlone;
    // detail: the position in the log of the one selected entry (the newest of that id).
    std::size_t entryIndex = 0;
    // selection: how many ids are selected, counted as they are.
    std::size_t selectedCount = 0;

    bool operator==(const TrafficPaneLayout&) const = default;

    // The whole log is searched, not only what the filter shows; an id no longer in the log selects
    // nothing.
    static TrafficPaneLayout choose(const std::deque<TrafficEntry>& traffic,
                                    const std::set<std::string>& selectedIDs);
    // The list's height above the detail pane: max(90, min(height × fraction, height − 120)).
    static double listHeight(double paneHeight, double fraction);
    // "3 selected".
    static std::string selectionText(std::size_t count);
    // "Request · POST users/42" or "Response · …": the body window's title for a body of `entry`.
    static std::string bodyTitle(const TrafficEntry& entry, BodyDocument::Side side);
};

} // namespace quorvelin
