#pragma once

#include "App/AppDelegate.h"
#include "Docking/PanelPlacement.h"
#include "Settings/TextScale.h"
#include "support/ManualDispatcher.h"
#include "support/ManualScheduler.h"
#include "support/RawHttpClient.h"
#include "support/TempHome.h"
#include "support/gui/PlatformFakes.h"

#include <QTest>

namespace quorvelin::testing {

// The application as its delegate wires it, in-process, under a temporary HOME: the platform faked,
// the stub service on an unused loopback port. The journeys drive its windows with QTest.
struct DelegateHarness {
    DelegateHarness() {
        screens.screens = singleScreen(2560, 1440, Rect{0, 0, 2560, 1415});
        seams.port = RawHttpClient::unusedPort();
        seams.terminate = [] { QFAIL("the application ended"); };
        delegate = std::make_unique<AppDelegate>(
            AppDelegate::Platform{windowList, tools, scheduler, dispatcher, executor, screens, stacking,
                                  activation, placement, scale, pasteboard},
            seams);
    }

    // Lets the changes the service hands on once its answers are out reach the model.
    void runLoggedChanges() {
        QTRY_VERIFY(dispatcher.pending() > 0);
        dispatcher.runAll();
    }

    TempHome home;
    FakeWindowList windowList;
    FakeSimulatorTools tools;
    ManualScheduler scheduler;
    ManualDispatcher dispatcher;
    ManualExecutor executor;
    FakeScreens screens;
    FakeStacking stacking;
    FakeActivationEvents activation;
    FakeUserDefaults defaults;
    PanelPlacement placement{defaults, screens};
    TextScale scale{defaults};
    FakePasteboard pasteboard;
    AppDelegate::Seams seams;
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace quorvelin::testing
