#pragma once

namespace quorvelin {

// The split between a list and the detail pane under it, shared by the Traffic and Groups tabs: the
// list's share of the pane is dragged between kMinFraction and kMaxFraction, and the list's height
// keeps at least kMinList points above and kMinDetail points for the detail pane.
class SplitLayout {
public:
    SplitLayout() = delete;

    static constexpr double kMinFraction = 0.15;
    static constexpr double kMaxFraction = 0.85;
    static constexpr double kMinList = 90;
    static constexpr double kMinDetail = 120;
    static constexpr double kHandleHeight = 9;

    // The list's height in a pane `total` points high; below 210 points the list's minimum wins.
    static double listHeight(double total, double fraction);
    // The share after a drag of `translation` points (down is positive) that started at `start`;
    // `start` again when the pane has no height.
    static double draggedFraction(double start, double translation, double total);
};

} // namespace quorvelin
