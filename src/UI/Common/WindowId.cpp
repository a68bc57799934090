/*
 * Maps window ids to their texts and back by searching one table, so both directions agree.
 */
#include "UI/Common/WindowId.h"

#include <utility>

namespace quorvelin {

namespace {

// A new window needs a row here and a higher count; without its row the text comes back empty.
constexpr std::array<std::pair<WindowId, std::string_view>, 4> kTexts{{
    {WindowId::ruleEditor, "rule-editor"},
    {WindowId::composer, "composer"},
    {WindowId::bodyEditor, "body-editor"},
    {WindowId::about, "about"},
}};

} // namespace

std::string_view windowIdText(WindowId id) {
    for (const auto& [each, text] : kTexts) {
        if (each == id) {
            return text;
        }
    }
    return {};
}

std::optional<WindowId> windowIdFromText(std::string_view text) {
    for (const auto& [each, eachText] : kTexts) {
        if (eachText == text) {
            return each;
        }
    }
    return std::nullopt;
}

} // namespace quorvelin
