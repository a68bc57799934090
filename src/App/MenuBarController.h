#pragma once

#include "Docking/SimulatorWatcher.h"
#include "Model/AppModel.h"
#include "Support/Signal.h"
#include "UI/Common/MenuBarMenu.h"

#include <QPointer>
#include <functional>

class QMenu;
class QWidget;

namespace quorvelin {

class PanelPlacement;
class TextScale;
class WindowOpener;

// The application's menu, the tray icon's or the panel header's: reads what it shows from the
// model, the watcher, the text scale and the placement, keeps the menus it fills rebuilt while
// those change, and carries out the item chosen. UI thread; everything given outlives it.
class MenuBarController {
public:
    struct Services {
        AppModel& model;
        SimulatorWatcher& watcher;
        TextScale& textScale;
        PanelPlacement& placement;
        WindowOpener& windows;
        // The docked panel's window; null until the start-up has made it.
        std::function<QWidget*()> panel;
        // Ends the application normally.
        std::function<void()> quit;
    };

    explicit MenuBarController(Services services);
    MenuBarController(const MenuBarController&) = delete;
    MenuBarController& operator=(const MenuBarController&) = delete;

    MenuBarMenu::Inputs inputs() const;
    void perform(const MenuBarMenu::Item& item);
    // Fills `menu` now and again whenever what it shows changes, while `menu` lives.
    void attach(QMenu& menu);

private:
    void rebuild();

    Services m_services;
    std::vector<QPointer<QMenu>> m_menus;
    Signal<AppModel::Property>::Connection m_modelConnection;
    Signal<SimulatorWatcher::Property>::Connection m_watcherConnection;
    Signal<>::Connection m_scaleConnection;
    Signal<>::Connection m_placementConnection;
};

} // namespace quorvelin
