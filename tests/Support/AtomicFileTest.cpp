/*
 * Checks how AtomicFile::write replaces a file in a temporary home folder: the contents and mode
 * it leaves, what remains after a failure, and what becomes of a symbolic link at the destination.
 * The tests judge the outcome through the file system and list the folder to catch strays.
 */
#include "Support/AtomicFile.h"

#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quorvelin {
namespace {

namespace fs = std::filesystem;
using testing::modeOf;
using testing::namesIn;
using testing::readFile;
using testing::writeFile;

class AtomicFileTest : public ::testing::Test {
protected:
    testing::TempHome home;
    // Built from home, so home must stay declared before it: members are initialised in
    // declaration order.
    const fs::path folder = home.path();
    const fs::path file = folder / "rules.json";
};

TEST_F(AtomicFileTest, WritesPrivateFilesAtomicallyWhateverTheUmask) {
    writeFile(file, "old");
    ::chmod(file.c_str(), 0644);
    // A umask of 0 masks nothing, so a mode of 0600 has to come from the write itself.
    const mode_t oldMask = ::umask(0);
    // Kept and asserted after the umask is restored, since a failed ASSERT returns at once.
    const bool written = AtomicFile::write(file, "new content");
    const bool second = AtomicFile::write(folder / "groups.json", "[]");
    ::umask(oldMask);

    ASSERT_TRUE(written);
    ASSERT_TRUE(second);
    EXPECT_EQ(readFile(file), "new content");
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(folder / "groups.json"), 0600u);
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"groups.json", "rules.json"}))
        << "no temporary file left";
}

TEST_F(AtomicFileTest, AFailedWriteLeavesNothingBehind) {
    EXPECT_FALSE(AtomicFile::write(folder / "missing" / "rules.json", "x"));
    EXPECT_FALSE(fs::exists(folder / "missing"));

    fs::create_directory(file);
    EXPECT_FALSE(AtomicFile::write(file, "x")) << "a folder in the file's place is not replaced";
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"rules.json"}));
}

TEST_F(AtomicFileTest, ALinkInTheFilesPlaceIsReplacedAndItsTargetLeftAlone) {
    const fs::path target = folder / "elsewhere";
    writeFile(target, "someone else's");
    fs::create_symlink(target, file);

    ASSERT_TRUE(AtomicFile::write(file, "ours"));
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_EQ(readFile(file), "ours");
    EXPECT_EQ(readFile(target), "someone else's");
}

} // namespace
} // namespace quorvelin
