/*
 * Checks how AppModel::applyReport() completes a traffic entry that was recorded earlier. A report
 * finds its entry in the log by trace id, is dropped if its sequence number is too low, and
 * otherwise changes the entry in place and then the copies of it held in groups, which are saved.
 * The helpers build a minimal report, a full one and the entry the full one should produce. Tests
 * that check events or files first record their entries and set their groups, and only then start
 * listening and take the groups file away, so that what shows up afterwards comes from the report.
 */
#include "Model/AppModel.h"
#include "Model/AppModelTestSupport.h"

#include <functional>
#include <gtest/gtest.h>

namespace quorvelin {
namespace {

using testing::Announcements;
using testing::makeEntry;
using testing::readFile;
using testing::takeFile;
using Report = TrafficReport;

// Everything but the id keeps its default. Applying such a report still overwrites ms and bytes
// with 0, which the partial report cases count on.
Report reportFor(const std::string& id) {
    Report report;
    report.traceId = id;
    return report;
}

// A report that touches every field a report can change.
Report fullReport(const std::string& id) {
    Report report = reportFor(id);
    report.seq = 4;
    report.status = 503;
    report.ms = 120;
    report.bytes = 2048;
    report.error = "The network connection was lost.";
    report.responseHeaders = std::map<std::string, std::string>{{"Retry-After", "5"}};
    // The three values are the body text, its note and the binary flag. They reach the entry
    // together, as completedByFullReport() shows.
    report.responseBody = BodyDecoder::Decoded{"unavailable", std::string("a note"), false};
    report.responseBodyTruncated = false;
    return report;
}

// What fullReport() makes of makeEntry(id).
TrafficEntry completedByFullReport(const std::string& id) {
    // Spelled out field by field instead of going through the model, so the expectation does not
    // depend on the code it checks. It must be kept in step with fullReport().
    TrafficEntry entry = makeEntry(id);
    entry.reportSeq = 4;
    entry.status = 503;
    entry.ms = 120;
    entry.bytes = 2048;
    entry.error = "The network connection was lost.";
    entry.responseHeaders = {{"Retry-After", "5"}};
    entry.responseBody = "unavailable";
    entry.responseBodyNote = "a note";
    entry.responseBodyIsBinary = false;
    entry.responseBodyTruncated = false;
    return entry;
}

class AppModelReport : public testing::ModelFixture {
protected:
    std::unique_ptr<AppModel> model = makeModel();
};

TEST_F(AppModelReport, CompletesTheEntryInPlaceLeavingItsRequestSideAlone) {
    TrafficEntry logged = makeEntry("A");
    // These four values are set because a report does not carry them: completing the entry must
    // leave them as they were logged.
    logged.app = "Demo";
    logged.stubbed = true;
    logged.ruleName = "users";
    logged.forwardedTo = "https://staging.example.com/v1/items/A";
    // The neighbours on both sides show that only the matching row is touched.
    model->record(makeEntry("0"));
    model->record(logged);
    model->record(makeEntry("2"));
    Announcements announcements(*model);

    model->applyReport(fullReport("A"));

    TrafficEntry expected = completedByFullReport("A");
    expected.app = "Demo";
    expected.stubbed = true;
    expected.ruleName = "users";
    expected.forwardedTo = "https://staging.example.com/v1/items/A";
    EXPECT_EQ(model->traffic()[1], expected);
    EXPECT_EQ(model->traffic()[0], makeEntry("0"));
    EXPECT_EQ(model->traffic()[2], makeEntry("2"));
    // A completed entry is announced as a change of its row, not as a change of the whole traffic
    // list.
    EXPECT_EQ(announcements.events, std::vector<std::string>{"row 1"});
    EXPECT_FALSE(takeFile(groupsFile)) << "no group holds the entry";
}

TEST_F(AppModelReport, SequenceNumbersOrderReports) {
    struct Step {
        std::optional<std::int64_t> seq;
        std::int64_t status;
    };
    struct Case {
        const char* name;
        std::vector<Step> reports;
        std::int64_t status;
        std::int64_t reportSeq;
    };
    // A report is ignored when its seq is below the entry's reportSeq, and an equal one applies. A
    // fresh entry has reportSeq 0, so -1 is dropped and the status stays at 200, while 0 gets
    // through. A report without seq skips the check and leaves the number alone: after seq 5 it
    // sets status 202 and reportSeq stays 5.
    const std::vector<Case> cases = {
        {"a lower seq after a higher one is ignored", {{2, 201}, {1, 500}}, 201, 2},
        {"a higher seq overwrites", {{1, 201}, {2, 202}}, 202, 2},
        {"an equal seq applies again", {{3, 201}, {3, 202}}, 202, 3},
        {"without seq a report always applies and keeps reportSeq", {{5, 201}, {std::nullopt, 202}}, 202, 5},
        {"seq -1 on a fresh entry is ignored", {{-1, 201}}, 200, 0},
        {"seq 0 on a fresh entry applies", {{0, 201}}, 201, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one model, so each needs an id of its own. Its entry is then the last in
        // the log.
        const std::string id = "seq" + std::to_string(n++);
        model->record(makeEntry(id));
        for (const Step& step : c.reports) {
            Report report = reportFor(id);
            report.seq = step.seq;
            report.status = step.status;
            model->applyReport(report);
        }
        const TrafficEntry& entry = model->traffic().back();
        EXPECT_EQ(entry.status, c.status);
        EXPECT_EQ(entry.reportSeq, c.reportSeq);
    }
}

TEST_F(AppModelReport, AnIgnoredReportChangesAndAnnouncesNothing) {
    TrafficEntry logged = makeEntry("A");
    // The entry has already taken report 7, so the stale report with seq 6 comes too late.
    logged.reportSeq = 7;
    model->record(logged);
    TrafficGroup group;
    group.entries = {logged};
    model->setGroups({group});
    // setGroups() has written the file. Taking it away means that a file found at the end could
    // only come from applyReport().
    ASSERT_TRUE(takeFile(groupsFile));
    Announcements announcements(*model);

    Report stale = fullReport("A");
    stale.seq = 6;
    model->applyReport(stale);
    // An id that is not in the log is passed over in the same way.
    model->applyReport(fullReport("not logged"));

    EXPECT_EQ(model->traffic().back(), logged);
    EXPECT_EQ(model->groups().front().entries.front(), logged);
    EXPECT_TRUE(announcements.events.empty());
    EXPECT_FALSE(takeFile(groupsFile));
}

TEST_F(AppModelReport, PartialReportsKeepWhatTheyDoNotCarry) {
    struct Case {
        const char* name;
        // Changes the report before it is applied; the function below makes the matching change to
        // the expected entry.
        std::function<void(Report&)> report;
        std::function<void(TrafficEntry&)> expected;
    };
    // Every case starts from an entry with an error and starts from reportFor(id) with status 201.
    const std::vector<Case> cases = {
        {"without error the earlier error is cleared", [](Report&) {},
         [](TrafficEntry& e) { e.error.reset(); }},
        {"an empty error clears it too", [](Report& r) { r.error = ""; },
         [](TrafficEntry& e) { e.error.reset(); }},
        {"an error text replaces it", [](Report& r) { r.error = "timed out"; },
         [](TrafficEntry& e) { e.error = "timed out"; }},
        {"an empty header map keeps the headers",
         [](Report& r) { r.responseHeaders = std::map<std::string, std::string>(); },
         [](TrafficEntry& e) { e.error.reset(); }},
        {"a header map replaces them whole",
         [](Report& r) {
             // Only ETag is left afterwards: the new map is not merged with the headers the entry
             // had.
             r.responseHeaders = std::map<std::string, std::string>{{"ETag", "x"}};
         },
         [](TrafficEntry& e) {
             e.error.reset();
             e.responseHeaders = {{"ETag", "x"}};
         }},
        {"without a body the body, note and both flags stay",
         [](Report& r) { r.responseBodyTruncated = false; }, [](TrafficEntry& e) { e.error.reset(); }},
        {"a body replaces text, note and both flags",
         [](Report& r) {
             // The truncated flag counts only together with a body. The case before this one sends
             // the flag alone, and the entry keeps its own.
             r.responseBody = BodyDecoder::Decoded{"new", std::nullopt, false};
             r.responseBodyTruncated = false;
         },
         [](TrafficEntry& e) {
             e.error.reset();
             e.responseBody = "new";
             e.responseBodyNote.reset();
             e.responseBodyIsBinary = false;
             e.responseBodyTruncated = false;
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "partial" + std::to_string(n++);
        TrafficEntry logged = makeEntry(id);
        // The earlier error shows that a report without one is not neutral: it clears the error,
        // unlike a missing body or an empty header map, which leave the old value.
        logged.error = "old error";
        model->record(logged);
        Report report = reportFor(id);
        report.status = 201;
        c.report(report);
        model->applyReport(report);

        // Status, ms and bytes are overwritten by every applied report. This one leaves the last
        // two at 0, so the logged values are lost.
        TrafficEntry expected = logged;
        expected.status = 201;
        expected.ms = 0;
        expected.bytes = 0;
        c.expected(expected);
        EXPECT_EQ(model->traffic().back(), expected);
    }
}

TEST_F(AppModelReport, OnlyTheNewestEntryWithTheIdIsCompleted) {
    model->record(makeEntry("A"));
    model->record(makeEntry("A"));
    model->applyReport(fullReport("A"));
    // With a repeated id the later entry takes the report and the earlier one stays exactly as
    // recorded.
    EXPECT_EQ(model->traffic()[0], makeEntry("A"));
    EXPECT_EQ(model->traffic()[1], completedByFullReport("A"));
}

TEST_F(AppModelReport, GroupCopiesTakeTheSameFieldsAndKeepTheirBodies) {
    // The copies are made while the entry still has its bodies; then 40 newer entries strip them in
    // the log.
    model->record(makeEntry("A"));
    TrafficGroup first;
    first.name = "first";
    // "A" is in here twice, to show that one report completes a single copy in each group.
    first.entries = {makeEntry("B"), makeEntry("A"), makeEntry("A")};
    TrafficGroup without;
    without.name = "without";
    without.entries = {makeEntry("B")};
    TrafficGroup second;
    second.name = "second";
    second.entries = {makeEntry("A")};
    model->setGroups({first, without, second});
    for (int i = 0; i < 40; ++i) {
        model->record(makeEntry("n" + std::to_string(i)));
    }
    ASSERT_FALSE(model->traffic().front().requestBody) << "the log entry has lost its bodies";
    Report report = fullReport("A");
    // Without a body in the report, the copies must keep the bodies they have, and the stripped
    // log entry must not get one.
    report.responseBody.reset();
    Announcements announcements(*model);

    model->applyReport(report);

    // The same as completedByFullReport() less the body fields, which stay as makeEntry() set
    // them.
    TrafficEntry completedCopy = makeEntry("A");
    completedCopy.reportSeq = 4;
    completedCopy.status = 503;
    completedCopy.ms = 120;
    completedCopy.bytes = 2048;
    completedCopy.error = "The network connection was lost.";
    completedCopy.responseHeaders = {{"Retry-After", "5"}};
    const std::vector<TrafficGroup>& groups = model->groups();
    EXPECT_EQ(groups[0].entries, (std::vector<TrafficEntry>{makeEntry("B"), completedCopy, makeEntry("A")}))
        << "only the first copy in a group";
    EXPECT_EQ(groups[1].entries, without.entries);
    EXPECT_EQ(groups[2].entries, std::vector<TrafficEntry>{completedCopy});
    // The log row comes first, then one pair for "first" and one for "second". The group without a
    // copy causes no event.
    EXPECT_EQ(announcements.events, (std::vector<std::string>{"row 0", "will groups", "changed groups",
                                                              "will groups", "changed groups"}))
        << "one save per changed group";
    const auto saved = readFile(groupsFile);
    ASSERT_TRUE(saved);
    // Both groups are saved one after the other, so the file at the end has to hold the changes to
    // both.
    EXPECT_EQ(Store::decodeGroups(*saved), groups);

    EXPECT_FALSE(model->traffic().front().requestBody);
    EXPECT_FALSE(model->traffic().front().responseBody) << "a report without a body brings none back";
}

TEST_F(AppModelReport, ABodyReportedLateComesBackOnAStrippedEntry) {
    model->record(makeEntry("A"));
    for (int i = 0; i < 40; ++i) {
        model->record(makeEntry("n" + std::to_string(i)));
    }
    Report report = reportFor("A");
    // A body in the report is stored even though the model had already dropped the entry's bodies.
    report.responseBody = BodyDecoder::Decoded{"late", std::nullopt, false};
    report.responseBodyTruncated = true;
    model->applyReport(report);
    EXPECT_EQ(model->traffic().front().responseBody, "late");
    EXPECT_TRUE(model->traffic().front().responseBodyTruncated);
    // The report has no request body to offer, so that side stays stripped.
    EXPECT_FALSE(model->traffic().front().requestBody);
}

TEST_F(AppModelReport, AGroupCopyAloneIsNotReported) {
    TrafficGroup group;
    group.entries = {makeEntry("A")};
    model->setGroups({group});
    ASSERT_TRUE(takeFile(groupsFile));
    // The search starts in the log, and group copies are reached only after an entry was found
    // there. "A" was never recorded, so its copy stays as it is and nothing is saved.
    model->applyReport(fullReport("A"));
    EXPECT_EQ(model->groups().front().entries.front(), makeEntry("A"));
    EXPECT_FALSE(takeFile(groupsFile));
}

} // namespace
} // namespace quorvelin
