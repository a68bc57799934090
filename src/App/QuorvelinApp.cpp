/*
 * Builds the desktop services and the delegate as one block and puts the start-up off until the
 * event loop runs. The constructor only queues that step; once didFinishLaunching() has left a
 * panel behind, showMenuBarItem() makes the menu controller and hangs its menu on the tray or on
 * the panel's header. On quitting, willTerminate() runs while the block is still whole, and the
 * block goes with this object afterwards.
 */
#include "App/QuorvelinApp.h"

#include "App/AppDelegate.h"
#include "App/MenuBarController.h"
#include "App/WindowScenes.h"
#include "Docking/DockedPanel.h"
#include "Docking/PanelPlacement.h"
#include "Platform/ProcessSimulatorTools.h"
#include "Platform/QtDispatcher.h"
#include "Platform/QtPasteboard.h"
#include "Platform/QtScheduler.h"
#include "Platform/QtScreens.h"
#include "Platform/X11ActivationMonitor.h"
#include "Platform/X11Connection.h"
#include "Platform/X11Stacking.h"
#include "Platform/X11WindowList.h"
#include "Settings/JsonFileUserDefaults.h"
#include "Settings/TextScale.h"
#include "Support/WorkerThread.h"
#include "UI/Common/Branding.h"
#include "UI/MainPanel/PanelHeader.h"
#include "UI/MainPanel/PanelView.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>

namespace quorvelin {

// Declared in the order they are needed; the delegate, made last, goes first.
struct QuorvelinApp::Services {
    // Before anything goes: a task still queued would otherwise run on a model already destroyed.
    ~Services() { dispatcher.shutDown(); }

    // Members are made from top to bottom, so connection, screens and defaults must stand above
    // the members built from them.
    X11Connection connection;
    QtScreens screens;
    X11WindowList windowList{connection, screens};
    X11Stacking stacking{connection};
    X11ActivationMonitor activation;
    QtScheduler scheduler;
    QtDispatcher dispatcher;
    ProcessSimulatorTools tools;
    WorkerThread worker{"quorvelin.simctl"};
    JsonFileUserDefaults defaults{UserDefaults::standardFolder() / "defaults.json"};
    TextScale textScale{defaults};
    PanelPlacement placement{defaults, screens};
    QtPasteboard pasteboard;
    AppDelegate delegate{AppDelegate::Platform{windowList, tools, scheduler, dispatcher, worker, screens,
                                               stacking, activation, placement, textScale, pasteboard}};
    // Null until showMenuBarItem() runs. Members are destroyed from the bottom up: the icon before
    // the menu it shows, that menu before the controller its items call, and the controller before
    // the delegate whose model and watcher it refers to.
    std::unique_ptr<MenuBarController> menuBar;
    std::unique_ptr<QMenu> trayMenu;
    std::unique_ptr<QSystemTrayIcon> tray;
};

QuorvelinApp::QuorvelinApp()
    : m_services(std::make_unique<Services>()) {
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp,
                     [this] { m_services->delegate.willTerminate(); });
    // From inside the event loop, so that quitting after the conflict alert ends the process.
    QTimer::singleShot(0, qApp, [this] {
        m_services->delegate.didFinishLaunching();
        // Without a panel, as after a port conflict, showMenuBarItem() must not run: it
        // dereferences the panel.
        if (m_services->delegate.panel() != nullptr) {
            showMenuBarItem();
        }
    });
}

// Defined here because unique_ptr needs the complete Services to delete it, and the header only
// declares that type.
QuorvelinApp::~QuorvelinApp() = default;

void QuorvelinApp::showMenuBarItem() {
    Services& services = *m_services;
    AppDelegate& delegate = services.delegate;
    // The panel is looked up on each call, not stored; the captured delegate sits in the heap
    // block and keeps its address.
    services.menuBar = std::make_unique<MenuBarController>(MenuBarController::Services{
        delegate.model(), delegate.watcher(), services.textScale, services.placement, delegate.windows(),
        [&delegate] { return delegate.panel() != nullptr ? delegate.panel()->panel() : nullptr; },
        [] { QCoreApplication::exit(0); }});
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        services.trayMenu = std::make_unique<QMenu>();
        services.menuBar->attach(*services.trayMenu);
        services.tray = std::make_unique<QSystemTrayIcon>(QIcon(Branding::velin(18)));
        services.tray->setToolTip(QStringLiteral("Quorvelin"));
        // QSystemTrayIcon does not take ownership of the menu, so trayMenu must keep it alive.
        services.tray->setContextMenu(services.trayMenu.get());
        services.tray->show();
        return;
    }
    // Many X11 desktops have no tray: the same menu then opens from the panel's header, so Show
    // panel, About and Quit stay within reach.
    auto* view = delegate.panel()->panel()->findChild<PanelView*>();
    if (view == nullptr) {
        return;
    }
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("applicationMenu"));
    button->setIcon(QIcon(Branding::velin(14)));
    button->setToolTip(QStringLiteral("Quorvelin"));
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    // The button as parent deletes the menu with itself, and the controller's weak pointer then
    // turns null.
    auto* menu = new QMenu(button);
    button->setMenu(menu);
    services.menuBar->attach(*menu);
    view->header()->setMenuButton(button);
}

AppDelegate& QuorvelinApp::delegate() {
    return m_services->delegate;
}

} // namespace quorvelin
