/*
 * Combines a click's result among the visible rows with selected ids that are not visible.
 */
#include "UI/MainPanel/TrafficSelection.h"

namespace quorvelin {

std::set<std::string> TrafficSelection::afterClick(const std::set<std::string>& model,
                                                   const std::set<std::string>& shown,
                                                   const std::set<std::string>& shownSelected,
                                                   bool replacing) {
    if (replacing) {
        return shownSelected;
    }
    std::set<std::string> result = shownSelected;
    for (const std::string& id : model) {
        // With model {a, b, c}, shown {a, b} and shownSelected {b}, c is kept and a stays
        // deselected.
        if (!shown.contains(id)) {
            result.insert(id);
        }
    }
    return result;
}

} // namespace quorvelin
