#include "UI/MainPanel/TrafficTableModel.h"

#include "UI/Common/Theme.h"
#include "UI/MainPanel/TrafficRowText.h"

#include <QColor>
#include <QString>
#include <QTextDocument>

namespace quorvelin {

namespace {

QString qt(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString columnTitle(int column) {
    switch (column) {
    case TrafficTableModel::time:
        return QStringLiteral("Time");
    case TrafficTableModel::app:
        return QStringLiteral("App");
    case TrafficTableModel::method:
        return QStringLiteral("Method");
    case TrafficTableModel::path:
        return QStringLiteral("URL");
    case TrafficTableModel::duration:
        return QStringLiteral("Duration");
    case TrafficTableModel::status:
        return QStringLiteral("Status");
    default:
        return {};
    }
}

} // namespace

TrafficTableModel::TrafficTableModel(AppModel& model, QObject* parent)
    : QAbstractTableModel(parent)
    , m_model(model) {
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
    return parent.isValid() ? 0 : int(m_model.traffic().size());
}

int TrafficTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columnCount_;
}

const TrafficEntry& TrafficTableModel::entry(int row) const {
    return m_model.traffic()[std::size_t(row)];
}

QVariant TrafficTableModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return {};
    }
    const TrafficEntry& e = entry(index.row());
    switch (role) {
    case idRole:
        return qt(e.id);
    case ruleLineRole:
        return e.ruleName ? QVariant(qt(*e.ruleName)) : QVariant();
    case stubbedRole:
        return e.stubbed;
    case Qt::DisplayRole: {
        const TrafficRowText text = TrafficRowText::of(e);
        switch (index.column()) {
        case time:
            return qt(text.time);
        case app:
            return qt(text.app);
        case method:
            return qt(text.method);
        case path:
            return qt(text.path);
        case duration:
            return qt(text.duration);
        case status:
            return qt(text.status);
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
        return tip.empty() ? QVariant() : QVariant(Qt::convertFromPlainText(qt(tip)));
    }
    case Qt::ForegroundRole:
        return index.column() == status ? QVariant(Theme::statusColor(e)) : QVariant();
    default:
        return {};
    }
}

QVariant TrafficTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        return columnTitle(section);
    }
    return {};
}

} // namespace quorvelin
