#pragma once

#include "Docking/SimulatorWatcher.h"
#include "Model/AppModel.h"
#include "Settings/TextScale.h"
#include "UI/MainPanel/PanelContext.h"
#include "UI/MainPanel/PanelState.h"
#include "support/ManualDispatcher.h"
#include "support/ManualScheduler.h"
#include "support/gui/PlatformFakes.h"

#include <optional>

namespace quorvelin::testing {

// Everything a pane of the docked panel is built from, with fakes for what the platform gives and
// a model that stores nothing. Make one per test.
struct PanelHarness {
    explicit PanelHarness(PanelState::Tab tab = PanelState::Tab::traffic)
        : state(tab) {}

    PanelContext context() { return {model, watcher, scale, opener, pasteboard, state}; }

    ManualScheduler scheduler;
    ManualDispatcher dispatcher;
    ManualExecutor executor;
    FakeWindowList windowList;
    FakeSimulatorTools tools;
    FakeUserDefaults defaults;
    TextScale scale{defaults};
    AppModel model{std::nullopt, scheduler};
    SimulatorWatcher watcher{SimulatorWatcher::Services{windowList, tools, scheduler, dispatcher, executor}};
    FakeWindowOpener opener;
    FakePasteboard pasteboard;
    PanelState state;
};

} // namespace quorvelin::testing
