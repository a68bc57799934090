// The traffic list in the real application on a real X server: captures sent by a client playing
// the in-app library over HTTP appear as rows, clicks select them and the row menu opens and acts.
#include "AppProcess.h"
#include "Model/Rule.h"
#include "Support/Json.h"
#include "support/InAppClient.h"
#include "support/TempHome.h"

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <xcb/xcb.h>

namespace quorvelin {
namespace {

using namespace std::chrono_literals;
using testing::AppProcess;
using testing::kPort;
using testing::readFile;
using testing::shell;

// The stub bar's colour in the light palette: it marks every row a rule matched.
constexpr QRgb kStub = 0xAF52DE;

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A row of the list as found on screen: the vertical extent of its stub bar.
struct RowBand {
    int x = 0;
    int top = 0;
    int bottom = 0;
    int middle() const { return (top + bottom) / 2; }
};

std::optional<Geometry> geometry(const std::string& window) {
    std::istringstream lines(shell("xdotool getwindowgeometry --shell " + window + " 2>/dev/null"));
    std::map<std::string, int> values;
    for (std::string line; std::getline(lines, line);) {
        if (const auto equals = line.find('='); equals != std::string::npos) {
            values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
        }
    }
    const Geometry g{values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
    if (g.width <= 0 || g.height <= 0) {
        return std::nullopt;
    }
    return g;
}

std::vector<std::string> visibleWindows(pid_t pid) {
    std::istringstream lines(
        shell("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null"));
    std::vector<std::string> windows;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            windows.push_back(line);
        }
    }
    return windows;
}

// The application's biggest visible window: the docked panel.
std::optional<Geometry> panelGeometry(pid_t pid) {
    std::optional<Geometry> best;
    for (const std::string& window : visibleWindows(pid)) {
        const auto g = geometry(window);
        if (g && (!best || g->width * g->height > best->width * best->height)) {
            best = g;
        }
    }
    return best;
}

// What the screen shows in `area`, read from the root window.
QImage grabScreen(const Geometry& area) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    QImage image;
    if (xcb_connection_has_error(connection) == 0) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            connection,
            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, std::int16_t(area.x),
                          std::int16_t(area.y), std::uint16_t(area.width), std::uint16_t(area.height), ~0U),
            nullptr);
        if (reply != nullptr && reply->depth == 24) {
            image = QImage(xcb_get_image_data(reply), area.width, area.height, QImage::Format_RGB32).copy();
        }
        std::free(reply);
    }
    xcb_disconnect(connection);
    return image;
}

bool near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) < 24 && std::abs(qGreen(a) - qGreen(b)) < 24 &&
           std::abs(qBlue(a) - qBlue(b)) < 24;
}

// The stub bars in the left edge of the panel, top to bottom.
std::vector<RowBand> stubBars(const QImage& image) {
    for (int x = 0; x < std::min(image.width(), 64); ++x) {
        std::vector<RowBand> bands;
        for (int y = 0; y < image.height(); ++y) {
            if (!near(image.pixel(x, y), kStub)) {
                continue;
            }
            if (!bands.empty() && bands.back().bottom == y - 1) {
                bands.back().bottom = y;
            } else {
                bands.push_back({x, y, y});
            }
        }
        if (!bands.empty()) {
            return bands;
        }
    }
    return {};
}

void saveShot(const QImage& image, const std::string& name) {
    std::filesystem::create_directories(QUORVELIN_SCREENSHOT_DIR);
    image.save(QString::fromStdString(std::string(QUORVELIN_SCREENSHOT_DIR) + "/" + name + ".png"));
}

void click(const Geometry& panel, int x, int y, const std::string& how) {
    shell("xdotool mousemove --sync " + std::to_string(panel.x + x) + " " + std::to_string(panel.y + y) +
          " " + how + " 2>/dev/null");
}

TEST(TrafficListWindow, CapturesAppearAsRowsAClickSelectsAndTheRowMenuActs) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        GTEST_SKIP() << "needs a display (run under scripts/with-display.sh)";
    }
    if (HTTPServer::isPortInUse(kPort, 400ms)) {
        GTEST_SKIP() << "port 8377 is already taken on this machine; the application needs it";
    }
    testing::TempHome home;
    const auto folder = home.path() / ".quorvelin";
    std::filesystem::create_directories(folder);
    Rule rule;
    rule.name = "Shop";
    rule.pattern = "/shop/";
    json::OrderedJson rules;
    rules["enabled"] = true;
    rules["rules"] = json::OrderedJson::array({rule.toJson()});
    std::ofstream(folder / "rules.json") << json::dump(rules);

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
    std::optional<Geometry> panel;
    std::vector<RowBand> rows;
    QImage shot;
    for (const auto deadline = testing::Clock::now() + 20s;
         testing::Clock::now() < deadline && rows.size() != 2;) {
        std::this_thread::sleep_for(100ms);
        panel = panelGeometry(app.pid());
        if (panel) {
            shot = grabScreen(*panel);
            rows = stubBars(shot);
        }
    }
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
    const std::size_t before = visibleWindows(app.pid()).size();
    click(*panel, textX, rows[0].middle(), "click 3");
    bool menuOpened = false;
    for (int i = 0; i < 50 && !menuOpened; ++i) {
        std::this_thread::sleep_for(100ms);
        menuOpened = visibleWindows(app.pid()).size() > before;
    }
    ASSERT_TRUE(menuOpened) << "no menu window appeared";
    const QImage withMenu = grabScreen(*panel);
    saveShot(withMenu, "traffic-list-window-menu");
    EXPECT_TRUE(near(withMenu.pixel(sampleX, rows[1].middle()), background))
        << "the right click changed the selection";

    // "Add 2 to group" > "New group…", then name the group in the prompt.
    shell("xdotool key --delay 150 Down Right Return 2>/dev/null");
    const std::string prompt =
        shell("timeout 20 xdotool search --sync --onlyvisible --name '^New group$' 2>/dev/null");
    ASSERT_FALSE(prompt.empty()) << "the group-name prompt did not open";
    shell("xdotool windowactivate --sync " + prompt.substr(0, prompt.find('\n')) +
          " type --delay 40 Flow 2>/dev/null");
    shell("xdotool key Return 2>/dev/null");
    const auto groupsFile = folder / "groups.json";
    EXPECT_TRUE(testing::waitForFile(
        groupsFile,
        [](const std::string& text) {
            const auto document = json::parse(text);
            return document && document->is_array() && document->size() == 1 &&
                   (*document)[0].value("name", "") == "Flow" && (*document)[0]["entries"].size() == 2;
        },
        20s))
        << readFile(groupsFile);
    EXPECT_TRUE(app.running());
}

} // namespace
} // namespace quorvelin
