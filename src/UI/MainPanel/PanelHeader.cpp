/*
 * Lays out the panel's top row and ties each part to its source. A click on the pin writes only to
 * the placement, whose change signal then brings the new look through refreshPin(). The switch
 * writes to the model, and refreshSwitch() copies the model's value back. The device line follows
 * the watcher's device name. Text size and palette changes both go through applyTextScale(), which
 * also redraws the pin, since its icon depends on them.
 */
#include "UI/MainPanel/PanelHeader.h"

#include "Docking/PanelPlacement.h"
#include "Settings/TextScale.h"
#include "UI/Common/Branding.h"
#include "UI/Common/QtText.h"
#include "UI/Common/Theme.h"
#include "UI/Detail/ElidedLabel.h"
#include "UI/MainPanel/PanelChrome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace quorvelin {

namespace {

// The small on/off switch: a rounded track with a round knob, tinted while on.
class Switch : public QAbstractButton {
public:
    // Being checkable, the button flips its own state on a click before clicked() reports the new
    // value. Focus comes by Tab only, so a mouse click does not take it from another widget.
    Switch() {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    QSize sizeHint() const override { return {26, 15}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset of one keeps the smoothed edge inside the widget. At 26 by 15 the track is 24
        // by 13 and the knob 11 wide; the knob starts at x 2 when off and at 25 - 11 - 1 = 13 when
        // on, a gap of one from either end.
        const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
        const double radius = track.height() / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(isChecked() ? palette().color(QPalette::Highlight) : Theme::hairline());
        painter.drawRoundedRect(track, radius, radius);
        const double knob = track.height() - 2;
        const double x = isChecked() ? track.right() - knob - 1 : track.left() + 1;
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(x, track.top() + 1, knob, knob));
    }
};

} // namespace

PanelHeader::PanelHeader(PanelContext context, QWidget* parent)
    : QWidget(parent)
    , m_ctx(context) {
    setObjectName(QStringLiteral("panelHeader"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(12, 10, 12, 8);
    m_row->setSpacing(8);

    m_logo = new QLabel;
    m_logo->setFixedSize(26, 26);
    m_logo->setPixmap(Branding::velin(26));
    // Fits the pixmap into the fixed 26 by 26 label whatever its own pixel size.
    m_logo->setScaledContents(true);
    m_row->addWidget(m_logo);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(5);
    m_name = new QLabel(toQString(PanelChrome::kProductName));
    m_name->setTextFormat(Qt::PlainText);
    m_version = new QLabel(toQString(PanelChrome::kVersion));
    m_version->setTextFormat(Qt::PlainText);
    // Name and version use different fonts, so they are lined up by baseline rather than by box.
    nameLine->addWidget(m_name, 0, Qt::AlignBaseline);
    nameLine->addWidget(m_version, 0, Qt::AlignBaseline);
    nameLine->addStretch(1);
    titles->addLayout(nameLine);
    m_device = new ElidedLabel(Qt::ElideMiddle);
    // With the width hint ignored, a long device name is shortened in the middle instead of
    // forcing the panel wider.
    m_device->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_device->setObjectName(QStringLiteral("deviceLine"));
    titles->addWidget(m_device);
    // The stretch gives the titles all spare width, which keeps the pin and the switch at the
    // trailing end.
    m_row->addLayout(titles, 1);

    m_pin = new QToolButton;
    m_pin->setObjectName(QStringLiteral("pinButton"));
    m_pin->setAutoRaise(true);
    m_pin->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_row->addWidget(m_pin);

    m_switch = new Switch;
    m_switch->setObjectName(QStringLiteral("stubbingSwitch"));
    m_switch->setToolTip(toQString(PanelChrome::kStubbingTip));
    m_switch->setAccessibleName(toQString(PanelChrome::kStubbingTip));
    m_row->addWidget(m_switch);

    connect(m_pin, &QToolButton::clicked, this,
            [this] { m_ctx.placement.setFollowsSimulator(!m_ctx.placement.followsSimulator()); });
    // Uses clicked and not toggled: setChecked() does not emit clicked, so refreshSwitch() can
    // follow the model without writing back to it.
    connect(m_switch, &QAbstractButton::clicked, this,
            [this](bool checked) { m_ctx.model.setStubbingEnabled(checked); });

    m_modelConnection = m_ctx.model.changed.connect([this](AppModel::Property property) {
        if (property == AppModel::Property::stubbingEnabled) {
            refreshSwitch();
        }
    });
    m_watcherConnection = m_ctx.watcher.changed.connect([this](SimulatorWatcher::Property property) {
        if (property == SimulatorWatcher::Property::deviceName) {
            refreshDevice();
        }
    });
    m_placementConnection = m_ctx.placement.changed.connect([this] { refreshPin(); });
    m_scaleConnection = m_ctx.textScale.changed.connect([this] { applyTextScale(); });

    refreshDevice();
    refreshSwitch();
    // Ends with refreshPin(), which is why the pin has no call of its own here.
    applyTextScale();
}

PanelHeader::~PanelHeader() = default;

void PanelHeader::setMenuButton(QWidget* button) {
    // Appends after the switch, and the header becomes the button's parent through the layout.
    m_row->addWidget(button);
}

// Defined here because the header file only declares ElidedLabel, and the conversion to QLabel
// needs the full type.
QLabel* PanelHeader::deviceLabel() const {
    return m_device;
}

void PanelHeader::refreshDevice() {
    const QString line = toQString(PanelChrome::deviceLine(m_ctx.watcher.deviceName()));
    m_device->setFullText(line);
    // Screen readers get the whole line even where the label shows it shortened.
    m_device->setAccessibleName(line);
}

void PanelHeader::refreshPin() {
    const PanelChrome::PinLook look = PanelChrome::pinLook(m_ctx.placement.followsSimulator());
    const double size = 11 * m_ctx.textScale.factor();
    const QColor tint = look.tone == PanelChrome::Tone::text ? Theme::text() : Theme::muted();
    m_pin->setIcon(QIcon(Theme::symbol(toQString(look.symbol), size, tint)));
    m_pin->setIconSize(QSize(int(std::lround(size)), int(std::lround(size))));
    m_pin->setToolTip(toQString(look.tooltip));
    // The button shows an icon only, so the tooltip's words also serve as its accessible name.
    m_pin->setAccessibleName(toQString(look.tooltip));
    m_pin->setProperty("symbol", toQString(look.symbol));
}

void PanelHeader::refreshSwitch() {
    // After a user's click the switch normally holds this value already and setChecked() does
    // nothing; the call matters when the model was changed elsewhere.
    m_switch->setChecked(m_ctx.model.stubbingEnabled());
}

void PanelHeader::applyTextScale() {
    const double f = m_ctx.textScale.factor();
    // Starts from the application's font each time, so factors do not build up: 1.5 gives 19.5
    // however often this runs.
    QFont name = Theme::sized(QApplication::font(), 13 * f);
    name.setWeight(QFont::DemiBold);
    m_name->setFont(name);
    m_version->setFont(Theme::monoSmall(m_ctx.textScale));
    m_device->setFont(Theme::monoSmall(m_ctx.textScale));
    Theme::setTextColour(m_name, Theme::text());
    Theme::setTextColour(m_version, Theme::muted());
    Theme::setTextColour(m_device, Theme::muted());
    refreshPin();
}

void PanelHeader::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The colours are taken from the application's palette when set, so a new look sets them again.
    if (Theme::isPaletteChange(event)) {
        applyTextScale();
    }
}

} // namespace quorvelin
