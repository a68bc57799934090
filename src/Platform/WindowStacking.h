#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quorvelin {

// Stacking of our own top-level windows relative to other programs' windows. Windows are named by
// their window-system numbers. Requests are asynchronous: the order changes when the window system
// gets to it. UI thread.
class WindowStacking {
public:
    virtual ~WindowStacking() = default;

    // Keeps the window off the task bar and the pager and on every desktop; call before it is first shown.
    virtual void markAsPanel(std::uint32_t window) = 0;
    // Puts `window` directly behind `sibling`.
    virtual void orderBelow(std::uint32_t window, std::uint32_t sibling) = 0;
    // Brings `window` to the front without activating it.
    virtual void orderFront(std::uint32_t window) = 0;
    // Every on-screen window, front to back; absent when the order cannot be read.
    virtual std::optional<std::vector<std::uint32_t>> frontToBack() = 0;
    // Whether something frames top-level windows (a window manager); without it a window is its frame.
    virtual bool framesWindows() = 0;
};

} // namespace quorvelin
