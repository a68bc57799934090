/*
 * Turns one traffic entry into the strings its table row shows, and computes how tall that row
 * must be.
 */
#include "UI/MainPanel/TrafficRowText.h"

#include "Model/Url.h"

#include <algorithm>

namespace quorvelin {

namespace {

constexpr const char* kDash = "\u2014";
constexpr const char* kAppNotReported = "App not reported \u2014 QuorvelinKit older than 1.1.0";

std::string pathText(const TrafficEntry& entry) {
    std::string shortPath = entry.shortPath();
    if (!shortPath.empty()) {
        return shortPath;
    }
    if (const auto parts = splitUrl(entry.url)) {
        return parts->host;
    }
    return {};
}

} // namespace

TrafficRowText TrafficRowText::of(const TrafficEntry& entry) {
    TrafficRowText row;
    row.stubbed = entry.stubbed;
    row.time = TrafficEntry::timeFormatter().format(entry.date);
    row.app = entry.app.value_or(kDash);
    // A missing app gets an explanation here, while a reported empty name gives an empty tooltip.
    row.appTooltip = entry.app.value_or(kAppNotReported);
    row.method = entry.method;
    row.path = pathText(entry);
    row.ruleLine = entry.ruleName;
    row.duration = entry.ms < 1 ? kDash : std::to_string(entry.ms) + " ms";
    row.status = entry.status == 0 ? kDash : std::to_string(entry.status);
    return row;
}

double TrafficRowHeight::fitting(bool hasRule, double pathLine, double ruleLine) {
    // Lines of 14 and 11 need 14 + 1 + 11 + 6 = 32, exactly the floor with a rule; lines of 20 and
    // 16 need 43, so the row grows.
    const double content = hasRule ? pathLine + kLineGap + ruleLine : pathLine;
    return std::max(hasRule ? kWithRule : kPlain, content + 2 * kPadding);
}

} // namespace quorvelin
