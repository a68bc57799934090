// The detail pane in the real application on a real X server: a client playing the in-app library
// sends a request with a JSON body and then its report, and a click on its row opens the pane with
// both bodies.
#include "Model/Rule.h"
#include "ScreenProbe.h"
#include "Support/Json.h"
#include "support/InAppClient.h"
#include "support/TempHome.h"

#include <QImage>
#include <gtest/gtest.h>

namespace quorvelin {
namespace {

using namespace std::chrono_literals;
using namespace testing;

// The colour of JSON strings in the light palette: only a body viewer draws it.
constexpr QRgb kJsonString = 0x59ADC4;

// The pixels of the JSON string colour in the left and right halves of `image` below `top`.
std::pair<int, int> stringPixels(const QImage& image, int top) {
    std::pair<int, int> counts;
    for (int y = std::max(top, 0); y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (near(image.pixel(x, y), kJsonString)) {
                ++(x < image.width() / 2 ? counts.first : counts.second);
            }
        }
    }
    return counts;
}

TEST(TrafficDetailWindow, AClickOnAReportedRowOpensThePaneWithBothBodies) {
    if (const auto reason = windowTestUnavailable()) {
        GTEST_SKIP() << *reason;
    }
    testing::TempHome home;
    // A forwarding rule: the request goes on to the network, is reported, and its row has a stub
    // bar to find it by.
    Rule rule;
    rule.name = "Orders";
    rule.pattern = "/orders";
    rule.forwards = true;
    writeRules(home.path(), {rule});

    AppProcess app(home.path(), "xcb", "detail");
    ASSERT_TRUE(app.waitUntilServing(30s)) << app.standardError();
    const testing::InAppClient client(kPort);
    // No headers, so that each body stands at the top of its column, in view in any panel height.
    const std::map<std::string, std::string> none;
    const auto reply =
        client.resolve({"POST", "https://api.example.com/v2/users/42/orders", none,
                        R"({"customer":"zoe","items":[{"sku":"tea-green","qty":2}]})", "Shop"});
    ASSERT_TRUE(reply.body.has_value()) << reply.bytes;
    const std::string traceId = reply.object().value("traceId", "");
    ASSERT_FALSE(traceId.empty()) << *reply.body;
    const std::string response = R"({"order":"A-9001","state":"placed","eta":"tomorrow morning"})";
    const auto reported = client.report(
        {traceId, 1, 201, 87, std::int64_t(response.size()), std::nullopt, none, response, false});
    ASSERT_EQ(reported.body, std::optional<std::string>("{}")) << reported.bytes;

    const PanelShot before = waitForStubRows(app.pid(), 1);
    ASSERT_TRUE(before.panel.has_value()) << app.standardError();
    ASSERT_EQ(before.rows.size(), std::size_t(1)) << app.standardError();
    const Geometry& panel = *before.panel;
    const std::vector<RowBand>& rows = before.rows;
    const int below = rows[0].bottom + 20;
    EXPECT_EQ(stringPixels(before.image, below), std::make_pair(0, 0)) << "a body shows before the click";

    click(panel, panel.width / 2, rows[0].middle(), "click 1");
    std::pair<int, int> strings;
    QImage shot;
    for (const auto deadline = Clock::now() + 10s;
         Clock::now() < deadline && (strings.first < 10 || strings.second < 10);) {
        std::this_thread::sleep_for(100ms);
        shot = grabScreen(panel);
        strings = stringPixels(shot, below);
    }
    if (!shot.isNull()) {
        saveShot(shot, "traffic-detail-window");
    }
    EXPECT_GE(strings.first, 10) << "no request body in the left column";
    EXPECT_GE(strings.second, 10) << "no response body in the right column";
    EXPECT_TRUE(app.running());
}

} // namespace
} // namespace quorvelin
