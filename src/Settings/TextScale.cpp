/*
 * Keeps a step index within the table of factors and moves it one place at a time. The constructor
 * takes the index from the defaults; each later change goes through moveTo.
 */
#include "Settings/TextScale.h"

#include "Settings/UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quorvelin {

namespace {

constexpr const char* kIndexKey = "textScaleIndex";

int storedIndex(const UserDefaults& defaults) {
    const auto value = defaults.value(kIndexKey);
    if (!value) {
        return TextScale::kDefaultIndex;
    }
    if (const auto* integer = std::get_if<std::int64_t>(&*value)) {
        // Clamped while still 64 bits wide, so 5000000000 gives 7 instead of being cut by the
        // cast.
        return int(std::clamp<std::int64_t>(*integer, 0, TextScale::kLastIndex));
    }
    if (const auto* number = std::get_if<double>(&*value)) {
        if (std::isfinite(*number) && std::trunc(*number) == *number) {
            return int(std::clamp(*number, 0.0, double(TextScale::kLastIndex)));
        }
    }
    return TextScale::kDefaultIndex;
}

} // namespace

TextScale::TextScale(UserDefaults& defaults)
    : m_defaults(defaults)
    , m_index(storedIndex(defaults)) {}

double TextScale::factor() const {
    return kSteps[std::size_t(m_index)];
}

std::string TextScale::label() const {
    // Rounding matters: 1.15 * 100 is slightly below 115 in binary, and truncation would show
    // 114%.
    return std::to_string(std::lround(factor() * 100)) + "%";
}

void TextScale::bigger() {
    moveTo(m_index + 1);
}

void TextScale::smaller() {
    moveTo(m_index - 1);
}

void TextScale::reset() {
    moveTo(kDefaultIndex);
}

void TextScale::moveTo(int target) {
    const int clamped = std::clamp(target, 0, kLastIndex);
    if (clamped == m_index) {
        return;
    }
    m_index = clamped;
    // m_index is already new here, so listeners read the new factor; the store is written after
    // they return.
    changed.emit();
    m_defaults.setValue(kIndexKey, std::int64_t(clamped));
}

} // namespace quorvelin
