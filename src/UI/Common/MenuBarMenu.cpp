/*
 * Turns the current values into a list of menu items, top to bottom, without touching any widget.
 * Small helpers make each kind of item, and the caller learns from an item's action, not its
 * label, what was chosen. Nothing is kept between calls, so a change in the inputs shows only when
 * the list is built again.
 */
#include "UI/Common/MenuBarMenu.h"

#include "Settings/TextScale.h"

#include <utility>

namespace quorvelin {

namespace {

using Item = MenuBarMenu::Item;
using Kind = MenuBarMenu::Kind;
using Action = MenuBarMenu::Action;
using Shortcut = MenuBarMenu::Shortcut;

Item item(Kind kind, std::string label = {}, Action action = Action::none) {
    // Fields not set here keep the defaults of Item: enabled, unchecked, no shortcut, no children.
    Item made;
    made.kind = kind;
    made.label = std::move(label);
    made.action = action;
    return made;
}

Item divider() {
    return item(Kind::divider);
}

Item toggle(std::string label, Action action, bool checked) {
    Item made = item(Kind::toggle, std::move(label), action);
    made.checked = checked;
    return made;
}

Item button(std::string label, Action action, Shortcut shortcut = Shortcut::none, bool enabled = true) {
    Item made = item(Kind::button, std::move(label), action);
    made.shortcut = shortcut;
    made.enabled = enabled;
    return made;
}

} // namespace

std::vector<Item> MenuBarMenu::items(const Inputs& inputs) {
    std::vector<Item> menu;
    menu.push_back(toggle("Stubbing on", Action::stubbing, inputs.stubbingEnabled));
    menu.push_back(divider());

    // Following one window among several only means something with two or more of them.
    if (inputs.windowIDs.size() >= 2) {
        // The toggle further down has the same label, so only kind and action tell the two apart.
        Item follow = item(Kind::submenu, "Follow simulator");
        for (const std::uint32_t id : inputs.windowIDs) {
            Item window = button("Window " + std::to_string(id), Action::trackWindow);
            // These buttons share one action; the window number is what distinguishes them, and it
            // must travel with the chosen item.
            window.windowID = id;
            follow.children.push_back(std::move(window));
        }
        menu.push_back(std::move(follow));
        menu.push_back(divider());
    }

    Item textSize = item(Kind::submenu, "Text size (" + inputs.textScaleLabel + ")");
    // Each button is disabled where it would have no effect: at index 0 "Smaller" is off, at
    // kLastIndex "Bigger", and at kDefaultIndex "Reset".
    textSize.children = {
        button("Bigger", Action::bigger, Shortcut::plus, inputs.textScaleIndex < TextScale::kLastIndex),
        button("Smaller", Action::smaller, Shortcut::minus, inputs.textScaleIndex > 0),
        button("Reset", Action::reset, Shortcut::zero, inputs.textScaleIndex != TextScale::kDefaultIndex),
    };
    menu.push_back(std::move(textSize));
    menu.push_back(divider());
    menu.push_back(toggle("Follow simulator", Action::followSimulator, inputs.followsSimulator));
    menu.push_back(divider());
    menu.push_back(button("Show panel", Action::showPanel));
    menu.push_back(button("Hide panel", Action::hidePanel));
    menu.push_back(button("About", Action::about));
    menu.push_back(divider());
    menu.push_back(button("Quit Quorvelin", Action::quit));
    return menu;
}

} // namespace quorvelin
