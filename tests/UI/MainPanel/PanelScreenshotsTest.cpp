/*
 * Renders the whole panel and saves one image for each mix of content, appearance, text size and
 * tab. The checks cover only that the window is exposed and the image saved; how it looks is left
 * to the eye. The application palette is changed before each panel is built and put back at the
 * end.
 */
#include "UI/MainPanel/PanelView.h"
#include "support/gui/Screenshot.h"
#include "support/gui/ViewHarness.h"

#include <QApplication>
#include <QTest>

namespace quorvelin {

using namespace testing;

namespace {

TrafficEntry captured(std::string id, std::string method, std::string url, std::int64_t status,
                      std::int64_t ms) {
    TrafficEntry e;
    e.id = std::move(id);
    // A fixed moment instead of the current time, so that repeated runs picture the same entry.
    e.date = Date(std::chrono::seconds(1700000000));
    e.method = std::move(method);
    e.url = std::move(url);
    e.app = "Shop";
    e.status = status;
    e.ms = ms;
    return e;
}

// A log, rules and groups for every tab to show.
void fill(ViewHarness& h) {
    TrafficEntry login = captured("1", "POST", "https://api.example.com/v1/auth/login", 200, 153);
    login.stubbed = true;
    login.ruleName = "Login ok";
    h.model.record(login);
    h.model.record(captured("2", "GET", "https://api.example.com/v1/users/42?expand=orders", 404, 87));
    // Status and duration are both zero, to show a row without a result beside the 200 and the
    // 404.
    h.model.record(captured("3", "GET", "https://cdn.example.com/", 0, 0));
    Rule ok;
    ok.name = "Login ok";
    ok.method = "POST";
    ok.pattern = "/v1/auth/login";
    ok.hits = 12;
    Rule slow;
    // The ampersand shows whether a title is drawn literally, as Qt takes it for a shortcut mark
    // in some widgets.
    slow.name = "Slow catalogue & offers";
    slow.pattern = "/v1/catalogue/(\\d+)/offers/very/long/path/that/is/cut/at/its/head";
    slow.enabled = false;
    Rule offline;
    offline.pattern = "/v1/sync";
    offline.failCode = -1009;
    h.model.setRules({ok, slow, offline});
    // Groups are made from the ids of recorded entries, so this has to follow the record calls.
    h.model.createGroup("Login & checkout", {"1", "2"});
    h.model.createGroup("Empty one", {});
}

} // namespace

class PanelScreenshotsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyTab_data();
    void everyTab();
};

void PanelScreenshotsTest::everyTab_data() {
    // The column names must match the QFETCH variables in everyTab, which runs once per row.
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("withContent");
    QTest::newRow("with content") << QStringLiteral("panel") << true;
    // What a first run shows: every tab with nothing to list, its text whole at the panel's width.
    QTest::newRow("empty") << QStringLiteral("panel-empty") << false;
}

void PanelScreenshotsTest::everyTab() {
    QFETCH(QString, prefix);
    QFETCH(bool, withContent);
    const QPalette original = QGuiApplication::palette();
    for (const bool dark : {false, true}) {
        for (const bool largest : {false, true}) {
            QApplication::setPalette(dark ? darkPalette() : lightPalette());
            // A new harness for each pass keeps rules, groups and text size from adding up.
            ViewHarness h;
            if (withContent) {
                fill(h);
            }
            if (largest) {
                for (int i = 0; i < 5; ++i) {
                    h.scale.bigger();
                }
            }
            PanelView view(h.context());
            view.resize(560, 620);
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            for (const PanelView::Tab tab : PanelView::kAllTabs) {
                view.setTab(tab);
                // Lets the pending layout and repaint happen before the panel is grabbed.
                QApplication::processEvents();
                // Gives names such as panel-traffic-dark-200, where the last part is the text size
                // in percent.
                const QString name =
                    QStringLiteral("%1-%2-%3-%4")
                        .arg(prefix, QString::fromStdString(PanelState::rawValue(tab)).toLower(),
                             dark ? QStringLiteral("dark") : QStringLiteral("light"),
                             largest ? QStringLiteral("200") : QStringLiteral("100"));
                QVERIFY(saveScreenshot(view.grab().toImage(), name));
            }
        }
    }
    QApplication::setPalette(original);
}

} // namespace quorvelin

QTEST_MAIN(quorvelin::PanelScreenshotsTest)
#include "PanelScreenshotsTest.moc"
