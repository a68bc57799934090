#pragma once

#include <memory>

namespace quorvelin {

class AppDelegate;

// The application: the platform services of this desktop, the one AppDelegate and the tray icon
// that stands for the menu-bar item. Make it once after the QApplication; the start-up runs as
// soon as the event loop runs. UI thread.
class QuorvelinApp {
public:
    QuorvelinApp();
    ~QuorvelinApp();
    QuorvelinApp(const QuorvelinApp&) = delete;
    QuorvelinApp& operator=(const QuorvelinApp&) = delete;

    AppDelegate& delegate();

private:
    // The tray icon with the application's menu, once the panel is up.
    void showMenuBarItem();

    struct Services;
    std::unique_ptr<Services> m_services;
};

} // namespace quorvelin
