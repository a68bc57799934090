// The traffic list in the real application on a real X server: captures sent by a client playing
// the in-app library over HTTP appear as rows, clicks select them and the row menu opens and acts.
#include "Model/Rule.h"
#include "ScreenProbe.h"
#include "Support/Json.h"
#include "support/InAppClient.h"
#include "support/TempHome.h"

#include <QImage>
#include <cstdlib>
#include <gtest/gtest.h>

namespace quorvelin {
namespace {

using namespace std::chrono_literals;
using namespace testing;

TEST(TrafficListWindow, CapturesAppearAsRowsAClickSelectsAndTheRowMenuActs) {
    if (const auto reason = windowTestUnavailable()) {
        GTEST_SKIP() << *reason;
    }
    testing::TempHome home;
    const auto folder = home.path() / ".quorvelin";
    Rule rule;
    rule.name = "Shop";
    rule.pattern = "/shop/";
    writeRules(home.path(), {rule});

    AppProcess app(home.path(), "xcb", "list");
    ASSERT_TRUE(app.waitUntilServing(30s)) << app.standardError();
    const testing::InAppClient client(kPort);
    // Only the first and the last match the rule, so that the middle row parts their stub bars.
    for (const char* path : {"shop/items/1", "account/cart", "shop/orders"}) {
        const auto reply =
            client.resolve({"GET", std::string("https://api.example.com/") + path, {}, {}, "Shop"});
        ASSERT_TRUE(reply.body.has_value()) << reply.bytes;
    }

    // Newest first: the two stubbed rows, with the other between them.
    PanelShot found = waitForStubRows(app.pid(), 2);
    const std::optional<Geometry> panel = found.panel;
    std::vector<RowBand> rows = found.rows;
    const QImage shot = found.image;
    ASSERT_TRUE(panel.has_value()) << app.standardError();
    if (!shot.isNull()) {
        saveShot(shot, "traffic-list-window");
    }
    ASSERT_EQ(rows.size(), std::size_t(2)) << app.standardError();
    rows.insert(rows.begin() + 1, RowBand{rows[0].x, rows[0].bottom + 1, rows[1].top - 1});
    // In the free width of the URL column, where no text is drawn: the clicks, and left of them,
    // clear of the menus they open, where the selection is read.
    const int textX = shot.width() / 2;
    const int sampleX = textX - 80;
    const QRgb background = shot.pixel(sampleX, rows[1].middle());

    // A click selects the newest row (at the top), a Ctrl-click adds the oldest.
    click(*panel, textX, rows[0].middle(), "click 1");
    click(*panel, textX, rows[2].middle(), "keydown ctrl click 1 keyup ctrl");
    std::this_thread::sleep_for(300ms);
    const QImage selected = grabScreen(*panel);
    saveShot(selected, "traffic-list-window-selected");
    EXPECT_FALSE(near(selected.pixel(sampleX, rows[0].middle()), background));
    EXPECT_FALSE(near(selected.pixel(sampleX, rows[2].middle()), background));
    EXPECT_TRUE(near(selected.pixel(sampleX, rows[1].middle()), background));

    // A right click on a selected row opens the menu; its group items take both selected rows.
    ASSERT_TRUE(openMenu(app.pid(), *panel, textX, rows[0].middle())) << "no menu window appeared";
    const QImage withMenu = grabScreen(*panel);
    saveShot(withMenu, "traffic-list-window-menu");
    EXPECT_TRUE(near(withMenu.pixel(sampleX, rows[1].middle()), background))
        << "the right click changed the selection";

    // "Add 2 to group" > "New group…", then name the group in the prompt.
    shell("xdotool key --delay 150 Down Right Return 2>/dev/null");
    ASSERT_TRUE(confirmNewGroupPrompt("Flow")) << "the group-name prompt did not open";
    const auto groupsFile = folder / "groups.json";
    EXPECT_TRUE(waitForOneGroup(home.path(), "Flow", 2)) << readFile(groupsFile);
    EXPECT_TRUE(app.running());
}

} // namespace
} // namespace quorvelin
