#pragma once

#include "Platform/Rect.h"
#include "Support/Signal.h"

#include <functional>
#include <optional>

namespace quorvelin {

class Screens;
class UserDefaults;

// Whether the panel docks beside the Simulator window or floats, and where it last floated.
// Stored under "panelFollowsSimulator" (a boolean) and "panelFreeFrame" (the rectangle text form).
// Observable: `changed` is emitted when followsSimulator takes a different value. UI thread only.
class PanelPlacement {
public:
    // Reads "panelFollowsSimulator" once: true when absent or not a boolean. Both objects must
    // outlive this one.
    PanelPlacement(UserDefaults& defaults, const Screens& screens);

    bool followsSimulator() const { return m_followsSimulator; }
    // On a change (not on an equal assignment): stores the new value, announces it, then calls onChange.
    void setFollowsSimulator(bool follows);
    // Called after followsSimulator has changed; unobserved.
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

    // Stores the frame as the free frame while floating; does nothing while following.
    void rememberFreeFrame(const Rect& frame);
    // The stored free frame when it is still usable (see PanelFrames::usableFreeFrame), else absent.
    std::optional<Rect> savedFreeFrame() const;

    Signal<> changed;

private:
    UserDefaults& m_defaults;
    const Screens& m_screens;
    std::function<void()> m_onChange;
    bool m_followsSimulator;
};

} // namespace quorvelin
