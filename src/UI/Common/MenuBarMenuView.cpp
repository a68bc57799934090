/*
 * Fills a QMenu from the item list, first clearing out what an earlier fill left there. Submenus
 * are filled by the same function, so one callback serves the whole tree. A chosen action hands
 * that callback a copy of its item.
 */
#include "UI/Common/MenuBarMenuView.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QString>

namespace quorvelin {

namespace {

QString plainLabel(const std::string& label) {
    // Qt reads "&" as a mnemonic marker; "&&" shows one "&".
    return QString::fromStdString(label).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QKeySequence keys(MenuBarMenu::Shortcut shortcut) {
    switch (shortcut) {
    case MenuBarMenu::Shortcut::plus:
        // Qt maps CTRL to the Command key on macOS, so one definition serves all platforms.
        return QKeySequence(Qt::CTRL | Qt::Key_Plus);
    case MenuBarMenu::Shortcut::minus:
        return QKeySequence(Qt::CTRL | Qt::Key_Minus);
    case MenuBarMenu::Shortcut::zero:
        return QKeySequence(Qt::CTRL | Qt::Key_0);
    case MenuBarMenu::Shortcut::none:
        break;
    }
    return {};
}

} // namespace

void fillMenu(QMenu& menu, const std::vector<MenuBarMenu::Item>& items,
              const std::function<void(const MenuBarMenu::Item&)>& onChoose) {
    // A rebuild may come from inside an action's own trigger (a toggle changing what the menu
    // shows): the old actions go away at once but are deleted only once control is back in the loop.
    for (QAction* old : menu.actions()) {
        menu.removeAction(old);
        // A submenu's action belongs to the submenu, not to this menu, so deleting the submenu
        // takes that action along. The parent check below then covers the plain actions and
        // separators; objects owned elsewhere are left alone.
        if (QMenu* submenu = old->menu(); submenu != nullptr && submenu->parent() == &menu) {
            submenu->deleteLater();
        }
        if (old->parent() == &menu) {
            old->deleteLater();
        }
    }
    for (const MenuBarMenu::Item& item : items) {
        switch (item.kind) {
        case MenuBarMenu::Kind::divider:
            menu.addSeparator();
            break;
        case MenuBarMenu::Kind::submenu: {
            QMenu* submenu = menu.addMenu(plainLabel(item.label));
            fillMenu(*submenu, item.children, onChoose);
            break;
        }
        case MenuBarMenu::Kind::toggle:
        case MenuBarMenu::Kind::button: {
            QAction* action = menu.addAction(plainLabel(item.label));
            action->setEnabled(item.enabled);
            action->setShortcut(keys(item.shortcut));
            action->setShortcutVisibleInContextMenu(!action->shortcut().isEmpty());
            if (item.kind == MenuBarMenu::Kind::toggle) {
                action->setCheckable(true);
                // Setting the state does not emit triggered(), so filling the menu never calls
                // onChoose.
                action->setChecked(item.checked);
            }
            // The item and the callback are captured by value because the list may be gone by the
            // time of a click. Using the menu as context ends the connection with it.
            QObject::connect(action, &QAction::triggered, &menu, [item, onChoose](bool checked) {
                MenuBarMenu::Item chosen = item;
                if (chosen.kind == MenuBarMenu::Kind::toggle) {
                    // Qt flips a checkable action before it emits triggered(), so this is the new
                    // state: a toggle shown checked reports false when clicked.
                    chosen.checked = checked;
                }
                onChoose(chosen);
            });
            break;
        }
        }
    }
}

} // namespace quorvelin
