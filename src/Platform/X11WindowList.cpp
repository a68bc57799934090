/*
 * Picks the Simulator's windows out of the connection's window list and gives their outer frames
 * in points. simulatorWindows() fetches the list and the screen layout, while the static
 * simulatorWindowsFrom() filters and converts from its arguments alone, so it needs no X server.
 * The front-to-back order carries over to the result.
 */
#include "Platform/X11WindowList.h"

#include "Platform/Screens.h"

namespace quorvelin {

namespace {

constexpr const char* kSimulatorClass = "Simulator";
constexpr double kMinimumWidth = 200;
constexpr double kMinimumHeight = 300;

} // namespace

X11WindowList::X11WindowList(const X11Connection& connection, const Screens& screens)
    : m_connection(connection)
    , m_screens(screens) {}

std::vector<SimulatorWindow> X11WindowList::simulatorWindows() {
    const auto windows = m_connection.topLevelWindows();
    if (!windows) {
        return {};
    }
    return simulatorWindowsFrom(*windows, m_screens.layout());
}

std::vector<SimulatorWindow>
X11WindowList::simulatorWindowsFrom(const std::vector<X11WindowInfo>& frontToBack,
                                    const ScreenLayout& layout) {
    // A ratio of zero or less counts as 1, which keeps the divisions below defined.
    const double ratio = layout.pixelRatio > 0 ? layout.pixelRatio : 1;
    std::vector<SimulatorWindow> result;
    for (const X11WindowInfo& window : frontToBack) {
        const bool ordinary =
            window.type == X11WindowInfo::Type::normal || window.type == X11WindowInfo::Type::dialog;
        const bool simulator = window.wmClass == kSimulatorClass || window.wmInstance == kSimulatorClass;
        if (!window.viewable || window.overrideRedirect || !ordinary || !simulator) {
            continue;
        }
        // With x 100, width 780, side borders of 10 and a ratio of 2, the left edge is 45 and the
        // width 400.
        const Rect topLeft{double(window.x - window.frameLeft) / ratio,
                           double(window.y - window.frameTop) / ratio,
                           double(window.width + window.frameLeft + window.frameRight) / ratio,
                           double(window.height + window.frameTop + window.frameBottom) / ratio};
        if (!(topLeft.width > kMinimumWidth && topLeft.height > kMinimumHeight)) {
            continue;
        }
        result.push_back({window.id, layout.flipped(topLeft)});
    }
    return result;
}

} // namespace quorvelin
