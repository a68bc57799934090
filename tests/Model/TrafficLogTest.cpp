/*
 * Drives an AppModel through its traffic log and its saved groups, checking the resulting state,
 * the announced changes and the files. Entries enter through record, groups take copies of them by
 * id, and those copies then live apart from the log. Changes to groups are written to the groups
 * file, while the log is not saved. Many tests call takeFile just before an action, so that the
 * file's presence afterwards proves a new save, and create their Announcements after the setup so
 * that it holds later events only.
 */
#include "Model/AppModel.h"
#include "Model/AppModelTestSupport.h"

#include <gtest/gtest.h>

namespace quorvelin {
namespace {

namespace fs = std::filesystem;
using testing::Announcements;
using testing::at;
using testing::makeEntry;
using testing::readFile;
using testing::takeFile;
using GroupEntryRef = AppModel::GroupEntryRef;

std::vector<std::string> idsOf(const std::vector<TrafficEntry>& entries) {
    std::vector<std::string> ids;
    for (const TrafficEntry& entry : entries) {
        ids.push_back(entry.id);
    }
    return ids;
}

// Gives the state expected of an entry that is no longer among the 40 newest. It works on its own
// copy, and leaves the notes and the binary mark alone because the log keeps those.
TrafficEntry withoutBodies(TrafficEntry entry) {
    entry.requestBody.reset();
    entry.responseBody.reset();
    entry.responseBodyTruncated = false;
    return entry;
}

class TrafficLog : public testing::ModelFixture {
protected:
    // The upper bound is excluded and the ids are the numbers as text: (0, 40) records "0" to
    // "39".
    void recordNumbered(int from, int to) {
        for (int i = from; i < to; ++i) {
            model->record(makeEntry(std::to_string(i)));
        }
    }

    std::unique_ptr<AppModel> model = makeModel();
};

TEST_F(TrafficLog, TheFortyFirstNewestLosesItsBodiesAndTruncationMarkOnly) {
    // Fills the log up to the last entry that may keep its bodies; the next record pushes "0" out
    // of that range.
    recordNumbered(0, 40);
    Announcements announcements(*model);
    model->record(makeEntry("40"));
    // The three row events stand for the two bodies and the truncation mark of the entry at index
    // 0.
    EXPECT_EQ(announcements.events, (std::vector<std::string>{"append 1", "row 0", "row 0", "row 0"}))
        << "each field dropped is its own change";

    ASSERT_EQ(model->traffic().size(), 41u);
    const TrafficEntry& oldest = model->traffic().front();
    EXPECT_EQ(oldest, withoutBodies(makeEntry("0")));
    EXPECT_EQ(oldest.responseBodyNote, "response note");
    EXPECT_EQ(oldest.requestBodyNote, "request note");
    EXPECT_TRUE(oldest.responseBodyIsBinary);
    for (std::size_t i = 1; i < 41; ++i) {
        EXPECT_EQ(model->traffic()[i], makeEntry(std::to_string(i))) << i;
    }
}

TEST_F(TrafficLog, KeepsTheNewestFourHundred) {
    // Selected before such an entry exists: the selection is not checked against the log, either
    // here or when the entry is evicted.
    model->setSelectedTrafficIDs({"0"});
    // Takes the rules file away so that the folder is empty, and any file found there at the end
    // must have been written by recording.
    takeFile(rulesFile);
    recordNumbered(0, 400);
    Announcements announcements(*model);
    model->record(makeEntry("400"));
    // The oldest entry is removed before the bodies are dropped, so the index counts in the
    // shortened list: of 400 rows the 41st newest is 400 - 41 = 359.
    EXPECT_EQ(announcements.events,
              (std::vector<std::string>{"append 1", "remove 1", "row 359", "row 359", "row 359"}));

    ASSERT_EQ(model->traffic().size(), 400u);
    EXPECT_EQ(model->traffic().front().id, "1");
    EXPECT_EQ(model->traffic().back().id, "400");
    for (std::size_t i = 0; i < 400; ++i) {
        // Indexes 360 to 399 are the 40 newest entries.
        const bool keepsBodies = i >= 360;
        EXPECT_EQ(model->traffic()[i].responseBody.has_value(), keepsBodies) << i;
        EXPECT_EQ(model->traffic()[i].requestBody.has_value(), keepsBodies) << i;
    }
    EXPECT_EQ(model->selectedTrafficIDs(), std::set<std::string>{"0"}) << "a gone entry stays selected";
    EXPECT_TRUE(fs::is_empty(folder)) << "the log is never saved";
}

TEST_F(TrafficLog, ClearEmptiesTheLogAndItsSelectionOnly) {
    recordNumbered(0, 3);
    const TrafficGroup group = model->createGroup("G", {"1"});
    // Names an entry by group and id, so it still resolves after the log that the entry was copied
    // from is gone.
    const GroupEntryRef ref{group.id, "1"};
    model->setSelectedGroupEntry(ref);
    model->setSelectedTrafficIDs({"0", "2"});
    Announcements announcements(*model);

    model->clearTraffic();
    EXPECT_TRUE(model->traffic().empty());
    EXPECT_TRUE(model->selectedTrafficIDs().empty());
    EXPECT_EQ(model->groups(), std::vector<TrafficGroup>{group});
    EXPECT_EQ(model->selectedGroupEntry(), ref);
    // The log is announced before its selection, each as a pair of events around the change.
    EXPECT_EQ(announcements.events,
              (std::vector<std::string>{"will traffic", "changed traffic", "will selectedTrafficIDs",
                                        "changed selectedTrafficIDs"}));

    announcements.clear();
    model->clearTraffic();
    EXPECT_EQ(announcements.events, (std::vector<std::string>{"will traffic", "changed traffic"}))
        << "an empty log is announced again; an unchanged selection is not";
}

using TrafficGroups = TrafficLog;

TEST_F(TrafficGroups, CreateTrimsTheNameOrCallsItUntitled) {
    // Besides spaces, tabs and line ends, the no-break space and the ideographic space are
    // trimmed, and whatever becomes empty falls back to "Untitled". Spaces inside the name stay.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"   ", "Untitled"},
        {"", "Untitled"},
        {"  x \n", "x"},
        {"\xC2\xA0y\xE3\x80\x80", "y"},
        {"\t two words \r\n", "two words"},
    };
    for (const auto& [given, expected] : cases) {
        SCOPED_TRACE(given);
        EXPECT_EQ(model->createGroup(given, {}).name, expected);
        // A new group goes to the end of the list, and the returned copy must carry the same name
        // as the stored one.
        EXPECT_EQ(model->groups().back().name, expected);
    }
    EXPECT_EQ(model->groups().size(), cases.size()) << "names need not be unique";
}

TEST_F(TrafficGroups, CreateCopiesLogEntriesOldestFirstAndSavesTheGroup) {
    // Recorded out of date order on purpose. The dates are whole seconds because the file keeps no
    // fractions, and the groups read back must equal those in memory.
    model->record(makeEntry("e", at(10, 0, 2)));
    model->record(makeEntry("f", at(10, 0, 1)));
    model->record(makeEntry("g", at(10, 0, 3)));
    model->setSelectedTrafficIDs({"g"});
    Announcements announcements(*model);

    // The result is sorted by date, f at 10:00:01 before e at 10:00:02, whatever the order in the
    // log. An id that is not in the log is passed over without an error.
    const TrafficGroup group = model->createGroup(" G ", {"e", "f", "not in the log"});
    EXPECT_EQ(idsOf(group.entries), (std::vector<std::string>{"f", "e"}));
    EXPECT_EQ(group.entries.front(), makeEntry("f", at(10, 0, 1)));
    EXPECT_EQ(model->groups(), std::vector<TrafficGroup>{group});
    EXPECT_EQ(announcements.events, (std::vector<std::string>{"will groups", "changed groups"}));
    EXPECT_EQ(Store::decodeGroups(*readFile(groupsFile)), model->groups());
    EXPECT_EQ(model->selectedTrafficIDs(), std::set<std::string>{"g"});

    // No id matches, yet the group is created and saved. Sharing a name with the first group is
    // fine because the id tells them apart.
    const TrafficGroup empty = model->createGroup("G", {"nothing"});
    EXPECT_TRUE(empty.entries.empty());
    EXPECT_NE(empty.id, group.id);
    EXPECT_EQ(Store::decodeGroups(*readFile(groupsFile))->size(), 2u);
}

TEST_F(TrafficGroups, CopiesAreIndependentOfTheLog) {
    // With 41 entries recorded, "0" has lost its bodies and "40" still has them, so the group
    // receives one of each kind.
    recordNumbered(0, 41);
    const TrafficGroup old = model->createGroup("old", {"0", "40"});
    EXPECT_EQ(old.entries.at(0), withoutBodies(makeEntry("0"))) << "copied after its bodies were dropped";
    EXPECT_EQ(old.entries.at(1), makeEntry("40"));

    // Brings the total to 500, which leaves "100" to "499" in the log; "40" is evicted even before
    // the log is cleared.
    recordNumbered(41, 500);
    model->clearTraffic();
    EXPECT_EQ(model->entry({old.id, "40"}), makeEntry("40"))
        << "neither eviction nor clearing reaches a copy";
}

TEST_F(TrafficGroups, AddAppendsNewCopiesAfterTheExistingOnes) {
    model->record(makeEntry("a", at(10, 0, 1)));
    model->record(makeEntry("b", at(10, 0, 5)));
    model->record(makeEntry("c", at(10, 0, 3)));
    const TrafficGroup group = model->createGroup("G", {"b"});
    Announcements announcements(*model);

    // The new entries are ordered among themselves, a at 10:00:01 before c at 10:00:03, and both
    // follow b although b is dated 10:00:05.
    model->add({"c", "a", "unknown"}, group.id);
    EXPECT_EQ(idsOf(model->groups()[0].entries), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(Store::decodeGroups(*readFile(groupsFile)), model->groups());

    takeFile(groupsFile);
    model->add({"a", "b"}, group.id);
    EXPECT_EQ(idsOf(model->groups()[0].entries), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_TRUE(fs::exists(groupsFile)) << "saved although nothing was added";
    // One change for each of the two calls, including the one that found both ids already in the
    // group.
    EXPECT_EQ(announcements.count("changed groups"), 2u);

    announcements.clear();
    takeFile(groupsFile);
    // An unknown group, in contrast, causes neither an announcement nor a save.
    model->add({"a"}, Uuid::random());
    EXPECT_TRUE(announcements.events.empty());
    EXPECT_FALSE(fs::exists(groupsFile));
}

TEST_F(TrafficGroups, RenameTakesATrimmedNonBlankName) {
    const TrafficGroup group = model->createGroup("G", {});
    Announcements announcements(*model);
    struct Case {
        std::string name;
        Uuid groupID;
        std::string expected;
        bool saved;
    };
    // The rows build on one another: the first renames the group to "New" and the later ones must
    // leave that name in place. Giving the same name again is still saved, while a blank name or
    // an unknown group has no effect.
    const std::vector<Case> cases = {
        {"  New \t", group.id, "New", true},
        {"New", group.id, "New", true},
        {" \n ", group.id, "New", false},
        {"Other", Uuid::random(), "New", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        announcements.clear();
        takeFile(groupsFile);
        model->rename(c.groupID, c.name);
        EXPECT_EQ(model->groups()[0].name, c.expected);
        EXPECT_EQ(fs::exists(groupsFile), c.saved);
        EXPECT_EQ(announcements.count("changed groups"), c.saved ? 1u : 0u);
    }
}

TEST_F(TrafficGroups, DeletingAGroupClearsItsSelectedEntryOnly) {
    recordNumbered(0, 2);
    const TrafficGroup first = model->createGroup("first", {"0"});
    const TrafficGroup second = model->createGroup("second", {"1"});
    const GroupEntryRef selected{first.id, "0"};
    model->setSelectedGroupEntry(selected);

    // The selected entry belongs to the other group, so the selection has to survive.
    model->deleteGroup(second.id);
    EXPECT_EQ(model->groups(), std::vector<TrafficGroup>{first});
    EXPECT_EQ(model->selectedGroupEntry(), selected);

    Announcements announcements(*model);
    takeFile(groupsFile);
    model->deleteGroup(Uuid::random());
    EXPECT_EQ(model->groups(), std::vector<TrafficGroup>{first});
    // Unlike add and rename, deleting an unknown group still announces and saves the unchanged
    // list.
    EXPECT_EQ(announcements.events, (std::vector<std::string>{"will groups", "changed groups"}));
    EXPECT_TRUE(fs::exists(groupsFile)) << "saved although nothing was deleted";

    model->deleteGroup(first.id);
    EXPECT_TRUE(model->groups().empty());
    EXPECT_EQ(model->selectedGroupEntry(), std::nullopt);
    EXPECT_EQ(Store::decodeGroups(*readFile(groupsFile)), std::vector<TrafficGroup>{});
}

TEST_F(TrafficGroups, RemovingAnEntryClearsTheSelectionOnlyWhenItWasSelected) {
    recordNumbered(0, 3);
    const TrafficGroup group = model->createGroup("G", {"0", "1", "2"});
    const GroupEntryRef selected{group.id, "1"};
    model->setSelectedGroupEntry(selected);
    Announcements announcements(*model);

    model->remove({group.id, "0"});
    EXPECT_EQ(idsOf(model->groups()[0].entries), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(model->selectedGroupEntry(), selected);

    takeFile(groupsFile);
    // The group exists but the entry does not: the list stays as it is, yet it is announced and
    // saved, which makes the second change counted below.
    model->remove({group.id, "not there"});
    EXPECT_TRUE(fs::exists(groupsFile));
    EXPECT_EQ(announcements.count("changed groups"), 2u);

    announcements.clear();
    takeFile(groupsFile);
    model->remove({Uuid::random(), "1"});
    EXPECT_TRUE(announcements.events.empty()) << "an unknown group: nothing at all";
    EXPECT_FALSE(fs::exists(groupsFile));
    EXPECT_EQ(model->selectedGroupEntry(), selected);

    // The reference matches the selection in both group and id, so this time the selection goes
    // too.
    model->remove(selected);
    EXPECT_EQ(idsOf(model->groups()[0].entries), (std::vector<std::string>{"2"}));
    EXPECT_EQ(model->selectedGroupEntry(), std::nullopt);
    EXPECT_EQ(Store::decodeGroups(*readFile(groupsFile)), model->groups());
}

TEST_F(TrafficGroups, MoveReordersLikeTheCollectionMoveAndIgnoresOffsetsOutsideTheList) {
    struct Case {
        std::set<std::size_t> from;
        std::size_t to;
        std::vector<std::string> expected;
        bool announced;
    };
    // The target counts positions in the list before the move, and the moved entries land in front
    // of whatever stood there. Moving {0, 3} to 2 puts a and d before c, giving b, a, d, c.
    // Sources run from 0 to 3 and targets from 0 to 4, where 4 means the end. Anything outside is
    // refused, while a move that changes nothing, even one of no entries, is still announced and
    // saved.
    const std::vector<Case> cases = {
        {{0}, 3, {"b", "c", "a", "d"}, true},    {{3}, 0, {"d", "a", "b", "c"}, true},
        {{1, 2}, 4, {"a", "d", "b", "c"}, true}, {{1}, 1, {"a", "b", "c", "d"}, true},
        {{1}, 2, {"a", "b", "c", "d"}, true},    {{0, 3}, 2, {"b", "a", "d", "c"}, true},
        {{}, 0, {"a", "b", "c", "d"}, true},     {{4}, 0, {"a", "b", "c", "d"}, false},
        {{0}, 5, {"a", "b", "c", "d"}, false},
    };
    for (const char* id : {"a", "b", "c", "d"}) {
        model->record(makeEntry(id));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.from) + " to " + std::to_string(c.to));
        const TrafficGroup group = model->createGroup("G", {"a", "b", "c", "d"});
        // The expected orders below make sense only from this starting order, so the test stops if
        // it does not hold.
        ASSERT_EQ(idsOf(group.entries), (std::vector<std::string>{"a", "b", "c", "d"}));
        // Created anew in each round, after createGroup, so the change from creating the group is
        // not counted.
        Announcements announcements(*model);
        takeFile(groupsFile);
        model->move(group.id, c.from, c.to);
        EXPECT_EQ(idsOf(model->groups().back().entries), c.expected);
        EXPECT_EQ(announcements.count("changed groups"), c.announced ? 1u : 0u);
        EXPECT_EQ(fs::exists(groupsFile), c.announced);
        model->deleteGroup(group.id);
    }
    Announcements announcements(*model);
    model->move(Uuid::random(), {0}, 1);
    EXPECT_TRUE(announcements.events.empty()) << "an unknown group";
}

TEST_F(TrafficGroups, EntryFindsTheFirstMatchInTheNamedGroup) {
    recordNumbered(0, 2);
    const TrafficGroup first = model->createGroup("first", {"0"});
    // Both groups hold a copy of "0", so a lookup has to go by the group first and the entry id
    // second.
    const TrafficGroup second = model->createGroup("second", {"0", "1"});
    EXPECT_EQ(model->entry({second.id, "1"}), makeEntry("1"));
    EXPECT_EQ(model->entry({first.id, "0"}), makeEntry("0"));
    // "1" exists in the second group, but the search does not spill over from the group that was
    // named.
    EXPECT_EQ(model->entry({first.id, "1"}), std::nullopt);
    EXPECT_EQ(model->entry({Uuid::random(), "0"}), std::nullopt);
}

} // namespace
} // namespace quorvelin
