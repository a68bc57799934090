/*
 * Tests the assembled panel: tab picker, panes, footer and the group prompt dialog, over a fresh
 * harness per test. makeView gives each view a state of its own while the model stays that of the
 * test, so typing and clicking can be followed from widget to state to model. The tests cover what
 * survives a tab switch, how prompts end, what empty tabs say and how the panel reacts to palette,
 * text size and width.
 */
#include "UI/MainPanel/PanelView.h"

#include "UI/Common/Theme.h"
#include "UI/MainPanel/PanelFooter.h"
#include "support/gui/Palettes.h"
#include "support/gui/Screenshot.h"
#include "support/gui/ViewHarness.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace quorvelin {

using namespace testing;

namespace {

TrafficEntry entry(std::string id) {
    TrafficEntry e;
    e.id = std::move(id);
    e.method = "GET";
    // Built from e.id because the parameter has been moved from by now.
    e.url = "https://api.example.com/" + e.id;
    e.status = 200;
    return e;
}

// The visible empty-state label of the pane on show, or null.
QLabel* visibleEmptyLabel(PanelView& view) {
    // Searches the current pane at any depth and takes the first label that is not hidden. The
    // result is null only when the pane shows no label at all, which the tests use as proof that
    // the empty text is gone.
    for (QLabel* label : view.panes()->currentWidget()->findChildren<QLabel*>()) {
        if (label->isVisibleTo(&view)) {
            return label;
        }
    }
    return nullptr;
}

} // namespace

// Qt Test calls init before and cleanup after every test function, on this one object, so the
// members below are shared helpers and must be reset between tests.
class PanelViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void tabsHaveTheirRawValues();
    void aNewViewStartsFromTheInitialState();
    void switchingTabsKeepsTheViewState();
    void coloursSetFromThePaletteFollowAnAppearanceChange();
    void promptRules();
    void aCreatePromptMakesAGroupAndClearsTheSelection();
    void aRenamePromptRenamesByIdAndKeepsTheSelection();
    void cancelClosesWithoutAModelCall();
    void eachTabShowsItsEmptyTextWhileItHasNothingToList();
    void theEmptyTextShowsAllItsLinesAtEveryWidth();
    void screenshotOfTheShell();

private:
    // Gives the view to the caller and keeps only a plain pointer in m_view. A test has to let go
    // of one view before asking for the next, since the state is replaced.
    std::unique_ptr<PanelView> makeView(PanelView::Tab tab);

    std::unique_ptr<ViewHarness> m_harness;
    // Parts of the harness.
    AppModel* m_model = nullptr;
    TextScale* m_scale = nullptr;
    // Separate from the harness's own state, so that each view can begin on a chosen tab.
    std::unique_ptr<PanelState> m_state;
    // What the view's activation saw: the prompt still closed, the name already set.
    std::vector<std::pair<bool, std::string>> m_activations;
    // Not owned; read by the activation hook that makeView installs.
    PanelView* m_view = nullptr;
};

void PanelViewTest::init() {
    // The pointers into the harness are set again right after, since the objects they named went
    // with the previous one.
    m_harness = std::make_unique<ViewHarness>();
    m_model = &m_harness->model;
    m_scale = &m_harness->scale;
    m_activations.clear();
}

void PanelViewTest::cleanup() {
    // The test's local view is already destroyed at this point, so the pointer is dropped before
    // the harness goes.
    m_view = nullptr;
    m_harness.reset();
}

std::unique_ptr<PanelView> PanelViewTest::makeView(PanelView::Tab tab) {
    // Each view starts from a state of its own, over the model of the test.
    m_state = std::make_unique<PanelState>(tab);
    // Runs when the panel asks for its window to be activated. It reads m_view, which is set
    // below, before any test can open a prompt.
    m_harness->opener.onActivate = [this] {
        m_activations.emplace_back(m_view->groupPrompt().has_value(), m_view->groupPromptName());
    };
    // The context is put together by hand, because the harness's own context() would not carry
    // m_state.
    auto view = std::make_unique<PanelView>(
        PanelContext{m_harness->model, m_harness->watcher, m_harness->scale, m_harness->opener,
                     m_harness->pasteboard, *m_state, m_harness->placement});
    m_view = view.get();
    return view;
}

void PanelViewTest::tabsHaveTheirRawValues() {
    // Only the exact spelling counts: "groups" in lower case and "Groups " with a trailing space
    // both give nothing.
    const std::vector<std::pair<std::string, std::optional<PanelView::Tab>>> cases = {
        {"Traffic", PanelView::Tab::traffic},
        {"Rules", PanelView::Tab::rules},
        {"Groups", PanelView::Tab::groups},
        {"groups", std::nullopt},
        {"", std::nullopt},
        {"Groups ", std::nullopt},
        {"Other", std::nullopt},
    };
    for (const auto& [raw, tab] : cases) {
        QCOMPARE(PanelState::tabFromRawValue(raw), tab);
    }
    auto view = makeView(PanelView::Tab::traffic);
    QStringList segments;
    // The segments must also read in this order, which the list comparison checks together with
    // their titles.
    for (QAbstractButton* segment : view->tabPicker()->buttons()) {
        segments << segment->text();
    }
    QCOMPARE(segments,
             (QStringList{QStringLiteral("Traffic"), QStringLiteral("Rules"), QStringLiteral("Groups")}));
}

void PanelViewTest::aNewViewStartsFromTheInitialState() {
    for (const PanelView::Tab tab : PanelView::kAllTabs) {
        auto view = makeView(tab);
        QCOMPARE(view->tab(), tab);
        // The tab's number serves as the button's id and as the pane's index, so the enum, the
        // picker and the stack have to keep the same order.
        QVERIFY(view->tabPicker()->button(int(tab))->isChecked());
        QCOMPARE(view->panes()->currentIndex(), int(tab));
        QCOMPARE(view->query(), std::string());
        QCOMPARE(view->sort(), (TrafficSort{TrafficSort::Key::time, false}));
        QVERIFY(!view->groupPrompt().has_value());
        QCOMPARE(view->groupPromptName(), std::string());
        QCOMPARE(view->listFraction(), 0.5);
        QVERIFY(!view->dragStartFraction().has_value());
        QVERIFY(view->collapsedGroups().empty());
        QVERIFY(!view->pointerIsOverTraffic());
        QVERIFY(!view->promptDialog()->isVisible());
    }
}

void PanelViewTest::switchingTabsKeepsTheViewState() {
    auto view = makeView(PanelView::Tab::traffic);
    view->show();
    const Uuid group = Uuid::random();
    // Each value differs from what a new view starts with, so a reset during the switch would
    // show.
    view->setQuery("5xx login");
    view->setSort({TrafficSort::Key::status, true});
    view->setListFraction(0.3);
    view->setCollapsedGroups({group});

    // Goes through the picker as a user would, so the button's connection to the state is tested
    // too.
    view->tabPicker()->button(int(PanelView::Tab::rules))->click();
    QCOMPARE(view->tab(), PanelView::Tab::rules);
    QCOMPARE(view->panes()->currentIndex(), int(PanelView::Tab::rules));
    view->tabPicker()->button(int(PanelView::Tab::traffic))->click();
    QCOMPARE(view->tab(), PanelView::Tab::traffic);

    QCOMPARE(view->query(), std::string("5xx login"));
    QCOMPARE(view->sort(), (TrafficSort{TrafficSort::Key::status, true}));
    QCOMPARE(view->listFraction(), 0.3);
    QCOMPARE(view->collapsedGroups(), std::set<Uuid>{group});
}

void PanelViewTest::coloursSetFromThePaletteFollowAnAppearanceChange() {
    const QPalette original = QGuiApplication::palette();
    // Set before the view is built, so its first colours come from a known palette.
    QApplication::setPalette(testing::lightPalette());
    auto view = makeView(PanelView::Tab::rules);
    view->resize(420, 300);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    QAbstractButton* chosen = view->tabPicker()->button(int(PanelView::Tab::rules));
    // Inside the segment's border, left of its title.
    const auto fill = [&] { return chosen->grab().toImage().pixelColor(3, chosen->height() / 2).rgb(); };
    QCOMPARE(fill(), QGuiApplication::palette().color(QPalette::Highlight).rgb());

    // Switched while the panel is open, as the system's appearance is: the widgets are told later.
    QPalette dark = testing::darkPalette();
    // A distinctive highlight, so that one pixel is enough to tell that the new palette has
    // arrived.
    dark.setColor(QPalette::Highlight, QColor(200, 60, 20));
    QApplication::setPalette(dark);
    // Keeps the event loop going and compares again until the colour matches or the time runs out,
    // as the repaint does not come at once.
    QTRY_COMPARE(fill(), QColor(200, 60, 20).rgb());
    // The colours set from the palette are set again: the panel's own, the footer's muted titles,
    // the empty tab's text.
    QCOMPARE(view->palette().color(QPalette::Window), Theme::chrome());
    QCOMPARE(view->footer()->newRuleButton()->palette().color(QPalette::ButtonText), Theme::muted());
    // The model has no rules, so the rules tab shows its empty text and a label must be found.
    QLabel* empty = visibleEmptyLabel(*view);
    QVERIFY(empty != nullptr);
    QCOMPARE(empty->palette().color(QPalette::WindowText), Theme::muted());
    QVERIFY(testing::saveScreenshot(view->grab().toImage(), QStringLiteral("panel-switched-to-dark")));
    QApplication::setPalette(original);
}

void PanelViewTest::promptRules() {
    struct Case {
        const char* name;
        bool enabled;
    };
    // Blank after trimming white space and line breaks: the model would drop the name.
    const std::vector<Case> names = {
        {"", false},     {"   ", false},         {"\t", false},     {"\u00a0\u3000", false},
        {"\n", false},   {"\r\n \u2028", false}, {"\u0085", false}, {" x ", true},
        {"\nx\n", true}, {"Login", true},
    };
    for (const auto& c : names) {
        QVERIFY2(PanelState::promptConfirmEnabled(c.name) == c.enabled, c.name);
    }

    using Prompt = std::optional<PanelView::GroupPrompt>;
    const Prompt none;
    // Creating with no ids is a prompt of its own, distinct from having no prompt: it has a title
    // but no message.
    const Prompt createNone = PanelView::GroupPrompt{PanelView::CreateGroup{}};
    const Prompt createOne = PanelView::GroupPrompt{PanelView::CreateGroup{{"a"}}};
    const Prompt createThree = PanelView::GroupPrompt{PanelView::CreateGroup{{"a", "b", "c"}}};
    const Prompt rename = PanelView::GroupPrompt{PanelView::RenameGroup{TrafficGroup{}}};
    struct PromptCase {
        Prompt prompt;
        std::string title;
        std::string confirm;
        std::optional<std::string> message;
    };
    // A message needs a create prompt with at least one id, and it has a singular: 1 gives "1
    // request", 3 gives "3 requests". Without a prompt the title is empty, yet the button still
    // reads "Create".
    const std::vector<PromptCase> prompts = {
        {none, "", "Create", std::nullopt},
        {createNone, "New group", "Create", std::nullopt},
        {createOne, "New group", "Create", "1 request will be added."},
        {createThree, "New group", "Create", "3 requests will be added."},
        {rename, "Rename group", "Rename", std::nullopt},
    };
    for (const auto& c : prompts) {
        QCOMPARE(PanelState::promptTitle(c.prompt), c.title);
        QCOMPARE(PanelState::promptConfirmTitle(c.prompt), c.confirm);
        QCOMPARE(PanelState::promptMessage(c.prompt), c.message);
    }
}

void PanelViewTest::aCreatePromptMakesAGroupAndClearsTheSelection() {
    m_model->record(entry("a"));
    m_model->record(entry("b"));
    m_model->record(entry("c"));
    m_model->setSelectedTrafficIDs({"a", "b", "c"});
    auto view = makeView(PanelView::Tab::traffic);
    view->show();

    view->openGroupPrompt(PanelView::CreateGroup{{"a", "b", "c"}}, "");
    // One activation, seen with the prompt still closed: the panel is brought forward first and
    // the prompt set afterwards.
    QCOMPARE(m_activations, (std::vector<std::pair<bool, std::string>>{{false, ""}}));
    QVERIFY(view->promptDialog()->isVisible());
    QCOMPARE(view->promptTitleLabel()->text(), QStringLiteral("New group"));
    QCOMPARE(view->promptConfirmButton()->text(), QStringLiteral("Create"));
    QVERIFY(view->promptMessageLabel()->isVisibleTo(view->promptDialog()));
    QCOMPARE(view->promptMessageLabel()->text(), QStringLiteral("3 requests will be added."));
    QCOMPARE(view->promptNameField()->placeholderText(), QStringLiteral("Name"));
    QVERIFY(!view->promptConfirmButton()->isEnabled());

    // Spaces alone leave the button disabled. The next keys are added behind them, so the field
    // ends up with "   Login  ".
    QTest::keyClicks(view->promptNameField(), QStringLiteral("   "));
    QVERIFY(!view->promptConfirmButton()->isEnabled());
    QTest::keyClicks(view->promptNameField(), QStringLiteral("Login  "));
    QVERIFY(view->promptConfirmButton()->isEnabled());
    // The state keeps the name exactly as typed; the group below is called "Login" because the
    // trimming happens on the way into the model.
    QCOMPARE(view->groupPromptName(), std::string("   Login  "));

    view->promptConfirmButton()->click();
    QVERIFY(!view->groupPrompt().has_value());
    QVERIFY(!view->promptDialog()->isVisible());
    QCOMPARE(m_model->groups().size(), std::size_t(1));
    QCOMPARE(m_model->groups()[0].name, std::string("Login"));
    QCOMPARE(m_model->groups()[0].entries.size(), std::size_t(3));
    // Creating uses the selection up, but the panel stays on the tab where it was made.
    QVERIFY(m_model->selectedTrafficIDs().empty());
    QCOMPARE(view->tab(), PanelView::Tab::traffic);
    // The typed name stays until the next opening.
    QCOMPARE(view->groupPromptName(), std::string("   Login  "));

    // The footer's "New group": an empty set, no message, an empty group.
    m_model->setSelectedTrafficIDs({"a"});
    // The second argument is the starting name, so the text left from the last prompt is replaced
    // by an empty one.
    view->openGroupPrompt(PanelView::CreateGroup{}, "");
    QCOMPARE(view->promptNameField()->text(), QString());
    QVERIFY(!view->promptMessageLabel()->isVisibleTo(view->promptDialog()));
    QTest::keyClicks(view->promptNameField(), QStringLiteral("Empty"));
    view->promptConfirmButton()->click();
    QCOMPARE(m_model->groups().size(), std::size_t(2));
    // The selected "a" is not added, since only the ids in the prompt count, but the selection is
    // cleared all the same.
    QVERIFY(m_model->groups()[1].entries.empty());
    QVERIFY(m_model->selectedTrafficIDs().empty());
}

void PanelViewTest::aRenamePromptRenamesByIdAndKeepsTheSelection() {
    m_model->record(entry("a"));
    const TrafficGroup group = m_model->createGroup("Checkout", {"a"});
    m_model->setSelectedTrafficIDs({"a"});
    auto view = makeView(PanelView::Tab::groups);
    view->show();

    // The prompt holds a copy; only its id counts.
    TrafficGroup stale = group;
    // A wrong name in the copy shows up if the panel reads it: the field must say "Checkout",
    // which comes from the second argument.
    stale.name = "Old copy";
    view->openGroupPrompt(PanelView::RenameGroup{stale}, group.name);
    QCOMPARE(view->promptNameField()->text(), QStringLiteral("Checkout"));
    QCOMPARE(view->promptTitleLabel()->text(), QStringLiteral("Rename group"));
    QCOMPARE(view->promptConfirmButton()->text(), QStringLiteral("Rename"));
    QVERIFY(!view->promptMessageLabel()->isVisibleTo(view->promptDialog()));
    QVERIFY(view->promptConfirmButton()->isEnabled());

    // With everything selected, typing replaces the old name instead of adding to it.
    view->promptNameField()->selectAll();
    QTest::keyClicks(view->promptNameField(), QStringLiteral("Pay"));
    view->promptConfirmButton()->click();
    QCOMPARE(m_model->groups()[0].name, std::string("Pay"));
    // Unlike creating, renaming leaves the selection alone.
    QCOMPARE(m_model->selectedTrafficIDs(), std::set<std::string>{"a"});

    // Renaming a group deleted meanwhile closes the prompt and changes nothing.
    view->openGroupPrompt(PanelView::RenameGroup{group}, "Pay");
    // Deleted while its prompt is open. The prompt's copy still has the id, which no longer
    // matches a group when the button is clicked.
    m_model->deleteGroup(group.id);
    view->promptNameField()->selectAll();
    QTest::keyClicks(view->promptNameField(), QStringLiteral("Gone"));
    view->promptConfirmButton()->click();
    QVERIFY(!view->groupPrompt().has_value());
    QVERIFY(m_model->groups().empty());
}

void PanelViewTest::cancelClosesWithoutAModelCall() {
    auto view = makeView(PanelView::Tab::traffic);
    view->show();
    int groupChanges = 0;
    // Counts announcements about groups only, from here to the end of the test, so it covers both
    // ways of dismissing.
    auto connection = m_model->changed.connect(
        [&](AppModel::Property property) { groupChanges += property == AppModel::Property::groups ? 1 : 0; });

    view->openGroupPrompt(PanelView::CreateGroup{}, "");
    QTest::keyClicks(view->promptNameField(), QStringLiteral("Draft"));
    view->promptCancelButton()->click();
    QVERIFY(!view->groupPrompt().has_value());
    QVERIFY(!view->promptDialog()->isVisible());
    // Cancelling keeps the typed text in the state; it is the next opening, with an empty name,
    // that clears the field.
    QCOMPARE(view->groupPromptName(), std::string("Draft"));

    // Escape dismisses it the same way.
    view->openGroupPrompt(PanelView::CreateGroup{}, "");
    QCOMPARE(view->promptNameField()->text(), QString());
    // Sent to the dialog itself and not to the name field, as the dialog is what closes on Escape.
    QTest::keyClick(view->promptDialog(), Qt::Key_Escape);
    QVERIFY(!view->groupPrompt().has_value());
    QCOMPARE(groupChanges, 0);
    QVERIFY(m_model->groups().empty());
}

void PanelViewTest::eachTabShowsItsEmptyTextWhileItHasNothingToList() {
    auto view = makeView(PanelView::Tab::traffic);
    view->resize(420, 500);
    view->show();
#ifdef Q_OS_MACOS
    // The Command sign appears on macOS only.
    const QString groupsText = QString::fromUtf8("No groups yet.\n\n\u2318-click rows");
#else
    // Elsewhere the sign is replaced by "Ctrl+", and the hyphen of "-click" stays, which gives
    // "Ctrl+-click".
    const QString groupsText = QString::fromUtf8("No groups yet.\n\nCtrl+-click rows");
#endif
    const std::vector<std::pair<PanelView::Tab, QString>> cases = {
        {PanelView::Tab::traffic,
         QStringLiteral("Nothing captured yet.\n\nRun your app with the dylib injected, "
                        "then tap around. Requests appear here and you can turn any of "
                        "them into a rule.")},
        {PanelView::Tab::rules,
         QStringLiteral("No rules yet. Pick a request from Traffic, or start an empty one "
                        "below.")},
        {PanelView::Tab::groups,
         groupsText +
             QString::fromUtf8(" in Traffic to pick the requests of one flow \u2014 a login, a checkout "
                               "\u2014 then add them to a group. The copies stay here after the log "
                               "has moved on.")},
    };
    for (const auto& [tab, text] : cases) {
        // The model of this test is still empty, so each tab in turn has nothing to list.
        view->setTab(tab);
        QLabel* label = visibleEmptyLabel(*view);
        QVERIFY(label != nullptr);
        QCOMPARE(label->text(), text);
        // As plain text the line breaks in the wording are kept and nothing in it is read as
        // markup.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(label->alignment() & Qt::AlignLeft);
        QCOMPARE(label->palette().color(QPalette::WindowText), Theme::muted());
        QCOMPARE(Theme::points(label->font()), 11.0);
    }

    m_scale->bigger();
    // One step multiplies the size by 1.15, so 11 points become 12.65, without the view being
    // rebuilt.
    QCOMPARE(Theme::points(visibleEmptyLabel(*view)->font()), 11.0 * 1.15);

    // A tab with something to list no longer shows its empty text.
    view->setTab(PanelView::Tab::traffic);
    m_model->record(entry("a"));
    // Recording one entry must hide the text at once, and clearing the log must bring it back,
    // both without a tab switch.
    QVERIFY(visibleEmptyLabel(*view) == nullptr);
    m_model->clearTraffic();
    QVERIFY(visibleEmptyLabel(*view) != nullptr);

#ifdef Q_OS_MACOS
    const std::string smaller = "Smaller text (\u2318\u2212)";
#else
    const std::string smaller = "Smaller text (Ctrl+\u2212)";
#endif
    // Only the Command sign is exchanged. The minus sign after it and other characters outside
    // ASCII, like the dash in the next check, pass through unchanged.
    QCOMPARE(PanelView::keyGlyphs("Smaller text (\u2318\u2212)"), smaller);
    QCOMPARE(PanelView::keyGlyphs("no glyph \u2014 here"), std::string("no glyph \u2014 here"));
}

void PanelViewTest::theEmptyTextShowsAllItsLinesAtEveryWidth() {
    auto view = makeView(PanelView::Tab::rules);
    view->show();
    // From narrow to wide, so that the same text wraps into many lines or few.
    for (const int width : {240, 420, 1024}) {
        for (const PanelView::Tab tab : PanelView::kAllTabs) {
            view->resize(width, 500);
            view->setTab(tab);
            // Resizing and switching only ask for a new layout; the sizes measured below are valid
            // once these events have run.
            QCoreApplication::processEvents();
            // Names the failing combination, for example "240 wide, Rules".
            const QByteArray where =
                QByteArray::number(width) + " wide, " + QByteArray(PanelState::rawValue(tab).c_str());
            QLabel* label = visibleEmptyLabel(*view);
            QVERIFY2(label != nullptr, where.constData());
            // heightForWidth gives the height the wrapped text needs at its present width. Less
            // would cut lines off, and more would leave a gap.
            QVERIFY2(label->height() == label->heightForWidth(label->width()), where.constData());
            // The label may sit inside nested widgets, so its corner is mapped into the panes'
            // coordinates before comparing.
            const QRect inPane(label->mapTo(view->panes(), QPoint()), label->size());
            QVERIFY2(view->panes()->rect().contains(inPane), where.constData());
            // Centred as a block, at least 16 points in from both sides.
            QVERIFY2(std::abs(inPane.left() - (view->panes()->width() - inPane.right() - 1)) <= 1,
                     where.constData());
            QVERIFY2(inPane.left() >= 16, where.constData());
        }
    }
}

void PanelViewTest::screenshotOfTheShell() {
    auto view = makeView(PanelView::Tab::traffic);
    view->resize(520, 620);
    view->show();
    // The window has to be on screen before it is grabbed, so that layout and styling are
    // finished.
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    QVERIFY(saveScreenshot(view->grab().toImage(), QStringLiteral("panel-shell")));

    m_model->record(entry("a"));
    // One id makes the message line appear, so the picture shows every part of the dialog.
    view->openGroupPrompt(PanelView::CreateGroup{{"a"}}, "");
    QTest::keyClicks(view->promptNameField(), QStringLiteral("Login flow"));
    QVERIFY(QTest::qWaitForWindowExposed(view->promptDialog()));
    // The dialog is a window of its own and would be missing from a grab of the panel, so it is
    // waited for and saved separately.
    QVERIFY(saveScreenshot(view->promptDialog()->grab().toImage(), QStringLiteral("panel-shell-prompt")));
}

} // namespace quorvelin

QTEST_MAIN(quorvelin::PanelViewTest)
#include "PanelViewTest.moc"
