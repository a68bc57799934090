// The built application as a process, on the real port: it must refuse to start beside itself,
// so nothing here can move it to a port of the test's choosing.
#include "Model/Rule.h"
#include "Server/HTTPServer.h"
#include "Support/Json.h"
#include "Support/Uuid.h"
#include "support/InAppClient.h"
#include "support/TempHome.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quorvelin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kPort = 8377;
const std::string kConflictLine =
    "[quorvelin] port 8377 unavailable \u2014 Another copy of quorvelin is already running.";

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One run of the application with its standard error in a file.
class AppProcess {
public:
    AppProcess(const std::filesystem::path& home, const std::string& platform, const std::string& name)
        : m_stderr(home / (name + ".stderr")) {
        std::map<std::string, std::string> env;
        for (char** each = environ; *each != nullptr; ++each) {
            const std::string entry(*each);
            const auto equals = entry.find('=');
            env[entry.substr(0, equals)] = equals == std::string::npos ? "" : entry.substr(equals + 1);
        }
        std::filesystem::create_directories(home / "runtime");
        std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
        env["HOME"] = home.string();
        env["XDG_CONFIG_HOME"] = (home / ".config").string();
        env["XDG_RUNTIME_DIR"] = (home / "runtime").string();
        env["QT_QPA_PLATFORM"] = platform;
        std::vector<std::string> flat;
        for (const auto& [key, value] : env) {
            flat.push_back(key + "=" + value);
        }
        std::vector<char*> envp;
        for (auto& entry : flat) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);

        const std::string errPath = m_stderr.string();
        m_pid = ::fork();
        if (m_pid == 0) {
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, STDERR_FILENO);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            char* argv[] = {const_cast<char*>(QUORVELIN_APP), nullptr};
            ::execve(QUORVELIN_APP, argv, envp.data());
            ::_exit(127);
        }
    }
    ~AppProcess() { stop(); }
    AppProcess(const AppProcess&) = delete;
    AppProcess& operator=(const AppProcess&) = delete;

    pid_t pid() const { return m_pid; }
    std::string standardError() const { return readFile(m_stderr); }

    // The exit status once the process has ended within `limit`; absent while it runs.
    std::optional<int> waitForExit(std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (!m_status) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (Clock::now() > deadline) {
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        return m_status;
    }
    bool running() { return !waitForExit(0ms); }

    // Until the port answers, as long as the process runs.
    bool waitUntilServing(std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline && running()) {
            if (HTTPServer::isPortInUse(kPort, 200ms)) {
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    void stop() {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGTERM);
            if (!waitForExit(10s)) {
                ::kill(m_pid, SIGKILL);
                waitForExit(10s);
            }
        }
    }

private:
    std::filesystem::path m_stderr;
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// Waits, without polling, for `file` to be replaced or written, and for `done` to hold of its text.
bool waitForFile(const std::filesystem::path& file, const std::function<bool(const std::string&)>& done,
                 std::chrono::milliseconds limit) {
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ::inotify_add_watch(watch, file.parent_path().c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE);
    const auto deadline = Clock::now() + limit;
    bool ok = done(readFile(file));
    while (!ok && Clock::now() < deadline) {
        pollfd descriptor{watch, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (::poll(&descriptor, 1, int(std::max<std::int64_t>(left.count(), 1))) > 0) {
            char events[4096];
            [[maybe_unused]] const auto n = ::read(watch, events, sizeof events);
        }
        ok = done(readFile(file));
    }
    ::close(watch);
    return ok;
}

std::optional<std::int64_t> hitsOfFirstRule(const std::string& text) {
    const auto document = json::parse(text);
    if (!document || !document->is_object() || !document->contains("rules") || (*document)["rules"].empty()) {
        return std::nullopt;
    }
    return (*document)["rules"][0].value("hits", std::int64_t(-1));
}

std::string shell(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        ::pclose(pipe);
    }
    return output;
}

class AppProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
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
        rule.pattern = "/users/(\\d+)";
        rule.status = 201;
        rule.body = R"({"id": "$1"})";
        json::OrderedJson document;
        document["enabled"] = true;
        document["rules"] = json::OrderedJson::array({rule.toJson()});
        std::filesystem::create_directories(m_store.parent_path());
        std::ofstream(m_store) << json::dump(document);
    }

    std::unique_ptr<testing::TempHome> m_home;
    std::filesystem::path m_store;
};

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
        EXPECT_NE(pass.value("traceId", ""), stub.value("traceId", ""));

        // The hit is folded into the rules within a second and saved.
        EXPECT_TRUE(waitForFile(
            m_store, [](const std::string& t) { return hitsOfFirstRule(t) == 1; }, 10s))
            << readFile(m_store);
        EXPECT_TRUE(app.running());
    }
    ASSERT_FALSE(HTTPServer::isPortInUse(kPort, 400ms));

    AppProcess again(m_home->path(), "offscreen", "second");
    ASSERT_TRUE(again.waitUntilServing(30s)) << again.standardError();
    EXPECT_EQ(client.resolve(users).object().value("action", ""), "stub");
    // Counting on from the hit the first run saved.
    EXPECT_TRUE(waitForFile(
        m_store, [](const std::string& t) { return hitsOfFirstRule(t) == 2; }, 10s))
        << readFile(m_store);
}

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
    const std::string id = window.substr(0, window.find('\n'));
    shell("xdotool windowactivate --sync " + id + " key --clearmodifiers Return 2>/dev/null");

    const auto status = second.waitForExit(30s);
    ASSERT_TRUE(status.has_value()) << "the second copy is still running after its alert";
    EXPECT_EQ(*status, 1);
    EXPECT_NE(second.standardError().find(kConflictLine + "\n"), std::string::npos) << second.standardError();

    EXPECT_TRUE(first.running());
    const auto reply =
        testing::InAppClient(kPort).resolve({"GET", "https://api.example.com/users/1", {}, {}, {}});
    EXPECT_EQ(reply.object().value("action", ""), "stub");
}

} // namespace
} // namespace quorvelin
