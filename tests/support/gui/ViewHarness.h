#pragma once

#include "Docking/PanelPlacement.h"
#include "Docking/SimulatorWatcher.h"
#include "Model/AppModel.h"
#include "Settings/TextScale.h"
#include "UI/MainPanel/PanelContext.h"
#include "UI/MainPanel/PanelState.h"
#include "support/ManualDispatcher.h"
#include "support/ManualScheduler.h"
#include "support/gui/Palettes.h"
#include "support/gui/PlatformFakes.h"

#include <QStringList>
#include <filesystem>
#include <optional>
#include <string>

class QAction;
class QMenu;

namespace quorvelin::testing {

// Everything a pane of the docked panel is built with, faked where the platform would answer: a
// model (saving to `storeURL` when given), a watcher over fake windows and tools, a text scale and a
// placement over fake defaults, a window opener and a pasteboard that record what they are asked.
class ViewHarness {
public:
    explicit ViewHarness(PanelState::Tab tab = PanelState::Tab::traffic,
                         std::optional<std::filesystem::path> storeURL = std::nullopt);

    PanelContext context();
    // The text of a file beside the store's rules.json (such as "groups.json"); empty without one.
    std::string storedText(const std::string& fileName) const;

    ManualScheduler scheduler;
    ManualDispatcher dispatcher;
    ManualExecutor executor;
    FakeWindowList windowList;
    FakeSimulatorTools tools;
    FakeUserDefaults defaults;
    FakeScreens screens;
    TextScale scale{defaults};
    AppModel model;
    SimulatorWatcher watcher;
    FakeWindowOpener opener;
    FakePasteboard pasteboard;
    PanelState state;
    PanelPlacement placement{defaults, screens};
};

// The titles of a menu's items in order, "---" for a divider.
QStringList menuTitles(const QMenu& menu);
// The item of `menu` titled `title`, or null.
QAction* menuAction(const QMenu& menu, const QString& title);

} // namespace quorvelin::testing
