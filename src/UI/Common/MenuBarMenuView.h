#pragma once

#include "UI/Common/MenuBarMenu.h"

#include <functional>
#include <vector>

class QMenu;

namespace quorvelin {

// Replaces the contents of `menu` with `items`; safe to call from inside one of its actions. Labels are taken
// as plain text ("&" stays a character), shortcuts use the platform's command modifier, and `onChoose` gets
// the item chosen, for a toggle with `checked` already flipped to its new value. UI thread.
void fillMenu(QMenu& menu, const std::vector<MenuBarMenu::Item>& items,
              const std::function<void(const MenuBarMenu::Item&)>& onChoose);

} // namespace quorvelin
