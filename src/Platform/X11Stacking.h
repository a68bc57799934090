#pragma once

#include "Platform/WindowStacking.h"
#include "Platform/X11Connection.h"

namespace quorvelin {

// Stacking on X11: through the window manager (_NET_RESTACK_WINDOW, _NET_WM_STATE, _NET_WM_DESKTOP)
// while one runs, else by configuring the windows directly. Some window managers (openbox among
// them) ignore the sibling of a restack request; once one has, orderBelow() gets there by raising
// the window, then the sibling, then each window that was above the sibling, which keeps every
// other window's order. The order is the window manager's client stacking list, else the root's
// children, keeping only viewable windows that are not desktops. The connection must outlive this
// object. UI thread.
class X11Stacking : public WindowStacking {
public:
    explicit X11Stacking(const X11Connection& connection);

    void markAsPanel(std::uint32_t window) override;
    void orderBelow(std::uint32_t window, std::uint32_t sibling) override;
    void orderFront(std::uint32_t window) override;
    std::optional<std::vector<std::uint32_t>> frontToBack() override;
    bool framesWindows() override;

private:
    const X11Connection& m_connection;
    // The pair last asked for with a sibling, to tell on the next request whether it was honoured.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> m_askedWithSibling;
    bool m_siblingsIgnored = false;
};

} // namespace quorvelin
