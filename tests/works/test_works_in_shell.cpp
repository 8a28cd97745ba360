// The works list and the new work form inside the panel: the badge, fresh forms, the guard for
// typed input, the detail opened after a save, the list kept under a detail, the counter keys.
#include "app_repositories.h"
#include "app_sections.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_layout.h"
#include "core/widgets/lm_widgets.h"
#include "features/shell/panel_shell.h"
#include "features/shell/section_screens.h"
#include "features/works/presentation/new_work_screen.h"
#include "features/works/presentation/work_detail_screen.h"
#include "features/works/presentation/works_list_view.h"
#include "features/works/presentation/works_screen.h"
#include "support/fake_customers.h"
#include "support/fake_works.h"
#include "support/typing.h"
#include "works/sample_works.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {

AuthUser owner()
{
    return AuthUser::fromJson(Json{{"id", 1},
                                   {"name", "Selin Aydın"},
                                   {"role", "owner"},
                                   {"permissions", Json::array({"isler", "musteriler", "odeme"})}});
}

// Runs a real PanelShell on fake repositories. The fakes are shared with the repositories struct,
// so a test can change answers and read recorded calls while the shell is using them. The shell
// gets a pointer to that struct, so it is declared after it and destroyed before it.
struct Fixture
{
    std::shared_ptr<FakeWorksRepository> works = std::make_shared<FakeWorksRepository>();
    std::shared_ptr<FakeCustomersRepository> customers = std::make_shared<FakeCustomersRepository>();
    AppRepositories repositories;
    std::unique_ptr<PanelShell> shell;

    explicit Fixture(bool realDetail = false)
    {
        repositories.works = works;
        repositories.customers = customers;
        // The default answer ignores filter and search and reports 120 works. It is set before the
        // shell is built, and a test may replace it before opening the section.
        works->answer = [](WorkFilter, int page, const QString &) { return pageOf(page, 120); };
        SectionScreens screens = standardSections();
        // A stand-in for the work detail, which most tests here do not need.
        if (!realDetail) {
            screens.setDetail(section::isler, [](const SectionContext &c) -> QWidget * {
                auto *detail = new QWidget;
                // The work id goes into the object name, so a test can tell which work was opened:
                // id 3 gives "detail-3", and no open work gives "detail-0".
                detail->setObjectName(QStringLiteral("detail-%1").arg(c.state.openWorkId.value_or(0)));
                return detail;
            });
        }
        shell = std::make_unique<PanelShell>(
            owner(), &repositories, nullptr, [] {}, [] {}, screens);
        shell->resize(1280, 800);
        shell->show();
        QVERIFY(QTest::qWaitForWindowExposed(shell.get()));
    }
    // Gives the current section screen as T, or null when another kind of screen is showing. Tests
    // use it both to reach the screen and to check which one is open.
    template <typename T> T *screen() const { return qobject_cast<T *>(shell->sectionScreen()); }
};

} // namespace

class TestWorksInShell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initLmKit(); }

    void pageFeedsTheBadgeAndRowsOpenTheDetail()
    {
        Fixture f;
        f.shell->open(section::isler);
        auto *list = f.screen<WorksScreen>();
        QVERIFY(list);
        QTRY_COMPARE(f.shell->state().inProgressCount, 60); // pageOf: half of 120 in progress
        // The badge can be filled before the rows are laid out, so the row's rectangle is waited
        // for separately. The click then goes to its centre on the viewport.
        QTRY_VERIFY(list->listView()->rowRect(QStringLiteral("work-3")).isValid());
        QTest::mouseClick(list->listView()->viewport(), Qt::LeftButton, {},
                          list->listView()->rowRect(QStringLiteral("work-3")).center());
        QCOMPARE(f.shell->state().openWorkId, std::optional<std::int64_t>(3));
        QVERIFY(f.shell->detailScreen());
        QCOMPARE(f.shell->detailScreen()->objectName(), QStringLiteral("detail-3"));
    }

    // The badge is the shop's in-progress count: a search's own counts never reach it.
    void badgeIgnoresTheSearch_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("searchCount");
        // Both search counts differ from the shop's 60, so a search count that reached the badge
        // would be noticed.
        QTest::newRow("receipt number") << QStringLiteral("2612-0007") << 1;
        QTest::newRow("name") << QStringLiteral("Ayşe Kaya") << 0;
    }
    void badgeIgnoresTheSearch()
    {
        QFETCH(QString, typed);
        QFETCH(int, searchCount);
        Fixture f;
        f.works->answer = [searchCount](WorkFilter, int page, const QString &query) {
            WorksPage p = pageOf(page, query.isEmpty() ? 120 : 2);
            // The two-work page has an in-progress count of its own, which is overwritten here so
            // that each row decides what the search reports.
            if (!query.isEmpty())
                p.counts[WorkFilter::inProgress] = searchCount;
            return p;
        };
        f.shell->open(section::isler);
        auto *list = f.screen<WorksScreen>();
        QTRY_COMPARE(f.shell->state().inProgressCount, 60);
        typeText(list->searchBox(), typed);
        QTRY_COMPARE(f.works->listCalls.back().query, typed);
        // The recorded call shows only that the search was sent. The list's own count is worth
        // checking once the answer has arrived.
        QTRY_VERIFY(!list->isLoading());
        QCOMPARE(list->data()->count(WorkFilter::inProgress), searchCount);
        // Lets queued events run first, so a badge update still on its way would be seen by the
        // last check.
        QCoreApplication::processEvents();
        QCOMPARE(f.shell->state().inProgressCount, 60);
    }

    // After a change on the detail the badge follows the shop's count, even while the list under
    // it shows a search.
    void badgeFollowsAChange()
    {
        // The change is made with the detail's own "markReady" button, so the real detail screen
        // is needed here.
        Fixture f(true);
        // The count is shared between the test and the answer function kept by the repository, so
        // lowering it later changes the following answers without replacing the function.
        auto inProgress = std::make_shared<int>(60);
        f.works->answer = [inProgress](WorkFilter, int page, const QString &query) {
            WorksPage p = pageOf(page, 120);
            // A search reports 1 while the shop has 60 and later 59, so the final badge value
            // shows which of the two answers it came from.
            p.counts[WorkFilter::inProgress] = query.isEmpty() ? *inProgress : 1;
            return p;
        };
        f.works->work = sampleDetail(WorkStatus::inProgress);
        f.shell->open(section::isler);
        auto *list = f.screen<WorksScreen>();
        QTRY_COMPARE(f.shell->state().inProgressCount, 60);
        typeText(list->searchBox(), QStringLiteral("Gülşen"));
        QTRY_COMPARE(f.works->listCalls.back().query, QStringLiteral("Gülşen"));
        QTRY_VERIFY(!list->isLoading());

        f.shell->openWork(41);
        auto *detail = qobject_cast<WorkDetailScreen *>(f.shell->detailScreen());
        QVERIFY(detail);
        QTRY_VERIFY(detail->work().has_value());
        *inProgress = 59;
        // The new count and the ready work are both in place before the click, so whatever is
        // loaded because of the click already sees the changed shop.
        f.works->work = sampleDetail(WorkStatus::ready);
        QTest::mouseClick(detail->findChild<QWidget *>(QStringLiteral("markReady")), Qt::LeftButton);
        QTRY_COMPARE(detail->work()->status, WorkStatus(WorkStatus::ready));
        QTRY_COMPARE(f.shell->state().inProgressCount, 59);
        // The last request carried no search text although "Gülşen" is still in the list's box:
        // the badge got its 59 from a request of its own.
        QCOMPARE(f.works->listCalls.back().query, QString());
    }

    void listKeepsItsStateUnderTheDetail()
    {
        Fixture f;
        // The low window makes the list taller than its view, which the scroll check below depends
        // on.
        f.shell->resize(1280, 500);
        f.shell->open(section::isler);
        auto *list = f.screen<WorksScreen>();
        QTRY_VERIFY(list->data().has_value());
        QTest::mouseClick(list->findChild<QWidget *>(QStringLiteral("worksFilter-ready")), Qt::LeftButton);
        QTRY_VERIFY(!list->isLoading());
        // Moving to page 2 before typing is what makes the later page check meaningful: the search
        // has to bring the list back to page 1.
        QTest::mouseClick(list->findChild<QWidget *>(QStringLiteral("worksNext")), Qt::LeftButton);
        QTRY_COMPARE(list->page(), 2);
        typeText(list->searchBox(), QStringLiteral("Müşteri"));
        QTRY_COMPARE(f.works->listCalls.back().query, QStringLiteral("Müşteri"));
        QTRY_VERIFY(!list->isLoading());
        QScrollBar *scroll = list->pageFrame()->scrollArea()->verticalScrollBar();
        // A scroll bar cuts a value down to its maximum, so 300 can be set, and later compared,
        // only if the content is long enough.
        QTRY_VERIFY(scroll->maximum() > 300);
        scroll->setValue(300);

        // Opening and closing the work each cause one reload, so if 5 calls were recorded here,
        // exactly 7 are expected after closeWork().
        const size_t before = f.works->listCalls.size();
        f.shell->openWork(7);
        QVERIFY(!list->isVisible());
        QCOMPARE(f.screen<WorksScreen>(), list); // the same screen, kept
        f.shell->closeWork();
        QVERIFY(list->isVisible());
        // Each change of the reload number reloads with the same filter, search and page.
        QTRY_COMPARE(f.works->listCalls.size(), before + 2);
        const auto &call = f.works->listCalls.back();
        QCOMPARE(call.filter, WorkFilter(WorkFilter::ready));
        QCOMPARE(call.query, QStringLiteral("Müşteri"));
        QCOMPARE(call.page, 1); // the search went back to page 1
        QCOMPARE(list->filter(), WorkFilter(WorkFilter::ready));
        QCOMPARE(list->searchBox()->text(), QStringLiteral("Müşteri"));
        // The position is compared after the reload has finished, because fresh rows arriving
        // could still move the scroll bar.
        QTRY_VERIFY(!list->isLoading());
        QCOMPARE(scroll->value(), 300);
    }

    // Goes through the three ways of pressing the button on an open form: typed input kept, typed
    // input dropped, and nothing typed. The form's pointer tells whether the same screen stayed or
    // a new one took its place.
    void newWorkButtonGivesAFreshFormAndAsksFirst()
    {
        Fixture f;
        auto *button = f.shell->findChild<LmButton *>(QStringLiteral("newWorkButton"));
        QTest::mouseClick(button, Qt::LeftButton);
        auto *form = f.screen<NewWorkScreen>();
        QVERIFY(form);
        typeText(form->findChild<QLineEdit *>(QStringLiteral("itemName-0")), QStringLiteral("Düğme dikimi"));
        QVERIFY(form->hasUnsavedInput());

        // Leaving with typed input asks first; "Vazgeç" keeps the form.
        QTest::mouseClick(button, Qt::LeftButton);
        QWidget *dialog = nullptr;
        QTRY_VERIFY((dialog = f.shell->window()->findChild<QWidget *>(QStringLiteral("confirmDialog"))));
        QTest::mouseClick(dialog->findChild<QWidget *>(QStringLiteral("cancelButton")), Qt::LeftButton);
        // The first dialog must be gone before the button is pressed again, otherwise the next
        // lookup could find the old dialog under the same name.
        QTRY_VERIFY(!f.shell->window()->findChild<QWidget *>(QStringLiteral("confirmDialog")));
        QCOMPARE(f.screen<NewWorkScreen>(), form);

        // "Çık" gives an empty form.
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY((dialog = f.shell->window()->findChild<QWidget *>(QStringLiteral("confirmDialog"))));
        QTest::mouseClick(dialog->findChild<QWidget *>(QStringLiteral("confirmButton")), Qt::LeftButton);
        // The old form may already be deleted here, so its pointer is compared and not followed.
        QTRY_VERIFY(f.screen<NewWorkScreen>() && f.screen<NewWorkScreen>() != form);
        QCOMPARE(f.screen<NewWorkScreen>()->findChild<QLineEdit *>(QStringLiteral("itemName-0"))->text(), QString());

        // An untouched form is left without a question.
        QPointer<NewWorkScreen> fresh = f.screen<NewWorkScreen>();
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(f.screen<NewWorkScreen>() != fresh.data());
    }

    void savingOpensTheDetailWithTheNotice()
    {
        Fixture f;
        f.works->createAnswer.work.id = 42;
        f.works->createAnswer.notice = LmMessage{QStringLiteral("İş kaydedildi. Fiş no: 2612-0042"), LmTone::ok};
        // Starts the form with a customer already chosen. The same id 5 must come back in the
        // recorded new work, which shows that the choice survives until the save.
        f.shell->newWorkFor(CustomerRef{5, QStringLiteral("Deniz Kaya"), QStringLiteral("05320000000")});
        auto *form = f.screen<NewWorkScreen>();
        QCOMPARE(form->selectedCustomer()->id, 5);
        typeText(form->findChild<QLineEdit *>(QStringLiteral("itemName-0")), QStringLiteral("Etek bel ayarı"));
        // The key goes to the line edit, not to the form, so this also shows that Ctrl+S works
        // while the user is still in a field.
        QTest::keyClick(form->findChild<QLineEdit *>(QStringLiteral("itemName-0")), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(f.shell->state().openWorkId, std::optional<std::int64_t>(42));
        QCOMPARE(f.shell->currentEntry().id, section::isler);
        QCOMPARE(f.shell->state().workNotice->text, QStringLiteral("İş kaydedildi. Fiş no: 2612-0042"));
        QCOMPARE(f.works->created.front().customerId, std::optional<std::int64_t>(5));
    }

    void counterKeys()
    {
        Fixture f;
        f.shell->open(section::isler);
        auto *list = f.screen<WorksScreen>();
        QTRY_VERIFY(list->data().has_value());
        QTest::keyClick(f.shell.get(), Qt::Key_F, Qt::ControlModifier);
        QTRY_COMPARE(QApplication::focusWidget(), list->searchBox());
        // Sent to the search box that Ctrl+F has just focused: Ctrl+N must open the new work form
        // from inside a text field too.
        QTest::keyClick(list->searchBox(), Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE(f.shell->currentEntry().id, section::yeniIs);
        QTest::keyClick(f.shell.get(), Qt::Key_F1);
        QTRY_VERIFY(f.shell->window()->findChild<QWidget *>(QStringLiteral("shortcutsOverlay")));
    }

    // A whole work taken in with the keys alone: Ctrl+N, the customer from the search with Down and
    // Enter, an item typed and tabbed through, a due date left as it is, Ctrl+S.
    void wholeWorkWithKeysOnly()
    {
        Fixture f;
        f.works->createAnswer.work.id = 43;
        f.shell->open(section::isler);
        QTRY_VERIFY(f.screen<WorksScreen>() && f.screen<WorksScreen>()->data().has_value());
        // With no active window there is no focus widget, and the two helpers below type into
        // exactly that.
        f.shell->activateWindow();
        // Both helpers ask for the focus widget at each call, so a key lands where the one before
        // it moved the focus. The focus order is tested along with the input: a wrong Tab stop
        // sends the text to the wrong field.
        const auto type = [](const QString &text) { typeText(QApplication::focusWidget(), text); };
        const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
            QTest::keyClick(QApplication::focusWidget(), k, m);
        };
        QTest::keyClick(f.shell.get(), Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY(f.screen<NewWorkScreen>());
        auto *form = f.screen<NewWorkScreen>();
        QTRY_COMPARE(QApplication::focusWidget(), form->findChild<QWidget *>(QStringLiteral("customerSearch")));

        type(QStringLiteral("ayşe"));
        // Waits for the second result, as the steps below need both rows: Down goes to 7, Down
        // again to 8, Up back to 7, and Enter picks 7.
        QTRY_VERIFY(form->findChild<QWidget *>(QStringLiteral("customerResult-8")));
        key(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("customerResult-7"));
        key(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("customerResult-8"));
        key(Qt::Key_Up);
        key(Qt::Key_Return);
        QTRY_VERIFY(form->selectedCustomer().has_value());
        QCOMPARE(form->selectedCustomer()->id, 7);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("itemName-0"));

        type(QStringLiteral("Paça kısaltma"));
        key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("itemQty-0"));
        // Selects what the quantity field already holds, so that the 2 replaces it. Typed beside
        // an existing 1 it would make a two-digit quantity.
        key(Qt::Key_A, Qt::ControlModifier);
        type(QStringLiteral("2"));
        key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("itemPrice-0"));
        type(QStringLiteral("150"));
        // Saved straight from the price field, without leaving it first, so the 150 just typed
        // must already count.
        key(Qt::Key_S, Qt::ControlModifier);

        QTRY_COMPARE(f.shell->state().openWorkId, std::optional<std::int64_t>(43));
        // Exactly one work may be created, so a save that ran twice on one key press would fail
        // here.
        QCOMPARE(f.works->created.size(), size_t(1));
        const NewWork &made = f.works->created.front();
        QCOMPARE(made.customerId, std::optional<std::int64_t>(7));
        QCOMPARE(made.items.size(), qsizetype(1));
        QCOMPARE(made.items.front().name, QStringLiteral("Paça kısaltma"));
        QCOMPARE(made.items.front().qty, std::int64_t(2));
        QCOMPARE(made.items.front().price, 150.0);
    }
};

QTEST_MAIN(TestWorksInShell)
#include "test_works_in_shell.moc"
