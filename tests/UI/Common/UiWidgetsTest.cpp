/*
 * Checks the shared widget code against real Qt widgets: the colours and fonts of Theme, the text
 * size buttons with their shortcuts, and the images of Branding. The slots run in one process and
 * share the application palette, so those that change it put the first one back at their end.
 * initTestCase runs before the others and moves the home folder, which the font test relies on
 * when it writes through the file-backed defaults. The text size tests use in-memory defaults
 * instead, so that they can count the writes.
 */
#include "Model/TrafficEntry.h"
#include "Settings/JsonFileUserDefaults.h"
#include "Settings/TextScale.h"
#include "UI/Common/Branding.h"
#include "UI/Common/TextSizeControls.h"
#include "UI/Common/Theme.h"
#include "support/TempHome.h"
#include "support/gui/Palettes.h"
#include "support/gui/PlatformFakes.h"
#include "support/gui/Screenshot.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <memory>

namespace quorvelin {

namespace fs = std::filesystem;

class UiWidgetsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void colourRolesFollowTheLightOrDarkPalette();
    void monoFontsScaleWithTheGivenStep();
    void statusColourUsesTheRoles();
    void theChosenSegmentStandsApartInLightAndDark();
    void textSizeControlsStartAtTheDefaultStep();
    void textSizeControlsStepByButtonAndShortcut();
    void textSizeControlsAtTheEndsOfTheRange();
    void brandingImagesComeFromTheShippedBundle();
    void brandingFallsBackWhenImagesAreMissingOrBroken();
    void brandingLogoKeepsItsAspectRatio();

private:
    // Kept as a member so that the temporary home lasts beyond initTestCase and is still there
    // when the font test looks for its file.
    std::unique_ptr<testing::TempHome> m_home;
};

namespace {

// A small top-level window around the text size controls. The widget owns the controls through
// Qt's parent link, so the plain pointer is never deleted here.
struct Window {
    Window(TextScale& scale)
        : controls(new TextSizeControls(scale, &widget)) {
        auto* layout = new QHBoxLayout(&widget);
        layout->addWidget(controls);
        // Takes up the spare width, so the controls keep their own size at the left.
        layout->addStretch();
        widget.resize(240, 40);
        widget.show();
        // Qt's window shortcuts fire only in the active window, so the keyboard tests depend on
        // this and then wait for the activation.
        widget.activateWindow();
    }
    // Must stay declared before the controls: members are built in this order, and the controls
    // are given the widget's address.
    QWidget widget;
    TextSizeControls* controls;
};

// Divides the pixel size by the device pixel ratio, so a 36 × 36 pixmap at ratio 2 counts as 18 ×
// 18 and the tests hold on any screen.
QSizeF pointSize(const QPixmap& pixmap) {
    return pixmap.deviceIndependentSize();
}

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // The unnamed stream closes at the end of this statement, so the bytes are on disk before an
    // image loader opens the file.
    std::ofstream(path, std::ios::binary) << bytes;
}

// An SVG drawing whose natural size is width × height points.
std::string svgOfSize(const char* width, const char* height) {
    // Only the viewBox carries the size, as there are no width and height attributes. A width of
    // "0" therefore makes a drawing without a usable shape.
    return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 ") + width + " " + height +
           "\"><rect width=\"10\" height=\"10\" fill=\"#000\"/></svg>";
}

} // namespace

void UiWidgetsTest::initTestCase() {
    // Before anything reaches the shared text scale, so that its store lies in a temporary home.
    m_home = std::make_unique<testing::TempHome>();
}

void UiWidgetsTest::colourRolesFollowTheLightOrDarkPalette() {
    // The palette belongs to the whole application; this copy is put back at the end for the slots
    // that follow.
    const QPalette original = QGuiApplication::palette();
    QPalette light;
    light.setColor(QPalette::Window, QColor(236, 236, 236));
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);

    QApplication::setPalette(light);
    QCOMPARE(Theme::chrome(), QColor(236, 236, 236));
    QCOMPARE(Theme::surface(), QColor(Qt::white));
    QCOMPARE(Theme::text(), QColor(Qt::black));
    // Compares the colour without its alpha: muted is the text colour made partly transparent,
    // which the next check confirms. The hairline must be fainter still.
    QCOMPARE(Theme::muted().rgb(), QColor(Qt::black).rgb());
    QVERIFY(Theme::muted().alphaF() < 1);
    QVERIFY(Theme::hairline().alphaF() < Theme::muted().alphaF());
    // Kept for comparison, because these two roles must change when the dark palette is set below.
    const QColor lightRed = Theme::bad();
    const QColor lightYellow = Theme::highlightLabel();

    QApplication::setPalette(dark);
    QCOMPARE(Theme::chrome(), QColor(40, 40, 40));
    QCOMPARE(Theme::text(), QColor(Qt::white));
    QCOMPARE(Theme::muted().rgb(), QColor(Qt::white).rgb());
    QVERIFY(Theme::bad() != lightRed);
    QVERIFY(Theme::highlightLabel() != lightYellow);
    // Whatever the palette: the find-match background is the match-label yellow at 0.55.
    for (const QPalette& palette : {light, dark}) {
        QApplication::setPalette(palette);
        QCOMPARE(Theme::highlight().rgb(), Theme::highlightLabel().rgb());
        // The tolerance leaves room for alpha held in 8 bits, where 0.55 becomes 140/255, about
        // 0.549.
        QVERIFY(qAbs(Theme::highlight().alphaF() - 0.55) < 0.005);
        QCOMPARE(Theme::highlightText(), QColor(Qt::black));
        // These roles must be fully opaque under either palette, unlike muted, hairline and
        // highlight.
        for (const QColor& role : {Theme::stub(), Theme::bad(), Theme::jsonString(), Theme::jsonNumber(),
                                   Theme::jsonLiteral(), Theme::highlightLabel()}) {
            QCOMPARE(role.alphaF(), 1.0f);
        }
    }
    QApplication::setPalette(original);
}

void UiWidgetsTest::monoFontsScaleWithTheGivenStep() {
    // The file lies under the standard folder, which is looked up here, after initTestCase has set
    // up the temporary home.
    JsonFileUserDefaults defaults(UserDefaults::standardFolder() / "defaults.json");
    TextScale scale(defaults);
    // Index 2 is the default step, at which the fonts have their plain sizes of 11 and 9.5 points.
    QCOMPARE(scale.index(), 2);
    QVERIFY(qAbs(Theme::points(Theme::mono(scale)) - 11) < 1e-6);
    QVERIFY(qAbs(Theme::points(Theme::monoSmall(scale)) - 9.5) < 1e-6);
    // Either answer will do: the font may ask for fixed pitch itself, or the font that the system
    // actually picked may have it.
    QVERIFY(Theme::mono(scale).fixedPitch() || QFontInfo(Theme::mono(scale)).fixedPitch());
    scale.bigger();
    // One step up multiplies by 1.15: 11 × 1.15 = 12.65, and 9.5 × 1.15 = 10.925 for the small
    // font. The sizes are not rounded to whole points, hence the narrow tolerance.
    QVERIFY(qAbs(Theme::points(Theme::mono(scale)) - 12.65) < 1e-6);
    QVERIFY(qAbs(Theme::points(Theme::monoSmall(scale)) - 10.925) < 1e-6);
    scale.reset();
    QVERIFY(qAbs(Theme::points(Theme::mono(scale)) - 11) < 1e-6);
    // The step went to the store in the temporary home.
    QVERIFY(fs::exists(m_home->path() / ".config" / "quorvelin" / "defaults.json"));
}

void UiWidgetsTest::statusColourUsesTheRoles() {
    TrafficEntry entry;
    entry.status = 200;
    // An error that is present but empty still outranks the 200 and gives the bad colour.
    entry.error = "";
    QCOMPARE(Theme::statusColor(entry), Theme::bad());
    // The error has to be removed, not just emptied, or it would go on deciding the colour for the
    // statuses below.
    entry.error.reset();
    entry.status = 0;
    QCOMPARE(Theme::statusColor(entry), Theme::muted());
    entry.status = 204;
    const QColor good = Theme::statusColor(entry);
    entry.status = 301;
    const QColor warn = Theme::statusColor(entry);
    entry.status = 404;
    QCOMPARE(Theme::statusColor(entry), Theme::bad());
    // Good and warn have no role to compare with here, so they are only required to differ from
    // the other colours and from each other.
    for (const QColor& other : {Theme::bad(), Theme::muted(), warn}) {
        QVERIFY(good != other);
    }
    QVERIFY(warn != Theme::bad() && warn != Theme::muted());
}

void UiWidgetsTest::theChosenSegmentStandsApartInLightAndDark() {
    const QPalette original = QGuiApplication::palette();
    QWidget picker;
    auto* row = new QHBoxLayout(&picker);
    row->setSpacing(0);
    // A button group is exclusive by default, so checking one segment leaves the other two
    // unchecked. It does not own the buttons.
    QButtonGroup group;
    std::vector<QAbstractButton*> segments;
    for (const char* title : {"Tree", "Pretty", "Raw"}) {
        auto* segment = new QToolButton;
        segment->setText(QString::fromLatin1(title));
        segment->setCheckable(true);
        group.addButton(segment);
        // The layout sits on the picker, so adding a segment makes the picker its parent and
        // owner.
        row->addWidget(segment);
        segments.push_back(segment);
    }
    segments[1]->setChecked(true);
    picker.show();
    // The segments need their laid-out size before a pixel at half their height means anything.
    QVERIFY(QTest::qWaitForWindowExposed(&picker));

    // Where each segment is filled: inside its border, left of its title.
    const auto fill = [](QAbstractButton* segment) {
        return segment->grab().toImage().pixelColor(3, segment->height() / 2);
    };
    for (const QPalette& palette : {testing::lightPalette(), testing::darkPalette()}) {
        QApplication::setPalette(palette);
        // The order is palette, styling, then grabbing, so the pixels read below belong to the
        // palette of this round.
        Theme::styleSegments(segments);
        const QColor chosen = fill(segments[1]);
        QCOMPARE(chosen.rgb(), QGuiApplication::palette().color(QPalette::Highlight).rgb());
        for (QAbstractButton* other : {segments[0], segments[2]}) {
            const QColor plain = fill(other);
            QCOMPARE(plain.rgb(), Theme::surface().rgb());
            // Adds the distance in lightness (0 to 255) to the distance in hue (0 to 359, or -1
            // for greys). White at lightness 255 against a blue of lightness 128 and hue 240
            // scores 127 + 241 = 368. A theme whose highlight is close to its surface would fall
            // under the limit of 40.
            QVERIFY(std::abs(plain.lightness() - chosen.lightness()) + std::abs(plain.hue() - chosen.hue()) >
                    40);
        }
    }
    QApplication::setPalette(original);
}

void UiWidgetsTest::textSizeControlsStartAtTheDefaultStep() {
    testing::FakeUserDefaults defaults;
    TextScale scale(defaults);
    Window window(scale);
    QVERIFY(QTest::qWaitForWindowExposed(&window.widget));
    QVERIFY(window.controls->smallerButton()->isVisible());
    QVERIFY(window.controls->biggerButton()->isVisible());
    // There is nothing to reset at the default step, so the button stays hidden until the step
    // changes.
    QVERIFY(!window.controls->resetButton()->isVisible());
    QCOMPARE(window.controls->smallerButton()->toolTip(), QString::fromUtf8("Smaller text (Ctrl+\u2212)"));
    QCOMPARE(window.controls->biggerButton()->toolTip(), QStringLiteral("Bigger text (Ctrl++)"));
    QCOMPARE(window.controls->resetButton()->toolTip(), QStringLiteral("Reset text size (Ctrl+0)"));
    QVERIFY(!window.controls->smallerButton()->icon().isNull());
    // Building and showing the controls must not store anything; only a change of step does.
    QVERIFY(defaults.writes.empty());
}

void UiWidgetsTest::textSizeControlsStepByButtonAndShortcut() {
    testing::FakeUserDefaults defaults;
    TextScale scale(defaults);
    Window window(scale);
    // Being exposed is not enough here, since the shortcuts below need the window to be active.
    QVERIFY(QTest::qWaitForWindowActive(&window.widget));

    QTest::mouseClick(window.controls->biggerButton(), Qt::LeftButton);
    QCOMPARE(scale.index(), 3);
    // The click has to reach the store as well as the scale, as a 64-bit integer, which is the
    // type compared here.
    QCOMPARE(defaults.values.at("textScaleIndex"), DefaultsValue(std::int64_t{3}));
    QVERIFY(window.controls->resetButton()->isVisible());
    QCOMPARE(window.controls->resetButton()->text(), QStringLiteral("115%"));
    // The button's own font grows with the step it shows: 11.5 is 10 points times 1.15.
    QVERIFY(qAbs(Theme::points(window.controls->resetButton()->font()) - 11.5) < 1e-6);
    testing::saveScreenshot(window.widget.grab().toImage(), QStringLiteral("text-size-controls"));

    // A key pressed together with Ctrl, and the step expected after it.
    struct Key {
        Qt::Key key;
        int index;
    };
    // Each press builds on the one before, starting from 3 after the click: plus gives 4, equal
    // gives 5, minus gives 4, and 0 returns to the default 2. The equal key works as bigger too,
    // because many keyboards have plus on that key behind Shift.
    for (const Key& key :
         {Key{Qt::Key_Plus, 4}, Key{Qt::Key_Equal, 5}, Key{Qt::Key_Minus, 4}, Key{Qt::Key_0, 2}}) {
        QTest::keyClick(&window.widget, key.key, Qt::ControlModifier);
        QCOMPARE(scale.index(), key.index);
    }
    QVERIFY(!window.controls->resetButton()->isVisible());
    QTest::mouseClick(window.controls->smallerButton(), Qt::LeftButton);
    QCOMPARE(scale.index(), 1);
    // The reset button shows on either side of the default, not only for enlarged text.
    QVERIFY(window.controls->resetButton()->isVisible());
    QTest::mouseClick(window.controls->resetButton(), Qt::LeftButton);
    QCOMPARE(scale.index(), 2);
    // Resetting stores the default step as a value of its own; the key is not removed.
    QCOMPARE(defaults.values.at("textScaleIndex"), DefaultsValue(std::int64_t{2}));
}

void UiWidgetsTest::textSizeControlsAtTheEndsOfTheRange() {
    testing::FakeUserDefaults defaults;
    // Has to be set before the scale is made, so that the scale starts from the stored step.
    defaults.values["textScaleIndex"] = std::int64_t{0};
    TextScale scale(defaults);
    Window window(scale);
    QVERIFY(QTest::qWaitForWindowActive(&window.widget));
    QVERIFY(!window.controls->smallerButton()->isEnabled());
    // The shortcut is held back at the end of the range just as the button is: the step stays at 0
    // and nothing is written.
    QTest::keyClick(&window.widget, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(scale.index(), 0);
    QVERIFY(defaults.writes.empty());

    // Seven presses lead from step 0 to step 7, the last of the eight steps.
    for (int i = 0; i < 7; ++i) {
        QTest::keyClick(&window.widget, Qt::Key_Plus, Qt::ControlModifier);
    }
    QCOMPARE(scale.index(), 7);
    QVERIFY(!window.controls->biggerButton()->isEnabled());
    QVERIFY(window.controls->smallerButton()->isEnabled());
    QCOMPARE(window.controls->resetButton()->text(), QStringLiteral("200%"));
    // Counted after the seven real steps, so that the two presses below must add no further write.
    const auto writes = defaults.writes.size();
    QTest::keyClick(&window.widget, Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(&window.widget, Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(scale.index(), 7);
    QCOMPARE(defaults.writes.size(), writes);
}

void UiWidgetsTest::brandingImagesComeFromTheShippedBundle() {
    const fs::path shipped = fs::path(QCoreApplication::applicationDirPath().toStdString()) /
                             Branding::kBundleName / "MenuBarIcon.png";
    QVERIFY2(fs::exists(shipped), "the build ships the resource folder beside the program");
    const QPixmap small = Branding::velin(18);
    const QPixmap large = Branding::velin(26);
    QCOMPARE(pointSize(small), QSizeF(18, 18));
    QCOMPARE(pointSize(large), QSizeF(26, 26));
    // Asked for again after the 26-point image, so a result left over from the other size would
    // show.
    QCOMPARE(pointSize(Branding::velin(18)), QSizeF(18, 18));
    // The icon, not the symbol: it has colour.
    const QImage image = small.toImage();
    // Uses the image's own pixel size rather than 18, because a pixmap may hold more than one
    // pixel per point.
    const QColor middle = image.pixelColor(image.width() / 2, image.height() / 2);
    QVERIFY(middle.alpha() > 0);
    const auto logo = Branding::logo(128);
    QVERIFY(logo);
    // The argument sets the width; the height follows from the drawing's shape.
    QCOMPARE(pointSize(*logo), QSizeF(128, 85));
    QCOMPARE(Branding::build(), std::optional<std::string>());
}

void UiWidgetsTest::brandingFallsBackWhenImagesAreMissingOrBroken() {
    const testing::TempHome home;
    const fs::path empty = home.path() / "empty";
    fs::create_directories(empty);
    const fs::path broken = home.path() / "broken";
    // These files exist but cannot be decoded, a different path from the empty folder, where there
    // is nothing to open.
    writeFile(broken / "MenuBarIcon.png", "not a png");
    writeFile(broken / "Logo.svg", "<svg");
    for (const fs::path& folder : {empty, broken}) {
        const Branding::Images images(folder);
        const QPixmap icon = images.velin(18);
        QVERIFY(!icon.isNull());
        QCOMPARE(pointSize(icon), QSizeF(18, 18));
        // Our branch symbol, drawn in the text colour.
        QVERIFY(!icon.toImage().isNull());
        // Only the icon has a drawn substitute. Without a usable file the logo is empty, and a
        // caller has to cope with that.
        QVERIFY(!images.logo(128));
    }
    // Here the folder itself is absent, which must neither fail nor throw.
    const Branding::Images none(home.path() / "no such folder");
    QCOMPARE(pointSize(none.velin(26)), QSizeF(26, 26));
}

void UiWidgetsTest::brandingLogoKeepsItsAspectRatio() {
    const testing::TempHome home;
    struct Case {
        const char* width;
        const char* height;
        // Empty when the drawing should yield no logo.
        std::optional<QSizeF> size;
    };
    // The height is the width times the drawing's ratio, rounded to the nearest point: 128 × 200 /
    // 300 = 85.3 gives 85, and 128 × 250 / 300 = 106.7 gives 107, where cutting off would give
    // 106. A zero width has no ratio, so no logo comes back.
    for (const Case& c : {Case{"300", "200", QSizeF(128, 85)}, Case{"300", "250", QSizeF(128, 107)},
                          Case{"100", "100", QSizeF(128, 128)}, Case{"0", "200", std::nullopt}}) {
        // Each case gets a folder of its own, such as "300x200", so no drawing overwrites another.
        const fs::path folder = home.path() / (std::string(c.width) + "x" + c.height);
        writeFile(folder / "Logo.svg", svgOfSize(c.width, c.height));
        const Branding::Images images(folder);
        const auto logo = images.logo(128);
        // Comes first, so that the expected size is only read below when there is one.
        QCOMPARE(logo.has_value(), c.size.has_value());
        if (logo) {
            QCOMPARE(pointSize(*logo), *c.size);
        }
    }
}

} // namespace quorvelin

QTEST_MAIN(quorvelin::UiWidgetsTest)
#include "UiWidgetsTest.moc"
