/*
 * Holds the application's rules, traffic log, groups, selections and open editors, and keeps the
 * rule engine and the stored files in step with them. Most changes pass through assign() or
 * changeInPlace(), which announce the change, make it, let handleChange() update the engine or
 * write a file, and then announce the end. The traffic log also has finer notices for appended,
 * removed and changed rows. Hits counted by the engine come back through a repeating timer, whose
 * drainHits() folds them into the rules.
 */
#include "Model/AppModel.h"

#include "Model/RuleEngine.h"
#include "Model/Url.h"
#include "Support/Paths.h"
#include "Support/UnicodeText.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <unordered_map>
#include <utility>

namespace quorvelin {

namespace fs = std::filesystem;

namespace {

// Stored counts come from a file and may already be near the top; a fold must not wrap them.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        // A sum overflows only when both operands have the same sign, so the sign of `b` tells
        // which limit was passed: the maximum less 1, plus 5, gives the maximum.
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

// The platform's literal-pattern escape: a backslash before each character with a meaning in a pattern.
std::string escapedPattern(std::string_view text) {
    static constexpr std::string_view kSpecial = "*?+[(){}^$|\\./";
    std::string out;
    // Room for the worst case, in which each character needs a backslash.
    out.reserve(text.size() * 2);
    for (const char c : text) {
        if (kSpecial.find(c) != std::string_view::npos) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// The URL's path and "?" query exactly as sent (still percent-encoded), which is what the engine
// matches; a URL that does not split is taken whole.
std::string rawPathAndQuery(const std::string& url) {
    const auto parts = splitUrl(url);
    if (!parts) {
        return url;
    }
    std::string text = parts->path;
    // A query that is present but empty still adds its "?".
    if (parts->query) {
        text += '?';
        text += *parts->query;
    }
    return text;
}

// A drop reported by a list may name rows that are gone by now; such a move is ignored whole.
bool movableByOffsets(std::size_t count, const std::set<std::size_t>& offsets, std::size_t destination) {
    // The set is sorted, so checking its largest offset covers them all. A destination equal to
    // the count means the end of the list.
    return destination <= count && (offsets.empty() || *offsets.rbegin() < count);
}

// Moves the elements at `offsets` to just before `destination` (a position before the move), keeping
// their order. The offsets must be movable.
template <typename T>
void moveByOffsets(std::vector<T>& list, const std::set<std::size_t>& offsets, std::size_t destination) {
    std::vector<T> moving;
    std::vector<T> staying;
    for (std::size_t i = 0; i < list.size(); ++i) {
        (offsets.contains(i) ? moving : staying).push_back(std::move(list[i]));
    }
    // Offsets in front of the destination leave gaps that shift it down. Moving {1, 3} of A B C D
    // E to 4 leaves A C E, and 4 - 2 = 2 puts B D before E: A C B D E.
    const auto before =
        static_cast<std::size_t>(std::distance(offsets.begin(), offsets.lower_bound(destination)));
    staying.insert(staying.begin() + static_cast<std::ptrdiff_t>(destination - before),
                   std::make_move_iterator(moving.begin()), std::make_move_iterator(moving.end()));
    list = std::move(staying);
}

std::string_view firstNonEmptyPiece(std::string_view text, char separator) {
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without a further separator the piece runs to the end of the text; `start` then passes
        // the size and the loop stops. "?a=1" gives "a=1", and "/x?y" gives "/x".
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) {
            return text.substr(start, end - start);
        }
        start = end + 1;
    }
    return {};
}

// The report's fields on one entry. Its id, date, request fields, app, stubbed, ruleName and
// forwardedTo are never touched.
void complete(TrafficEntry& entry, const TrafficReport& report) {
    if (report.seq) {
        entry.reportSeq = *report.seq;
    }
    // These four are overwritten by each report, an empty error counting as none. Headers and body
    // change only when the report carries them, so a later report without them keeps what an
    // earlier one brought.
    entry.status = report.status;
    entry.ms = report.ms;
    entry.bytes = report.bytes;
    entry.error = report.error && !report.error->empty() ? report.error : std::nullopt;
    if (report.responseHeaders && !report.responseHeaders->empty()) {
        entry.responseHeaders = *report.responseHeaders;
    }
    if (report.responseBody) {
        entry.responseBody = report.responseBody->text;
        entry.responseBodyNote = report.responseBody->note;
        entry.responseBodyIsBinary = report.responseBody->isBinary;
        entry.responseBodyTruncated = report.responseBodyTruncated;
    }
}

} // namespace

AppModel::AppModel(std::optional<fs::path> storeURL, Scheduler& scheduler)
    : m_engine(std::make_unique<RuleEngine>())
    , m_storeURL(std::move(storeURL)) {
    if (m_storeURL) {
        m_store.emplace(*m_storeURL);
        if (auto persisted = m_store->loadRules()) {
            // One change: the engine is compiled and the file rewritten once, with the loaded content.
            m_stubbingEnabled = persisted->enabled;
            m_rules = std::move(persisted->rules);
            // Called directly, without the announcements, since nobody can observe the model while
            // it is being constructed.
            handleChange(Property::rules);
        }
        if (auto groups = m_store->loadGroups()) {
            // Passes through assign(), so the loaded groups are also written back to the store.
            setGroups(std::move(*groups));
        }
    }
    // Gives the engine its first state when there is no store or no stored rules, in which case
    // handleChange() has not done so.
    m_engine->update(m_stubbingEnabled, m_rules);
    m_hitTimer = scheduler.repeat(kHitFoldInterval, [this] { drainHits(); });
}

AppModel::~AppModel() {
    // Its callback uses the other members, so the timer goes before they do.
    m_hitTimer.reset();
}

const fs::path& AppModel::defaultStoreURL() {
    // Initialised at the first call, so the folder is created once per process and later calls
    // only return the path.
    static const fs::path url = [] {
        const fs::path folder = Paths::homeFolder() / ".quorvelin";
        Paths::createFolder(folder);
        return folder / "rules.json";
    }();
    return url;
}

template <typename T> void AppModel::assign(T& field, T value, Property property) {
    // An equal value is not announced, but handleChange() still runs, so setting the same rules
    // again updates the engine and rewrites the file. Observers of the finished change find the
    // engine and the store already updated.
    const bool differs = !(field == value);
    if (differs) {
        willChange(property);
    }
    field = std::move(value);
    handleChange(property);
    if (differs) {
        changed(property);
    }
}

void AppModel::changeInPlace(Property property, const std::function<void()>& change) {
    // Nothing is compared here: the change is announced and stored even if `change` alters
    // nothing, so callers check beforehand where that matters.
    willChange(property);
    change();
    handleChange(property);
    changed(property);
}

void AppModel::handleChange(Property property) {
    switch (property) {
    case Property::stubbingEnabled:
    case Property::rules:
        m_engine->update(m_stubbingEnabled, m_rules);
        persist();
        break;
    case Property::groups:
        persistGroups();
        break;
    // The remaining properties need neither an engine update nor a write.
    default:
        break;
    }
}

void AppModel::setStubbingEnabled(bool enabled) {
    assign(m_stubbingEnabled, enabled, Property::stubbingEnabled);
}

void AppModel::setRules(std::vector<Rule> rules) {
    assign(m_rules, std::move(rules), Property::rules);
}

void AppModel::setTraffic(std::deque<TrafficEntry> traffic) {
    assign(m_traffic, std::move(traffic), Property::traffic);
}

void AppModel::setGroups(std::vector<TrafficGroup> groups) {
    assign(m_groups, std::move(groups), Property::groups);
}

void AppModel::setSelectedTrafficIDs(std::set<std::string> ids) {
    assign(m_selectedTrafficIDs, std::move(ids), Property::selectedTrafficIDs);
}

void AppModel::setSelectedGroupEntry(std::optional<GroupEntryRef> ref) {
    assign(m_selectedGroupEntry, std::move(ref), Property::selectedGroupEntry);
}

void AppModel::setEditingRule(std::optional<Rule> rule) {
    assign(m_editingRule, std::move(rule), Property::editingRule);
}

void AppModel::setComposing(std::optional<ComposedRequest> request) {
    assign(m_composing, std::move(request), Property::composing);
}

void AppModel::setViewingBody(std::optional<BodyDocument> document) {
    assign(m_viewingBody, std::move(document), Property::viewingBody);
}

void AppModel::upsert(const Rule& rule) {
    // A copy: the argument may be one of our own rules.
    Rule edited = rule;
    changeInPlace(Property::rules, [&] {
        const auto stored =
            std::find_if(m_rules.begin(), m_rules.end(), [&](const Rule& r) { return r.id == edited.id; });
        // An unknown id is appended with the hits it came with; a known rule keeps its position in
        // the list.
        if (stored == m_rules.end()) {
            m_rules.push_back(std::move(edited));
            return;
        }
        // The editor's copy may carry an older count.
        edited.hits = stored->hits;
        *stored = std::move(edited);
    });
}

void AppModel::deleteRule(const Rule& rule) {
    // The argument may be an element of m_rules, which the erase destroys or overwrites, and the
    // id is needed again afterwards.
    const Uuid id = rule.id;
    changeInPlace(Property::rules,
                  [&] { std::erase_if(m_rules, [&](const Rule& r) { return r.id == id; }); });
    // An editor left open on the deleted rule could add it again through upsert().
    if (m_editingRule && m_editingRule->id == id) {
        setEditingRule(std::nullopt);
    }
}

Rule AppModel::draftRule(const TrafficEntry& entry) {
    Rule rule;
    const std::string shortPath = entry.shortPath();
    rule.name = shortPath.empty() ? std::string("New rule") : shortPath;
    rule.method = entry.method;
    // For a URL with path "/v1/a.b" and query "x=1" the pattern is "\/v1\/a\.b". The piece is a
    // view into the temporary string, which lives until the end of this statement, so the calls
    // must stay in one expression.
    rule.pattern = escapedPattern(firstNonEmptyPiece(rawPathAndQuery(entry.url), '?'));
    // Zero is not an HTTP status that a stub could answer with, so the draft uses 200.
    rule.status = entry.status == 0 ? 200 : entry.status;
    rule.body = "{\n  \n}";
    return rule;
}

void AppModel::record(TrafficEntry entry) {
    trafficWillAppend(1);
    m_traffic.push_back(std::move(entry));
    trafficAppended(1);
    if (m_traffic.size() > kTrafficLimit) {
        // Usually 1, but more when setTraffic() has installed a list above the limit. The oldest
        // entries are at the front and go first.
        const std::size_t excess = m_traffic.size() - kTrafficLimit;
        trafficWillRemoveFront(excess);
        m_traffic.erase(m_traffic.begin(), m_traffic.begin() + static_cast<std::ptrdiff_t>(excess));
        trafficRemovedFront(excess);
    }
    // Each appended entry pushes one row out of the newest 40, so clearing that single row is
    // enough here. With 100 entries it is row 100 - 40 - 1 = 59, and rows 60 to 99 keep their
    // bodies.
    if (m_traffic.size() > kBodiesKept) {
        // The 41st newest; each field is its own announced change.
        const std::size_t row = m_traffic.size() - kBodiesKept - 1;
        m_traffic[row].responseBody.reset();
        trafficRowChanged(row);
        m_traffic[row].requestBody.reset();
        trafficRowChanged(row);
        m_traffic[row].responseBodyTruncated = false;
        trafficRowChanged(row);
    }
}

void AppModel::applyReport(const TrafficReport& report) {
    const auto newest = std::find_if(m_traffic.rbegin(), m_traffic.rend(),
                                     [&](const TrafficEntry& e) { return e.id == report.traceId; });
    // Reports may arrive out of order: after number 3 has been applied, number 2 is dropped, while
    // another 3 or a report without a number is still taken.
    if (newest == m_traffic.rend() || (report.seq && *report.seq < newest->reportSeq)) {
        return;
    }
    // The distance to the reverse end counts the entry itself and those before it, so one less is
    // its index: the last of 10 entries has distance 10 and row 9.
    const auto row = static_cast<std::size_t>(std::distance(newest, m_traffic.rend())) - 1;
    complete(m_traffic[row], report);
    trafficRowChanged(row);
    // A copy takes the same fields rather than the log's entry, which may have lost its bodies since
    // the copy was made.
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
        const std::vector<TrafficEntry>& entries = m_groups[g].entries;
        const auto copy = std::find_if(entries.begin(), entries.end(),
                                       [&](const TrafficEntry& e) { return e.id == report.traceId; });
        if (copy == entries.end()) {
            continue;
        }
        const auto index = static_cast<std::size_t>(std::distance(entries.begin(), copy));
        // Each group holding the entry is a change of its own, with its own announcement and write
        // of the groups.
        changeInPlace(Property::groups, [&] { complete(m_groups[g].entries[index], report); });
    }
}

void AppModel::clearTraffic() {
    changeInPlace(Property::traffic, [&] { m_traffic.clear(); });
    // The selected ids name entries that have just gone. Groups hold copies and are unaffected.
    setSelectedTrafficIDs({});
}

TrafficGroup AppModel::createGroup(std::string_view name, const std::set<std::string>& ids) {
    TrafficGroup group;
    const std::string_view trimmed = text::trimWhitespaceAndNewlines(name);
    group.name = trimmed.empty() ? std::string("Untitled") : std::string(trimmed);
    std::vector<TrafficEntry> copies;
    // Walking the log instead of the ids passes the copies on in log order and skips ids that are
    // no longer in it.
    for (const TrafficEntry& entry : m_traffic) {
        if (ids.contains(entry.id)) {
            copies.push_back(entry);
        }
    }
    group.add(copies);
    // The list receives a copy, so the returned group has the same id but does not follow later
    // changes.
    changeInPlace(Property::groups, [&] { m_groups.push_back(group); });
    return group;
}

void AppModel::changeGroup(const Uuid& groupID, const std::function<void(TrafficGroup&)>& change) {
    const auto found = std::find_if(m_groups.begin(), m_groups.end(),
                                    [&](const TrafficGroup& g) { return g.id == groupID; });
    // An unknown group ends here, before anything is announced or written.
    if (found == m_groups.end()) {
        return;
    }
    const auto index = static_cast<std::size_t>(std::distance(m_groups.begin(), found));
    changeInPlace(Property::groups, [&] { change(m_groups[index]); });
}

void AppModel::add(const std::set<std::string>& ids, const Uuid& groupID) {
    // The log is searched inside the change, so an unknown group costs no copying. For a known one
    // the change is announced and stored even when no id matches.
    changeGroup(groupID, [&](TrafficGroup& group) {
        std::vector<TrafficEntry> copies;
        for (const TrafficEntry& entry : m_traffic) {
            if (ids.contains(entry.id)) {
                copies.push_back(entry);
            }
        }
        group.add(copies);
    });
}

void AppModel::rename(const Uuid& groupID, std::string_view name) {
    // An owned copy, since `name` may be a view of the very group name that is replaced below. A
    // blank name leaves the old one in place.
    const std::string trimmed(text::trimWhitespaceAndNewlines(name));
    if (trimmed.empty()) {
        return;
    }
    changeGroup(groupID, [&](TrafficGroup& group) { group.name = trimmed; });
}

void AppModel::deleteGroup(const Uuid& groupID) {
    // Copied because the argument may be the id inside the group being erased, and it is compared
    // again below.
    const Uuid id = groupID;
    changeInPlace(Property::groups,
                  [&] { std::erase_if(m_groups, [&](const TrafficGroup& g) { return g.id == id; }); });
    if (m_selectedGroupEntry && m_selectedGroupEntry->groupID == id) {
        setSelectedGroupEntry(std::nullopt);
    }
}

void AppModel::remove(const GroupEntryRef& ref) {
    // Copied because the caller may pass the stored selection itself, which observers of the
    // change could replace before the comparison below.
    const GroupEntryRef removed = ref;
    changeGroup(removed.groupID, [&](TrafficGroup& group) {
        std::erase_if(group.entries, [&](const TrafficEntry& e) { return e.id == removed.entryID; });
    });
    // An absent selection compares unequal to any reference, so it needs no check of its own.
    if (m_selectedGroupEntry == removed) {
        setSelectedGroupEntry(std::nullopt);
    }
}

void AppModel::moveRules(const std::set<std::size_t>& offsets, std::size_t destination) {
    // Checked before changeInPlace(), so a stale drop causes no announcement, engine update or
    // write.
    if (!movableByOffsets(m_rules.size(), offsets, destination)) {
        return;
    }
    changeInPlace(Property::rules, [&] { moveByOffsets(m_rules, offsets, destination); });
}

void AppModel::move(const Uuid& groupID, const std::set<std::size_t>& offsets, std::size_t destination) {
    const auto found = std::find_if(m_groups.begin(), m_groups.end(),
                                    [&](const TrafficGroup& g) { return g.id == groupID; });
    // The group is looked up here only to check the move against its entry count; changeGroup()
    // then finds it again by id.
    if (found == m_groups.end() || !movableByOffsets(found->entries.size(), offsets, destination)) {
        return;
    }
    changeGroup(groupID, [&](TrafficGroup& group) { moveByOffsets(group.entries, offsets, destination); });
}

std::optional<TrafficEntry> AppModel::entry(const GroupEntryRef& ref) const {
    const auto group = std::find_if(m_groups.begin(), m_groups.end(),
                                    [&](const TrafficGroup& g) { return g.id == ref.groupID; });
    if (group == m_groups.end()) {
        return std::nullopt;
    }
    const auto found = std::find_if(group->entries.begin(), group->entries.end(),
                                    [&](const TrafficEntry& e) { return e.id == ref.entryID; });
    if (found == group->entries.end()) {
        return std::nullopt;
    }
    // Returned as a copy, so it stays valid when the group is changed or deleted, but does not
    // show later reports.
    return *found;
}

void AppModel::persist() {
    // A model built without a store path works the same way but keeps everything in memory.
    if (m_store) {
        m_store->saveRules(m_stubbingEnabled, m_rules);
    }
}

void AppModel::persistGroups() {
    if (m_store) {
        m_store->saveGroups(m_groups);
    }
}

void AppModel::drainHits() {
    const auto hits = m_engine->takeHits();
    if (hits.empty()) {
        return;
    }
    std::unordered_map<Uuid, std::size_t> firstIndex;
    firstIndex.reserve(m_rules.size());
    for (std::size_t i = 0; i < m_rules.size(); ++i) {
        // emplace() does not replace an existing key, so if two rules share an id the count goes
        // to the first, the same one upsert() finds.
        firstIndex.emplace(m_rules[i].id, i);
    }
    std::vector<std::pair<std::size_t, std::int64_t>> counts;
    for (const auto& [id, count] : hits) {
        // Hits of a rule deleted since they were counted find no index and are dropped.
        if (const auto found = firstIndex.find(id); found != firstIndex.end()) {
            counts.emplace_back(found->second, count);
        }
    }
    // Without this check, hits of deleted rules alone would cause an announcement, an engine
    // update and a write.
    if (counts.empty()) {
        return;
    }
    // All counts as one change, so a busy second costs one engine update and one write of rules.json
    // however many rules were hit.
    changeInPlace(Property::rules, [&] {
        for (const auto& [index, count] : counts) {
            // Added to the stored count, so 10 hits and a drained 3 make 13; a count near the
            // limit stops there.
            m_rules[index].hits = saturatingAdd(m_rules[index].hits, count);
        }
    });
}

} // namespace quorvelin

std::size_t std::hash<quorvelin::AppModel::GroupEntryRef>::operator()(
    const quorvelin::AppModel::GroupEntryRef& ref) const noexcept {
    const std::size_t group = std::hash<quorvelin::Uuid>{}(ref.groupID);
    const std::size_t entry = std::hash<std::string>{}(ref.entryID);
    // The shifts and the constant make the two parts count differently. A plain XOR would give 0
    // whenever both hashes were equal, and the same value with the two swapped.
    return group ^ (entry + 0x9e3779b97f4a7c15ULL + (group << 6) + (group >> 2));
}
