/*
 * Keeps the choice between docking and floating, and the last floating frame, in the user
 * defaults. The choice is read at construction and cached, while the free frame is read again at
 * each request and checked against the screens of that moment.
 */
#include "Docking/PanelPlacement.h"

#include "Docking/PanelFrames.h"
#include "Platform/Screens.h"
#include "Settings/UserDefaults.h"

namespace quorvelin {

namespace {

constexpr const char* kFollowsKey = "panelFollowsSimulator";
constexpr const char* kFreeFrameKey = "panelFreeFrame";

bool storedFollows(const UserDefaults& defaults) {
    const auto value = defaults.value(kFollowsKey);
    if (value && std::holds_alternative<bool>(*value)) {
        return std::get<bool>(*value);
    }
    return true;
}

} // namespace

PanelPlacement::PanelPlacement(UserDefaults& defaults, const Screens& screens)
    : m_defaults(defaults)
    , m_screens(screens)
    , m_followsSimulator(storedFollows(defaults)) {}

void PanelPlacement::setFollowsSimulator(bool follows) {
    if (follows == m_followsSimulator) {
        return;
    }
    m_followsSimulator = follows;
    // The member and the store both hold the new value before observers run, so they can read
    // either.
    m_defaults.setValue(kFollowsKey, follows);
    changed.emit();
    if (m_onChange) {
        m_onChange();
    }
}

void PanelPlacement::rememberFreeFrame(const Rect& frame) {
    // A docked frame is computed, not chosen, and must not overwrite the user's own place.
    if (m_followsSimulator) {
        return;
    }
    m_defaults.setValue(kFreeFrameKey, rectText(frame));
}

std::optional<Rect> PanelPlacement::savedFreeFrame() const {
    const auto value = m_defaults.value(kFreeFrameKey);
    if (!value || !std::holds_alternative<std::string>(*value)) {
        return std::nullopt;
    }
    return PanelFrames::usableFreeFrame(rectFromText(std::get<std::string>(*value)), m_screens.layout());
}

} // namespace quorvelin
