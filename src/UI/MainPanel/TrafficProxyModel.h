#pragma once

#include "UI/MainPanel/TrafficFilter.h"

#include <QSortFilterProxyModel>
#include <string>

namespace quorvelin {

class TrafficTableModel;

// The rows of the traffic table that pass the search query, in the order of the chosen sort. The
// filter and the order are applied one row at a time as captures and reports arrive, so a capture
// costs one filter test and a binary search, never a pass over the log. UI thread.
class TrafficProxyModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit TrafficProxyModel(TrafficTableModel& source, QObject* parent = nullptr);

    // Re-filters every row once.
    void setQuery(const std::string& query);
    // Re-sorts every row once.
    void setSort(const TrafficSort& sort);
    const TrafficSort& trafficSort() const { return m_sort; }

    // The proxy row of the source row `sourceRow`; -1 when the filter hides it.
    int rowOfSource(int sourceRow) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    TrafficTableModel& m_source;
    TrafficFilter m_filter{""};
    TrafficSort m_sort;
};

} // namespace quorvelin
