#pragma once

#include "Platform/WindowList.h"
#include "Platform/X11Connection.h"

namespace quorvelin {

class Screens;
struct ScreenLayout;

// The Simulator's windows on X11: viewable, not override-redirect, ordinary top-level windows
// (no type, normal or dialog) whose WM_CLASS instance or class is "Simulator" and whose outer frame
// is wider than 200 and taller than 300 points. Both objects must outlive this one. UI thread.
class X11WindowList : public WindowList {
public:
    X11WindowList(const X11Connection& connection, const Screens& screens);

    std::vector<SimulatorWindow> simulatorWindows() override;

    // The rule above over windows given front to back: outer frames (client area plus the window
    // manager's frame), turned from pixels into points and into bottom-left coordinates.
    static std::vector<SimulatorWindow> simulatorWindowsFrom(const std::vector<X11WindowInfo>& frontToBack,
                                                             const ScreenLayout& layout);

private:
    const X11Connection& m_connection;
    const Screens& m_screens;
};

} // namespace quorvelin
