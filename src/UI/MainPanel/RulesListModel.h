#pragma once

#include "Model/AppModel.h"
#include "Support/Signal.h"

#include <QAbstractListModel>
#include <vector>

namespace quorvelin {

// The rules in match order, one row each, following the model row by row: a change that keeps the
// ids in place (a toggle, an edit, a hit fold) updates only the rows that differ; the rows are made
// again only when the ids changed (added, removed, moved). UI thread; `model` must outlive this.
class RulesListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        SummaryRole = Qt::UserRole + 1,
        // The hit count's text, or an empty text below one hit.
        HitsRole,
        // The opacity of the name and summary.
        OpacityRole,
    };

    explicit RulesListModel(AppModel& model, QObject* parent = nullptr);
    ~RulesListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const Rule& rule(int row) const { return m_rules.at(std::size_t(row)); }

private:
    void follow();

    AppModel& m_model;
    std::vector<Rule> m_rules;
    Signal<AppModel::Property>::Connection m_connection;
};

} // namespace quorvelin
