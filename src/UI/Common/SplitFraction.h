#pragma once

namespace quorvelin {

// The share a split handle gives while it is dragged `translation` points across `total` points from
// the share `start`: clamped to 0.15...0.85; `start` unchanged when `total` is not positive.
double draggedSplitFraction(double start, double translation, double total);

} // namespace quorvelin
