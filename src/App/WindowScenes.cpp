/*
 * Opens the editor, composer and About windows from a fixed table that pairs each id with a title,
 * a size and a factory method. open() looks up the row, makes the window if none is in use, and
 * shows it. m_windows holds weak pointers, since Qt deletes a closed window by itself and the
 * entry then turns null. Until that deletion runs the window is only hidden, so open() and
 * window() both treat a hidden window as absent.
 */
#include "App/WindowScenes.h"

#include "UI/About/AboutPanel.h"
#include "UI/Body/BodyEditorView.h"
#include "UI/Common/QtText.h"
#include "UI/Composer/RequestComposerView.h"
#include "UI/RuleEditor/RuleEditorView.h"

#include <QApplication>
#include <algorithm>
#include <array>

namespace quorvelin {

namespace {} // namespace

WindowScenes::WindowScenes(Services services)
    : m_services(services)
    , m_composerSender(services.dispatcher) {}

WindowScenes::~WindowScenes() {
    // The windows hold the model, which goes after the scenes.
    for (auto& [id, window] : m_windows) {
        // Deleting clears the weak pointer but leaves the map as it is, so the loop stays valid,
        // and a null entry does no harm. m_composerSender, a member, is still alive here.
        delete window.data();
    }
}

const WindowScenes::Scene* WindowScenes::scene(WindowId id) {
    static const std::array<Scene, 4> kScenes{{
        {WindowId::ruleEditor, "Rule", QSize(1024, 620), &WindowScenes::makeRuleEditor},
        {WindowId::composer, "Request", QSize(960, 620), &WindowScenes::makeComposer},
        {WindowId::bodyEditor, "Body", QSize(900, 640), &WindowScenes::makeBodyEditor},
        {WindowId::about, "About", QSize(300, 300), &WindowScenes::makeAbout},
    }};
    const auto found =
        std::find_if(kScenes.begin(), kScenes.end(), [id](const Scene& each) { return each.id == id; });
    return found == kScenes.end() ? nullptr : &*found;
}

QWidget* WindowScenes::makeRuleEditor() {
    return new RuleEditorView({m_services.model, *this, m_services.textScale});
}

QWidget* WindowScenes::makeComposer() {
    return new RequestComposerView({m_services.model, m_composerSender, *this, m_services.textScale});
}

QWidget* WindowScenes::makeBodyEditor() {
    return new BodyEditorView({m_services.model, *this, m_services.pasteboard, m_services.textScale});
}

QWidget* WindowScenes::makeAbout() {
    return new AboutPanel(m_services.textScale);
}

void WindowScenes::open(WindowId id) {
    const Scene* made = scene(id);
    if (made == nullptr) {
        return;
    }
    QPointer<QWidget>& window = m_windows[id];
    // A closed window is hidden until its deferred deletion: it counts as gone.
    if (window && !window->isVisible()) {
        // Only forgets the window and does not delete it; showing it again would bring up one that
        // is about to vanish.
        window.clear();
    }
    if (!window) {
        window = (this->*made->make)();
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setObjectName(toQString(windowIdText(id)));
        window->setWindowTitle(toQString(made->title));
        // A larger minimum wins, each side by itself: a default of 300 x 300 with a minimum of 340
        // x 200 opens at 340 x 300.
        window->resize(made->defaultSize.expandedTo(window->minimumSize()));
    }
    window->show();
    window->raise();
    window->activateWindow();
}

QWidget* WindowScenes::window(WindowId id) const {
    // Uses find() instead of [], so that asking adds no entry.
    const auto found = m_windows.find(id);
    if (found == m_windows.end() || !found->second || !found->second->isVisible()) {
        return nullptr;
    }
    return found->second.data();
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
