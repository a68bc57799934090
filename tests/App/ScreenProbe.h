#pragma once

// Looking at and clicking the real application's windows on a real X server, from outside.

#include "AppProcess.h"
#include "Model/Rule.h"
#include "Support/Json.h"

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace quorvelin::testing {

// The stub bar's colour in the light palette: it marks every row a rule matched.
inline constexpr QRgb kStub = 0xAF52DE;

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

inline std::optional<Geometry> geometry(const std::string& window) {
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

inline std::vector<std::string> visibleWindows(pid_t pid) {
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
inline std::optional<Geometry> panelGeometry(pid_t pid) {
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
inline QImage grabScreen(const Geometry& area) {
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

inline bool near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) < 24 && std::abs(qGreen(a) - qGreen(b)) < 24 &&
           std::abs(qBlue(a) - qBlue(b)) < 24;
}

// The stub bars in the left edge of the panel, top to bottom.
inline std::vector<RowBand> stubBars(const QImage& image) {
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

inline void saveShot(const QImage& image, const std::string& name) {
    std::filesystem::create_directories(QUORVELIN_SCREENSHOT_DIR);
    image.save(QString::fromStdString(std::string(QUORVELIN_SCREENSHOT_DIR) + "/" + name + ".png"));
}

inline void click(const Geometry& panel, int x, int y, const std::string& how) {
    shell("xdotool mousemove --sync " + std::to_string(panel.x + x) + " " + std::to_string(panel.y + y) +
          " " + how + " 2>/dev/null");
}

// What a real-window test needs before it starts the application, or why it cannot run here.
inline std::optional<std::string> windowTestUnavailable() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        return "needs a display (run under scripts/with-display.sh)";
    }
    if (HTTPServer::isPortInUse(kPort, 400ms)) {
        return "port 8377 is already taken on this machine; the application needs it";
    }
    return std::nullopt;
}

// Stores the rules the next start of the application reads, under `home`.
inline void writeRules(const std::filesystem::path& home, const std::vector<Rule>& rules) {
    const auto folder = home / ".quorvelin";
    std::filesystem::create_directories(folder);
    json::OrderedJson document;
    document["enabled"] = true;
    document["rules"] = json::OrderedJson::array();
    for (const Rule& rule : rules) {
        document["rules"].push_back(rule.toJson());
    }
    std::ofstream(folder / "rules.json") << json::dump(document);
}

// The panel as it shows the rows a rule matched, once `count` of them show or 20 s have passed.
struct PanelShot {
    std::optional<Geometry> panel;
    std::vector<RowBand> rows;
    QImage image;
};
inline PanelShot waitForStubRows(pid_t pid, std::size_t count) {
    PanelShot shot;
    for (const auto deadline = Clock::now() + 20s; Clock::now() < deadline && shot.rows.size() != count;) {
        std::this_thread::sleep_for(100ms);
        shot.panel = panelGeometry(pid);
        if (shot.panel) {
            shot.image = grabScreen(*shot.panel);
            shot.rows = stubBars(shot.image);
        }
    }
    return shot;
}

// Right-clicks at (x, y) of the panel and waits for the menu's window; false when none appeared.
inline bool openMenu(pid_t pid, const Geometry& panel, int x, int y) {
    const std::size_t before = visibleWindows(pid).size();
    click(panel, x, y, "click 3");
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(100ms);
        if (visibleWindows(pid).size() > before) {
            return true;
        }
    }
    return false;
}

// Types `name` into the open group-name prompt and confirms it; false when no prompt opened.
inline bool confirmNewGroupPrompt(const std::string& name) {
    const std::string prompt =
        shell("timeout 20 xdotool search --sync --onlyvisible --name '^New group$' 2>/dev/null");
    if (prompt.empty()) {
        return false;
    }
    shell("xdotool windowactivate --sync " + prompt.substr(0, prompt.find('\n')) + " type --delay 40 '" +
          name + "' 2>/dev/null");
    shell("xdotool key Return 2>/dev/null");
    return true;
}

// Until groups.json under `home` holds exactly one group, named `name`, with `entries` copies.
inline bool waitForOneGroup(const std::filesystem::path& home, const std::string& name, std::size_t entries) {
    return waitForFile(
        home / ".quorvelin" / "groups.json",
        [&](const std::string& text) {
            const auto document = json::parse(text);
            return document && document->is_array() && document->size() == 1 &&
                   (*document)[0].value("name", "") == name && (*document)[0]["entries"].size() == entries;
        },
        20s);
}

} // namespace quorvelin::testing
