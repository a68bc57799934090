/*
 * Times the JSON body viewer inside a real scroll area: showing a new body, painting while
 * scrolling, and expanding the tree. Each benchmark makes its own window, hands the text over
 * through setInputs, and then drives the widgets as a user would, by button clicks and scroll bar
 * moves. Frames are grabbed into images, which forces layout and painting without waiting for the
 * event loop.
 */
#include "JsonBodySamples.h"
#include "QtBench.h"
#include "Settings/TextScale.h"
#include "Settings/UserDefaults.h"
#include "UI/Body/JSONBodyView.h"
#include "UI/Body/JSONTreeView.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

using namespace quorvelin;

// Member order matters: the scale is built from the defaults, and the scroll area, which owns the
// view once setWidget is called, is destroyed before both.
struct Window {
    Window()
        : scale(defaults) {
        scroll.setWidgetResizable(true);
        view = new JSONBodyView(scale);
        scroll.setWidget(view);
        scroll.resize(480, 800);
        scroll.show();
    }
    bench::MemoryDefaults defaults;
    TextScale scale;
    QScrollArea scroll;
    JSONBodyView* view;
};

// A new 1 MB body in a shown viewer, up to its first painted frame.
void open1MBToFirstPaint(benchmark::State& state) {
    const QString text = QString::fromStdString(bench::apiBody(1u << 20));
    // One trailing space makes the texts differ, so alternating them gives the viewer a changed
    // body every time.
    const QString other = text + QStringLiteral(" ");
    Window window;
    bool flip = false;
    for (auto _ : state) {
        JSONBodyView::Inputs inputs;
        inputs.text = flip ? other : text;
        flip = !flip;
        window.view->setInputs(inputs);
        QImage frame = window.scroll.grab().toImage();
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(open1MBToFirstPaint)->Unit(benchmark::kMillisecond);

// One frame of scrolling through a tree of 4000 rows.
void scrollTreeAt4000Rows(benchmark::State& state) {
    Window window;
    JSONBodyView::Inputs inputs;
    inputs.text = QString::fromStdString(bench::apiBody(1u << 20));
    window.view->setInputs(inputs);
    // Expanded once outside the loop, so only scrolling and painting are timed.
    window.view->expandButton()->click();
    QScrollBar* bar = window.scroll.verticalScrollBar();
    int position = 0;
    for (auto _ : state) {
        // Steps of 97 wrap round at the end of the range; the lower bound of 1 avoids a remainder
        // by zero when there is nothing to scroll.
        position = (position + 97) % std::max(1, bar->maximum());
        bar->setValue(position);
        QImage frame = window.scroll.viewport()->grab().toImage();
        benchmark::DoNotOptimize(frame);
    }
    state.counters["rows"] = double(window.view->tree()->rows().size());
}
BENCHMARK(scrollTreeAt4000Rows)->Unit(benchmark::kMillisecond);

// Expanding a 1 MB body to 4000 rows: the rows listed and laid out.
void expandTo4000Rows(benchmark::State& state) {
    Window window;
    JSONBodyView::Inputs inputs;
    inputs.text = QString::fromStdString(bench::apiBody(1u << 20));
    window.view->setInputs(inputs);
    for (auto _ : state) {
        window.view->expandButton()->click();
        // Collapsing makes the next expansion start afresh, and its cost is part of the measured
        // time.
        window.view->collapseButton()->click();
    }
}
BENCHMARK(expandTo4000Rows)->Unit(benchmark::kMillisecond);

} // namespace
