#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace quorvelin {

// What one top-level X11 window tells about itself. Pixel values are those of the X server.
struct X11WindowInfo {
    enum class Type { normal, dialog, desktop, dock, other };

    std::uint32_t id = 0;
    bool viewable = false;
    bool overrideRedirect = false;
    std::string wmInstance;
    std::string wmClass;
    // `normal` when the window names no type.
    Type type = Type::normal;
    // The client area in root coordinates.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // The window manager's frame around the client area (_NET_FRAME_EXTENTS), 0 without one.
    int frameLeft = 0;
    int frameRight = 0;
    int frameTop = 0;
    int frameBottom = 0;

    bool operator==(const X11WindowInfo&) const = default;
};

// A connection of our own to the X server named by $DISPLAY, apart from Qt's, so that what we ask
// and the events we select never disturb Qt's. When there is no X server every query gives nothing.
// One thread at a time.
class X11Connection {
public:
    X11Connection();
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    // Makes Qt use its X11 (xcb) platform, under Wayland through XWayland, unless QT_QPA_PLATFORM
    // already names one: placing our window beside another program's needs X11. Call before the
    // QApplication is made.
    static void preferX11Platform();

    bool connected() const;
    xcb_connection_t* raw() const;
    std::uint32_t root() const;
    // True while an EWMH window manager runs (_NET_SUPPORTING_WM_CHECK names a live window).
    bool hasWindowManager() const;

    // The top-level windows front to back: the window manager's client stacking list when one
    // runs, else the root's children. Absent when the list cannot be read.
    std::optional<std::vector<X11WindowInfo>> topLevelWindows() const;

    // The active window (_NET_ACTIVE_WINDOW); absent without one or without a window manager.
    std::optional<std::uint32_t> activeWindow() const;
    // The process that owns a window (_NET_WM_PID), and its WM_CLASS instance and class.
    std::optional<std::uint32_t> windowPid(std::uint32_t window) const;
    std::optional<std::pair<std::string, std::string>> windowClass(std::uint32_t window) const;

    // Window-manager requests and stacking changes for our own windows.
    void markAsPanel(std::uint32_t window) const;
    void restack(std::uint32_t window, std::optional<std::uint32_t> sibling, bool below) const;
    // Selects property changes on the root window, for this connection only.
    void watchRootProperties() const;
    // The atom named _NET_ACTIVE_WINDOW.
    std::uint32_t activeWindowAtom() const;
    int fileDescriptor() const;
    void flush() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace quorvelin
