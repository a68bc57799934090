/*
 * Exercises the defaults store on real files below a temporary home: where its folder lies, who
 * may read it, which kinds of value survive, and how damaged files and failed writes are met. The
 * write and read helpers reach the file behind the store's back, to plant content or to inspect
 * the result. A second JsonFileUserDefaults on the same path plays the part of a later run, as it
 * can know only what the first one put on disk.
 */
#include "Settings/JsonFileUserDefaults.h"

#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace quorvelin {
namespace {

namespace fs = std::filesystem;

// The parent folders are made first, because ofstream creates only the file itself. Existing
// content is replaced, and the temporary stream is closed before the function returns, so a store
// opened next sees the full text.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A file that cannot be opened gives an empty string, which then fails to parse in the test that
// uses it.
std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(JsonFileUserDefaults, StandardFolderFollowsXdgConfigHomeThenHome) {
    const testing::TempHome home;
    EXPECT_EQ(UserDefaults::standardFolder(), home.path() / ".config" / "quorvelin");
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1); // not absolute: ignored
    EXPECT_EQ(UserDefaults::standardFolder(), home.path() / ".config" / "quorvelin");
    ::setenv("XDG_CONFIG_HOME", (home.path() / "elsewhere").c_str(), 1);
    // XDG_CONFIG_HOME takes the place of the .config folder, so only the application's own folder
    // is added to it.
    EXPECT_EQ(UserDefaults::standardFolder(), home.path() / "elsewhere" / "quorvelin");
    // Without HOME the password entry's folder, never a folder relative to the working directory.
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(UserDefaults::standardFolder(), fs::path(entry->pw_dir) / ".config" / "quorvelin");
}

TEST(JsonFileUserDefaults, TheFileIsPrivateInAPrivateFolder) {
    const testing::TempHome home;
    const fs::path folder = home.path() / ".config" / "quorvelin";
    // The test makes neither the folder nor the file, so both modes checked below come from what
    // the store does on its first write.
    JsonFileUserDefaults defaults(folder / "defaults.json");
    defaults.setValue("textScaleIndex", std::int64_t{2});
    EXPECT_EQ(testing::modeOf(folder / "defaults.json"), 0600u);
    EXPECT_EQ(testing::modeOf(folder), 0700u);
}

TEST(JsonFileUserDefaults, KeepsEachValueOfItsOwnKindAcrossRuns) {
    const testing::TempHome home;
    const fs::path file = home.path() / ".config" / "quorvelin" / "defaults.json";
    {
        JsonFileUserDefaults defaults(file);
        // The argument types are spelled out because the kind is part of what is stored: the
        // integer 3 and the fraction 3.0 must come back as different values.
        defaults.setValue("textScaleIndex", std::int64_t{3});
        defaults.setValue("panelFollowsSimulator", false);
        defaults.setValue("panelFreeFrame", std::string("{{1, 2}, {3, 4}}"));
        defaults.setValue("fraction", 2.5);
        defaults.setValue("whole", 3.0);
        EXPECT_EQ(defaults.value("textScaleIndex"), DefaultsValue(std::int64_t{3}));
    }
    // The first store is gone by now, so these values can come only from the file.
    const JsonFileUserDefaults again(file);
    EXPECT_EQ(again.value("textScaleIndex"), DefaultsValue(std::int64_t{3}));
    EXPECT_EQ(again.value("panelFollowsSimulator"), DefaultsValue(false));
    EXPECT_EQ(again.value("panelFreeFrame"), DefaultsValue(std::string("{{1, 2}, {3, 4}}")));
    EXPECT_EQ(again.value("fraction"), DefaultsValue(2.5));
    // A number written with a fraction part stays that kind, even when its value is whole.
    EXPECT_EQ(again.value("whole"), DefaultsValue(3.0));
    EXPECT_EQ(again.value("missing"), std::nullopt);
}

TEST(JsonFileUserDefaults, ReadsTheKindsWrittenByHand) {
    const testing::TempHome home;
    const fs::path file = home.path() / "defaults.json";
    write(file, R"({"text": "3", "bool": true, "int": -1, "big": 18446744073709551615,
                    "float": 1.5, "null": null, "list": [1], "object": {"a": 1}})");
    const JsonFileUserDefaults defaults(file);
    EXPECT_EQ(defaults.value("text"), DefaultsValue(std::string("3")));
    EXPECT_EQ(defaults.value("bool"), DefaultsValue(true));
    EXPECT_EQ(defaults.value("int"), DefaultsValue(std::int64_t{-1}));
    // The number is above the largest int64, 9223372036854775807, so it comes back as a double.
    // The nearest double is 18446744073709551616, and the literal here rounds to the same one.
    EXPECT_EQ(defaults.value("big"), DefaultsValue(18446744073709551615.0));
    EXPECT_EQ(defaults.value("float"), DefaultsValue(1.5));
    // Null, lists and objects have no matching kind and read just like a missing key.
    EXPECT_EQ(defaults.value("null"), std::nullopt);
    EXPECT_EQ(defaults.value("list"), std::nullopt);
    EXPECT_EQ(defaults.value("object"), std::nullopt);
}

TEST(JsonFileUserDefaults, AnUnreadableFileReadsAsEmptyAndIsReplacedWholeOnTheNextWrite) {
    const testing::TempHome home;
    // Some of these texts are broken JSON, while others are valid but not an object. The cut-off
    // one even names the key "a", yet no value may be read from it.
    for (const std::string text : {"", "not json", "[1, 2]", "\"text\"", "{\"a\": "}) {
        SCOPED_TRACE(text);
        const fs::path file = home.path() / "defaults.json";
        write(file, text);
        JsonFileUserDefaults defaults(file);
        EXPECT_EQ(defaults.value("a"), std::nullopt);
        defaults.setValue("a", true);
        // A new store does the reading, so the value must have reached the disk and not just the
        // memory of the first one.
        EXPECT_EQ(JsonFileUserDefaults(file).value("a"), DefaultsValue(true));
    }
}

TEST(JsonFileUserDefaults, AWriteKeepsMembersItDoesNotKnowAndLeavesNoTemporaryFile) {
    const testing::TempHome home;
    const fs::path folder = home.path() / "quorvelin";
    const fs::path file = folder / "defaults.json";
    write(file, R"({"someoneElse": [1, {"x": null}], "textScaleIndex": 1})");
    JsonFileUserDefaults defaults(file);
    defaults.setValue("textScaleIndex", std::int64_t{4});
    const auto reread = json::parse(read(file));
    ASSERT_TRUE(reread);
    // Both sides are compared as parsed values, so the spacing the store writes does not matter.
    // The foreign member must survive with its nested null.
    EXPECT_EQ(*reread, json::parse(R"({"someoneElse": [1, {"x": null}], "textScaleIndex": 4})").value());
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) {
        ++entries;
    }
    // The one entry is defaults.json itself; anything left beside it by the write would raise the
    // count.
    EXPECT_EQ(entries, 1);
}

TEST(JsonFileUserDefaults, AFailedWriteIsSilentAndTheValueStillReadsBack) {
    const testing::TempHome home;
    // The folder cannot be made: a file stands where it should be.
    write(home.path() / "blocked", "x");
    JsonFileUserDefaults defaults(home.path() / "blocked" / "defaults.json");
    // The call reports nothing, and an exception escaping from it would fail the test. The value
    // must then be served from memory, as no file can exist below a regular file.
    defaults.setValue("panelFollowsSimulator", false);
    EXPECT_EQ(defaults.value("panelFollowsSimulator"), DefaultsValue(false));
    EXPECT_FALSE(fs::exists(home.path() / "blocked" / "defaults.json"));
}

} // namespace
} // namespace quorvelin
