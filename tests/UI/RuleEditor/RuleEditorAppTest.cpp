// The stub journey in the built application on a real X server, driven from outside with xdotool: a
// request of the in-app library is captured, a double-click on its row stubs it, the body is typed into
// the Rule window and Ctrl+S saves it; the library's next /resolve gets the stub, and rules.json holds it.
#include "App/ScreenProbe.h"
#include "Model/Rule.h"
#include "Support/Base64.h"
#include "Support/Json.h"
#include "support/InAppClient.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace quorvelin {
namespace {

using namespace std::chrono_literals;
using namespace testing;

constexpr std::string_view kBody = R"({"stations": [], "stubbed": true})";

std::optional<json::Json> storedRuleWithBody(const std::string& fileText) {
    const auto document = json::parse(fileText);
    if (!document || !document->is_object() || !document->contains("rules")) {
        return std::nullopt;
    }
    for (const auto& rule : (*document)["rules"]) {
        if (rule.value("body", "") == kBody) {
            return rule;
        }
    }
    return std::nullopt;
}

TEST(RuleEditorApp, ACapturedRequestBecomesAStubThroughTheRuleWindow) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        GTEST_SKIP() << "needs a display (run under scripts/with-display.sh)";
    }
    if (HTTPServer::isPortInUse(kPort, 400ms)) {
        GTEST_SKIP() << "port 8377 is already taken on this machine; the application needs it";
    }
    TempHome home;
    const auto folder = home.path() / ".quorvelin";
    std::filesystem::create_directories(folder);
    // Marks the rows around the captured one, so that it can be found on screen.
    Rule marker;
    marker.name = "Marker";
    marker.pattern = "/marker/";
    json::OrderedJson rules;
    rules["enabled"] = true;
    rules["rules"] = json::OrderedJson::array({marker.toJson()});
    std::ofstream(folder / "rules.json") << json::dump(rules);

    AppProcess app(home.path(), "xcb", "rule-editor");
    ASSERT_TRUE(app.waitUntilServing(30s)) << app.standardError();
    const InAppClient client(kPort);
    const ResolveCall captured{"GET", "https://api.example.com/json/stations/topvote?limit=10", std::nullopt,
                               std::nullopt, "Radio"};
    client.resolve({"GET", "https://api.example.com/marker/1", {}, {}, "Radio"});
    ASSERT_EQ(client.resolve(captured).object().value("action", ""), "passthrough");
    client.resolve({"GET", "https://api.example.com/marker/2", {}, {}, "Radio"});

    std::optional<Geometry> panel;
    std::vector<RowBand> bars;
    for (const auto deadline = Clock::now() + 20s; Clock::now() < deadline && bars.size() != 2;) {
        std::this_thread::sleep_for(100ms);
        panel = panelGeometry(app.pid());
        if (panel) {
            bars = stubBars(grabScreen(*panel));
        }
    }
    if (bars.size() != 2 && app.standardError().find("port 8377 unavailable") != std::string::npos) {
        // Another program took the port between the check above and the start: ours never served.
        GTEST_SKIP() << app.standardError();
    }
    ASSERT_TRUE(panel.has_value()) << app.standardError();
    ASSERT_EQ(bars.size(), std::size_t(2)) << app.standardError();
    // Newest first: the captured row lies between the two marked ones.
    const int row = (bars[0].bottom + bars[1].top) / 2;
    click(*panel, panel->width / 2, row, "click --repeat 2 --delay 80 1");

    const std::string found =
        shell("timeout 20 xdotool search --sync --onlyvisible --name '^Rule$' 2>/dev/null");
    ASSERT_FALSE(found.empty()) << "the Rule window did not open";
    const std::string window = found.substr(0, found.find('\n'));
    shell("xdotool windowactivate --sync " + window + " 2>/dev/null");
    const auto editor = geometry(window);
    ASSERT_TRUE(editor.has_value());

    // The response body is the last part of the form: scroll down to it and click into it, just
    // above the footer.
    click(*editor, editor->width / 2, editor->height / 2, "click --repeat 20 --delay 20 5");
    constexpr int kFooterAndMargin = 150;
    click(*editor, editor->width / 2, editor->height - kFooterAndMargin, "click 1");
    shell("xdotool key --delay 80 ctrl+a 2>/dev/null");
    shell("xdotool type --delay 30 '" + std::string(kBody) + "' 2>/dev/null");
    saveShot(grabScreen(*editor), "rule-editor-app-x11");
    shell("xdotool key ctrl+s 2>/dev/null");

    const auto rulesFile = folder / "rules.json";
    ASSERT_TRUE(waitForFile(
        rulesFile, [](const std::string& text) { return storedRuleWithBody(text).has_value(); }, 20s))
        << readFile(rulesFile);
    const json::Json stored = *storedRuleWithBody(readFile(rulesFile));
    EXPECT_EQ(stored.value("method", ""), "GET");
    EXPECT_EQ(stored.value("name", ""), "stations/topvote");

    const auto stub = client.resolve(captured).object();
    EXPECT_EQ(stub.value("action", ""), "stub");
    EXPECT_EQ(stub.value("status", 0), 200);
    EXPECT_EQ(base64::decode(stub.value("body", "")), std::string(kBody));
    // Saving closed the window.
    EXPECT_TRUE(shell("xdotool search --onlyvisible --name '^Rule$' 2>/dev/null").empty());
    EXPECT_TRUE(app.running());
}

} // namespace
} // namespace quorvelin
