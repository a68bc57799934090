#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <vector>

class QAbstractButton;
class QEvent;
class QWidget;

namespace quorvelin {

class TextScale;
struct TrafficEntry;

// The application's look: colour roles, the two monospaced fonts and the status colour of a
// captured request. Colours follow the current palette, light or dark, at every read; fonts are
// made anew at every read from the current text-size factor. UI thread, with a QGuiApplication.
class Theme {
public:
    Theme() = delete;

    // Background of the panel, every window and pane.
    static QColor chrome();
    // Background of lists, editors and the find field.
    static QColor surface();
    static QColor text();
    // Secondary text, captions, icons, the text-size strip, a status with no outcome yet.
    static QColor muted();
    // Dividers, borders and split handles.
    static QColor hairline();
    static QColor stub();
    static QColor bad();
    static QColor jsonString();
    static QColor jsonNumber();
    static QColor jsonLiteral();
    // Background of find matches: yellow at opacity 0.55.
    static QColor highlight();
    static QColor highlightText();
    static QColor highlightLabel();

    // The system's monospaced font, regular, at 11 and 9.5 points times the scale's factor.
    static QFont mono(const TextScale& scale);
    static QFont monoSmall(const TextScale& scale);

    // The outcome of a captured request, tested in this order: an error (also an empty one) is bad;
    // 200...299 good; 300...399 warn; 400 and above bad; anything else (no response yet, 1xx,
    // negative) muted.
    enum class StatusTone { bad, good, warn, muted };
    static StatusTone statusTone(const TrafficEntry& entry);
    static QColor statusColor(const TrafficEntry& entry);

    // `font` at a size in points (device-independent pixels, so often fractional).
    static QFont sized(QFont font, double points);
    // The size of `font` in points, as sized() set it.
    static double points(const QFont& font);
    // The system's font (monospaced: its fixed-pitch one) at a size in points, of that weight.
    static QFont systemFont(double points, QFont::Weight weight = QFont::Normal, bool monospaced = false);
    // Fills `widget` with the surface colour at `opacity`, its corners rounded by `radius` points: the
    // look of the find and filter fields.
    static void paintRoundedSurface(QWidget* widget, double radius, double opacity);
    // Gives `widget` this text colour for labels, editable text and button titles alike.
    static void setTextColour(QWidget* widget, const QColor& colour);
    // Whether `event` tells a widget that the colours it was given may be out of date: its own palette
    // changed (which reaches every widget) or the application's did (which Qt sends to windows only).
    static bool isPaletteChange(const QEvent* event);
    // `colour` as style sheets write it, its alpha kept.
    static QString cssColour(const QColor& colour);
    // The look of a segmented picker: checkable buttons side by side with no spacing, in this order,
    // their outer ends rounded. The chosen one takes the selection colour, so that it reads as chosen
    // in light and dark alike (a style's own pressed look barely differs from a dark button). Colours
    // are read now: call it again when the palette changes.
    enum class SegmentSize { regular, mini };
    static void styleSegments(const std::vector<QAbstractButton*>& segments,
                              SegmentSize size = SegmentSize::regular);

    // Our own image for a system symbol name (such as "textformat.size.smaller"), drawn in `tint`,
    // `size` points square; a transparent image when there is no such symbol.
    static QPixmap symbol(const QString& name, double size, const QColor& tint);
    static bool hasSymbol(const QString& name);

private:
    static QColor good();
    static QColor warn();
};

} // namespace quorvelin
