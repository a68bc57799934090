/*
 * Answers a Qt view from a private copy of the rules, taken at construction. On each rules change
 * follow() compares that copy with the live list, updates it and tells the view, so rowCount() and
 * data() keep agreeing with what the view was last told. Row texts and opacity come from
 * RulesTab::row, worked out anew at each query.
 */
#include "UI/MainPanel/RulesListModel.h"

#include "UI/Common/QtText.h"
#include "UI/MainPanel/RulesTab.h"

#include <algorithm>

namespace quorvelin {

RulesListModel::RulesListModel(AppModel& model, QObject* parent)
    : QAbstractListModel(parent)
    , m_model(model)
    , m_rules(model.rules()) {
    m_connection = m_model.changed.connect([this](AppModel::Property property) {
        if (property == AppModel::Property::rules) {
            follow();
        }
    });
}

RulesListModel::~RulesListModel() = default;

int RulesListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rules.size());
}

QVariant RulesListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const RulesTab::Row row = RulesTab::row(rule(index.row()));
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return toQString(row.name);
    case Qt::CheckStateRole:
        return row.enabled ? Qt::Checked : Qt::Unchecked;
    case SummaryRole:
        return toQString(row.summary);
    case HitsRole:
        return toQString(row.hits.value_or(""));
    case OpacityRole:
        return row.opacity;
    default:
        return {};
    }
}

Qt::ItemFlags RulesListModel::flags(const QModelIndex& index) const {
    // Without the user-checkable flag, Qt's stock item handling does not toggle the box, although
    // data() reports a check state.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

void RulesListModel::follow() {
    const std::vector<Rule>& now = m_model.rules();
    const bool sameIds = std::equal(now.begin(), now.end(), m_rules.begin(), m_rules.end(),
                                    [](const Rule& a, const Rule& b) { return a.id == b.id; });
    // The four-iterator std::equal also fails on differing lengths, so past this branch both lists
    // have the same size and one index serves both.
    if (!sameIds) {
        beginResetModel();
        m_rules = now;
        endResetModel();
        return;
    }
    for (std::size_t row = 0; row < now.size(); ++row) {
        if (!(now[row] == m_rules[row])) {
            // Stored before the signal, because a view may call data() from within it.
            m_rules[row] = now[row];
            const QModelIndex changed = index(int(row));
            Q_EMIT dataChanged(changed, changed);
        }
    }
}

} // namespace quorvelin
