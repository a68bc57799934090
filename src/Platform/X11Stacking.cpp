/*
 * Puts one window directly behind another, raises windows and reports the stacking order, all
 * through the connection it is given. Without a window manager, orderBelow() settles the matter
 * with one restack. With one, it works across calls: it reads the current order, sends a request
 * and leaves the next call to judge the outcome, so the fallback is first reached only when the
 * same pair is asked for again.
 */
#include "Platform/X11Stacking.h"

#include <algorithm>

namespace quorvelin {

X11Stacking::X11Stacking(const X11Connection& connection)
    : m_connection(connection) {}

void X11Stacking::markAsPanel(std::uint32_t window) {
    m_connection.markAsPanel(window);
}

void X11Stacking::orderBelow(std::uint32_t window, std::uint32_t sibling) {
    if (!m_connection.hasWindowManager()) {
        m_connection.restack(window, sibling, /*below=*/true);
        return;
    }
    const auto windows = m_connection.topLevelWindows();
    if (!windows) {
        return;
    }
    std::vector<std::uint32_t> frontToBack;
    for (const X11WindowInfo& info : *windows) {
        // A hidden window listed between the two would make them look apart, so only viewable ones
        // count as neighbours.
        if (info.viewable) {
            frontToBack.push_back(info.id);
        }
    }
    const auto above = std::find(frontToBack.begin(), frontToBack.end(), sibling);
    if (above == frontToBack.end()) {
        return;
    }
    if (above + 1 != frontToBack.end() && *(above + 1) == window) {
        // Forgetting the pair lets a later displacement start with a fresh sibling request instead
        // of counting as proof that siblings are ignored.
        m_askedWithSibling.reset();
        return;
    }
    const std::pair request{window, sibling};
    if (!m_siblingsIgnored && m_askedWithSibling != request) {
        m_connection.restack(window, sibling, /*below=*/true);
        m_askedWithSibling = request;
        return;
    }
    // Asked before and still not there: this window manager stacks without looking at siblings.
    m_siblingsIgnored = true;
    m_askedWithSibling.reset();
    m_connection.restack(window, std::nullopt, /*below=*/false);
    m_connection.restack(sibling, std::nullopt, /*below=*/false);
    // Walks from the sibling's nearest upper neighbour to the front. From A, S, B, W, raising W, S
    // and then A gives A, S, W, B.
    for (auto it = std::make_reverse_iterator(above); it != frontToBack.rend(); ++it) {
        if (*it != window) {
            m_connection.restack(*it, std::nullopt, /*below=*/false);
        }
    }
}

void X11Stacking::orderFront(std::uint32_t window) {
    m_connection.restack(window, std::nullopt, /*below=*/false);
}

std::optional<std::vector<std::uint32_t>> X11Stacking::frontToBack() {
    const auto windows = m_connection.topLevelWindows();
    if (!windows) {
        return std::nullopt;
    }
    std::vector<std::uint32_t> ids;
    for (const X11WindowInfo& window : *windows) {
        if (window.viewable && window.type != X11WindowInfo::Type::desktop) {
            ids.push_back(window.id);
        }
    }
    return ids;
}

bool X11Stacking::framesWindows() {
    return m_connection.hasWindowManager();
}

} // namespace quorvelin
