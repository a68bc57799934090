#include "App/WindowScenes.h"

#include "UI/Composer/RequestComposerView.h"

#include <QApplication>

namespace quorvelin {

WindowScenes::WindowScenes(Services services)
    : m_model(services.model)
    , m_textScale(services.textScale)
    , m_composerSender(services.dispatcher) {}

WindowScenes::Scene WindowScenes::scene(WindowId id) {
    switch (id) {
    case WindowId::ruleEditor:
        return {"Rule", QSize(1024, 620)};
    case WindowId::composer:
        return {"Request", QSize(960, 620)};
    case WindowId::bodyEditor:
        return {"Body", QSize(900, 640)};
    case WindowId::about:
        return {"About", QSize(300, 300)};
    }
    return {"", QSize()};
}

QWidget* WindowScenes::makeContent(WindowId id) {
    switch (id) {
    case WindowId::composer:
        return new RequestComposerView(
            RequestComposerView::Services{m_model, m_composerSender, *this, m_textScale});
    case WindowId::ruleEditor:
    case WindowId::bodyEditor:
    case WindowId::about:
        break;
    }
    return nullptr;
}

void WindowScenes::open(WindowId id) {
    QPointer<QWidget>& window = m_windows[id];
    if (window == nullptr) {
        window = makeContent(id);
        if (window == nullptr) {
            return;
        }
        const Scene made = scene(id);
        window->setObjectName(QString::fromUtf8(windowIdText(id).data(), qsizetype(windowIdText(id).size())));
        window->setWindowTitle(QString::fromUtf8(made.title));
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->resize(made.defaultSize.expandedTo(window->minimumSize()));
    }
    window->show();
    window->raise();
    window->activateWindow();
}

QWidget* WindowScenes::window(WindowId id) const {
    const auto found = m_windows.find(id);
    return found != m_windows.end() ? found->second.data() : nullptr;
}

void WindowScenes::activate() {
    // X11 has no "activate the application": bringing our windows forward is its counterpart.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !(window->windowFlags() & Qt::Popup)) {
            window->raise();
            window->activateWindow();
        }
    }
}

} // namespace quorvelin
