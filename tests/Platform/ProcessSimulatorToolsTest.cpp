/*
 * Runs the tools class against small shell scripts written to a temporary folder, so real
 * processes, pipes and signals are involved. A script leaves its arguments or process ids in files
 * next to itself, and the test reads them back after the call. The checks cover what output is
 * returned, how failed starts are reported, and that a run past its limit leaves no process
 * behind.
 */
#include "Platform/ProcessSimulatorTools.h"

#include "support/TempHome.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace quorvelin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kGenerous{20000};
// The hanging cases use this limit up, yet it must leave the shell time to write its process ids
// first.
constexpr std::chrono::milliseconds kShort{300};

class ProcessSimulatorToolsTest : public ::testing::Test {
protected:
    // The stream is a temporary, so the file is flushed and closed at the end of that statement,
    // before anything can run it. Writing the same name again replaces the earlier script.
    fs::path script(const std::string& name, const std::string& body) {
        const fs::path path = m_home.path() / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    // Returns the first line only, and "" if the file does not exist; std::stol throws on that,
    // which fails the test.
    std::string read(const std::string& name) {
        std::ifstream in(m_home.path() / name);
        std::string text;
        std::getline(in, text);
        return text;
    }
    const fs::path& folder() const { return m_home.path(); }

private:
    testing::TempHome m_home;
};

// Signal 0 delivers nothing and only asks whether the process exists. A zombie still has its id,
// so the state in /proc decides then: "Z" and "X" count as gone, as does a stat file that can no
// longer be read.
bool isGone(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) {
        return true;
    }
    // Splitting at blanks finds the state in third place only while the command name has no blank,
    // as with the processes started here.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, command, state;
    stat >> pidText >> command >> state;
    return !stat || state == "Z" || state == "X";
}

// A killed process goes away when the kernel gets to it; this waits for that, not for a timer.
bool becomesGone(pid_t pid) {
    // Gives up after 400 waits of 5 ms, about two seconds.
    for (int i = 0; i < 400; ++i) {
        if (isGone(pid)) {
            return true;
        }
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

TEST_F(ProcessSimulatorToolsTest, RunsTheToolsWithTheirArgumentsAndReturnsStandardOutputOnly) {
    const auto path = script("xcrun", "echo \"$@\" > \"$(dirname \"$0\")/arguments\"\n"
                                      "echo 'noise' >&2\n"
                                      "printf '%s' '{\"devices\": {}}'\n"
                                      "exit 3");
    ProcessSimulatorTools tools(path.string(), kGenerous);
    // Neither the text on standard error nor the exit status 3 affects the result.
    EXPECT_EQ(tools.bootedDevicesJson(), std::optional<std::string>("{\"devices\": {}}"));
    EXPECT_EQ(read("arguments"), "simctl list devices booted -j");
}

TEST_F(ProcessSimulatorToolsTest, ReadsOutputLargerThanThePipeHolds) {
    // 300000 bytes exceed the default pipe capacity on Linux, so the script blocks until someone
    // reads. Waiting for its exit before reading would run into the limit.
    const auto path = script("xcrun", "head -c 300000 /dev/zero | tr '\\0' 'a'");
    ProcessSimulatorTools tools(path.string(), kGenerous);
    const auto output = tools.bootedDevicesJson();
    ASSERT_TRUE(output);
    EXPECT_EQ(*output, std::string(300000, 'a'));
}

TEST_F(ProcessSimulatorToolsTest, GivesNothingWhenTheToolsCannotBeRun) {
    // A newly created file has no execute permission, which is what this case needs.
    std::ofstream(folder() / "not-executable") << "#!/bin/sh\necho x\n";
    fs::create_directory(folder() / "a-folder");
    for (const fs::path& path : {folder() / "missing", folder() / "not-executable", folder() / "a-folder"}) {
        SCOPED_TRACE(path);
        ProcessSimulatorTools tools(path.string(), kGenerous);
        EXPECT_EQ(tools.bootedDevicesJson(), std::nullopt);
    }
}

// Output that arrived before the limit is dropped, as the second case shows. In the third the pipe
// reaches its end early, so the limit has to cover the wait for the exit as well.
TEST_F(ProcessSimulatorToolsTest, AChildPastTheLimitIsKilledWithWhatItStartedAndGivesNothing) {
    struct Case {
        const char* name;
        const char* body;
    };
    // Each case records its own process and the one it started.
    const std::vector<Case> cases = {
        {"never prints", "echo $$ > \"$(dirname \"$0\")/pid\"\n"
                         "sleep 30 & echo $! > \"$(dirname \"$0\")/child\"\nwait"},
        {"prints, then hangs", "echo $$ > \"$(dirname \"$0\")/pid\"\nprintf '{\"devices\": {}}'\n"
                               "sleep 30 & echo $! > \"$(dirname \"$0\")/child\"\nwait"},
        {"closes its output, then hangs", "echo $$ > \"$(dirname \"$0\")/pid\"\nexec >&-\n"
                                          "sleep 30 & echo $! > \"$(dirname \"$0\")/child\"\nwait"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = script("xcrun", c.body);
        ProcessSimulatorTools tools(path.string(), kShort);
        EXPECT_EQ(tools.bootedDevicesJson(), std::nullopt);
        EXPECT_TRUE(isGone(pid_t(std::stol(read("pid"))))); // reaped before the call returned
        // This process was started by the script, not by the test, so its end may come slightly
        // after the call returns.
        EXPECT_TRUE(becomesGone(pid_t(std::stol(read("child")))));
    }
}

TEST(ProcessSimulatorTools, OnThisMachineTheToolsAreMissingAndNothingIsStarted) {
    if (fs::exists("/usr/bin/xcrun")) {
        GTEST_SKIP() << "this machine has the Simulator tools";
    }
    ProcessSimulatorTools tools;
    EXPECT_EQ(tools.bootedDevicesJson(), std::nullopt);
}

} // namespace
} // namespace quorvelin
