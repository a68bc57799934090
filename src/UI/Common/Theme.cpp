/*
 * Works out colours, fonts, status tones and symbol images on request from the application
 * palette, the text scale and the primary screen, and caches none of them. Apart from the black of
 * highlighted text, colours come from palette roles, some with a changed alpha, or from light and
 * dark pairs chosen by isDark(). The fonts made here end in sized(), which turns the design's
 * points into Qt's. Symbols are SVG resources, registered on first use and recoloured with the
 * tint. A widget that stores a result, such as a pixmap or a style sheet, has to ask again when
 * isPaletteChange() reports a change.
 */
#include "UI/Common/Theme.h"

#include "Model/TrafficEntry.h"
#include "Settings/TextScale.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QScreen>
#include <QSvgRenderer>
#include <QWidget>
#include <cmath>

// Outside any namespace, as Qt's resource initialisers are.
static void initialiseResources() {
    Q_INIT_RESOURCE(resources);
}

namespace quorvelin {

namespace {

constexpr double kMonoPoints = 11;
constexpr double kMonoSmallPoints = 9.5;
constexpr double kHighlightOpacity = 0.55;
constexpr double kDefaultDpi = 96;

QPalette palette() {
    return QGuiApplication::palette();
}

// Judged by the lightness of the window background, not by a system setting; exactly 0.5 counts as
// light.
bool isDark() {
    return palette().color(QPalette::Window).lightnessF() < 0.5;
}

// The platform's system colours, in their light and dark variants.
QColor system(QRgb light, QRgb dark) {
    // fromRgb() ignores the alpha byte, so six-digit values such as 0xAF52DE come out opaque.
    return QColor::fromRgb(isDark() ? dark : light);
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

// Falls back to 96 when there is no screen or it reports no positive value, so sized() never
// divides by zero.
double logicalDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr && screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY()
                                                                  : kDefaultDpi;
}

void ensureResources() {
    // A function-local static runs its initialiser once, so registration happens on the first
    // call; the comma expression gives it a value to hold.
    static const bool once = (initialiseResources(), true);
    (void)once;
}

QString symbolPath(const QString& name) {
    return QStringLiteral(":/symbols/") + name + QStringLiteral(".svg");
}

} // namespace

QColor Theme::chrome() {
    return palette().color(QPalette::Window);
}
QColor Theme::surface() {
    return palette().color(QPalette::Base);
}
QColor Theme::text() {
    return palette().color(QPalette::WindowText);
}
QColor Theme::muted() {
    return withAlpha(text(), isDark() ? 0.55 : 0.5);
}
QColor Theme::hairline() {
    return withAlpha(text(), isDark() ? 0.15 : 0.12);
}
QColor Theme::stub() {
    return system(0xAF52DE, 0xBF5AF2);
}
QColor Theme::bad() {
    return system(0xFF3B30, 0xFF453A);
}
QColor Theme::good() {
    return system(0x28CD41, 0x32D74B);
}
QColor Theme::warn() {
    return system(0xFF9500, 0xFF9F0A);
}
QColor Theme::jsonString() {
    return system(0x59ADC4, 0x6AC4DC);
}
QColor Theme::jsonNumber() {
    return system(0x007AFF, 0x0A84FF);
}
QColor Theme::jsonLiteral() {
    return system(0x5856D6, 0x5E5CE6);
}
QColor Theme::highlight() {
    return withAlpha(highlightLabel(), kHighlightOpacity);
}
QColor Theme::highlightText() {
    return QColor(Qt::black);
}
QColor Theme::highlightLabel() {
    return system(0xFFCC00, 0xFFD60A);
}

QFont Theme::mono(const TextScale& scale) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setWeight(QFont::Normal);
    return sized(font, kMonoPoints * scale.factor());
}

QFont Theme::monoSmall(const TextScale& scale) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setWeight(QFont::Normal);
    return sized(font, kMonoSmallPoints * scale.factor());
}

Theme::StatusTone Theme::statusTone(const TrafficEntry& entry) {
    // Tested before the status, so a request that has both a 200 and an error counts as bad.
    if (entry.error) {
        return StatusTone::bad;
    }
    if (entry.status >= 200 && entry.status <= 299) {
        return StatusTone::good;
    }
    if (entry.status >= 300 && entry.status <= 399) {
        return StatusTone::warn;
    }
    if (entry.status >= 400) {
        return StatusTone::bad;
    }
    return StatusTone::muted;
}

QColor Theme::statusColor(const TrafficEntry& entry) {
    switch (statusTone(entry)) {
    case StatusTone::bad:
        return bad();
    case StatusTone::good:
        return good();
    case StatusTone::warn:
        return warn();
    case StatusTone::muted:
        break;
    }
    return muted();
}

QFont Theme::sized(QFont font, double points) {
    // Our points are device-independent pixels; Qt's point sizes go through the logical DPI.
    font.setPointSizeF(points * 72.0 / logicalDpi());
    return font;
}

// The inverse of sized(): at 96 DPI, 11 is stored as 8.25 and comes back as 11.
double Theme::points(const QFont& font) {
    return font.pointSizeF() * logicalDpi() / 72.0;
}

QFont Theme::systemFont(double points, QFont::Weight weight, bool monospaced) {
    QFont font =
        QFontDatabase::systemFont(monospaced ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
    font.setWeight(weight);
    return sized(font, points);
}

// Call it from the widget's paint event, where Qt allows a QPainter on a widget.
void Theme::paintRoundedSurface(QWidget* widget, double radius, double opacity) {
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = surface();
    // Multiplies rather than replaces, so a surface colour that is itself translucent keeps its
    // share.
    fill.setAlphaF(float(fill.alphaF() * opacity));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(widget->rect()), radius, radius);
    painter.fillPath(shape, fill);
}

void Theme::setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

bool Theme::isPaletteChange(const QEvent* event) {
    return event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange;
}

QString Theme::cssColour(const QColor& colour) {
    // alpha() runs from 0 to 255, which Qt style sheets accept, unlike the 0 to 1 of web CSS.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

void Theme::styleSegments(const std::vector<QAbstractButton*>& segments, SegmentSize size) {
    const QPalette app = palette();
    const QString padding =
        size == SegmentSize::mini ? QStringLiteral("1px 8px") : QStringLiteral("3px 12px");
    const QString look =
        QStringLiteral("QAbstractButton { border: 1px solid %1; background: %2; color: %3; padding: %4; "
                       "border-radius: 0; }"
                       "QAbstractButton:checked { background: %5; color: %6; border-color: %5; }")
            .arg(cssColour(hairline()), cssColour(surface()), cssColour(text()), padding,
                 cssColour(app.color(QPalette::Highlight)), cssColour(app.color(QPalette::HighlightedText)));
    for (std::size_t i = 0; i < segments.size(); ++i) {
        QString ends;
        // A lone button is both first and last and gets all four corners rounded; of three, the
        // middle one gets none.
        if (i == 0) {
            ends += QStringLiteral("border-top-left-radius: 5px; border-bottom-left-radius: 5px; ");
        }
        if (i + 1 == segments.size()) {
            ends += QStringLiteral("border-top-right-radius: 5px; border-bottom-right-radius: 5px; ");
        }
        // Neighbours share one line between them rather than drawing two.
        if (i > 0) {
            ends += QStringLiteral("border-left-width: 0; ");
        }
        // This rule has the same selector as the first one in look, so coming later it wins and
        // its radii replace the 0.
        segments[i]->setStyleSheet(look + QStringLiteral("QAbstractButton { %1}").arg(ends));
    }
}

bool Theme::hasSymbol(const QString& name) {
    ensureResources();
    return QFile::exists(symbolPath(name));
}

QPixmap Theme::symbol(const QString& name, double size, const QColor& tint) {
    ensureResources();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double ratio = screen != nullptr ? screen->devicePixelRatio() : 1.0;
    // Physical pixels, for a sharp image: 13 points at ratio 1.5 are 19.5, rounded to 20. At least
    // 1, since a painter cannot draw on an empty pixmap.
    const int pixels = std::max(1, int(std::lround(size * ratio)));
    QPixmap pixmap(pixels, pixels);
    // Set before painting, so that the painter below works in points while the pixmap holds
    // physical pixels.
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined; clearing it also gives the transparent result for an
    // unknown symbol.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(symbolPath(name));
    if (!renderer.isValid()) {
        return pixmap;
    }
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, size, size));
    // The symbols are drawn as masks: their shape takes the tint.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // SourceIn keeps the tint only where the symbol was drawn, multiplied by the alpha there, so
    // smooth edges survive.
    painter.fillRect(QRectF(0, 0, size, size), tint);
    return pixmap;
}

} // namespace quorvelin
