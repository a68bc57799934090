/*
 * Checks where the resource bundle is looked for and which place wins. candidateFolders turns the
 * application folder and the module path into an ordered list, and findResources returns the first
 * entry that holds a folder named kBundleName, with that name appended. If none does, it returns
 * the fallback passed as its second argument. The second test builds real folders under a
 * temporary home.
 */
#include "UI/Common/Branding.h"

#include "support/TempHome.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

namespace quorvelin {
namespace {

namespace fs = std::filesystem;

TEST(Branding, LooksInTheResourceFolderThenTheApplicationFolderThenTheFolderAroundTheModule) {
    EXPECT_EQ(Branding::candidateFolders("/opt/q/bin", "/opt/q/bin/quorvelin"),
              (std::vector<fs::path>{"/opt/q/share/quorvelin", "/opt/q/bin", "/opt/q"}));
}

TEST(Branding, TheFirstCandidateHoldingTheBundleFolderWins) {
    const testing::TempHome home;
    const fs::path app = home.path() / "app" / "bin";
    const fs::path module = app / "quorvelin";
    const auto candidates = Branding::candidateFolders(app, module);
    const fs::path resources = candidates[0] / Branding::kBundleName;
    const fs::path beside = app / Branding::kBundleName;
    const fs::path around = home.path() / "app" / Branding::kBundleName;
    struct Case {
        const char* name;
        std::vector<fs::path> folders;
        std::vector<fs::path> files;
        fs::path found;
    };
    const std::vector<Case> cases = {
        {"none anywhere: the application's folder", {}, {}, app},
        {"only around the application (third place)", {around}, {}, around},
        {"beside the program", {beside, around}, {}, beside},
        {"the resource folder first", {resources, beside, around}, {}, resources},
        {"a file of that name is not a bundle", {around}, {beside}, around},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's bundles, which all lie below this folder; a leftover one in
        // an earlier place would win.
        fs::remove_all(home.path() / "app");
        fs::create_directories(app);
        for (const auto& folder : c.folders) {
            fs::create_directories(folder);
        }
        // Written after the folders exist, since ofstream creates no parent folders. A plain file
        // in second place must be passed over for the folder in third.
        for (const auto& file : c.files) {
            std::ofstream(file) << "x";
        }
        EXPECT_EQ(Branding::findResources(candidates, app), c.found);
    }
}

} // namespace
} // namespace quorvelin
