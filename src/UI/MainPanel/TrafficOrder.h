#pragma once

#include "Model/TrafficEntry.h"
#include "UI/MainPanel/TrafficFilter.h"

#include <cstddef>

namespace quorvelin {

// The traffic list's display order as a comparison of two rows, for a list that sorts one row at a
// time: the order TrafficSort::apply gives the whole log. Ties go newest first. Pure.
class TrafficOrder {
public:
    // True when `a`, at log position `aRow`, shows before `b`, at `bRow`.
    static bool showsBefore(const TrafficSort& sort, const TrafficEntry& a, std::size_t aRow,
                            const TrafficEntry& b, std::size_t bRow);
};

} // namespace quorvelin
