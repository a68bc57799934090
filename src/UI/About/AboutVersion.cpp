/*
 * Appends the build to the fixed version: build "57" gives "v1.1.0 (57)".
 */
#include "UI/About/AboutVersion.h"

namespace quorvelin {

std::string AboutVersion::line(const std::optional<std::string>& build) {
    std::string text(kVersion);
    if (build) {
        text += " (" + *build + ")";
    }
    return text;
}

} // namespace quorvelin
