/*
 * Compares each update of the list with the one before it and gives a scroll target when a new
 * newest entry should pull the view along.
 */
#include "UI/MainPanel/FollowNewest.h"

#include <utility>

namespace quorvelin {

FollowNewest::FollowNewest(std::optional<std::string> newestID, bool rowsShown)
    : m_newestID(std::move(newestID))
    , m_rowsShown(rowsShown) {}

std::optional<FollowNewest::Scroll> FollowNewest::update(const std::optional<std::string>& newestID,
                                                         bool rowsShown, bool selectionEmpty,
                                                         bool pointerIsOverTraffic, const TrafficSort& sort) {
    const bool newestChanged = newestID != m_newestID;
    const bool rowsWereShown = m_rowsShown;
    // Stored before the checks below, so a change that arrives while a row is selected is used up
    // and causes no scroll later.
    m_newestID = newestID;
    m_rowsShown = rowsShown;
    if (!newestChanged || !rowsWereShown || !rowsShown) {
        return std::nullopt;
    }
    if (!selectionEmpty || pointerIsOverTraffic || sort.key != TrafficSort::Key::time || !newestID) {
        return std::nullopt;
    }
    return Scroll{*newestID, sort.ascending};
}

} // namespace quorvelin
