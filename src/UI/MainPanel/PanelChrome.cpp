/*
 * Maps the tab, the device and the pin setting to the strings and flags that PanelHeader and
 * PanelFooter copy into their widgets. Nothing is cached: counts are worked out afresh on each
 * call, so the widgets must ask again after a change.
 */
#include "UI/MainPanel/PanelChrome.h"

#include <algorithm>
#include <cstddef>

namespace quorvelin {

std::string PanelChrome::deviceLine(const std::optional<std::string>& deviceName) {
    return deviceName.value_or("no simulator running");
}

PanelChrome::PinLook PanelChrome::pinLook(bool followsSimulator) {
    if (followsSimulator) {
        return {"pin.fill", Tone::text, "Following the simulator \u2014 click to float freely"};
    }
    return {"pin.slash", Tone::muted, "Floating freely \u2014 click to follow the simulator again"};
}

PanelChrome::FooterRight PanelChrome::footerRight(PanelState::Tab tab, const std::vector<Rule>& rules,
                                                  const std::vector<TrafficGroup>& groups) {
    switch (tab) {
    case PanelState::Tab::traffic:
        return {true, ""};
    case PanelState::Tab::rules: {
        // Disabled rules are left out: three rules with one disabled read "2 active".
        const auto active =
            std::count_if(rules.begin(), rules.end(), [](const Rule& r) { return r.enabled; });
        return {false, std::to_string(active) + " active"};
    }
    case PanelState::Tab::groups: {
        // Groups of 2 and 3 copies add up to "2 groups · 5 requests".
        std::size_t requests = 0;
        for (const TrafficGroup& group : groups) {
            requests += group.entries.size();
        }
        return {false,
                std::to_string(groups.size()) + " groups \u00b7 " + std::to_string(requests) + " requests"};
    }
    }
    // A tab without a case above gets no Clear button and an empty text.
    return {};
}

bool PanelChrome::showsNewGroup(PanelState::Tab tab) {
    return tab == PanelState::Tab::groups;
}

Rule PanelChrome::newRule() {
    return Rule{};
}

ComposedRequest PanelChrome::newRequest() {
    ComposedRequest request;
    request.method = "GET";
    return request;
}

} // namespace quorvelin
