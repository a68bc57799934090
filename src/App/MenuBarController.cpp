/*
 * Change signals from the services lead to rebuild(), which takes one snapshot with inputs(), has
 * MenuBarMenu turn it into items and writes the same items into each attached menu that still
 * lives. Choosing an item goes the other way: the callback given to fillMenu() calls perform(),
 * which acts on a service or the panel. perform() leaves the menus alone, so a new tick or label
 * appears only through a service's change signal. The menus belong to others and are held as weak
 * pointers.
 */
#include "App/MenuBarController.h"

#include "Docking/PanelPlacement.h"
#include "Settings/TextScale.h"
#include "UI/Common/MenuBarMenuView.h"
#include "UI/Common/WindowOpener.h"

#include <QMenu>
#include <QWidget>
#include <algorithm>

namespace quorvelin {

MenuBarController::MenuBarController(Services services)
    : m_services(std::move(services)) {
    // The menu takes only stubbingEnabled from the model, so a rebuild for its other properties
    // would change nothing.
    m_modelConnection = m_services.model.changed.connect([this](AppModel::Property property) {
        if (property == AppModel::Property::stubbingEnabled) {
            rebuild();
        }
    });
    m_watcherConnection = m_services.watcher.changed.connect([this](SimulatorWatcher::Property property) {
        if (property == SimulatorWatcher::Property::windows) {
            rebuild();
        }
    });
    m_scaleConnection = m_services.textScale.changed.connect([this] { rebuild(); });
    m_placementConnection = m_services.placement.changed.connect([this] { rebuild(); });
}

MenuBarMenu::Inputs MenuBarController::inputs() const {
    MenuBarMenu::Inputs inputs;
    inputs.stubbingEnabled = m_services.model.stubbingEnabled();
    for (const SimulatorWindow& window : m_services.watcher.windows()) {
        inputs.windowIDs.push_back(window.id);
    }
    inputs.textScaleIndex = m_services.textScale.index();
    inputs.textScaleLabel = m_services.textScale.label();
    inputs.followsSimulator = m_services.placement.followsSimulator();
    return inputs;
}

void MenuBarController::perform(const MenuBarMenu::Item& item) {
    using Action = MenuBarMenu::Action;
    switch (item.action) {
    case Action::stubbing:
        // Sets the item's state as it stands instead of flipping the model's, so the item must
        // already carry the wanted state.
        m_services.model.setStubbingEnabled(item.checked);
        break;
    case Action::trackWindow:
        m_services.watcher.setTrackedID(item.windowID);
        break;
    case Action::bigger:
        m_services.textScale.bigger();
        break;
    case Action::smaller:
        m_services.textScale.smaller();
        break;
    case Action::reset:
        m_services.textScale.reset();
        break;
    case Action::followSimulator:
        m_services.placement.setFollowsSimulator(item.checked);
        break;
    case Action::showPanel:
        // Neither an empty function nor a null panel is an error: the choice then does nothing.
        if (QWidget* panel = m_services.panel ? m_services.panel() : nullptr) {
            // In front, without taking the focus from the application the user is in.
            panel->show();
            panel->raise();
        }
        break;
    case Action::hidePanel:
        if (QWidget* panel = m_services.panel ? m_services.panel() : nullptr) {
            panel->hide();
        }
        break;
    case Action::about:
        m_services.windows.activate();
        m_services.windows.open(WindowId::about);
        break;
    case Action::quit:
        m_services.quit();
        break;
    case Action::none:
        break;
    }
}

void MenuBarController::attach(QMenu& menu) {
    m_menus.emplace_back(&menu);
    rebuild();
}

void MenuBarController::rebuild() {
    // Dead menus go first, because the loop below dereferences each pointer without a check.
    std::erase_if(m_menus, [](const QPointer<QMenu>& menu) { return menu.isNull(); });
    const auto items = MenuBarMenu::items(inputs());
    for (const QPointer<QMenu>& menu : m_menus) {
        fillMenu(*menu, items, [this](const MenuBarMenu::Item& item) { perform(item); });
    }
}

} // namespace quorvelin
