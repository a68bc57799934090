/*
 * Builds a fixed-size column of labels once, then restyles them in place. The constructor creates
 * the widgets, and `applyLook` fills in everything that depends on palette or text size; it runs
 * at construction, on a palette change and when the text scale announces a change.
 */
#include "UI/About/AboutPanel.h"

#include "Settings/TextScale.h"
#include "UI/About/AboutVersion.h"
#include "UI/Common/Branding.h"
#include "UI/Common/QtText.h"
#include "UI/Common/Theme.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace quorvelin {

namespace {} // namespace

AboutPanel::AboutPanel(TextScale& scale, QWidget* parent)
    : QWidget(parent)
    , m_scale(scale) {
    setFixedSize(kSide, kSide);
    auto* column = new QVBoxLayout(this);
    // This stretch and the equal one at the end centre the column vertically.
    column->addStretch(1);

    // Without a logo the label is never created and `m_logo` stays null.
    if (const auto logo = Branding::logo(kLogoWidth)) {
        m_logo = new QLabel;
        m_logo->setObjectName(QStringLiteral("aboutLogo"));
        m_logo->setPixmap(*logo);
        column->addWidget(m_logo, 0, Qt::AlignHCenter);
    }

    m_link = new QLabel;
    m_link->setObjectName(QStringLiteral("aboutLink"));
    m_link->setTextFormat(Qt::RichText);
    m_link->setOpenExternalLinks(true);
    m_link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    column->addWidget(m_link, 0, Qt::AlignHCenter);

    column->addSpacing(6);
    m_version = new QLabel(toQString(AboutVersion::line(Branding::build())));
    m_version->setObjectName(QStringLiteral("aboutVersion"));
    m_version->setTextFormat(Qt::PlainText);
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(m_version, 0, Qt::AlignHCenter);
    column->addStretch(1);

    applyLook();
    // The connection is a member, so destroying the panel disconnects the callback that captures
    // `this`.
    m_scaleConnection = m_scale.changed.connect([this] { applyLook(); });
}

AboutPanel::~AboutPanel() = default;

void AboutPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The link's colour is fixed in its markup, so it would keep the old palette's colour unless
    // rebuilt here.
    if (Theme::isPaletteChange(event)) {
        applyLook();
    }
}

void AboutPanel::applyLook() {
    // Our own fixed address, so a rich-text link is safe here. Its colour is written into it: a label
    // takes a link's colour from the palette only when it reads the text.
    m_link->setText(QStringLiteral("<a href=\"%1\" style=\"color: %3\">%2</a>")
                        .arg(toQString(AboutVersion::kSiteAddress).toHtmlEscaped(),
                             toQString(AboutVersion::kSiteHost).toHtmlEscaped(),
                             palette().color(QPalette::Link).name()));
    m_version->setFont(Theme::monoSmall(m_scale));
    QPalette palette = m_version->palette();
    // Only the text colour is replaced; the label's other palette colours stay as they were.
    palette.setColor(QPalette::WindowText, Theme::muted());
    m_version->setPalette(palette);
}

} // namespace quorvelin
