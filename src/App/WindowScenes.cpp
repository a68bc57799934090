#include "App/WindowScenes.h"

#include <QApplication>
#include <QWidget>

namespace quorvelin {

WindowScenes::WindowScenes(AppModel& model)
    : m_model(model) {}

void WindowScenes::open(WindowId) {}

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
