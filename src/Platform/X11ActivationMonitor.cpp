/*
 * Watches the X11 root window and Qt's application state and announces which kind of application
 * has become active. Both sources feed the one ActivationFilter, which remembers the last
 * identity, so an activation that both report in a row is announced once. Activity on the X11
 * socket leads to drainEvents(), which has activeWindowChanged() read the window's facts afresh
 * and hand the filter's answer to announce().
 */
#include "Platform/X11ActivationMonitor.h"

#include <QGuiApplication>
#include <QObject>
#include <QSocketNotifier>
#include <cstdlib>
#include <unistd.h>
#include <xcb/xcb.h>

namespace quorvelin {

namespace {

constexpr const char* kSimulatorClass = "Simulator";

} // namespace

ActivationFilter::ActivationFilter(std::uint32_t ownPid)
    : m_ownPid(ownPid) {}

std::optional<ActiveApplication> ActivationFilter::next(const ActiveWindowFacts& facts) {
    if (!facts.window) {
        return enter(ActiveApplication::other, "none");
    }
    // Either half of WM_CLASS may match, exactly and with the same case; this is tested before the
    // pid.
    if (facts.wmClass == kSimulatorClass || facts.wmInstance == kSimulatorClass) {
        return enter(ActiveApplication::simulator, "simulator");
    }
    if (facts.pid && *facts.pid == m_ownPid) {
        return nextOwn();
    }
    // A window without a pid stands for an application of its own, so switching between two such
    // windows gives an activation each time. Class "Editor" with pid 42 becomes "other Editor pid
    // 42".
    const std::string owner =
        facts.pid ? "pid " + std::to_string(*facts.pid) : "window " + std::to_string(*facts.window);
    return enter(ActiveApplication::other, "other " + facts.wmClass + " " + owner);
}

std::optional<ActiveApplication> ActivationFilter::nextOwn() {
    return enter(ActiveApplication::thisApplication, "self");
}

// m_identity starts absent, which equals no string, so the first call returns its kind whatever
// the identity.
std::optional<ActiveApplication> ActivationFilter::enter(ActiveApplication kind, std::string identity) {
    if (m_identity == identity) {
        return std::nullopt;
    }
    m_identity = std::move(identity);
    return kind;
}

// m_context is the receiver of the connections and the parent of the notifier. Declared after
// m_connection, it is destroyed before it, so the notifier goes before the socket is closed.
X11ActivationMonitor::X11ActivationMonitor()
    : m_filter(std::uint32_t(::getpid()))
    , m_context(std::make_unique<QObject>()) {
    if (auto* app = qGuiApp) {
        QObject::connect(app, &QGuiApplication::applicationStateChanged, m_context.get(),
                         [this](Qt::ApplicationState state) {
                             if (state == Qt::ApplicationActive) {
                                 announce(m_filter.nextOwn());
                             }
                         });
    }
    if (!m_connection.connected()) {
        return;
    }
    // Selected before the first read, so that a change after that read still produces an event.
    m_connection.watchRootProperties();
    auto* notifier =
        new QSocketNotifier(m_connection.fileDescriptor(), QSocketNotifier::Read, m_context.get());
    QObject::connect(notifier, &QSocketNotifier::activated, m_context.get(), [this] { drainEvents(); });
    // Whoever is active now is the starting point; only later changes are announced.
    activeWindowChanged();
    m_connection.flush();
}

// Defined here, where QObject is a complete type, because unique_ptr needs that to delete it.
X11ActivationMonitor::~X11ActivationMonitor() = default;

void X11ActivationMonitor::drainEvents() {
    // Reading the active window's facts waits for replies, and xcb queues the events that come
    // meanwhile where the socket notifier cannot see them: drain again until nothing is left.
    for (;;) {
        bool activeChanged = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection.raw())) {
            // The top bit marks events that a client sent with SendEvent; the mask removes it, so
            // 0x9C also counts as PropertyNotify (0x1C).
            if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
                const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
                // Several changes in one batch need only one read, since the read fetches the
                // current value.
                activeChanged = activeChanged || property->atom == m_connection.activeWindowAtom();
            }
            std::free(event);
        }
        if (!m_connection.connected()) {
            // The server has gone: its socket would stay readable for ever.
            m_notifier->setEnabled(false);
            return;
        }
        if (!activeChanged) {
            return;
        }
        activeWindowChanged();
    }
}

void X11ActivationMonitor::activeWindowChanged() {
    ActiveWindowFacts facts;
    facts.window = m_connection.activeWindow();
    if (facts.window) {
        // The window may already be gone; its facts then stay empty.
        if (const auto wmClass = m_connection.windowClass(*facts.window)) {
            facts.wmInstance = wmClass->first;
            facts.wmClass = wmClass->second;
        }
        facts.pid = m_connection.windowPid(*facts.window);
    }
    const auto kind = m_filter.next(facts);
    if (m_started) {
        announce(kind);
    }
    m_started = true;
}

void X11ActivationMonitor::announce(std::optional<ActiveApplication> kind) {
    if (kind) {
        activated.emit(*kind);
    }
}

} // namespace quorvelin
