/*
 * Turns the group items of the row actions into menu entries that hand their item and the ids back
 * when triggered.
 */
#include "UI/MainPanel/GroupMenu.h"

#include "UI/Common/QtText.h"
#include "UI/MainPanel/TrafficRowActions.h"

#include <QMenu>

namespace quorvelin {

void fillGroupMenu(QMenu* menu, TrafficRowActions& actions, const std::set<std::string>& ids) {
    for (const GroupMenuItem& group : actions.addToGroupItems()) {
        if (group.kind == GroupMenuItem::Kind::divider) {
            menu->addSeparator();
            continue;
        }
        // Menu texts take "&" for a mnemonic; a group's "&" must show as itself.
        const QString title = toQString(group.title).replace(QLatin1Char('&'), QStringLiteral("&&"));
        // Item and ids are captured by copy, since the menu is used after this call has returned.
        QObject::connect(menu->addAction(title), &QAction::triggered, menu,
                         [&actions, group, ids] { actions.choose(group, ids); });
    }
}

} // namespace quorvelin
