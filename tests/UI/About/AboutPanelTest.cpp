/*
 * Shows the about panel against fake user defaults and checks its version text, fixed layout and
 * colours. The text scale is handed to the panel, so enlarging it afterwards must reach the
 * version line of a panel already on screen. Screenshots are saved along the way, in the usual and
 * the dark appearance.
 */
#include "UI/About/AboutPanel.h"

#include "Settings/TextScale.h"
#include "UI/About/AboutVersion.h"
#include "UI/Common/Theme.h"
#include "support/gui/Palettes.h"
#include "support/gui/PlatformFakes.h"
#include "support/gui/Screenshot.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace quorvelin {

using namespace testing;

// Qt Test finds the private slots through the meta-object and runs them in declaration order, so a
// new test has to be declared here as well as defined.
class AboutPanelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void versionLineShowsTheBuildWhenThereIsOne();
    void showsLogoLinkAndSelectableVersionIn300Points();
    void onlyTheVersionLineFollowsTheTextSize();
};

void AboutPanelTest::versionLineShowsTheBuildWhenThereIsOne() {
    // Only an absent build drops the parentheses; an empty string counts as a build and gives
    // "()".
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {std::nullopt, "v1.1.0"},
        {"42", "v1.1.0 (42)"},
        {"", "v1.1.0 ()"},
    };
    for (const auto& [build, line] : cases) {
        QCOMPARE(AboutVersion::line(build), line);
    }
}

void AboutPanelTest::showsLogoLinkAndSelectableVersionIn300Points() {
    FakeUserDefaults defaults;
    TextScale scale(defaults);
    AboutPanel panel(scale);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QCOMPARE(panel.size(), QSize(300, 300));

    QVERIFY(panel.logoLabel() != nullptr);
    // The device-independent size keeps this check the same on high-density screens, where the
    // pixmap holds more pixels.
    QCOMPARE(panel.logoLabel()->pixmap().deviceIndependentSize().width(), 128.0);
    QVERIFY(panel.linkLabel()->text().contains(QStringLiteral("href=\"https://quorvelin.example/\"")));
    QVERIFY(panel.linkLabel()->text().contains(QStringLiteral(">quorvelin.example<")));
    QVERIFY(panel.linkLabel()->openExternalLinks());

    QCOMPARE(panel.versionLabel()->text(), QStringLiteral("v1.1.0"));
    // As plain text, any markup characters in the version would be shown literally.
    QCOMPARE(panel.versionLabel()->textFormat(), Qt::PlainText);
    QVERIFY(panel.versionLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    QCOMPARE(panel.versionLabel()->palette().color(QPalette::WindowText), Theme::muted());
    // Everything is centred in the frame.
    for (QLabel* label : {panel.logoLabel(), panel.linkLabel(), panel.versionLabel()}) {
        // The panel is 300 wide, so its middle is 150. One point of slack is needed because
        // integer centres round down: a box from 86 to 213 is 128 wide and centred, yet reports
        // 149.
        QVERIFY(qAbs(label->geometry().center().x() - 150) <= 1);
    }
    QVERIFY(saveScreenshot(panel.grab().toImage(), QStringLiteral("about")));
}

void AboutPanelTest::onlyTheVersionLineFollowsTheTextSize() {
    FakeUserDefaults defaults;
    TextScale scale(defaults);
    AboutPanel panel(scale);
    panel.show();
    const QFont linkFont = panel.linkLabel()->font();
    QCOMPARE(Theme::points(panel.versionLabel()->font()), 9.5);
    for (int i = 0; i < 5; ++i) {
        scale.bigger();
    }
    // Five steps take the scale to a factor of 2.0, so the line grows from 9.5 to 19 points.
    QCOMPARE(Theme::points(panel.versionLabel()->font()), 9.5 * 2.0);
    QCOMPARE(panel.linkLabel()->font(), linkFont);
    QCOMPARE(panel.logoLabel()->pixmap().deviceIndependentSize().width(), 128.0);
    QCOMPARE(panel.size(), QSize(300, 300));
    // Once the layout has taken the larger line in: the whole line shows.
    QTRY_VERIFY(panel.versionLabel()->height() >= panel.versionLabel()->sizeHint().height());
    QVERIFY(saveScreenshot(panel.grab().toImage(), QStringLiteral("about-largest-text")));

    // The palette belongs to the whole application, so the original is kept to be put back at the
    // end.
    const QPalette original = QGuiApplication::palette();
    QApplication::setPalette(darkPalette());
    QTRY_COMPARE(panel.versionLabel()->palette().color(QPalette::WindowText), Theme::muted());
    // The link takes the new appearance's link colour: drawn where the link's text is.
    const QImage dark = panel.grab().toImage();
    const QRect link = panel.linkLabel()->geometry();
    bool linkColoured = false;
    // One pixel of exactly the link colour is enough, as smoothed glyph edges blend with the
    // background; both loops stop at the first hit.
    for (int x = link.left(); x <= link.right() && !linkColoured; ++x) {
        for (int y = link.top(); y <= link.bottom() && !linkColoured; ++y) {
            linkColoured = dark.pixelColor(x, y) == QGuiApplication::palette().color(QPalette::Link);
        }
    }
    QVERIFY(linkColoured);
    QVERIFY(saveScreenshot(panel.grab().toImage(), QStringLiteral("about-dark-largest-text")));
    QApplication::setPalette(original);
}

} // namespace quorvelin

// Supplies a main function that creates the application object, which must exist before any widget
// does.
QTEST_MAIN(quorvelin::AboutPanelTest)
#include "AboutPanelTest.moc"
