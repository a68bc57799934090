/*
 * Checks AppModel as a whole: loading and saving its two files, announcing changes, counting rule
 * hits, editing the rule list and drafting a rule from a logged request. Assigning rules or the
 * stubbing switch recompiles the engine and writes the rules file, and assigning groups writes the
 * groups file; both happen before the change is announced, and even when the value is equal and
 * nothing is announced. Hits collect in the engine until the model's timer folds them into the
 * rules. Many tests take a file away and then look for it again, since a file that has come back
 * proves a new write.
 */
#include "Model/AppModel.h"

#include "Model/AppModelTestSupport.h"
#include "Model/RuleEngine.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>

namespace quorvelin {
namespace {

namespace fs = std::filesystem;
using testing::Announcements;
using testing::at;
using testing::makeEntry;
using testing::makeRule;
using testing::modeOf;
using testing::readFile;
using testing::takeFile;
using testing::writeFile;
using Property = AppModel::Property;

// The folder has to exist: fs::is_empty() throws on a missing path, which would fail the test with
// an exception.
bool folderIsEmpty(const fs::path& folder) {
    return fs::is_empty(folder);
}

using AppModelStartUp = testing::ModelFixture;

TEST_F(AppModelStartUp, AnEmptyFolderGivesTheDefaultsAndWritesNothing) {
    {
        // The inner scope ends the model's life before the last check, which needs the scheduler
        // after the model has gone.
        const auto model = makeModel();
        EXPECT_TRUE(model->stubbingEnabled());
        EXPECT_TRUE(model->rules().empty());
        EXPECT_TRUE(model->groups().empty());
        EXPECT_TRUE(model->traffic().empty());
        // The path is known although no file exists there yet, as loading found nothing and wrote
        // nothing.
        EXPECT_EQ(model->storeURL(), rulesFile);
        EXPECT_TRUE(folderIsEmpty(folder));
        EXPECT_EQ(scheduler.onlyInterval(), std::chrono::milliseconds(1000));
        EXPECT_TRUE(model->engine().match("GET", "https://h/a", std::nullopt) == std::nullopt);
    }
    EXPECT_EQ(scheduler.liveTimers(), 0u) << "the hit timer ends with the model";
}

TEST_F(AppModelStartUp, AValidRulesFileIsLoadedCompiledAndRewrittenCompact) {
    // Readable, but not in the form the model writes: it has an unknown key, extra spaces, a
    // lower-case id and rules that leave out most fields.
    writeFile(rulesFile, R"json({
  "extra" : 1,
  "rules" : [ { "id" : "e621e1f8-c36c-495a-93fc-0c247a3e6e5f", "pattern" : "/users/(\\d+)", "hits" : 7 } ],
  "enabled" : true
})json");
    const auto model = makeModel();
    ASSERT_EQ(model->rules().size(), 1u);
    const Rule& rule = model->rules().front();
    EXPECT_EQ(rule.id.text(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(rule.hits, 7);
    EXPECT_TRUE(model->stubbingEnabled());
    // Loading alone rewrites the file, so the unknown key is gone and the id is stored in upper
    // case.
    EXPECT_EQ(readFile(rulesFile), Store::encodeRules(true, model->rules()));
    // No setter has been called, so the match shows that loading also compiles the rules into the
    // engine.
    EXPECT_TRUE(model->engine().match("GET", "https://h/users/42", std::nullopt));
}

TEST_F(AppModelStartUp, ASwitchedOffEmptyRulesFileIsTaken) {
    // An empty rule list is a valid file. The switch is off here because on is the default, which
    // would also appear if the file had been refused.
    writeFile(rulesFile, R"({ "enabled": false, "rules": [] })");
    const auto model = makeModel();
    EXPECT_FALSE(model->stubbingEnabled());
    EXPECT_TRUE(model->rules().empty());
    EXPECT_EQ(readFile(rulesFile), R"({"enabled":false,"rules":[]})");
}

TEST_F(AppModelStartUp, GroupsAreLoadedAndRewrittenInTheirOwnForm) {
    writeFile(groupsFile, R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","name":"G","entries":[
        {"id":"a","date":"2024-03-01T12:00:01+02:00","method":"GET","url":"https://h/a"}]},
        {"name":"Second"}])");
    const auto model = makeModel();
    ASSERT_EQ(model->groups().size(), 2u);
    // 12:00:01 at two hours ahead of UTC is 10:00:01 UTC, and that is how the date is written back
    // below.
    EXPECT_EQ(model->groups()[0].entries.at(0).date, at(10, 0, 1));
    // The second group has only a name, which is enough for it to load.
    EXPECT_EQ(model->groups()[1].name, "Second");
    const auto written = readFile(groupsFile);
    EXPECT_EQ(written, Store::encodeGroups(model->groups()));
    EXPECT_NE(written->find(R"("date" : "2024-03-01T10:00:01Z")"), std::string::npos);
    EXPECT_FALSE(fs::exists(rulesFile)) << "groups alone do not write the rules";
}

TEST_F(AppModelStartUp, AGroupEntryComesBackWithoutItsFractionOfASecond) {
    {
        // The first model writes the group and is gone before the second one reads the same
        // folder, as after a restart.
        const auto model = makeModel();
        // The 750 milliseconds are lost on the way through the file, which keeps whole seconds.
        // Code that compares a reloaded entry with a live one has to allow for that.
        model->record(makeEntry("a", at(10, 0, 1, 750)));
        model->createGroup("G", {"a"});
    }
    const auto model = makeModel();
    ASSERT_EQ(model->groups().size(), 1u);
    EXPECT_EQ(model->groups()[0].entries.at(0).date, at(10, 0, 1));
    TrafficEntry expected = makeEntry("a", at(10, 0, 1));
    EXPECT_EQ(model->groups()[0].entries.at(0), expected);
}

TEST_F(AppModelStartUp, AnUnreadableRulesFileIsKeptAsideAtTheFirstChange) {
    // Three ways to be unreadable: no "enabled" key, one rule with a status that is text, and no
    // JSON at all. The file is taken whole or not at all, so in the second case neither the good
    // rule nor the switched-off state gets through.
    const std::vector<std::string> contents = {
        R"({"rules":[]})",
        R"({"enabled":false,"rules":[{"name":"fine"},{"status":"200"}]})",
        "not json",
    };
    for (const std::string& content : contents) {
        SCOPED_TRACE(content);
        // Starts each round with an empty folder, so that a kept file from the round before cannot
        // stand in for this one.
        fs::remove_all(folder);
        ASSERT_TRUE(Paths::createFolder(folder));
        writeFile(rulesFile, content);
        const auto model = makeModel();
        EXPECT_TRUE(model->stubbingEnabled());
        EXPECT_TRUE(model->rules().empty());
        // Loading leaves a file it could not read exactly as it was. Only a later save may move
        // it.
        EXPECT_EQ(readFile(rulesFile), content);

        // The value is already true, but an equal assignment still saves. That save first puts the
        // old file aside under the new name and then writes its own.
        model->setStubbingEnabled(true);
        EXPECT_EQ(readFile(folder / "rules.json.unreadable"), content);
        EXPECT_EQ(readFile(rulesFile), R"({"enabled":true,"rules":[]})");
    }
}

TEST_F(AppModelStartUp, AnUnreadableGroupsFileIsKeptAsideAtTheFirstGroupChange) {
    // The half second in the date is enough to make the whole file unreadable, although the rest
    // of the entry is well formed.
    const std::string content = R"([{"name":"G","entries":[{"id":"a","date":"2024-03-01T10:00:01.5Z",)"
                                R"("method":"GET","url":"u"}]}])";
    writeFile(groupsFile, content);
    const auto model = makeModel();
    EXPECT_TRUE(model->groups().empty());
    // The two files are handled apart: this writes the rules file, and the unread groups file has
    // to wait for the first change to the groups.
    model->setStubbingEnabled(false);
    EXPECT_EQ(readFile(groupsFile), content) << "a rules change leaves groups.json alone";

    model->createGroup("New", {});
    EXPECT_EQ(readFile(folder / "groups.json.unreadable"), content);
    EXPECT_EQ(readFile(groupsFile), Store::encodeGroups(model->groups()));
}

TEST_F(AppModelStartUp, BothFilesAreWrittenPrivately) {
    const auto model = makeModel();
    model->setRules({makeRule("a", "/a")});
    model->createGroup("G", {});
    // Both files can be read and written by their owner only, and the folder can be opened by the
    // owner only.
    EXPECT_EQ(modeOf(rulesFile), 0600u);
    EXPECT_EQ(modeOf(groupsFile), 0600u);
    EXPECT_EQ(modeOf(folder), 0700u);
}

TEST_F(AppModelStartUp, WithoutAStoreEverythingStaysInMemory) {
    // Two ways to have no usable store: no path at all, and a path whose folder does not exist.
    for (const std::optional<fs::path>& url :
         {std::optional<fs::path>(), std::optional(home.path() / "gone" / "rules.json")}) {
        SCOPED_TRACE(url ? url->string() : "no store");
        AppModel model(url, scheduler);
        model.setRules({makeRule("a", "/a")});
        model.setStubbingEnabled(false);
        model.record(makeEntry("e"));
        model.createGroup("G", {"e"});
        EXPECT_EQ(model.rules().size(), 1u);
        EXPECT_EQ(model.groups().at(0).entries.size(), 1u);
        EXPECT_TRUE(folderIsEmpty(folder));
        // Saving must not create the missing folder. The changes are kept in memory and the model
        // works as usual.
        EXPECT_FALSE(fs::exists(home.path() / "gone"));
    }
}

TEST(AppModelDefaultStore, IsInTheHiddenFolderOfTheHomeFolderMadePrivate) {
    // The temporary home has to be in place before the first call in the process, because the path
    // is worked out once and then kept.
    testing::TempHome home;
    const fs::path& url = AppModel::defaultStoreURL();
    EXPECT_EQ(url, home.path() / ".quorvelin" / "rules.json");
    EXPECT_TRUE(fs::is_directory(home.path() / ".quorvelin"));
    EXPECT_EQ(modeOf(home.path() / ".quorvelin"), 0700u);
    // Comparing addresses shows that both calls return the same stored object and not two equal
    // paths.
    EXPECT_EQ(&AppModel::defaultStoreURL(), &url) << "computed once";
}

using AppModelAnnouncements = testing::ModelFixture;

TEST_F(AppModelAnnouncements, AnEqualAssignmentIsSilentAndADifferentOneAnnouncedOnce) {
    struct Case {
        Property property;
        std::function<void(AppModel&)> assignEqual;
        std::function<void(AppModel&)> assignDifferent;
    };
    const Rule rule = makeRule("r", "/r");
    const TrafficEntry entry = makeEntry("e");
    const TrafficGroup group{Uuid::random(), "G", {entry}};
    const AppModel::GroupEntryRef ref{group.id, "e"};
    const ComposedRequest request{Uuid::random(), "GET", "https://h", {}, ""};
    const BodyDocument document{Uuid::random(),           "Title",      "text",
                                BodyDocument::Side::rule, std::nullopt, rule.id};
    // Each first function assigns the value a new model already has, and each second one assigns
    // something else. A new property needs a row of its own here to be covered.
    const std::vector<Case> cases = {
        {Property::stubbingEnabled, [](AppModel& m) { m.setStubbingEnabled(true); },
         [](AppModel& m) { m.setStubbingEnabled(false); }},
        {Property::rules, [](AppModel& m) { m.setRules({}); }, [&](AppModel& m) { m.setRules({rule}); }},
        {Property::traffic, [](AppModel& m) { m.setTraffic({}); },
         [&](AppModel& m) { m.setTraffic({entry}); }},
        {Property::groups, [](AppModel& m) { m.setGroups({}); }, [&](AppModel& m) { m.setGroups({group}); }},
        {Property::selectedTrafficIDs, [](AppModel& m) { m.setSelectedTrafficIDs({}); },
         [](AppModel& m) { m.setSelectedTrafficIDs({"e"}); }},
        {Property::selectedGroupEntry, [](AppModel& m) { m.setSelectedGroupEntry(std::nullopt); },
         [&](AppModel& m) { m.setSelectedGroupEntry(ref); }},
        {Property::editingRule, [](AppModel& m) { m.setEditingRule(std::nullopt); },
         [&](AppModel& m) { m.setEditingRule(rule); }},
        {Property::composing, [](AppModel& m) { m.setComposing(std::nullopt); },
         [&](AppModel& m) { m.setComposing(request); }},
        {Property::viewingBody, [](AppModel& m) { m.setViewingBody(std::nullopt); },
         [&](AppModel& m) { m.setViewingBody(document); }},
    };
    for (const Case& c : cases) {
        const std::string name = testing::propertyName(c.property);
        SCOPED_TRACE(name);
        // Each case has a new model but the same folder, so what an earlier case saved is loaded
        // again. It works because no two cases share a property; a second case for rules or groups
        // would not start from the empty list its first function expects.
        const auto model = makeModel();
        Announcements announcements(*model);
        c.assignEqual(*model);
        EXPECT_TRUE(announcements.events.empty());
        c.assignDifferent(*model);
        // The order matters as well: listeners hear of the change before and after the value is
        // replaced.
        EXPECT_EQ(announcements.events, (std::vector<std::string>{"will " + name, "changed " + name}));
        announcements.clear();
        c.assignDifferent(*model);
        EXPECT_TRUE(announcements.events.empty()) << "the same value again";
    }
}

TEST_F(AppModelAnnouncements, EveryAssignmentRunsTheChangeHandlingEvenOfAnEqualValue) {
    const auto model = makeModel();
    Announcements announcements(*model);

    model->setRules({});
    // Taking the file away after each assignment means that the next one has to write it again to
    // pass.
    EXPECT_TRUE(takeFile(rulesFile));
    model->setStubbingEnabled(true);
    EXPECT_TRUE(takeFile(rulesFile));
    EXPECT_FALSE(fs::exists(groupsFile));
    model->setGroups({});
    // This is how an empty group list is written. The rules file would hold its empty list in the
    // compact form.
    EXPECT_EQ(readFile(groupsFile), "[\n\n]");
    EXPECT_TRUE(takeFile(groupsFile));

    model->setSelectedTrafficIDs({});
    model->setTraffic({});
    model->setEditingRule(std::nullopt);
    model->setSelectedTrafficIDs({"a"});
    model->setEditingRule(makeRule("x", "x"));
    EXPECT_TRUE(folderIsEmpty(folder)) << "the other properties save nothing";
    // The assignments to these three properties were all equal ones, so they saved without
    // announcing. The other properties did change, which is why only these are counted.
    EXPECT_EQ(announcements.count("changed rules") + announcements.count("changed stubbingEnabled") +
                  announcements.count("changed groups"),
              0u);
}

TEST_F(AppModelAnnouncements, TheHandlingHasRunWhenTheChangeIsAnnounced) {
    const auto model = makeModel();
    std::vector<std::string> seen;
    // Reads the engine and the file from inside the listener. Were the announcement made before
    // compiling or saving, this would see the old rules or an old file.
    auto connection = model->changed.connect([&](Property p) {
        if (p == Property::rules) {
            seen.push_back(model->engine().match("GET", "https://h/new", std::nullopt) ? "matched"
                                                                                       : "no match");
            EXPECT_EQ(readFile(rulesFile), Store::encodeRules(model->stubbingEnabled(), model->rules()));
        } else if (p == Property::stubbingEnabled) {
            seen.push_back(model->engine().match("GET", "https://h/new", std::nullopt) ? "matched"
                                                                                       : "no match");
            EXPECT_EQ(readFile(rulesFile), Store::encodeRules(model->stubbingEnabled(), model->rules()));
        } else if (p == Property::groups) {
            seen.push_back("groups");
            EXPECT_EQ(readFile(groupsFile), Store::encodeGroups(model->groups()));
        }
    });
    // This runs before the new value is stored. The list is empty at that point only because the
    // test assigns rules once.
    auto announced = model->willChange.connect([&](Property p) {
        if (p == Property::rules) {
            EXPECT_TRUE(model->rules().empty()) << "the old value is still there";
        }
    });
    model->setRules({makeRule("new", "/new")});
    model->setStubbingEnabled(false);
    model->setGroups({TrafficGroup{Uuid::random(), "G", {}}});
    // The second entry is "no match" although the rule still fits the URL: with stubbing off, the
    // engine is already switched off when the listener runs.
    EXPECT_EQ(seen, (std::vector<std::string>{"matched", "no match", "groups"}));
}

using AppModelHits = testing::ModelFixture;

TEST_F(AppModelHits, EachFoldAddsTheCountsAsOneChangeAndOneWrite) {
    const auto model = makeModel();
    const Rule a = makeRule("A", "/a");
    const Rule b = makeRule("B", "/b");
    const Rule c = makeRule("C", "/c");
    model->setRules({a, b, c});
    // Three matches for "/a" and one for "/b". They wait in the engine and change no rule until
    // the timer fires.
    for (const char* url : {"https://h/a", "https://h/a", "https://h/b", "https://h/a"}) {
        ASSERT_TRUE(model->engine().match("GET", url, std::nullopt));
    }
    Announcements announcements(*model);
    int writes = 0;
    // Checks at the moment of the announcement that the file already holds the new counts, then
    // takes it away, so a file is counted once per announcement that finds one.
    auto connection = model->changed.connect([&](Property p) {
        if (p == Property::rules) {
            const auto stored = Store::decodeRules(readFile(rulesFile).value_or(""));
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->rules, model->rules());
            writes += takeFile(rulesFile) ? 1 : 0;
        }
    });
    // Removes the file that setRules() wrote, otherwise it could pass for the fold's own write.
    takeFile(rulesFile);
    scheduler.fireAll();
    EXPECT_EQ(model->rules()[0].hits, 3);
    EXPECT_EQ(model->rules()[1].hits, 1);
    EXPECT_EQ(model->rules()[2].hits, 0);
    EXPECT_EQ(announcements.events, (std::vector<std::string>{"will rules", "changed rules"}));
    EXPECT_EQ(writes, 1);
    // This match shows the folded count in the engine's own copy of the rule, but it also leaves
    // one new hit pending.
    const auto matched = model->engine().match("GET", "https://h/a", std::nullopt);
    ASSERT_TRUE(matched);
    EXPECT_EQ(matched->hits, 3) << "the fold recompiles the engine";

    announcements.clear();
    // Throws away the hit made by the check above, so that the next fold really has nothing to
    // add.
    model->engine().takeHits();
    scheduler.fireAll();
    EXPECT_TRUE(announcements.events.empty()) << "nothing pending: nothing announced";
    EXPECT_FALSE(fs::exists(rulesFile)) << "nothing pending: nothing written";
}

TEST_F(AppModelHits, HitsOfADeletedRuleAreDropped) {
    const auto model = makeModel();
    const Rule a = makeRule("A", "/a");
    model->setRules({a, makeRule("B", "/b")});
    ASSERT_TRUE(model->engine().match("GET", "https://h/a", std::nullopt));
    // The hit is still pending when its rule goes, so the fold meets an id that is no longer in
    // the list.
    model->deleteRule(a);
    takeFile(rulesFile);
    Announcements announcements(*model);
    // With no rule left to add to, the fold neither announces nor saves, and the hit does not end
    // up on the other rule.
    scheduler.fireAll();
    EXPECT_TRUE(announcements.events.empty());
    EXPECT_FALSE(fs::exists(rulesFile));
    EXPECT_EQ(model->rules().at(0).hits, 0);
}

TEST_F(AppModelHits, TheFoldSaturatesAtTheLargestCount) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const auto model = makeModel();
    Rule nearly = makeRule("nearly", "/nearly");
    // Three more hits would pass the largest value by two. Signed overflow is undefined in C++, so
    // the sum has to stop at the limit and not wrap to a negative count.
    nearly.hits = kMax - 1;
    Rule full = makeRule("full", "/full");
    full.hits = kMax;
    model->setRules({nearly, full});
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(model->engine().match("GET", "https://h/nearly", std::nullopt));
        ASSERT_TRUE(model->engine().match("GET", "https://h/full", std::nullopt));
    }
    scheduler.fireAll();
    EXPECT_EQ(model->rules()[0].hits, kMax);
    EXPECT_EQ(model->rules()[1].hits, kMax);
    // The largest count must also come through the file unchanged.
    EXPECT_EQ(Store::decodeRules(*readFile(rulesFile))->rules, model->rules());
}

using AppModelRules = testing::ModelFixture;

TEST_F(AppModelRules, UpsertReplacesByIdKeepingTheStoredHitsOrAppends) {
    const auto model = makeModel();
    Rule stored = makeRule("old", "/old");
    stored.hits = 7;
    const Rule other = makeRule("other", "/other");
    model->setRules({stored, other});
    Announcements announcements(*model);

    Rule edited = stored;
    edited.name = "new";
    edited.status = 404;
    edited.headers = {};
    // The edited copy says 0 but the model keeps the 7 it has stored, so saving an edit does not
    // reset the count.
    edited.hits = 0;
    model->upsert(edited);
    Rule expected = edited;
    expected.hits = 7;
    EXPECT_EQ(model->rules(), (std::vector<Rule>{expected, other}));
    EXPECT_EQ(Store::decodeRules(*readFile(rulesFile))->rules, model->rules());

    Rule added = makeRule("added", "/added");
    // With no stored rule under this id there is no count to keep, so the 5 is taken as given.
    added.hits = 5;
    model->upsert(added);
    EXPECT_EQ(model->rules(), (std::vector<Rule>{expected, other, added}));

    takeFile(rulesFile);
    model->upsert(model->rules()[1]);
    EXPECT_EQ(model->rules(), (std::vector<Rule>{expected, other, added}));
    EXPECT_TRUE(fs::exists(rulesFile)) << "an unchanged upsert still writes";
    // The third upsert changes nothing and is announced all the same, unlike setRules() with an
    // equal list, which is silent.
    EXPECT_EQ(announcements.count("changed rules"), 3u) << "each upsert is announced";
}

TEST_F(AppModelRules, DeleteRemovesByIdAndClosesTheEditedRule) {
    const auto model = makeModel();
    const Rule a = makeRule("a", "/a");
    const Rule b = makeRule("b", "/b");
    // "a" is in the list twice under one id, so the test can tell removing by id from removing one
    // position.
    model->setRules({a, b, a});
    model->setEditingRule(a);
    Announcements announcements(*model);

    model->deleteRule(b);
    EXPECT_EQ(model->rules(), (std::vector<Rule>{a, a}));
    // Deleting another rule leaves the rule being edited open.
    EXPECT_EQ(model->editingRule(), a);
    EXPECT_EQ(announcements.events, (std::vector<std::string>{"will rules", "changed rules"}));

    announcements.clear();
    model->deleteRule(model->rules()[0]);
    EXPECT_TRUE(model->rules().empty()) << "every rule with that id";
    EXPECT_EQ(model->editingRule(), std::nullopt);
    // The list is changed first and the editor is closed after it, so a listener for rules can
    // still see the deleted rule as the edited one.
    EXPECT_EQ(announcements.events, (std::vector<std::string>{"will rules", "changed rules",
                                                              "will editingRule", "changed editingRule"}));

    announcements.clear();
    takeFile(rulesFile);
    // Nothing matches this id and the list stays empty, yet the deletion is announced and saved
    // like one that removed something.
    model->deleteRule(makeRule("unknown", ""));
    EXPECT_EQ(announcements.events, (std::vector<std::string>{"will rules", "changed rules"}));
    EXPECT_TRUE(fs::exists(rulesFile));
}

TEST_F(AppModelRules, MoveRulesReordersMatchingAndTheFileAndIgnoresOffsetsOutsideTheList) {
    const auto model = makeModel();
    // All three share one pattern, so only their order decides which one the engine picks.
    const Rule a = makeRule("a", "/x");
    const Rule b = makeRule("b", "/x");
    const Rule c = makeRule("c", "/x");
    model->setRules({a, b, c});
    Announcements announcements(*model);

    // Takes the rule at index 2 and puts it before index 0, so a, b, c becomes c, a, b.
    model->moveRules({2}, 0);
    EXPECT_EQ(model->rules(), (std::vector<Rule>{c, a, b}));
    EXPECT_EQ(model->engine().match("GET", "https://h/x", std::nullopt)->id, c.id)
        << "the engine tries the moved rule first at once";
    EXPECT_EQ(Store::decodeRules(*readFile(rulesFile))->rules, model->rules());
    EXPECT_EQ(announcements.events, (std::vector<std::string>{"will rules", "changed rules"}));

    // With three rules, index 3 is past the last one and target 4 is past the end. In the third
    // pair index 0 is valid but 5 is not, and one bad index drops the whole move, with no event
    // and no write.
    for (const auto& [from, to] :
         std::vector<std::pair<std::set<std::size_t>, std::size_t>>{{{3}, 0}, {{0}, 4}, {{0, 5}, 1}}) {
        announcements.clear();
        takeFile(rulesFile);
        model->moveRules(from, to);
        EXPECT_EQ(model->rules(), (std::vector<Rule>{c, a, b}));
        EXPECT_TRUE(announcements.events.empty());
        EXPECT_FALSE(fs::exists(rulesFile));
    }
}

TEST(AppModelDraftRule, CatchesTheRequestItCameFrom) {
    struct Case {
        std::string method;
        std::string url;
        std::int64_t status;
        std::string name;
        std::string pattern;
        std::int64_t expectedStatus;
    };
    // The pattern is the path as sent, with regex characters escaped and the query left out; the
    // name is at most the last two parts of the decoded path. So "/api/users/42?page=2" gives the
    // name "users/42" and a pattern ending in "42". Without a path the query serves as both, and
    // with neither the name is "New rule" and the pattern is empty. A status of 0 becomes 200.
    const std::vector<Case> cases = {
        {"GET", "https://api.example.com/api/users/42?page=2", 0, "users/42", R"(\/api\/users\/42)", 200},
        {"POST", "https://h", 201, "New rule", "", 201},
        {"GET", "https://h/", 0, "New rule", R"(\/)", 200},
        {"GET", "https://h?a=1", 404, "a=1", "a=1", 404},
        {"get", "https://h/v1.0/a(1)+*$,b?q=x", 500, "v1.0/a(1)+*$,b", R"(\/v1\.0\/a\(1\)\+\*\$,b)", 500},
        // The engine matches the URL as sent, so the pattern keeps its percent-escapes.
        {"GET", "https://h/search/caf%C3%A9", 0, "search/caf\xC3\xA9", R"(\/search\/caf%C3%A9)", 200},
        // The name comes from the decoded path, where "%3F" has become a "?".
        {"GET", "https://h/a%3Fb/c?x=1", 0, "a", R"(\/a%3Fb\/c)", 200},
        {"GET", "https://h/a%20b", 0, "a b", R"(\/a%20b)", 200},
        {"PUT", "not a url at all", 0, "not a url at all", "not a url at all", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        TrafficEntry entry = makeEntry("e");
        entry.method = c.method;
        entry.url = c.url;
        entry.status = c.status;
        const Rule rule = AppModel::draftRule(entry);
        EXPECT_EQ(rule.name, c.name);
        // The method is taken over as written: "get" stays in lower case and must still match
        // below.
        EXPECT_EQ(rule.method, c.method);
        EXPECT_EQ(rule.pattern, c.pattern);
        EXPECT_EQ(rule.status, c.expectedStatus);
        EXPECT_EQ(rule.body, "{\n  \n}");

        // The real check: whatever text was drafted, an engine holding only this rule has to match
        // the request it was drafted from. A wrong escape would fail here even if the table agreed
        // with it.
        RuleEngine engine;
        engine.update(true, {rule});
        EXPECT_TRUE(engine.match(c.method, c.url, std::nullopt)) << "pattern " << rule.pattern;
    }
}

TEST(AppModelDraftRule, KeepsEveryOtherDefault) {
    TrafficEntry entry = makeEntry("e");
    Rule rule = AppModel::draftRule(entry);
    // Takes over the six fields that draftRule() fills in and leaves the rest at their defaults.
    // If draftRule() starts to set another field, the comparison fails until that field is added
    // here.
    Rule expected;
    expected.id = rule.id;
    expected.name = rule.name;
    expected.method = rule.method;
    expected.pattern = rule.pattern;
    expected.status = rule.status;
    expected.body = rule.body;
    EXPECT_EQ(rule, expected);
    EXPECT_NE(AppModel::draftRule(entry).id, rule.id) << "a fresh id each time";
}

} // namespace
} // namespace quorvelin
