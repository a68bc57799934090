#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quorvelin {

// The application's windows besides the docked panel, one window per id.
enum class WindowId { ruleEditor, composer, bodyEditor, about };

inline constexpr std::array<WindowId, 4> kAllWindowIds{WindowId::ruleEditor, WindowId::composer,
                                                       WindowId::bodyEditor, WindowId::about};

// "rule-editor", "composer", "body-editor", "about".
std::string_view windowIdText(WindowId id);
// The id whose text this is exactly, else none.
std::optional<WindowId> windowIdFromText(std::string_view text);

} // namespace quorvelin
