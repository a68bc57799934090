/*
 * Pins down the text that Store writes and accepts for rules and groups, then what it does with
 * files already on disk. The StoreFormat cases call the encode and decode functions on strings,
 * with no file involved. The StoreFiles cases point a Store at a folder inside a temporary home,
 * load first and save second, and expect a file that failed to load to be moved aside by the first
 * save. Decoding is all or nothing throughout: one bad rule, entry or date refuses the whole
 * document.
 */
#include "Model/Store.h"

#include "Model/AppModelTestSupport.h"
#include "Support/Paths.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvelin {
namespace {

namespace fs = std::filesystem;
using testing::at;
using testing::namesIn;
using testing::readFile;
using testing::writeFile;

// Dereferences the parse result directly, so callers must pass a valid UUID literal. Either letter
// case will do.
Uuid uuid(const char* text) {
    return *Uuid::parse(text);
}

TEST(StoreFormat, RulesAreCompactInFieldOrderWithEscapedSlashes) {
    Rule rule;
    // Given in lower case but expected in upper case below, because ids are written in one
    // canonical form.
    rule.id = uuid("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    rule.name = "a/b";
    rule.method = "GET";
    rule.pattern = "/api";
    rule.status = 201;
    rule.body = "q\"\\\n\x01";
    rule.hits = 7;
    rule.requestHeaders = {{"X-Token", "t/1"}};

    // Fields the rule leaves unset are still written with their defaults, such as enabled true, a
    // JSON Content-Type header and delayMs 0, so this text also fixes those defaults.
    EXPECT_EQ(
        Store::encodeRules(false, {rule}),
        R"json({"enabled":false,"rules":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","enabled":true,)json"
        R"json("name":"a\/b","method":"GET","pattern":"\/api","status":201,)json"
        R"json("headers":{"Content-Type":"application\/json"},"body":"q\"\\\n\u0001","delayMs":0,)json"
        R"json("failCode":0,"hits":7,"bodyPattern":"","forwards":false,"rewriteURL":"",)json"
        R"json("requestHeaders":{"X-Token":"t\/1"}}]})json");
    EXPECT_EQ(Store::encodeRules(true, {}), R"({"enabled":true,"rules":[]})");

    const auto back = Store::decodeRules(Store::encodeRules(false, {rule}));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, (Store::Persisted{false, {rule}}));
}

TEST(StoreFormat, GroupsArePrettyWithSortedKeysInThePlatformForm) {
    TrafficEntry entry;
    entry.id = "T1";
    // The 750 ms have no place in the file: the expected date below is 10:00:01Z.
    entry.date = at(10, 0, 1, 750);
    entry.method = "GET";
    entry.url = "https://h/a";
    entry.app = "Demo/1";
    entry.status = 200;
    // Keys sort by byte value, so "Content-Type" comes before "a" (0x43 against 0x61); a sort that
    // ignored case would swap them.
    entry.responseHeaders = {{"a", "x"}, {"Content-Type", "text/plain"}};
    const TrafficGroup dogs{uuid("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"), "Dogs \"1\"", {entry}};
    const TrafficGroup empty{uuid("0F3C0000-0000-4000-8000-000000000001"), "Empty", {}};

    // An empty object or array is written as its brackets with a blank line between them. Optional
    // texts that are not set, such as ruleName or the bodies, have no key at all.
    const std::string expected = R"([
  {
    "entries" : [
      {
        "app" : "Demo\/1",
        "bytes" : 0,
        "date" : "2024-03-01T10:00:01Z",
        "id" : "T1",
        "method" : "GET",
        "ms" : 0,
        "reportSeq" : 0,
        "requestHeaders" : {

        },
        "responseBodyIsBinary" : false,
        "responseBodyTruncated" : false,
        "responseHeaders" : {
          "Content-Type" : "text\/plain",
          "a" : "x"
        },
        "status" : 200,
        "stubbed" : false,
        "url" : "https:\/\/h\/a"
      }
    ],
    "id" : "E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
    "name" : "Dogs \"1\""
  },
  {
    "entries" : [

    ],
    "id" : "0F3C0000-0000-4000-8000-000000000001",
    "name" : "Empty"
  }
])";
    EXPECT_EQ(Store::encodeGroups({dogs, empty}), expected);
    EXPECT_EQ(Store::encodeGroups({}), "[\n\n]");
}

TEST(StoreFormat, GroupTextEscapesControlsAndReplacesInvalidUtf8) {
    TrafficEntry entry;
    entry.id = "T1";
    entry.date = at(10, 0, 0);
    entry.method = "GET";
    entry.url = "u";
    // The length 11 counts the bytes: seven control characters, 0x7F, a space and the two bytes of
    // an accented letter.
    entry.responseBody = std::string("\b\f\n\r\t\x01\x1f\x7f \xC3\xA9", 11);
    entry.requestBody = "bad \xFF end";
    const std::string text = Store::encodeGroups({TrafficGroup{Uuid::random(), "G", {entry}}});
    // The expected text is joined from two literals. The raw one holds the escapes as written in
    // the file; the ordinary one holds real bytes, since 0x7F and valid UTF-8 go out unescaped.
    EXPECT_NE(text.find(R"("responseBody" : "\b\f\n\r\t\u0001\u001f)"
                        "\x7f \xC3\xA9\""),
              std::string::npos)
        << text;

    const auto back = Store::decodeGroups(text);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 1u);
    EXPECT_EQ(back->front().entries.front().responseBody, entry.responseBody);
    // Byte 0xFF cannot occur in UTF-8 and comes back as U+FFFD (EF BF BD), so such a body does not
    // survive a round trip unchanged.
    EXPECT_EQ(back->front().entries.front().requestBody, "bad \xEF\xBF\xBD end");
}

TEST(StoreFormat, RulesDocumentNeedsBothKeysAndEveryRule) {
    struct Case {
        std::string text;
        std::optional<std::size_t> rules; // absent: the document is refused
        bool enabled = true;
    };
    // Key order and unknown keys do not matter, and {} is a complete rule because each field has a
    // default. The number 1 does not pass for a boolean, and in the row with two rules the good
    // first one does not save the document.
    const std::vector<Case> cases = {
        {R"({"enabled":true,"rules":[]})", 0},
        {R"({"rules":[],"enabled":false})", 0, false},
        {R"({"enabled":false,"rules":[{}],"extra":1})", 1, false},
        {R"({"rules":[]})", std::nullopt},
        {R"({"enabled":null,"rules":[]})", std::nullopt},
        {R"({"enabled":1,"rules":[]})", std::nullopt},
        {R"({"enabled":true})", std::nullopt},
        {R"({"enabled":true,"rules":null})", std::nullopt},
        {R"({"enabled":true,"rules":{}})", std::nullopt},
        {R"({"enabled":true,"rules":[{},{"status":"200"}]})", std::nullopt},
        {R"({"enabled":true,"rules":[{"id":"xyz"}]})", std::nullopt},
        {R"([])", std::nullopt},
        {R"({"enabled":true,"rules":[)", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto decoded = Store::decodeRules(c.text);
        // Stops the test on a mismatch, so c.rules is known to hold a value when it is
        // dereferenced below.
        ASSERT_EQ(decoded.has_value(), c.rules.has_value());
        if (decoded) {
            EXPECT_EQ(decoded->rules.size(), *c.rules);
            EXPECT_EQ(decoded->enabled, c.enabled);
        }
    }
}

TEST(StoreFormat, GroupDatesAreUtcOrANumericOffsetWithWholeSeconds) {
    // Wraps the date in a group with one entry that has just the four required keys, so the date
    // alone decides whether the document is accepted.
    const auto document = [](const std::string& date) {
        return R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","name":"G","entries":[)"
               R"({"id":"a","date":")" +
               date + R"(","method":"GET","url":"u"}]}])";
    };
    struct Case {
        std::string date;
        std::optional<Date> expected; // absent: the whole file is refused
    };
    // The offset is subtracted to reach UTC: 12:00:01+02:00 and 09:30:01-00:30 are both 10:00:01Z.
    // Fractions, a space in place of the T, a missing zone and a bare number are refused.
    const std::vector<Case> cases = {
        {"2024-03-01T10:00:01Z", at(10, 0, 1)},
        {"2024-03-01T12:00:01+02:00", at(10, 0, 1)},
        {"2024-03-01T09:30:01-00:30", at(10, 0, 1)},
        {"2024-03-01T10:00:01.500Z", std::nullopt},
        {"2024-03-01 10:00:01Z", std::nullopt},
        {"2024-03-01T10:00:01", std::nullopt},
        {"1709287201", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        const auto groups = Store::decodeGroups(document(c.date));
        ASSERT_EQ(groups.has_value(), c.expected.has_value());
        if (groups) {
            EXPECT_EQ(groups->at(0).entries.at(0).date, *c.expected);
        }
    }
    std::string goodThenBad = document("2024-03-01T10:00:01Z");
    // Drops the closing bracket so that a second group can be appended; its entry lacks date,
    // method and url.
    goodThenBad.pop_back();
    goodThenBad += R"(,{"entries":[{"id":"b"}]}])";
    EXPECT_FALSE(Store::decodeGroups(goodThenBad)) << "one bad element refuses the whole file";
    EXPECT_FALSE(Store::decodeGroups("{}"));
    // An empty list is a successful result, distinct from the absent one that marks a refused
    // file.
    EXPECT_EQ(Store::decodeGroups("[]"), std::vector<TrafficGroup>{});
}

class StoreFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Paths::createFolder(folder)); }

    // Must stay the first member: folder and rulesFile are computed from it, and members are
    // initialised in order of declaration.
    testing::TempHome home;
    const fs::path folder = home.path() / ".quorvelin";
    const fs::path rulesFile = folder / "rules.json";
};

TEST_F(StoreFiles, AnUnreadableFileIsMovedAsideBeforeItIsReplaced) {
    // Four ways to fail: broken syntax, a missing key, an invalid rule and an empty file.
    const std::vector<std::string> contents = {
        "{not json",
        R"({"rules":[]})",
        R"({"enabled":true,"rules":[{"id":"xyz"}]})",
        "",
    };
    for (const std::string& content : contents) {
        SCOPED_TRACE(content);
        // Clears the backup left by the previous round; otherwise the next one would get a
        // numbered name.
        fs::remove_all(folder);
        ASSERT_TRUE(Paths::createFolder(folder));
        writeFile(rulesFile, content);

        Store store(rulesFile);
        EXPECT_FALSE(store.loadRules());
        EXPECT_EQ(readFile(rulesFile), content) << "loading never touches the file";

        EXPECT_TRUE(store.saveRules(false, {}));
        EXPECT_EQ(readFile(folder / "rules.json.unreadable"), content);
        EXPECT_EQ(readFile(rulesFile), Store::encodeRules(false, {}));
        // The file now holds what the first save wrote, so this second save replaces it without
        // another backup.
        EXPECT_TRUE(store.saveRules(true, {}));
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"rules.json", "rules.json.unreadable"}))
            << "only the first write moves a file aside";
        EXPECT_EQ(readFile(folder / "rules.json.unreadable"), content);
    }
}

TEST_F(StoreFiles, ABackupNeverReplacesAnEarlierOne) {
    // The plain name and -2 are both taken, so the third backup has to end in -3.
    writeFile(folder / "rules.json.unreadable", "first");
    writeFile(folder / "rules.json.unreadable-2", "second");
    writeFile(rulesFile, "third");
    Store store(rulesFile);
    EXPECT_FALSE(store.loadRules());
    EXPECT_TRUE(store.saveRules(true, {}));
    EXPECT_EQ(readFile(folder / "rules.json.unreadable"), "first");
    EXPECT_EQ(readFile(folder / "rules.json.unreadable-2"), "second");
    EXPECT_EQ(readFile(folder / "rules.json.unreadable-3"), "third");
}

TEST_F(StoreFiles, AFileThatCannotBeReadIsKeptToo) {
    // A directory in the file's place makes reading fail whatever the user's permissions are, and
    // moving it aside must keep its contents.
    fs::create_directory(rulesFile);
    writeFile(rulesFile / "inside", "kept");
    Store store(rulesFile);
    EXPECT_FALSE(store.loadRules());
    EXPECT_TRUE(store.saveRules(true, {}));
    EXPECT_EQ(readFile(folder / "rules.json.unreadable" / "inside"), "kept");
    EXPECT_EQ(readFile(rulesFile), Store::encodeRules(true, {}));
}

TEST_F(StoreFiles, AMissingFileNeedsNoBackup) {
    // Only the rules path is given; the groups land in groups.json in the same folder. A missing
    // file also makes a load return false, but there is nothing to move aside.
    Store store(rulesFile);
    EXPECT_FALSE(store.loadRules());
    EXPECT_FALSE(store.loadGroups());
    EXPECT_TRUE(store.saveRules(true, {}));
    EXPECT_TRUE(store.saveGroups({}));
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"groups.json", "rules.json"}));
    EXPECT_EQ(readFile(folder / "groups.json"), "[\n\n]");
}

} // namespace
} // namespace quorvelin
