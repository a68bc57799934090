#pragma once

#include "Model/BodyDecoder.h"
#include "Model/BodyDocument.h"
#include "Model/ComposedRequest.h"
#include "Model/Rule.h"
#include "Model/Store.h"
#include "Model/TrafficEntry.h"
#include "Model/TrafficReport.h"
#include "Model/TrafficSink.h"
#include "Support/Scheduler.h"
#include "Support/Signal.h"
#include "Support/Uuid.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quorvelin {

class RuleEngine;

// The one observable state of the application: the stubbing switch, the rules, the traffic log, the
// groups, the two selections and the documents of the editor windows, with the rule engine the stub
// service matches against. Lives on the UI thread and is used only there.
//
// Announcements: assigning a whole value announces (willChange, then changed) only when it differs
// from the current one; an operation that changes a property in place always announces. The traffic
// log's changes in place are announced through its row signals instead, so a table can follow row by
// row; willChange/changed(Property::traffic) mean the whole log was replaced. Side effects (recompiling
// the engine and saving rules.json for the switch and the rules, saving groups.json for the groups)
// run after every assignment and change in place, equal values included, before `changed`.
class AppModel : public TrafficSink {
public:
    enum class Property {
        stubbingEnabled,
        rules,
        traffic,
        groups,
        selectedTrafficIDs,
        selectedGroupEntry,
        editingRule,
        composing,
        viewingBody,
    };

    // Names one entry inside one group (the Groups tab's selection).
    struct GroupEntryRef {
        Uuid groupID;
        std::string entryID;

        bool operator==(const GroupEntryRef&) const = default;
    };

    // The log keeps the newest kTrafficLimit entries; only the newest kBodiesKept keep their bodies.
    static constexpr std::size_t kTrafficLimit = 400;
    static constexpr std::size_t kBodiesKept = 40;
    static constexpr std::chrono::milliseconds kHitFoldInterval{1000};

    // `storeURL` is the rules.json file, groups.json lies beside it; none: nothing is loaded or saved.
    // Loads both files, compiles the engine and starts the hit fold on `scheduler`, which must outlive
    // the model.
    AppModel(std::optional<std::filesystem::path> storeURL, Scheduler& scheduler);
    ~AppModel() override;
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // ~/.quorvelin/rules.json of the current user, computed once; the first call creates the folder
    // (mode 0700). Failing to create it is ignored.
    static const std::filesystem::path& defaultStoreURL();

    const std::optional<std::filesystem::path>& storeURL() const { return m_storeURL; }
    // The one engine, shared by reference with the stub service; lives as long as the model.
    RuleEngine& engine() { return *m_engine; }

    bool stubbingEnabled() const { return m_stubbingEnabled; }
    const std::vector<Rule>& rules() const { return m_rules; }
    // Oldest first.
    const std::deque<TrafficEntry>& traffic() const { return m_traffic; }
    const std::vector<TrafficGroup>& groups() const { return m_groups; }
    const std::set<std::string>& selectedTrafficIDs() const { return m_selectedTrafficIDs; }
    const std::optional<GroupEntryRef>& selectedGroupEntry() const { return m_selectedGroupEntry; }
    const std::optional<Rule>& editingRule() const { return m_editingRule; }
    const std::optional<ComposedRequest>& composing() const { return m_composing; }
    const std::optional<BodyDocument>& viewingBody() const { return m_viewingBody; }

    void setStubbingEnabled(bool enabled);
    void setRules(std::vector<Rule> rules);
    void setTraffic(std::deque<TrafficEntry> traffic);
    void setGroups(std::vector<TrafficGroup> groups);
    void setSelectedTrafficIDs(std::set<std::string> ids);
    void setSelectedGroupEntry(std::optional<GroupEntryRef> ref);
    void setEditingRule(std::optional<Rule> rule);
    void setComposing(std::optional<ComposedRequest> request);
    void setViewingBody(std::optional<BodyDocument> document);

    // Replaces the stored rule with the same id (keeping its hit count) or appends `rule` at the end.
    void upsert(const Rule& rule);
    // Moves the rules at `offsets` to just before `destination` (0 to the rule count), keeping their
    // order, and recompiles and saves. Any offset outside the list does nothing.
    void moveRules(const std::set<std::size_t>& offsets, std::size_t destination);
    // Removes every rule with that id; closes it in the rule editor when it is open there.
    void deleteRule(const Rule& rule);
    // A new, unsaved rule that catches requests like `entry`.
    static Rule draftRule(const TrafficEntry& entry);

    // Appends a captured request; drops the oldest beyond the limit and the bodies of the 41st newest.
    void record(TrafficEntry entry) override;
    // Completes the newest log entry with the report's trace id in place (one row change), then the
    // first copy of it in each group with the same fields (one groups.json save per group changed).
    // Nothing changes when the log holds no such entry or the report's seq is below its reportSeq.
    void applyReport(const TrafficReport& report) override;
    // Empties the log and the traffic selection; the groups stay.
    void clearTraffic();
    // A new group named `name` (trimmed; "Untitled" when blank) holding copies of the log entries with
    // those ids, appended to the groups and returned.
    TrafficGroup createGroup(std::string_view name, const std::set<std::string>& ids);
    // Copies the log entries with those ids into the group; an unknown group does nothing.
    void add(const std::set<std::string>& ids, const Uuid& groupID);
    // A blank name or an unknown group does nothing.
    void rename(const Uuid& groupID, std::string_view name);
    void deleteGroup(const Uuid& groupID);
    // Removes the entry from its group; an unknown group does nothing.
    void remove(const GroupEntryRef& ref);
    // Moves the entries at `offsets` to just before `destination` (0 to the entry count), keeping their
    // order. An unknown group, or any offset outside the list, does nothing.
    void move(const Uuid& groupID, const std::set<std::size_t>& offsets, std::size_t destination);
    // The entry `ref` names, or none.
    std::optional<TrafficEntry> entry(const GroupEntryRef& ref) const;

    Signal<Property> willChange;
    Signal<Property> changed;
    // Row announcements of the traffic log's changes in place (rows are indexes into traffic()).
    Signal<std::size_t> trafficWillAppend;      // the number of rows about to be appended
    Signal<std::size_t> trafficAppended;        // the number appended
    Signal<std::size_t> trafficWillRemoveFront; // the number of oldest rows about to be removed
    Signal<std::size_t> trafficRemovedFront;    // the number removed
    Signal<std::size_t> trafficRowChanged;      // the row that changed

private:
    template <typename T> void assign(T& field, T value, Property property);
    void changeInPlace(Property property, const std::function<void()>& change);
    void handleChange(Property property);
    void changeGroup(const Uuid& groupID, const std::function<void(TrafficGroup&)>& change);

    void persist();
    void persistGroups();
    void drainHits();

    bool m_stubbingEnabled = true;
    std::vector<Rule> m_rules;
    std::deque<TrafficEntry> m_traffic;
    std::vector<TrafficGroup> m_groups;
    std::set<std::string> m_selectedTrafficIDs;
    std::optional<GroupEntryRef> m_selectedGroupEntry;
    std::optional<Rule> m_editingRule;
    std::optional<ComposedRequest> m_composing;
    std::optional<BodyDocument> m_viewingBody;
    std::unique_ptr<RuleEngine> m_engine;
    std::unique_ptr<Scheduler::Timer> m_hitTimer;
    const std::optional<std::filesystem::path> m_storeURL;
    std::optional<Store> m_store;
};

} // namespace quorvelin

template <> struct std::hash<quorvelin::AppModel::GroupEntryRef> {
    std::size_t operator()(const quorvelin::AppModel::GroupEntryRef& ref) const noexcept;
};
