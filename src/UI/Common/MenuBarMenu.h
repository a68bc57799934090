#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvelin {

// The application's one menu (the tray icon's, or the panel header's where there is no tray), as
// data: built afresh from the current values each time it is shown, so it holds no state.
struct MenuBarMenu {
    enum class Kind { toggle, divider, submenu, button };
    enum class Action {
        none,
        stubbing,
        trackWindow,
        bigger,
        smaller,
        reset,
        followSimulator,
        showPanel,
        hidePanel,
        about,
        quit,
    };
    // The key pressed with the command modifier (Ctrl off macOS).
    enum class Shortcut { none, plus, minus, zero };

    struct Item {
        Kind kind = Kind::button;
        // Plain text: "&" is a character here, never a mnemonic.
        std::string label;
        Action action = Action::none;
        Shortcut shortcut = Shortcut::none;
        bool enabled = true;
        // The state a toggle shows.
        bool checked = false;
        // The Simulator window a trackWindow button follows.
        std::uint32_t windowID = 0;
        std::vector<Item> children;

        bool operator==(const Item&) const = default;
    };

    // What the menu shows, read from the model, the watcher, the text scale and the placement.
    struct Inputs {
        bool stubbingEnabled = true;
        // The numbers of the Simulator windows, in the watcher's order.
        std::vector<std::uint32_t> windowIDs;
        int textScaleIndex = 2;
        // "75%" ... "200%".
        std::string textScaleLabel = "100%";
        bool followsSimulator = true;

        bool operator==(const Inputs&) const = default;
    };

    static std::vector<Item> items(const Inputs& inputs);
};

} // namespace quorvelin
