/*
 * Drives the header and footer widgets over a ViewHarness, from both sides. Clicks are checked by
 * what they do to the model, the placement or the window opener, and changes made behind the
 * widgets by what these then show. Each test builds its harness before its widgets, so the widgets
 * are destroyed first and never outlive the objects their context refers to.
 */
#include "UI/Common/Theme.h"
#include "UI/MainPanel/PanelFooter.h"
#include "UI/MainPanel/PanelHeader.h"
#include "support/gui/ViewHarness.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QToolButton>

namespace quorvelin {

using namespace testing;

// Qt Test runs the private slots as tests. Each keeps its harness in a local variable, so none
// depends on what another left behind.
class PanelHeaderFooterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void deviceLineFollowsTheWatcher();
    void pinTogglesThePlacementAndItsLook();
    void stubbingSwitchIsBoundBothWays();
    void footerRightSideAndNewGroupFollowTheTab();
    void clearEmptiesTheLogAtOnceAndKeepsGroups();
    void newDocumentsAreHandedOverBeforeTheWindowOpens();
    void fontsScaleButTheLogoDoesNot();
};

void PanelHeaderFooterTest::deviceLineFollowsTheWatcher() {
    ViewHarness h;
    PanelHeader header(h.context());
    header.resize(520, 60);
    header.show();
    QCOMPARE(header.deviceLabel()->text(), QStringLiteral("no simulator running"));

    // Far too long for a header 520 wide, so the label has to shorten it.
    const std::string longName(120, 'x');
    // The raw string is split in two to let the name in. The runtime identifier ends in iOS-17-2,
    // which the label later shows as "iOS 17 2".
    h.tools.setOutput(R"({"devices": {"com.apple.CoreSimulator.SimRuntime.iOS-17-2": [{"name": ")" +
                      longName + R"(", "state": "Booted"}]}})");
    // Nothing runs by itself here: the executor's work and then the dispatcher's are run by hand,
    // and the name is looked at only after both.
    h.watcher.start();
    h.executor.runAll();
    h.dispatcher.runAll();
    QVERIFY(h.watcher.deviceName().has_value());
    const QString shown = header.deviceLabel()->text();
    // The cut falls inside the name: its beginning and the whole system version must both survive
    // around the ellipsis.
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    QVERIFY(shown.startsWith(QStringLiteral("xxx")));
    QVERIFY(shown.endsWith(QStringLiteral("iOS 17 2")));
    QVERIFY(!shown.contains(QLatin1Char('\n')));
}

void PanelHeaderFooterTest::pinTogglesThePlacementAndItsLook() {
    ViewHarness h;
    PanelHeader header(h.context());
    QVERIFY(h.placement.followsSimulator());
    QCOMPARE(header.pinButton()->property("symbol").toString(), QStringLiteral("pin.fill"));

    // No event loop runs between the click and the checks, so placement and button have to be up
    // to date when click() returns.
    header.pinButton()->click();
    QVERIFY(!h.placement.followsSimulator());
    QCOMPARE(header.pinButton()->property("symbol").toString(), QStringLiteral("pin.slash"));
    QCOMPARE(header.pinButton()->toolTip(),
             QString::fromUtf8("Floating freely \u2014 click to follow the simulator again"));

    header.pinButton()->click();
    QVERIFY(h.placement.followsSimulator());
    QCOMPARE(header.pinButton()->toolTip(),
             QString::fromUtf8("Following the simulator \u2014 click to float freely"));
    // Changed elsewhere (the application menu): the pin follows.
    h.placement.setFollowsSimulator(false);
    QCOMPARE(header.pinButton()->property("symbol").toString(), QStringLiteral("pin.slash"));
}

void PanelHeaderFooterTest::stubbingSwitchIsBoundBothWays() {
    ViewHarness h;
    PanelHeader header(h.context());
    QAbstractButton* stubbing = header.stubbingSwitch();
    QCOMPARE(stubbing->toolTip(), QStringLiteral("Apply rules to incoming requests"));
    QVERIFY(stubbing->isChecked());
    stubbing->click();
    QVERIFY(!h.model.stubbingEnabled());
    QVERIFY(!stubbing->isChecked());
    // The other direction: the model changes and the switch follows without a click.
    h.model.setStubbingEnabled(true);
    QVERIFY(stubbing->isChecked());
}

void PanelHeaderFooterTest::footerRightSideAndNewGroupFollowTheTab() {
    ViewHarness h;
    int prompts = 0;
    PanelFooter footer(h.context(), [&] { ++prompts; });
    // isVisible() is false for a child whose parent was not shown, so the checks below need this.
    footer.show();
    Rule off;
    off.enabled = false;
    // Two of the three rules are enabled, which gives "2 active" below.
    h.model.setRules({Rule{}, off, Rule{}});
    TrafficGroup two;
    two.entries.resize(2);
    TrafficGroup three;
    three.entries.resize(3);
    h.model.setGroups({two, three});

    struct Case {
        PanelState::Tab tab;
        bool clear;
        bool newGroup;
        QString count;
    };
    for (const Case& c :
         {Case{PanelState::Tab::traffic, true, false, QString()},
          Case{PanelState::Tab::rules, false, false, QStringLiteral("2 active")},
          Case{PanelState::Tab::groups, false, true, QString::fromUtf8("2 groups \u00b7 5 requests")}}) {
        // The tab is changed in the shared state, not through the footer, which has to notice it
        // by itself.
        h.state.setTab(c.tab);
        QCOMPARE(footer.clearButton()->isVisible(), c.clear);
        QCOMPARE(footer.newGroupButton()->isVisible(), c.newGroup);
        // The count and the Clear button share the right side: exactly one of them shows on each
        // tab.
        QCOMPARE(footer.countLabel()->isVisible(), !c.clear);
        if (!c.clear) {
            QCOMPARE(footer.countLabel()->text(), c.count);
        }
        QVERIFY(footer.newRuleButton()->isVisible());
        QVERIFY(footer.newRequestButton()->isVisible());
    }
    // The count follows the model.
    h.model.setGroups({});
    QCOMPARE(footer.countLabel()->text(), QString::fromUtf8("0 groups \u00b7 0 requests"));
    // The loop ended on the groups tab, so the button is visible here. Its click only calls the
    // function given to the footer.
    footer.newGroupButton()->click();
    QCOMPARE(prompts, 1);
}

void PanelHeaderFooterTest::clearEmptiesTheLogAtOnceAndKeepsGroups() {
    ViewHarness h;
    PanelFooter footer(h.context(), [] {});
    TrafficEntry entry;
    entry.id = "a";
    h.model.record(entry);
    // The entry is now in the log and in a group. Clearing must empty the first and leave the
    // group's copy.
    h.model.createGroup("Kept", {"a"});
    h.model.setSelectedTrafficIDs({"a"});
    footer.clearButton()->click();
    QVERIFY(h.model.traffic().empty());
    QVERIFY(h.model.selectedTrafficIDs().empty());
    QCOMPARE(h.model.groups().at(0).entries.size(), std::size_t(1));
}

void PanelHeaderFooterTest::newDocumentsAreHandedOverBeforeTheWindowOpens() {
    ViewHarness h;
    PanelFooter footer(h.context(), [] {});
    std::vector<bool> documentSetAtActivation;
    // Notes, at the moment a window is activated, whether its document is already set. The
    // opener's list is still empty during the first activation, which belongs to the rule editor;
    // the later ones belong to the composer.
    h.opener.onActivate = [&] {
        documentSetAtActivation.push_back(h.opener.opened.empty() ? h.model.editingRule().has_value()
                                                                  : h.model.composing().has_value());
    };
    Rule open;
    open.name = "being edited";
    // A rule is already being edited, so the click has to replace it: the name becomes empty and
    // the id differs.
    h.model.setEditingRule(open);
    footer.newRuleButton()->click();
    QVERIFY(h.model.editingRule().has_value());
    QCOMPARE(h.model.editingRule()->name, std::string());
    QVERIFY(h.model.editingRule()->id != open.id);

    footer.newRequestButton()->click();
    // Copied by value, since the next click replaces the request in the model.
    const ComposedRequest first = *h.model.composing();
    QCOMPARE(first, (ComposedRequest{first.id, "GET", "", {}, ""}));
    footer.newRequestButton()->click();
    QVERIFY(h.model.composing()->id != first.id);

    QCOMPARE(h.opener.opened,
             (std::vector<WindowId>{WindowId::ruleEditor, WindowId::composer, WindowId::composer}));
    QCOMPARE(documentSetAtActivation, (std::vector<bool>{true, true, true}));
}

void PanelHeaderFooterTest::fontsScaleButTheLogoDoesNot() {
    ViewHarness h;
    PanelHeader header(h.context());
    PanelFooter footer(h.context(), [] {});
    // Five steps bring the factor to 2.0, so 26 points below means a base of 13, and 22 a base of
    // 11.
    for (int i = 0; i < 5; ++i) {
        h.scale.bigger();
    }
    QCOMPARE(h.scale.factor(), 2.0);
    QVERIFY(qAbs(Theme::points(header.nameLabel()->font()) - 26) < 1e-6);
    QVERIFY(qAbs(Theme::points(footer.newRuleButton()->font()) - 22) < 1e-6);
    QCOMPARE(header.pinButton()->iconSize(), QSize(22, 22));
    // The logo is found as the first label in the header; a label inserted ahead of it would be
    // measured instead.
    QCOMPARE(header.findChildren<QLabel*>().first()->size(), QSize(26, 26));
}

} // namespace quorvelin

// The Q_OBJECT class is defined in a source file, so its moc output has to be included after it.
QTEST_MAIN(quorvelin::PanelHeaderFooterTest)
#include "PanelHeaderFooterTest.moc"
