#include "Docking/DockedPanel.h"

#include "Docking/PanelFrames.h"
#include "Docking/PanelPlacement.h"
#include "Docking/SimulatorWatcher.h"
#include "Docking/ZoomGesture.h"
#include "Platform/ActivationEvents.h"
#include "Platform/QtScreens.h"
#include "Platform/Screens.h"
#include "Platform/WindowStacking.h"
#include "Settings/TextScale.h"

#include <QApplication>
#include <QEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace quorvelin {

namespace {

constexpr double kWheelNotch = 120;

// The vertical distance of a wheel event in lines: a device that scrolls by pixels gives points,
// a wheel one line per notch.
double verticalDelta(const QWheelEvent& event) {
    if (!event.pixelDelta().isNull()) {
        return event.pixelDelta().y();
    }
    return event.angleDelta().y() / kWheelNotch;
}

// Qt makes read-only text views zoom their font on Ctrl-wheel; ours keep base size × factor.
bool isReadOnlyTextViewport(QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) {
        return false;
    }
    if (auto* edit = qobject_cast<QTextEdit*>(widget->parentWidget())) {
        return edit->viewport() == widget && edit->isReadOnly();
    }
    if (auto* edit = qobject_cast<QPlainTextEdit*>(widget->parentWidget())) {
        return edit->viewport() == widget && edit->isReadOnly();
    }
    return false;
}

} // namespace

// Every wheel event of the application: at its window, before any widget sees it, Ctrl-scroll over the
// panel steps the text size; at a read-only text view it loses Ctrl, so that the view scrolls.
class DockedPanelController::ZoomMonitor : public QObject {
public:
    explicit ZoomMonitor(DockedPanelController& controller)
        : m_controller(controller) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) {
            return false;
        }
        auto* wheel = static_cast<QWheelEvent*>(event);
        const bool commandHeld = wheel->modifiers().testFlag(Qt::ControlModifier);
        if (!commandHeld) {
            return false;
        }
        if (watched->isWindowType()) {
            QWidget* panel = m_controller.panel();
            const bool overPanel = panel != nullptr && watched == panel->windowHandle();
            const auto decision = ZoomGesture::decide(commandHeld, overPanel, verticalDelta(*wheel));
            if (decision.step == ZoomGesture::Step::bigger) {
                m_controller.m_services.textScale.bigger();
            } else if (decision.step == ZoomGesture::Step::smaller) {
                m_controller.m_services.textScale.smaller();
            }
            return decision.swallow;
        }
        if (isReadOnlyTextViewport(watched)) {
            // Passed on as a plain scroll, so the view scrolls instead of zooming.
            wheel->setModifiers(wheel->modifiers() & ~Qt::ControlModifier);
        }
        return false;
    }

private:
    DockedPanelController& m_controller;
};

// The panel's moves and resizes, whoever made them.
class DockedPanelController::PanelEvents : public QObject {
public:
    PanelEvents(DockedPanelController& controller, QObject* parent)
        : QObject(parent)
        , m_controller(controller) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        QWidget* panel = m_controller.panel();
        if (watched == panel && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
            m_controller.panelMovedOrResized();
        } else if (panel != nullptr && watched == panel->windowHandle() && event->type() == QEvent::Expose) {
            // Framing by the window manager moves nothing when the client area keeps its place, so the
            // first sight of the window is where its frame becomes known.
            m_controller.panelExposed();
        }
        return false;
    }

private:
    DockedPanelController& m_controller;
};

DockedPanelController::DockedPanelController(SimulatorWatcher& watcher, Services services)
    : m_watcher(watcher)
    , m_services(services) {
    followSimulatorActivation();
    watchForZoomGesture();
}

DockedPanelController::~DockedPanelController() {
    m_raises.clear();
    m_zoomMonitor.reset();
    m_activationObserver.disconnect();
    m_panel.reset();
}

void DockedPanelController::show(const std::function<QWidget*()>& content) {
    QWidget* hosted = content();
    auto panel = std::make_unique<QWidget>(nullptr, Qt::Window);
    auto* layout = new QVBoxLayout(panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (hosted != nullptr) {
        layout->addWidget(hosted);
    }

    const ScreenLayout screens = m_services.screens.layout();
    std::optional<Rect> first;
    if (!m_services.placement.followsSimulator()) {
        first = m_services.placement.savedFreeFrame();
    }
    if (!first) {
        first = PanelFrames::parkedFrame(PanelFrames::kParkedHeight, screens);
    }

    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setWindowTitle(QString());
    panel->setMinimumSize(int(PanelFrames::kMinimumWidth), int(PanelFrames::kMinimumHeight));
    // The window role of the palette is Theme::chrome(), light or dark as the palette goes.
    panel->setAutoFillBackground(true);
    m_panel = std::move(panel);
    m_services.stacking.markAsPanel(std::uint32_t(m_panel->winId()));

    applyFrame(*first);
    m_panel->show();
    m_lastFrame = *first;

    watchForManualPlacement();
    reposition();
}

void DockedPanelController::reposition() {
    if (!m_services.placement.followsSimulator() || !m_panel) {
        return;
    }
    const auto tracked = m_watcher.tracked();
    if (!tracked) {
        return;
    }
    const auto frame = PanelFrames::dockedFrame(tracked->frame, m_services.screens.layout(), m_lastFrame);
    if (!frame) {
        return;
    }
    m_lastFrame = *frame;
    applyFrame(*frame);
}

void DockedPanelController::placementChanged() {
    if (!m_panel) {
        return;
    }
    if (m_services.placement.followsSimulator()) {
        m_lastFrame = Rect{};
        reposition();
    } else if (const auto frame = panelFrame()) {
        m_services.placement.rememberFreeFrame(*frame);
    }
}

std::optional<Rect> DockedPanelController::panelFrame() const {
    if (!m_panel) {
        return std::nullopt;
    }
    return QtScreens::fromQt(m_panel->geometry().marginsAdded(frameMargins()), m_services.screens.layout());
}

void DockedPanelController::followSimulatorActivation() {
    m_activationObserver = m_services.activation.activated.connect([this](ActiveApplication application) {
        if (application == ActiveApplication::simulator ||
            application == ActiveApplication::thisApplication) {
            raise();
        }
    });
}

void DockedPanelController::raise() {
    std::erase_if(m_raises, [](const auto& sequence) { return sequence->finished(); });
    auto sequence = std::make_unique<RaiseSequence>(m_services.stacking, m_services.scheduler,
                                                    [this] { return raiseTarget(); });
    RaiseSequence& started = *sequence;
    m_raises.push_back(std::move(sequence));
    started.start();
}

std::optional<RaiseSequence::Target> DockedPanelController::raiseTarget() const {
    if (!m_panel || !m_panel->isVisible()) {
        return std::nullopt;
    }
    RaiseSequence::Target target;
    target.panel = std::uint32_t(m_panel->winId());
    if (const auto tracked = m_watcher.tracked()) {
        target.simulator = tracked->id;
    }
    return target;
}

void DockedPanelController::watchForZoomGesture() {
    m_zoomMonitor = std::make_unique<ZoomMonitor>(*this);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(m_zoomMonitor.get());
    }
}

void DockedPanelController::watchForManualPlacement() {
    auto* events = new PanelEvents(*this, m_panel.get());
    m_panel->installEventFilter(events);
    if (QWindow* window = m_panel->windowHandle()) {
        window->installEventFilter(events);
    }
}

void DockedPanelController::applyFrame(const Rect& frame) {
    const QRect outer = QtScreens::toQt(frame, m_services.screens.layout());
    const QMargins margins = frameMargins();
    m_appliedFrame = frame;
    m_appliedMargins = margins;
    // The client area inside the outer frame, set in one request so the window manager sees one change.
    m_panel->setGeometry(outer.marginsRemoved(margins));
}

QMargins DockedPanelController::frameMargins() const {
    // With nothing to frame it the window has no frame. Qt would still make one up from the window's
    // size on the server less the size it last heard of, which differ while a resize is on its way,
    // and a dock applied with such a frame lands off by that difference and stays there.
    if (!m_services.stacking.framesWindows()) {
        return {};
    }
    const QRect client = m_panel->geometry();
    const QRect framed = m_panel->frameGeometry();
    return QMargins(client.left() - framed.left(), client.top() - framed.top(),
                    framed.right() - client.right(), framed.bottom() - client.bottom());
}

bool DockedPanelController::reapplyIfFrameChanged() {
    if (m_frameSettled || !m_appliedFrame || frameMargins() == m_appliedMargins) {
        return false;
    }
    applyFrame(*m_appliedFrame);
    return true;
}

void DockedPanelController::panelExposed() {
    reapplyIfFrameChanged();
    // From here on the frame is known when a frame is set; later changes are the user's.
    m_frameSettled = true;
}

void DockedPanelController::panelMovedOrResized() {
    if (reapplyIfFrameChanged()) {
        return;
    }
    if (const auto frame = panelFrame()) {
        m_services.placement.rememberFreeFrame(*frame);
    }
}

} // namespace quorvelin
