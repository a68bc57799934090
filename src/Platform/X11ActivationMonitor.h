#pragma once

#include "Platform/ActivationEvents.h"
#include "Platform/X11Connection.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QObject;
class QSocketNotifier;

namespace quorvelin {

// What is known of the window that has just become active; no window when none is active.
struct ActiveWindowFacts {
    std::optional<std::uint32_t> window;
    std::string wmInstance;
    std::string wmClass;
    std::optional<std::uint32_t> pid;

    bool operator==(const ActiveWindowFacts&) const = default;
};

// Turns a stream of active windows into application activations: a window of WM_CLASS "Simulator"
// is the Simulator, one owned by our process is this application, anything else (also no window)
// is another one; consecutive windows of the same application give one activation.
class ActivationFilter {
public:
    explicit ActivationFilter(std::uint32_t ownPid);
    // The application that has just become active, or absent when it was already the active one.
    std::optional<ActiveApplication> next(const ActiveWindowFacts& facts);
    // This application became active by its own account (the toolkit's application state).
    std::optional<ActiveApplication> nextOwn();

private:
    std::optional<ActiveApplication> enter(ActiveApplication kind, std::string identity);

    std::uint32_t m_ownPid;
    std::optional<std::string> m_identity;
};

// Activations on X11: PropertyNotify of _NET_ACTIVE_WINDOW on the root window, watched on a
// connection of its own (Qt's event mask stays as Qt set it), plus Qt's own application state for
// this application, so it also works without a window manager. Needs a QGuiApplication. UI thread.
class X11ActivationMonitor : public ActivationEvents {
public:
    X11ActivationMonitor();
    ~X11ActivationMonitor() override;
    X11ActivationMonitor(const X11ActivationMonitor&) = delete;
    X11ActivationMonitor& operator=(const X11ActivationMonitor&) = delete;

private:
    void drainEvents();
    void activeWindowChanged();
    void announce(std::optional<ActiveApplication> kind);

    X11Connection m_connection;
    ActivationFilter m_filter;
    bool m_started = false;
    std::unique_ptr<QObject> m_context;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace quorvelin
