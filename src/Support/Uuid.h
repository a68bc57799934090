#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvelin {

// A 128-bit identifier. Fresh ones are random version-4 UUIDs.
class Uuid {
public:
    // The nil UUID; use random() for a fresh identifier.
    Uuid() = default;

    static Uuid random();
    // The 36-character 8-4-4-4-12 hexadecimal form, either letter case. Absent for anything else.
    static std::optional<Uuid> parse(std::string_view text);

    // Upper-case 36-character form.
    std::string text() const;
    const std::array<std::uint8_t, 16>& bytes() const { return m_bytes; }

    auto operator<=>(const Uuid&) const = default;

private:
    std::array<std::uint8_t, 16> m_bytes{};
};

} // namespace quorvelin

template <> struct std::hash<quorvelin::Uuid> {
    std::size_t operator()(const quorvelin::Uuid& uuid) const noexcept;
};
