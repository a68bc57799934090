#pragma once

#include "Model/AppModel.h"
#include "Support/Signal.h"

#include <QAbstractTableModel>
#include <cstddef>

namespace quorvelin {

// The traffic log as a table, row for row in log order (oldest first), following the model's row
// announcements: a capture inserts one row, the log's limit removes rows from the front, a report
// changes one row; only replacing or clearing the whole log resets. UI thread; the model must
// outlive the table.
class TrafficTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // In the order of TrafficColumns::kAll.
    enum Column { bar, time, app, method, path, duration, status, columnCount_ };
    enum Role {
        // The entry's id, as QString.
        idRole = Qt::UserRole + 1,
        // The matched rule's name; null when none.
        ruleLineRole,
        stubbedRole,
    };

    explicit TrafficTableModel(AppModel& model, QObject* parent = nullptr);
    ~TrafficTableModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The entry of a row of this table; `row` must be valid.
    const TrafficEntry& entry(int row) const;
    AppModel& model() const { return m_model; }

private:
    AppModel& m_model;
    Signal<std::size_t>::Connection m_willAppend;
    Signal<std::size_t>::Connection m_appended;
    Signal<std::size_t>::Connection m_willRemove;
    Signal<std::size_t>::Connection m_removed;
    Signal<std::size_t>::Connection m_rowChanged;
    Signal<AppModel::Property>::Connection m_willChange;
    Signal<AppModel::Property>::Connection m_changed;
};

} // namespace quorvelin
