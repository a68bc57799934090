#pragma once

#include "Docking/RaiseSequence.h"
#include "Platform/ActivationEvents.h"
#include "Platform/Rect.h"
#include "Support/Signal.h"

#include <QMargins>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;
class QWidget;

namespace quorvelin {

class ActivationEvents;
class PanelPlacement;
class Scheduler;
class Screens;
class SimulatorWatcher;
class TextScale;
class WindowStacking;

// Owns the panel window that hosts the main panel: a normal-level top-level window, shown without
// taking the focus, kept off the task bar and pager and on every desktop. It docks the panel to the
// left of the followed Simulator window (to its right when there is no room), orders it just behind
// that window whenever the Simulator or this application becomes active, steps the text size on
// Ctrl-scroll (Command on macOS) over the panel, and remembers where the user puts a floating panel.
// UI thread, with a QApplication; everything given must outlive the controller.
class DockedPanelController {
public:
    struct Services {
        PanelPlacement& placement;
        TextScale& textScale;
        const Screens& screens;
        WindowStacking& stacking;
        ActivationEvents& activation;
        Scheduler& scheduler;
    };

    DockedPanelController(SimulatorWatcher& watcher, Services services);
    ~DockedPanelController();
    DockedPanelController(const DockedPanelController&) = delete;
    DockedPanelController& operator=(const DockedPanelController&) = delete;

    // Builds the panel around the widget `content` makes (the panel takes it), places it at the
    // remembered free frame when floating and one is usable, else parked at the top right of the
    // main screen, shows it, then docks it when it follows the Simulator. Call once.
    void show(const std::function<QWidget*()>& content);
    // Docks the panel beside the followed Simulator window while it follows the Simulator.
    void reposition();
    // After a change of PanelPlacement::followsSimulator: docks at once, or keeps the current frame
    // as the free frame.
    void placementChanged();

    // Absent until show(). Closing it only hides it.
    QWidget* panel() const { return m_panel.get(); }
    // The panel's outer frame in screen points (bottom-left origin); absent without a panel.
    std::optional<Rect> panelFrame() const;

private:
    class PanelEvents;
    class ZoomMonitor;

    void followSimulatorActivation();
    void raise();
    std::optional<RaiseSequence::Target> raiseTarget() const;
    void watchForZoomGesture();
    void watchForManualPlacement();
    void applyFrame(const Rect& frame);
    QMargins frameMargins() const;
    // Until the panel is first exposed: sets the last frame again when the window manager's frame
    // around the panel has changed since it was set.
    bool reapplyIfFrameChanged();
    void panelExposed();
    void panelMovedOrResized();

    SimulatorWatcher& m_watcher;
    Services m_services;
    std::unique_ptr<QWidget> m_panel;
    Rect m_lastFrame;
    // The frame last set and the window-manager frame it was set with, so that a frame set before
    // the window manager framed the panel is set again once the frame is known (by the first expose).
    std::optional<Rect> m_appliedFrame;
    QMargins m_appliedMargins;
    bool m_frameSettled = false;
    Signal<ActiveApplication>::Connection m_activationObserver;
    std::unique_ptr<QObject> m_zoomMonitor;
    std::vector<std::unique_ptr<RaiseSequence>> m_raises;
};

} // namespace quorvelin
