#pragma once

// What a test that drives the built application from outside sees of it on the X server: its
// windows' geometry (through xdotool), the screen's pixels, the stub bars of the traffic rows, and
// clicks at places inside a window.

#include "AppProcess.h"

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
inline constexpr QRgb kStubBar = 0xAF52DE;

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A row of the traffic list as found on screen: the vertical extent of its stub bar.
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
            if (!near(image.pixel(x, y), kStubBar)) {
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

// Moves the pointer to (x, y) inside `area`, then does `how` (xdotool's words, such as "click 1").
inline void click(const Geometry& area, int x, int y, const std::string& how) {
    shell("xdotool mousemove --sync " + std::to_string(area.x + x) + " " + std::to_string(area.y + y) + " " +
          how + " 2>/dev/null");
}

} // namespace quorvelin::testing
