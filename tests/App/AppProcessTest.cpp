// The built application as a process, on the real port: it must refuse to start beside itself,
// so nothing here can move it to a port of the test's choosing.
#include "AppProcess.h"

#include "Model/Rule.h"
#include "Server/HTTPServer.h"
#include "Support/Json.h"
#include "Support/Uuid.h"
#include "support/InAppClient.h"
#include "support/TempHome.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace quorvelin {
namespace {

using namespace std::chrono_literals;
using testing::AppProcess;
using testing::kPort;
using testing::readFile;
using testing::shell;
using testing::waitForFile;

// Spells the port out, so it has to change together with kPort.
const std::string kConflictLine =
    "[quorvelin] port 8377 unavailable \u2014 Another copy of quorvelin is already running.";

// Absent when the text doesn't parse or holds no rules, and -1 when the first rule has no hits
// field. Neither equals an expected count, so a wait on a half-written file simply goes on.
std::optional<std::int64_t> hitsOfFirstRule(const std::string& text) {
    const auto document = json::parse(text);
    if (!document || !document->is_object() || !document->contains("rules") || (*document)["rules"].empty()) {
        return std::nullopt;
    }
    return (*document)["rules"][0].value("hits", std::int64_t(-1));
}

// Gives each test a fresh home directory and the path of the rules file in it. The processes are
// locals of the test bodies, so they are stopped before the fixture removes its hold on the home.
class AppProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Whatever already holds the port would answer in the application's place, and
        // waitUntilServing couldn't tell the difference.
        if (HTTPServer::isPortInUse(kPort, 400ms)) {
            GTEST_SKIP() << "port 8377 is already taken on this machine; the application needs it";
        }
        m_home = std::make_unique<testing::TempHome>();
        m_store = m_home->path() / ".quorvelin" / "rules.json";
    }

    // A stub rule for /users, stored before the first start.
    void writeRules() {
        Rule rule;
        rule.name = "Users";
        // Matches /users/42 and /users/1, which the tests expect to be stubbed, but not /other,
        // which they expect to pass through.
        rule.pattern = "/users/(\\d+)";
        rule.status = 201;
        rule.body = R"({"id": "$1"})";
        json::OrderedJson document;
        document["enabled"] = true;
        document["rules"] = json::OrderedJson::array({rule.toJson()});
        std::filesystem::create_directories(m_store.parent_path());
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement, before a process is started on it.
        std::ofstream(m_store) << json::dump(document);
    }

    std::unique_ptr<testing::TempHome> m_home;
    std::filesystem::path m_store;
};

// Runs the application twice on one home. The inner block ends the first run through its
// destructor, and the second must carry on from the count the first one left in the rules file.
TEST_F(AppProcessTest, AnswersResolveRecordsHitsAndReadsThemAtTheNextStart) {
    writeRules();
    const testing::InAppClient client(kPort);
    const testing::ResolveCall users{"GET", "https://api.example.com/users/42", {}, {}, "Shop"};
    {
        AppProcess app(m_home->path(), "offscreen", "first");
        ASSERT_TRUE(app.waitUntilServing(30s)) << app.standardError();

        const auto stub = client.resolve(users).object();
        EXPECT_EQ(stub.value("action", ""), "stub") << stub.dump();
        EXPECT_EQ(stub.value("status", 0), 201);
        EXPECT_TRUE(Uuid::parse(stub.value("traceId", "")).has_value()) << stub.dump();
        const auto pass = client.resolve({"GET", "https://api.example.com/other", {}, {}, "Shop"}).object();
        EXPECT_EQ(pass.value("action", ""), "passthrough") << pass.dump();
        // Two calls must not share a trace id, whether they are stubbed or passed through.
        EXPECT_NE(pass.value("traceId", ""), stub.value("traceId", ""));

        // The hit is folded into the rules within a second and saved.
        EXPECT_TRUE(waitForFile(
            m_store, [](const std::string& t) { return hitsOfFirstRule(t) == 1; }, 10s))
            << readFile(m_store);
        EXPECT_TRUE(app.running());
    }
    // The destructor has waited for the first process by now. A port still in use would make the
    // second start fail or let the wrong process answer.
    ASSERT_FALSE(HTTPServer::isPortInUse(kPort, 400ms));

    // Its own name gives this run its own standard error file, so the first run's output isn't
    // truncated.
    AppProcess again(m_home->path(), "offscreen", "second");
    ASSERT_TRUE(again.waitUntilServing(30s)) << again.standardError();
    EXPECT_EQ(client.resolve(users).object().value("action", ""), "stub");
    // Counting on from the hit the first run saved.
    EXPECT_TRUE(waitForFile(
        m_store, [](const std::string& t) { return hitsOfFirstRule(t) == 2; }, 10s))
        << readFile(m_store);
}

// The first copy runs offscreen and the second on the X display, because xdotool has to find the
// second one's alert and press Return in it. The first must then still be running and still stub
// requests.
TEST_F(AppProcessTest, ASecondCopyReportsTheConflictAndExitsWithoutTouchingTheFirst) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        GTEST_SKIP() << "needs a display (run under scripts/with-display.sh)";
    }
    writeRules();
    AppProcess first(m_home->path(), "offscreen", "first");
    ASSERT_TRUE(first.waitUntilServing(30s)) << first.standardError();

    AppProcess second(m_home->path(), "xcb", "second");
    // The alert is the second copy's only window.
    const std::string window = shell("timeout 30 xdotool search --sync --onlyvisible --pid " +
                                     std::to_string(second.pid()) + " 2>/dev/null | head -n 1");
    ASSERT_FALSE(window.empty()) << second.standardError();
    // The output ends in a newline, which would cut the next shell command in two if it stayed in
    // the id.
    const std::string id = window.substr(0, window.find('\n'));
    shell("xdotool windowactivate --sync " + id + " key --clearmodifiers Return 2>/dev/null");

    // Waited for after the key press, since the exit is expected once the alert is dismissed.
    const auto status = second.waitForExit(30s);
    ASSERT_TRUE(status.has_value()) << "the second copy is still running after its alert";
    // Distinct from 127, which stands for a failed execve, and from 128 and up, which stand for a
    // signal.
    EXPECT_EQ(*status, 1);
    // The added newline makes the match run to the end of the line, so extra text after the
    // message fails the test.
    EXPECT_NE(second.standardError().find(kConflictLine + "\n"), std::string::npos) << second.standardError();

    EXPECT_TRUE(first.running());
    const auto reply =
        testing::InAppClient(kPort).resolve({"GET", "https://api.example.com/users/1", {}, {}, {}});
    EXPECT_EQ(reply.object().value("action", ""), "stub");
}

} // namespace
} // namespace quorvelin
