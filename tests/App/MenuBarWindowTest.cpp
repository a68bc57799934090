// The application's menu in the real application on an X server without a tray: it opens from the
// panel's header, and its last item ends the application normally.
#include "ScreenProbe.h"
#include "support/TempHome.h"

#include <QImage>
#include <gtest/gtest.h>

namespace quorvelin {
namespace {

using namespace std::chrono_literals;
using namespace testing;

// Where the rightmost coloured thing of the header band is: the menu button, right of the stubbing
// switch. None while nothing coloured shows there.
std::optional<std::pair<int, int>> rightmostColour(const QImage& image, int band) {
    for (int x = image.width() - 1; x >= image.width() / 2; --x) {
        for (int y = 0; y < std::min(band, image.height()); ++y) {
            const QColor colour(image.pixel(x, y));
            if (colour.hsvSaturation() > 120 && colour.value() > 80) {
                return std::pair{x, y};
            }
        }
    }
    return std::nullopt;
}

TEST(MenuBarWindow, WithoutATrayTheHeaderOpensTheMenuAndQuitEndsTheApplicationNormally) {
    if (const auto reason = windowTestUnavailable()) {
        GTEST_SKIP() << *reason;
    }
    TempHome home;
    AppProcess app(home.path(), "xcb", "menu");
    ASSERT_TRUE(app.waitUntilServing(30s)) << app.standardError();

    std::optional<Geometry> panel;
    std::optional<std::pair<int, int>> button;
    QImage image;
    for (const auto deadline = Clock::now() + 20s; Clock::now() < deadline && !button;) {
        std::this_thread::sleep_for(100ms);
        panel = panelGeometry(app.pid());
        if (panel) {
            image = grabScreen(*panel);
            button = rightmostColour(image, 60);
        }
    }
    ASSERT_TRUE(button.has_value()) << "no menu button in the header";
    const std::size_t before = visibleWindows(app.pid()).size();
    click(*panel, button->first - 4, button->second + 4, "click 1");
    bool menuShown = false;
    for (int i = 0; i < 50 && !menuShown; ++i) {
        std::this_thread::sleep_for(100ms);
        menuShown = visibleWindows(app.pid()).size() > before;
    }
    ASSERT_TRUE(menuShown) << "the menu did not open";
    saveShot(grabScreen(Geometry{panel->x + panel->width - 320, panel->y, 320, 360}), "menu-bar-menu");

    // From no item, Up goes to the last one: "Quit Quorvelin".
    shell("xdotool key --delay 150 Up Return 2>/dev/null");
    EXPECT_EQ(app.waitForExit(20s), std::optional<int>(0)) << app.standardError();
}

} // namespace
} // namespace quorvelin
