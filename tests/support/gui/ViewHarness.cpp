#include "support/gui/ViewHarness.h"

#include <QAction>
#include <QMenu>
#include <fstream>
#include <iterator>

namespace quorvelin::testing {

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
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

QStringList menuTitles(const QMenu& menu) {
    QStringList titles;
    for (const QAction* each : menu.actions()) {
        titles << (each->isSeparator() ? QStringLiteral("---") : each->text());
    }
    return titles;
}

QAction* menuAction(const QMenu& menu, const QString& title) {
    for (QAction* each : menu.actions()) {
        if (each->text() == title) {
            return each;
        }
    }
    return nullptr;
}

QPalette lightPalette() {
    QPalette palette(QColor(236, 236, 236));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::ButtonText, Qt::black);
    return palette;
}

QPalette darkPalette() {
    QPalette palette(QColor(40, 40, 40));
    palette.setColor(QPalette::Window, QColor(40, 40, 40));
    palette.setColor(QPalette::Base, QColor(30, 30, 30));
    palette.setColor(QPalette::Button, QColor(58, 58, 58));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(10, 90, 200));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x8a));
    return palette;
}

} // namespace quorvelin::testing
