#include "UI/MainPanel/TrafficProxyModel.h"

#include "UI/MainPanel/TrafficOrder.h"
#include "UI/MainPanel/TrafficTableModel.h"

namespace quorvelin {

TrafficProxyModel::TrafficProxyModel(TrafficTableModel& source, QObject* parent)
    : QSortFilterProxyModel(parent)
    , m_source(source) {
    setDynamicSortFilter(true);
    setSourceModel(&source);
    // One fixed column and direction: lessThan holds the whole order, direction included, because
    // rows without an app come last both ways and ties always go newest first.
    sort(0, Qt::AscendingOrder);
}

void TrafficProxyModel::setQuery(const std::string& query) {
    TrafficFilter filter(query);
    if (filter.terms() == m_filter.terms()) {
        return;
    }
    m_filter = std::move(filter);
    invalidateFilter();
}

void TrafficProxyModel::setSort(const TrafficSort& sort) {
    if (sort == m_sort) {
        return;
    }
    m_sort = sort;
    invalidate();
}

int TrafficProxyModel::rowOfSource(int sourceRow) const {
    return mapFromSource(m_source.index(sourceRow, 0)).row();
}

bool TrafficProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    return m_filter.terms().empty() || m_filter.matches(m_source.entry(sourceRow));
}

bool TrafficProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    return TrafficOrder::showsBefore(m_sort, m_source.entry(left.row()), std::size_t(left.row()),
                                     m_source.entry(right.row()), std::size_t(right.row()));
}

} // namespace quorvelin
