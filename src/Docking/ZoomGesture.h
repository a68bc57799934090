#pragma once

namespace quorvelin {

// What a scroll-wheel event does to the text size.
struct ZoomGesture {
    enum class Step { none, bigger, smaller };
    struct Decision {
        Step step = Step::none;
        // True when the event stops here and no view sees it.
        bool swallow = false;
        bool operator==(const Decision&) const = default;
    };

    static constexpr double kThreshold = 0.5;

    // With Command (Ctrl off macOS) held over the panel: a vertical delta above 0.5 steps bigger,
    // below −0.5 smaller, anything between changes nothing; the event is swallowed in all three
    // cases. Any other event passes on unchanged. `deltaY` is in lines (one wheel notch is 1).
    static Decision decide(bool commandHeld, bool overPanel, double deltaY);
};

} // namespace quorvelin
