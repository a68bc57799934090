#pragma once

#include "Model/TrafficEntry.h"

#include <optional>
#include <string>

namespace quorvelin {

// The texts of one traffic row, pure functions of its entry. Captured texts are carried as they
// are; whoever draws them shows them as plain text.
struct TrafficRowText {
    bool stubbed = false;
    // "HH:mm:ss" in the current time zone.
    std::string time;
    // The app, or "—" when none was reported; a reported empty name stays empty.
    std::string app;
    std::string appTooltip;
    std::string method;
    // The short path, else the URL's host, else empty.
    std::string path;
    // The matched rule's name, shown under the path.
    std::optional<std::string> ruleLine;
    // "—" under 1 ms, else "153 ms".
    std::string duration;
    // "—" while no status is known.
    std::string status;

    bool operator==(const TrafficRowText&) const = default;

    static TrafficRowText of(const TrafficEntry& entry);
};

// A row's height in points: 22, or 32 with a rule line, unless its text at the current size needs
// more, in which case it grows to fit instead of clipping.
struct TrafficRowHeight {
    static constexpr double kPlain = 22;
    static constexpr double kWithRule = 32;
    // Above and below the content.
    static constexpr double kPadding = 3;
    // Between the path and the rule line.
    static constexpr double kLineGap = 1;

    // `pathLine` and `ruleLine` are the line heights of the two fonts at the current text size.
    static double fitting(bool hasRule, double pathLine, double ruleLine);
};

} // namespace quorvelin
