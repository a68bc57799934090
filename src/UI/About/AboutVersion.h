#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvelin {

// The About window's fixed texts and its one rule.
struct AboutVersion {
    static constexpr std::string_view kVersion = "v1.1.0";
    // A reserved example domain: the product has no public site to point at.
    static constexpr std::string_view kSiteAddress = "https://quorvelin.example/";
    static constexpr std::string_view kSiteHost = "quorvelin.example";

    // "v1.1.0", or "v1.1.0 (<build>)" when there is a build number, an empty one included.
    static std::string line(const std::optional<std::string>& build);
};

} // namespace quorvelin
