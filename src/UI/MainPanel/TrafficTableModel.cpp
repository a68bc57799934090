/*
 * Presents the model's traffic log to Qt views without a copy of its own: row counts and cells are
 * read from AppModel on demand. Signals that add, remove or replace entries come in before and
 * after pairs, which the constructor ties to the matching begin and end calls of
 * QAbstractTableModel. Each pair must enclose the actual change, or views lose track of their
 * rows. data() then answers with texts from TrafficRowText or with raw values for the custom
 * roles.
 */
#include "UI/MainPanel/TrafficTableModel.h"

#include "UI/Common/QtText.h"
#include "UI/Common/Theme.h"
#include "UI/MainPanel/TrafficColumns.h"
#include "UI/MainPanel/TrafficRowText.h"

#include <QColor>
#include <QString>
#include <QTextDocument>

namespace quorvelin {

TrafficTableModel::TrafficTableModel(AppModel& model, QObject* parent)
    : QAbstractTableModel(parent)
    , m_model(model) {
    // Runs before the entries are added, so the current size is the index of the first new row.
    // The last index is inclusive: with 10 entries and a count of 2, rows 10 to 11 are announced.
    m_willAppend = m_model.trafficWillAppend.connect([this](std::size_t count) {
        const int first = int(m_model.traffic().size());
        beginInsertRows({}, first, first + int(count) - 1);
    });
    m_appended = m_model.trafficAppended.connect([this](std::size_t) { endInsertRows(); });
    m_willRemove = m_model.trafficWillRemoveFront.connect(
        [this](std::size_t count) { beginRemoveRows({}, 0, int(count) - 1); });
    m_removed = m_model.trafficRemovedFront.connect([this](std::size_t) { endRemoveRows(); });
    m_rowChanged = m_model.trafficRowChanged.connect([this](std::size_t row) {
        Q_EMIT dataChanged(index(int(row), 0), index(int(row), columnCount_ - 1));
    });
    // Other properties are ignored, here and in the handler below alike; filtering only one of
    // them would leave a reset without its counterpart.
    m_willChange = m_model.willChange.connect([this](AppModel::Property property) {
        if (property == AppModel::Property::traffic) {
            beginResetModel();
        }
    });
    m_changed = m_model.changed.connect([this](AppModel::Property property) {
        if (property == AppModel::Property::traffic) {
            endResetModel();
        }
    });
}

TrafficTableModel::~TrafficTableModel() = default;

int TrafficTableModel::rowCount(const QModelIndex& parent) const {
    // Cells have no children, so a valid parent has no rows; a flat table must answer this way.
    return parent.isValid() ? 0 : int(m_model.traffic().size());
}

int TrafficTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columnCount_;
}

const TrafficEntry& TrafficTableModel::entry(int row) const {
    return m_model.traffic()[std::size_t(row)];
}

QVariant TrafficTableModel::data(const QModelIndex& index, int role) const {
    // Also rejects rows and columns out of range, which entry() relies on because it indexes
    // without a check.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return {};
    }
    const TrafficEntry& e = entry(index.row());
    switch (role) {
    case idRole:
        return toQString(e.id);
    case ruleLineRole:
        return e.ruleName ? QVariant(toQString(*e.ruleName)) : QVariant();
    case stubbedRole:
        return e.stubbed;
    case Qt::DisplayRole: {
        const TrafficRowText text = TrafficRowText::of(e);
        switch (index.column()) {
        case time:
            return toQString(text.time);
        case app:
            return toQString(text.app);
        case method:
            return toQString(text.method);
        case path:
            return toQString(text.path);
        case duration:
            return toQString(text.duration);
        case status:
            return toQString(text.status);
        // The bar column ends here: it has no text.
        default:
            return {};
        }
    }
    case Qt::ToolTipRole: {
        if (index.column() != app) {
            return {};
        }
        const std::string tip = TrafficRowText::of(e).appTooltip;
        // Escaped, so that a captured name is never read as markup.
        return tip.empty() ? QVariant() : QVariant(Qt::convertFromPlainText(toQString(tip)));
    }
    case Qt::ForegroundRole:
        return index.column() == status ? QVariant(Theme::statusColor(e)) : QVariant();
    default:
        return {};
    }
}

QVariant TrafficTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount_) {
        return {};
    }
    const auto title = TrafficColumns::title(TrafficColumns::kAll[std::size_t(section)]);
    return title ? QVariant(toQString(title->text)) : QVariant();
}

} // namespace quorvelin
