// The panel's journey in the real application on a real X server: two requests captured over real
// HTTP, picked with Ctrl-click, added to a new group, then seen in the Groups tab with the footer's
// counts.
#include "Model/Rule.h"
#include "ScreenProbe.h"
#include "support/InAppClient.h"
#include "support/TempHome.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

namespace quorvelin {
namespace {

using namespace std::chrono_literals;
using namespace testing;

// The middle row of the tab picker: its chosen segment, Traffic, the left third, is the first thing
// in that column filled with the selection colour, which nothing above it is.
std::optional<int> tabPickerMiddle(const QImage& image) {
    const int x = image.width() / 6;
    const auto chosen = [&](int y) { return QColor(image.pixel(x, y)).hsvSaturation() > 100; };
    for (int y = 0; y < image.height(); ++y) {
        if (chosen(y)) {
            int bottom = y;
            while (bottom + 1 < image.height() && chosen(bottom + 1)) {
                ++bottom;
            }
            return (y + bottom) / 2;
        }
    }
    return std::nullopt;
}

TEST(PanelJourneyWindow, TwoCapturesPickedWithCtrlClickBecomeAGroupShownWithItsCounts) {
    if (const auto reason = windowTestUnavailable()) {
        GTEST_SKIP() << *reason;
    }
    TempHome home;
    Rule rule;
    rule.name = "Flow";
    rule.pattern = "/flow/";
    writeRules(home.path(), {rule});
    AppProcess app(home.path(), "xcb", "journey");
    ASSERT_TRUE(app.waitUntilServing(30s)) << app.standardError();
    const InAppClient client(kPort);
    // The rule catches the first and the last; the row between them parts their stub bars.
    for (const char* path : {"flow/login", "account", "flow/checkout"}) {
        const auto reply =
            client.resolve({"POST", std::string("https://api.example.com/") + path, {}, "{}", "Shop"});
        ASSERT_TRUE(reply.body.has_value()) << reply.bytes;
    }

    const PanelShot traffic = waitForStubRows(app.pid(), 2);
    ASSERT_TRUE(traffic.panel.has_value()) << app.standardError();
    ASSERT_EQ(traffic.rows.size(), std::size_t(2)) << app.standardError();
    saveShot(traffic.image, "panel-journey-traffic");
    const Geometry panel = *traffic.panel;
    const int textX = traffic.image.width() / 2;
    click(panel, textX, traffic.rows[0].middle(), "click 1");
    click(panel, textX, traffic.rows[1].middle(), "keydown ctrl click 1 keyup ctrl");
    ASSERT_TRUE(openMenu(app.pid(), panel, textX, traffic.rows[1].middle())) << "no menu window appeared";
    // "Add 2 to group" > "New group…".
    shell("xdotool key --delay 150 Down Right Return 2>/dev/null");
    ASSERT_TRUE(confirmNewGroupPrompt("Checkout")) << "the group-name prompt did not open";
    ASSERT_TRUE(waitForOneGroup(home.path(), "Checkout", 2))
        << readFile(home.path() / ".quorvelin" / "groups.json");

    // The Groups segment is the right third of the tab picker above the list.
    const auto picker = tabPickerMiddle(traffic.image);
    ASSERT_TRUE(picker.has_value());
    ASSERT_LT(*picker, traffic.rows[0].top);
    click(panel, traffic.image.width() * 5 / 6, *picker, "click 1");
    // The group's two copies, one under the other, carry the stub bar of the rule that caught them:
    // one bar as tall as two rows.
    const PanelShot groups = waitForStubRows(app.pid(), 1);
    saveShot(groups.image, "panel-journey-groups");
    ASSERT_EQ(groups.rows.size(), std::size_t(1)) << app.standardError();
    const int rowHeight = traffic.rows[0].bottom - traffic.rows[0].top + 1;
    EXPECT_NEAR(groups.rows[0].bottom - groups.rows[0].top + 1, 2 * rowHeight, 2);
    EXPECT_TRUE(app.running());
}

} // namespace
} // namespace quorvelin
