#pragma once

#include "Model/AppModel.h"
#include "Support/Signal.h"
#include "UI/MainPanel/GroupsTab.h"

#include <QAbstractItemModel>
#include <optional>
#include <vector>

namespace quorvelin {

// The saved groups as a tree: one top-level row per group, under it one row per copy in the group's
// order (rows stand for positions, so one request held twice is two rows), or a placeholder row for
// an empty group. Follows the model row by row: groups are inserted and removed where they changed,
// a group whose copies are the same ids in the same order only has its changed rows updated (a
// report, a rename), and only a group whose copies changed has its rows made again. UI thread;
// `model` must outlive this.
class GroupsTreeModel : public QAbstractItemModel {
    Q_OBJECT

public:
    enum class Kind { group, entry, placeholder };
    enum Role {
        KindRole = Qt::UserRole + 1,
        // The group's entry count as text, on group rows.
        CountRole,
    };

    explicit GroupsTreeModel(AppModel& model, QObject* parent = nullptr);
    ~GroupsTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    static Kind kind(const QModelIndex& index);
    // The groups as the rows show them.
    const std::vector<TrafficGroup>& groups() const { return m_groups; }
    // The copy an entry row shows; none on other rows.
    const TrafficEntry* entry(const QModelIndex& index) const;
    std::optional<GroupsTab::Position> position(const QModelIndex& index) const;
    QModelIndex indexOf(GroupsTab::Position position) const;
    QModelIndex groupIndex(std::size_t group) const;

private:
    void follow();
    void followEntries(std::size_t row, const TrafficGroup& now);

    AppModel& m_model;
    std::vector<TrafficGroup> m_groups;
    std::optional<std::size_t> m_emptied;
    Signal<AppModel::Property>::Connection m_connection;
};

} // namespace quorvelin
