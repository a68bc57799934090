#pragma once

namespace quorvelin {

class AppModel;
class Pasteboard;
class PanelPlacement;
class PanelState;
class SimulatorWatcher;
class TextScale;
class WindowOpener;

// What every pane of the docked panel is built with. Each referent outlives the panel. UI thread.
struct PanelContext {
    AppModel& model;
    SimulatorWatcher& watcher;
    TextScale& textScale;
    WindowOpener& windows;
    Pasteboard& pasteboard;
    PanelState& state;
    // The pin of the header: follow the simulator window or float.
    PanelPlacement& placement;
};

} // namespace quorvelin
