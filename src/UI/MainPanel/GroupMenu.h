#pragma once

#include <set>
#include <string>

class QMenu;
class QObject;

namespace quorvelin {

class TrafficRowActions;

// Fills `menu` with the add-to-group items for `ids` as they stand now: one item per group (its name
// shown as written), a divider, "New group…". UI thread; `actions` must outlive the menu.
void fillGroupMenu(QMenu* menu, TrafficRowActions& actions, const std::set<std::string>& ids);

} // namespace quorvelin
