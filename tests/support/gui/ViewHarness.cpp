/*
 * Builds a model and a watcher on one manual scheduler, hands them to panes through context(), and
 * reads back stored files and menu items.
 */
#include "support/gui/ViewHarness.h"

#include <QAction>
#include <QMenu>
#include <fstream>
#include <iterator>

namespace quorvelin::testing {

// Members initialise in declaration order, so the scheduler and fakes passed here must stay
// declared above model and watcher.
ViewHarness::ViewHarness(PanelState::Tab tab, std::optional<std::filesystem::path> storeURL)
    : model(std::move(storeURL), scheduler)
    , watcher(SimulatorWatcher::Services{windowList, tools, scheduler, dispatcher, executor})
    , state(tab) {}

PanelContext ViewHarness::context() {
    return PanelContext{model, watcher, scale, opener, pasteboard, state, placement};
}

std::string ViewHarness::storedText(const std::string& fileName) const {
    if (!model.storeURL()) {
        return {};
    }
    std::ifstream in(model.storeURL()->parent_path() / fileName, std::ios::binary);
    // A file that fails to open gives an empty string, just as having no store does.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

QStringList menuTitles(const QMenu& menu) {
    QStringList titles;
    for (const QAction* each : menu.actions()) {
        titles << (each->isSeparator() ? QStringLiteral("---") : each->text());
    }
    return titles;
}

// Submenus are not searched, and the first of several equal titles wins.
QAction* menuAction(const QMenu& menu, const QString& title) {
    for (QAction* each : menu.actions()) {
        if (each->text() == title) {
            return each;
        }
    }
    return nullptr;
}

} // namespace quorvelin::testing
