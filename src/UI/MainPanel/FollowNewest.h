#pragma once

#include "UI/MainPanel/TrafficFilter.h"

#include <optional>
#include <string>

namespace quorvelin {

// Decides when the traffic list scrolls to the newest capture. It follows a change of the newest
// entry's id rather than of the count, so a full log (whose count stays at its limit) still
// follows; it never runs in the update in which the rows first appear, nor while no rows are shown.
// Pure; one per list.
class FollowNewest {
public:
    struct Scroll {
        std::string id;
        // The newest row at the bottom edge (time ascending), else at the top.
        bool toBottom = false;

        bool operator==(const Scroll&) const = default;
    };

    // What the list showed when it was made.
    FollowNewest(std::optional<std::string> newestID, bool rowsShown);

    // Called after each update of the list with the state after it; the scroll to make, if any.
    std::optional<Scroll> update(const std::optional<std::string>& newestID, bool rowsShown,
                                 bool selectionEmpty, bool pointerIsOverTraffic, const TrafficSort& sort);

private:
    std::optional<std::string> m_newestID;
    bool m_rowsShown;
};

} // namespace quorvelin
