/*
 * Chooses the settings folder from the environment; an unset, empty or relative XDG_CONFIG_HOME
 * falls back to the home folder.
 */
#include "Settings/UserDefaults.h"

#include "Support/Paths.h"

#include <cstdlib>

namespace quorvelin {

std::filesystem::path UserDefaults::standardFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        return std::filesystem::path(config) / "quorvelin";
    }
    return Paths::homeFolder() / ".config" / "quorvelin";
}

} // namespace quorvelin
