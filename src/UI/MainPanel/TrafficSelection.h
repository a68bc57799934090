#pragma once

#include <set>
#include <string>

namespace quorvelin {

// How the traffic list's clicks change the model's selection, which may hold ids the filter hides
// or the log has dropped. Pure.
class TrafficSelection {
public:
    // The model's selection after a click left `shownSelected` selected among the rows `shown`:
    // a plain click (`replacing`) selects what it selected alone, dropping hidden ids; a Ctrl- or
    // Shift-click changes only the shown rows and keeps the hidden ids.
    static std::set<std::string> afterClick(const std::set<std::string>& model,
                                            const std::set<std::string>& shown,
                                            const std::set<std::string>& shownSelected, bool replacing);
};

} // namespace quorvelin
