/*
 * Drives the rules list and its item model through Qt Test and checks the outcome in the
 * application model beneath them. Each test builds its own ViewHarness, loads rules with setRules,
 * and puts a RulesListModel or a RulesList on top, so the two sides share that harness's model.
 * Tests that click, drag or grab pixels first show the list and wait for it to be exposed, since
 * they aim at rectangles taken from the laid-out view. The harness's opener records window
 * requests, which is how a test tells a row click from a checkbox click or a drag.
 */
#include "UI/MainPanel/RulesList.h"

#include "Model/RuleEngine.h"
#include "Model/Store.h"
#include "UI/MainPanel/RulesListModel.h"
#include "UI/MainPanel/RulesTab.h"
#include "support/TempHome.h"
#include "support/gui/Palettes.h"
#include "support/gui/ViewHarness.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

namespace quorvelin {

using namespace testing;

namespace {

// Leaves the other fields at their defaults. Tests that need a rule disabled or with hits change
// the returned copy before handing it to setRules.
Rule rule(std::string name, std::string pattern) {
    Rule r;
    r.name = std::move(name);
    r.pattern = std::move(pattern);
    return r;
}

// Reduces rules to their names in order, so a comparison after a move shows the sequence at once.
std::vector<std::string> namesOf(const std::vector<Rule>& rules) {
    std::vector<std::string> names;
    for (const Rule& r : rules) {
        names.push_back(r.name);
    }
    return names;
}

} // namespace

class RulesListTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void followsTheModelRowByRow();
    void rowDataShowsNamesPlainAndDimsDisabledRules();
    void checkboxSetsEnabledOnTheStoredRuleById();
    void checkboxClickDoesNotOpenTheEditorButARowClickDoes();
    void anUncheckedBoxShowsItsEdgeOnADarkWindow();
    void dragReorderLandsInRulesJsonAndIsNotAClick();
    void menuEditsDuplicatesAndDeletes();
};

void RulesListTest::followsTheModelRowByRow() {
    ViewHarness h;
    h.model.setRules({rule("a", "/a"), rule("b", "/b")});
    RulesListModel list(h.model);
    // The tester listens to the model's signals for the rest of the test and reports an
    // inconsistent index, count or signal as a Qt Test failure.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&list, &QAbstractItemModel::dataChanged);

    // Switching one rule off must reach the view as a single dataChanged on row 1. A reset would
    // also show the right state but would make a view drop its selection and current item.
    RulesTab::setEnabled(h.model, h.model.rules()[1].id, false);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).toModelIndex().row(), 1);
    QCOMPARE(list.index(1).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

    // A hit fold changes counts only: rows are updated, never made again.
    QVERIFY(h.model.engine().match("GET", "https://h/a", std::nullopt));
    // The match above is counted through the scheduler, so the hit text is read after its pending
    // work has run.
    h.scheduler.fireAll();
    QCOMPARE(resets.count(), 0);
    QCOMPARE(list.index(0).data(RulesListModel::HitsRole).toString(), QStringLiteral("1"));

    // Starting from a, b: moving index 1 to 0 gives b, a; the upsert of an unknown rule appends c;
    // deleting the first rule removes b and leaves a, c. The tester checks the signals of each
    // step.
    h.model.moveRules({1}, 0);
    h.model.upsert(rule("c", "/c"));
    h.model.deleteRule(h.model.rules()[0]);
    QCOMPARE(list.rowCount(), 2);
    QCOMPARE(list.index(0).data().toString(), QStringLiteral("a"));
    QCOMPARE(list.index(1).data().toString(), QStringLiteral("c"));
}

void RulesListTest::rowDataShowsNamesPlainAndDimsDisabledRules() {
    ViewHarness h;
    Rule off = rule("", "/x");
    off.enabled = false;
    // Row 0 has markup in its name and an empty pattern, row 1 an empty name and is disabled, so
    // two rows cover both fallback texts and both opacities.
    h.model.setRules({rule("<b>Login</b> & more", ""), off});
    RulesListModel list(h.model);
    QCOMPARE(list.index(0).data().toString(), QStringLiteral("<b>Login</b> & more"));
    QCOMPARE(list.index(0).data(RulesListModel::SummaryRole).toString(), QStringLiteral("no pattern"));
    QCOMPARE(list.index(0).data(RulesListModel::OpacityRole).toDouble(), 1.0);
    // Zero hits read as an empty text, not as "0".
    QCOMPARE(list.index(0).data(RulesListModel::HitsRole).toString(), QString());
    QCOMPARE(list.index(1).data().toString(), QStringLiteral("Untitled"));
    QCOMPARE(list.index(1).data(RulesListModel::OpacityRole).toDouble(), 0.45);
}

void RulesListTest::checkboxSetsEnabledOnTheStoredRuleById() {
    ViewHarness h;
    // This copy shares its id with the rule stored in the model. The edited rule below is made
    // from it, so the upsert replaces row 1 instead of adding a third rule.
    Rule drawn = rule("drawn", "/d");
    drawn.hits = 3;
    h.model.setRules({rule("other", "/o"), drawn});
    RulesList list(h.context());
    list.resize(400, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));

    // Changed elsewhere (the rule editor's save) after the row was drawn.
    Rule edited = drawn;
    edited.name = "edited";
    edited.status = 418;
    h.model.upsert(edited);
    QTest::mouseClick(list.view()->viewport(), Qt::LeftButton, {}, list.checkboxRect(1).center());
    // The click may change nothing but the enabled flag. Writing back the rule as first drawn
    // would lose the new name and status 418.
    Rule expected = edited;
    expected.enabled = false;
    expected.hits = 3;
    QCOMPARE(h.model.rules()[1], expected);
    QVERIFY(h.model.rules()[0].enabled);

    // The second click on the same box switches the rule on again, so the box toggles the stored
    // value.
    QTest::mouseClick(list.view()->viewport(), Qt::LeftButton, {}, list.checkboxRect(1).center());
    QVERIFY(h.model.rules()[1].enabled);
}

void RulesListTest::checkboxClickDoesNotOpenTheEditorButARowClickDoes() {
    ViewHarness h;
    h.model.setRules({rule("one", "/1"), rule("two", "/2")});
    RulesList list(h.context());
    list.resize(400, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));

    // A click on the box changes the rule and stops there: no window is requested, no activation
    // happens and no rule is being edited.
    QTest::mouseClick(list.view()->viewport(), Qt::LeftButton, {}, list.checkboxRect(0).center());
    QVERIFY(!h.model.rules()[0].enabled);
    QVERIFY(h.opener.opened.empty());
    QCOMPARE(h.opener.activations, 0);
    QVERIFY(!h.model.editingRule());

    std::optional<Rule> atActivation;
    // Captures the edited rule at the moment of activation. The model must already hold it by
    // then, or the editor would come up without its rule.
    h.opener.onActivate = [&] { atActivation = h.model.editingRule(); };
    QTest::mouseClick(list.view()->viewport(), Qt::LeftButton, {}, list.rowRect(1).center());
    QCOMPARE(h.model.editingRule(), h.model.rules()[1]);
    QCOMPARE(atActivation, h.model.rules()[1]);
    QCOMPARE(h.opener.opened, std::vector<WindowId>{WindowId::ruleEditor});
}

void RulesListTest::anUncheckedBoxShowsItsEdgeOnADarkWindow() {
    // The palette belongs to the whole application, so it is kept here and put back after the
    // loop.
    const QPalette original = QGuiApplication::palette();
    for (const QPalette& palette : {lightPalette(), darkPalette()}) {
        // Set before the harness and the list exist, so both are built under the palette being
        // tested.
        QApplication::setPalette(palette);
        ViewHarness h;
        Rule off = rule("off", "/o");
        off.enabled = false;
        h.model.setRules({off});
        RulesList list(h.context());
        list.resize(400, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const QImage image = list.view()->viewport()->grab().toImage();
        const QRect box = list.checkboxRect(0);
        // Three pixels left of the box gives the background; the box's own left column, at the
        // same height, gives the edge. Lightness runs from 0 to 255, and the two must differ by
        // more than 40.
        const QColor window = image.pixelColor(box.left() - 3, box.center().y());
        const QColor edge = image.pixelColor(box.left(), box.center().y());
        QVERIFY2(std::abs(edge.lightness() - window.lightness()) > 40,
                 qPrintable(QStringLiteral("edge %1 on %2").arg(edge.name(), window.name())));
    }
    QApplication::setPalette(original);
}

void RulesListTest::dragReorderLandsInRulesJsonAndIsNotAClick() {
    // Declared before the harness, so the directory outlives the model that writes into it.
    TempHome home;
    const auto rulesFile = home.path() / "rules.json";
    ViewHarness h(PanelState::Tab::rules, rulesFile);
    // The three rules share one pattern, so the rule that a request matches shows which one the
    // engine has first.
    h.model.setRules({rule("a", "/x"), rule("b", "/x"), rule("c", "/x")});
    RulesList list(h.context());
    list.resize(400, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));

    QWidget* viewport = list.view()->viewport();
    const QPoint from = list.rowRect(2).center();
    // Two pixels below the top of row 0, so the drop lands before that row.
    const QPoint to = list.rowRect(0).topLeft() + QPoint(40, 2);
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // The pointer moves 8 pixels first and then jumps to the drop point, so the view sees movement
    // with the button held before the release.
    QTest::mouseMove(viewport, from - QPoint(0, 8));
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);

    QCOMPARE(namesOf(h.model.rules()), (std::vector<std::string>{"c", "a", "b"}));
    QCOMPARE(h.model.engine().match("GET", "https://h/x", std::nullopt)->name, std::string("c"));
    // The stored file is decoded too, because the right order in memory does not prove that it was
    // saved.
    const std::string text = h.storedText("rules.json");
    QCOMPARE(namesOf(Store::decodeRules(text)->rules), (std::vector<std::string>{"c", "a", "b"}));
    QVERIFY(h.opener.opened.empty());
    QVERIFY(!h.model.editingRule());

    // Let go below the last row: to the end.
    const QPoint below(40, list.rowRect(2).bottom() + 30);
    // Drags c from the top to the end, which turns c, a, b back into a, b, c.
    QTest::mousePress(viewport, Qt::LeftButton, {}, list.rowRect(0).center());
    QTest::mouseMove(viewport, list.rowRect(0).center() + QPoint(0, 12));
    QTest::mouseMove(viewport, below);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, below);
    QCOMPARE(namesOf(h.model.rules()), (std::vector<std::string>{"a", "b", "c"}));
}

void RulesListTest::menuEditsDuplicatesAndDeletes() {
    ViewHarness h;
    Rule login = rule("Login", "/login");
    // Disabled and with 7 hits, so the test can tell the copied flag from the count that starts
    // again at 0.
    login.enabled = false;
    login.hits = 7;
    h.model.setRules({login, rule("Other", "/o")});
    RulesList list(h.context());

    QMenu* menu = list.menuFor(0);
    QCOMPARE(menuTitles(*menu), (QStringList{QStringLiteral("Edit"), QStringLiteral("Duplicate"),
                                             QStringLiteral("---"), QStringLiteral("Delete")}));

    // The copy goes to the end, behind Other, not next to its source.
    menuAction(*menu, QStringLiteral("Duplicate"))->trigger();
    QCOMPARE(namesOf(h.model.rules()), (std::vector<std::string>{"Login", "Other", "Login copy"}));
    QCOMPARE(h.model.rules()[2].hits, std::int64_t(0));
    QVERIFY(!h.model.rules()[2].enabled);
    QVERIFY(h.model.rules()[2].id != login.id);
    QCOMPARE(h.model.rules()[0], login);

    // The menu is asked for again, because row 2 did not exist when the first one was built.
    menuAction(*list.menuFor(2), QStringLiteral("Edit"))->trigger();
    QCOMPARE(h.model.editingRule()->name, std::string("Login copy"));
    QCOMPARE(h.opener.opened, std::vector<WindowId>{WindowId::ruleEditor});
    menuAction(*list.menuFor(2), QStringLiteral("Delete"))->trigger();
    QCOMPARE(namesOf(h.model.rules()), (std::vector<std::string>{"Login", "Other"}));
    // Deleting the rule that is being edited also ends the editing, so the model keeps no
    // reference to a removed rule.
    QVERIFY(!h.model.editingRule());
}

} // namespace quorvelin

// Creates the application object and runs the slots. The moc file is included below it because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(quorvelin::RulesListTest)
#include "RulesListTest.moc"
