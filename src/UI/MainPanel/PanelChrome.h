#pragma once

#include "Model/ComposedRequest.h"
#include "Model/Rule.h"
#include "Model/TrafficEntry.h"
#include "UI/MainPanel/PanelState.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvelin {

// What the panel's header and footer show, as pure functions of the values they read, and the new
// documents their buttons hand to the editor windows.
class PanelChrome {
public:
    PanelChrome() = delete;

    static constexpr const char* kProductName = "Quorvelin";
    // Fixed: the version of the in-app library this build speaks with, not the build number.
    static constexpr const char* kVersion = "v1.1.0";
    static constexpr const char* kStubbingTip = "Apply rules to incoming requests";

    // The booted device, or "no simulator running".
    static std::string deviceLine(const std::optional<std::string>& deviceName);

    enum class Tone { text, muted };
    struct PinLook {
        std::string symbol;
        Tone tone;
        std::string tooltip;
        bool operator==(const PinLook&) const = default;
    };
    static PinLook pinLook(bool followsSimulator);

    // The footer's right side: the Clear button on the Traffic tab, else a count. Counts keep their
    // plural word for one ("1 groups · 1 requests"); a copy held by two groups counts twice.
    struct FooterRight {
        bool clearButton = false;
        std::string text;
        bool operator==(const FooterRight&) const = default;
    };
    static FooterRight footerRight(PanelState::Tab tab, const std::vector<Rule>& rules,
                                   const std::vector<TrafficGroup>& groups);
    // "New group" is offered on the Groups tab only.
    static bool showsNewGroup(PanelState::Tab tab);

    // A default rule with a fresh id.
    static Rule newRule();
    // A GET with a fresh id, no URL, no headers and no body.
    static ComposedRequest newRequest();
};

} // namespace quorvelin
