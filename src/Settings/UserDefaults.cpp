#include "Settings/UserDefaults.h"

#include <cstdlib>

namespace quorvelin {

std::filesystem::path UserDefaults::standardFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        return std::filesystem::path(config) / "quorvelin";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "") / ".config" / "quorvelin";
}

} // namespace quorvelin
