/*
 * Checks that Paths::createFolder makes missing folders private, keeps the mode of an existing one
 * and fails on a plain file, and that Paths::homeFolder prefers HOME to the password entry.
 * TempHome supplies the scratch folder, which is also the home expected while HOME is untouched.
 */
#include "Support/Paths.h"

#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvelin {
namespace {

namespace fs = std::filesystem;
using testing::modeOf;
using testing::writeFile;

TEST(Paths, CreatesTheFolderPrivateAndLeavesAnExistingOneAlone) {
    const testing::TempHome home;
    const fs::path nested = home.path() / "a" / "b" / ".quorvelin";
    EXPECT_TRUE(Paths::createFolder(nested));
    EXPECT_TRUE(fs::is_directory(nested));
    // Looks at the innermost folder alone; the modes of a and b are not checked.
    EXPECT_EQ(modeOf(nested), 0700u);

    const fs::path shared = home.path() / "shared";
    fs::create_directory(shared);
    ::chmod(shared.c_str(), 0755);
    EXPECT_TRUE(Paths::createFolder(shared));
    EXPECT_EQ(modeOf(shared), 0755u);

    writeFile(home.path() / "file", "x");
    EXPECT_FALSE(Paths::createFolder(home.path() / "file"));
}

TEST(Paths, HomeIsTheVariableOrElseThePasswordEntry) {
    const testing::TempHome home;
    EXPECT_EQ(Paths::homeFolder(), home.path());
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    // An empty HOME names no folder, so it has to fall back just as an unset one does.
    for (const bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "HOME empty" : "HOME unset");
        if (empty) {
            ::setenv("HOME", "", 1);
        } else {
            ::unsetenv("HOME");
        }
        EXPECT_EQ(Paths::homeFolder(), fs::path(entry->pw_dir));
    }
}

} // namespace
} // namespace quorvelin
