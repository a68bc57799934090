/*
 * Shows the views a private copy of the model's groups as a two-level tree. A groups change runs
 * follow(), which moves the copy towards the new list step by step, each step between the begin
 * and end calls Qt requires, so that a view asking for rows in between gets answers that match
 * what it was told. Lookups read this copy and not the live model, which may already be ahead of
 * the rows. A child index carries its group's row, from which parent(), kind() and position() find
 * the group again.
 */
#include "UI/MainPanel/GroupsTreeModel.h"

#include "UI/Common/QtText.h"

#include <algorithm>

namespace quorvelin {

namespace {

// Top-level rows carry 0, the rows under group g carry g + 1.
constexpr quintptr kTopLevel = 0;

// The form of std::equal with both ends also compares lengths, so an added copy counts as a
// difference. Order matters too: ids A, B against B, A give false. Other fields are ignored.
bool sameIds(const std::vector<TrafficEntry>& a, const std::vector<TrafficEntry>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const TrafficEntry& x, const TrafficEntry& y) { return x.id == y.id; });
}

// An empty group still counts one row, its placeholder: 0 entries give 1, 3 entries give 3.
int childRows(const TrafficGroup& group) {
    return std::max(1, int(group.entries.size()));
}

} // namespace

GroupsTreeModel::GroupsTreeModel(AppModel& model, QObject* parent)
    : QAbstractItemModel(parent)
    , m_model(model)
    , m_groups(model.groups()) {
    m_connection = m_model.changed.connect([this](AppModel::Property property) {
        if (property == AppModel::Property::groups) {
            follow();
        }
    });
}

GroupsTreeModel::~GroupsTreeModel() = default;

QModelIndex GroupsTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (!hasIndex(row, column, parent)) {
        return {};
    }
    // Under the group in row 2 the id is 3. Without the added one, children of group 0 would carry
    // 0 and pass for top-level rows.
    return createIndex(row, column, parent.isValid() ? quintptr(parent.row()) + 1 : kTopLevel);
}

QModelIndex GroupsTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == kTopLevel) {
        return {};
    }
    return createIndex(int(child.internalId() - 1), 0, kTopLevel);
}

int GroupsTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) {
        return int(m_groups.size());
    }
    if (parent.internalId() != kTopLevel || parent.column() != 0) {
        return 0;
    }
    // Holds only between the two steps of followEntries(). The group's copy is empty then, and
    // childRows() would report a placeholder that has not been announced yet.
    if (m_emptied == std::size_t(parent.row())) {
        return 0;
    }
    return childRows(m_groups.at(std::size_t(parent.row())));
}

int GroupsTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

GroupsTreeModel::Kind GroupsTreeModel::kind(const QModelIndex& index) {
    if (index.internalId() == kTopLevel) {
        return Kind::group;
    }
    // The index must be valid and made by this class, as the cast is unchecked. An invalid index
    // has id 0 and would read as a group, so the callers here test validity first.
    const auto* model = static_cast<const GroupsTreeModel*>(index.model());
    return model->m_groups.at(index.internalId() - 1).entries.empty() ? Kind::placeholder : Kind::entry;
}

const TrafficEntry* GroupsTreeModel::entry(const QModelIndex& index) const {
    const auto at = position(index);
    return at ? &m_groups[at->group].entries[at->entry] : nullptr;
}

std::optional<GroupsTab::Position> GroupsTreeModel::position(const QModelIndex& index) const {
    // The model is compared before kind() runs, because kind() casts the index's model and an
    // index from another model would be misread.
    if (!index.isValid() || index.model() != this || kind(index) != Kind::entry) {
        return std::nullopt;
    }
    return GroupsTab::Position{std::size_t(index.internalId() - 1), std::size_t(index.row())};
}

QModelIndex GroupsTreeModel::indexOf(GroupsTab::Position position) const {
    // The group is checked before its entries are read. An empty group fails the second test even
    // for entry 0, so its placeholder is not returned as an entry.
    if (position.group >= m_groups.size() || position.entry >= m_groups[position.group].entries.size()) {
        return {};
    }
    return createIndex(int(position.entry), 0, quintptr(position.group) + 1);
}

QModelIndex GroupsTreeModel::groupIndex(std::size_t group) const {
    return group < m_groups.size() ? createIndex(int(group), 0, kTopLevel) : QModelIndex();
}

QVariant GroupsTreeModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return {};
    }
    const Kind k = kind(index);
    if (role == KindRole) {
        return int(k);
    }
    if (k == Kind::group) {
        const TrafficGroup& group = m_groups.at(std::size_t(index.row()));
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            return toQString(group.name);
        }
        if (role == CountRole) {
            return toQString(GroupsTab::countText(group));
        }
        return {};
    }
    if (k == Kind::placeholder) {
        return role == Qt::DisplayRole ? toQString(GroupsTab::kPlaceholder) : QVariant();
    }
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        return toQString(entry(index)->url);
    }
    return {};
}

Qt::ItemFlags GroupsTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    switch (kind(index)) {
    case Kind::group:
        // Headers cannot be selected, which leaves entry rows as the only selectable ones.
        return Qt::ItemIsEnabled;
    case Kind::placeholder:
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    case Kind::entry:
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    }
    return Qt::NoItemFlags;
}

// Removes groups that are gone, inserts new ones, then updates contents. The first two passes
// leave the same id in both lists at each row of `now`, which the last pass relies on. From A, B,
// C to A, D, C: B leaves row 1, D enters at row 1, C stays.
void GroupsTreeModel::follow() {
    const std::vector<TrafficGroup>& now = m_model.groups();
    const auto holds = [](const std::vector<TrafficGroup>& list, const Uuid& id) {
        return std::any_of(list.begin(), list.end(), [&](const TrafficGroup& g) { return g.id == id; });
    };
    // Runs from the end, so an erase does not shift rows still to be visited. With three groups
    // the body sees 2, 1, 0.
    for (std::size_t row = m_groups.size(); row-- > 0;) {
        if (!holds(now, m_groups[row].id)) {
            beginRemoveRows({}, int(row), int(row));
            m_groups.erase(m_groups.begin() + std::ptrdiff_t(row));
            endRemoveRows();
        }
    }
    for (std::size_t row = 0; row < now.size(); ++row) {
        if (row < m_groups.size() && m_groups[row].id == now[row].id) {
            continue;
        }
        if (holds(m_groups, now[row].id)) {
            // Groups never change places; a list given whole in another order is taken as new.
            beginResetModel();
            m_groups = now;
            endResetModel();
            // The copy now holds the new entries as well, so the last pass has nothing left to do.
            return;
        }
        beginInsertRows({}, int(row), int(row));
        // The group arrives with its entries, so followEntries() later finds it equal and returns
        // at once.
        m_groups.insert(m_groups.begin() + std::ptrdiff_t(row), now[row]);
        endInsertRows();
    }
    for (std::size_t row = 0; row < now.size(); ++row) {
        followEntries(row, now[row]);
    }
}

void GroupsTreeModel::followEntries(std::size_t row, const TrafficGroup& now) {
    TrafficGroup& shown = m_groups[row];
    if (shown == now) {
        return;
    }
    const QModelIndex header = groupIndex(row);
    if (sameIds(shown.entries, now.entries)) {
        for (std::size_t i = 0; i < now.entries.size(); ++i) {
            if (!(shown.entries[i] == now.entries[i])) {
                shown.entries[i] = now.entries[i];
                const QModelIndex changed = index(int(i), 0, header);
                Q_EMIT dataChanged(changed, changed);
            }
        }
    } else {
        // For an empty group this range is 0 to 0 and removes the placeholder; three entries give
        // 0 to 2.
        beginRemoveRows(header, 0, childRows(shown) - 1);
        // Between the two steps the group has no rows at all, not even its placeholder.
        m_emptied = row;
        shown.entries.clear();
        endRemoveRows();
        beginInsertRows(header, 0, childRows(now) - 1);
        shown.entries = now.entries;
        // Cleared before endInsertRows(), since views ask for the row count as soon as that call
        // tells them of the new rows.
        m_emptied.reset();
        endInsertRows();
    }
    shown.name = now.name;
    // Sent also when only entries changed, because the header's count is derived from them.
    Q_EMIT dataChanged(header, header);
}

} // namespace quorvelin
