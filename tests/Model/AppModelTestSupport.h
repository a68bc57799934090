#pragma once

#include "Model/AppModel.h"
#include "Model/Store.h"
#include "Support/Paths.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvelin::testing {

inline std::string propertyName(AppModel::Property property) {
    switch (property) {
    case AppModel::Property::stubbingEnabled:
        return "stubbingEnabled";
    case AppModel::Property::rules:
        return "rules";
    case AppModel::Property::traffic:
        return "traffic";
    case AppModel::Property::groups:
        return "groups";
    case AppModel::Property::selectedTrafficIDs:
        return "selectedTrafficIDs";
    case AppModel::Property::selectedGroupEntry:
        return "selectedGroupEntry";
    case AppModel::Property::editingRule:
        return "editingRule";
    case AppModel::Property::composing:
        return "composing";
    case AppModel::Property::viewingBody:
        return "viewingBody";
    }
    return "?";
}

// Every announcement of a model, in order, as text: "will rules", "changed rules", "append 1",
// "remove 1" (removed from the front), "row 359".
class Announcements {
public:
    explicit Announcements(AppModel& model) {
        m_properties.push_back(model.willChange.connect(
            [this](AppModel::Property p) { events.push_back("will " + propertyName(p)); }));
        m_properties.push_back(model.changed.connect(
            [this](AppModel::Property p) { events.push_back("changed " + propertyName(p)); }));
        m_rows.push_back(model.trafficWillAppend.connect([this](std::size_t) { m_pending = "append"; }));
        m_rows.push_back(model.trafficAppended.connect([this](std::size_t n) { rowEvent("append", n); }));
        m_rows.push_back(model.trafficWillRemoveFront.connect([this](std::size_t) { m_pending = "remove"; }));
        m_rows.push_back(model.trafficRemovedFront.connect([this](std::size_t n) { rowEvent("remove", n); }));
        m_rows.push_back(model.trafficRowChanged.connect(
            [this](std::size_t row) { events.push_back("row " + std::to_string(row)); }));
    }

    std::size_t count(const std::string& event) const {
        return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
    }
    void clear() { events.clear(); }

    std::vector<std::string> events;

private:
    // Each "did" must follow its own "will", or a table model could not pair begin and end.
    void rowEvent(const std::string& kind, std::size_t n) {
        EXPECT_EQ(m_pending, kind) << "no announcement before the " << kind;
        m_pending.clear();
        events.push_back(kind + " " + std::to_string(n));
    }

    std::string m_pending;
    std::vector<Signal<AppModel::Property>::Connection> m_properties;
    std::vector<Signal<std::size_t>::Connection> m_rows;
};

// Removes the file and says whether it was there: removing it after each expected write turns every
// later write into a file that exists again, so writes can be counted.
inline bool takeFile(const std::filesystem::path& path) {
    std::error_code ignored;
    const bool existed = std::filesystem::exists(path, ignored);
    std::filesystem::remove(path, ignored);
    return existed;
}

inline Date at(int hour, int minute, int second, int millisecond = 0) {
    using namespace std::chrono;
    return sys_days{year{2024} / March / 1} + hours{hour} + minutes{minute} + seconds{second} +
           milliseconds{millisecond};
}

// A captured request with both bodies, a truncation mark, notes and the binary flag set.
inline TrafficEntry makeEntry(const std::string& id, Date date = at(10, 0, 0)) {
    TrafficEntry entry;
    entry.id = id;
    entry.date = date;
    entry.method = "GET";
    entry.url = "https://api.example.com/v1/items/" + id;
    entry.status = 200;
    entry.requestBody = "request " + id;
    entry.requestHeaders = {{"Accept", "*/*"}};
    entry.responseHeaders = {{"Content-Type", "application/json"}};
    entry.responseBody = "response " + id;
    entry.responseBodyTruncated = true;
    entry.responseBodyNote = "response note";
    entry.requestBodyNote = "request note";
    entry.responseBodyIsBinary = true;
    return entry;
}

inline Rule makeRule(const std::string& name, const std::string& pattern) {
    Rule rule;
    rule.name = name;
    rule.pattern = pattern;
    return rule;
}

// A model on a fresh store folder under a temporary HOME, with a timer the test fires.
class ModelFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Paths::createFolder(folder)); }

    std::unique_ptr<AppModel> makeModel() { return std::make_unique<AppModel>(rulesFile, scheduler); }

    TempHome home;
    const std::filesystem::path folder = home.path() / ".quorvelin";
    const std::filesystem::path rulesFile = folder / "rules.json";
    const std::filesystem::path groupsFile = folder / "groups.json";
    ManualScheduler scheduler;
};

} // namespace quorvelin::testing
