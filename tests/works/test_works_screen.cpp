/*
 * Drives a WorksScreen over a fake repository with simulated typing, clicks and key presses, then
 * checks the requests sent, the widgets shown, the text painted and the CSV files written. A
 * screen test builds a Fixture, sets how the repository answers, calls make() and usually waits
 * for data() before acting, because answers arrive through the event loop. The repository's
 * listCalls log is the main evidence: entry 0 is the load that opening the screen starts, so
 * expected counts include it. Rows are painted rather than built from widgets, so their texts are
 * read by painting them again with the screen's own delegate.
 */
#include "core/format/format.h"
#include "core/network/api_exception.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_dialogs.h"
#include "core/widgets/lm_layout.h"
#include "core/widgets/lm_widgets.h"
#include "features/works/presentation/works_list_view.h"
#include "features/works/presentation/works_screen.h"
#include "support/fake_works.h"
#include "support/file_dialog.h"
#include "support/painted_texts.h"
#include "support/typing.h"

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {

// The role stays "staff" in both cases and only the "odeme" permission differs, so a difference in
// what the screen shows comes from that permission and not from the role.
AuthUser userWith(bool money)
{
    Json perms = Json::array({"isler"});
    if (money)
        perms.push_back("odeme");
    return AuthUser::fromJson(Json{{"id", 1}, {"name", "Ayşe"}, {"role", "staff"}, {"permissions", perms}});
}

// Holds the fake repository, the screen and a record of what the screen's callbacks reported.
// Members are destroyed in reverse order, so screen must stay last: its callbacks write to pages,
// opened and logouts through this. For the same reason a Fixture must not be moved once make() has
// run.
struct Fixture
{
    // Shared with the screen, so a test can change answer, listError or holdLists while the screen
    // is alive and affect its next load.
    std::shared_ptr<FakeWorksRepository> repo = std::make_shared<FakeWorksRepository>();
    // Pages the screen reported through its callback. An answer that the screen drops must not add
    // an entry here.
    std::vector<WorksPage> pages;
    std::vector<WorkListItem> opened;
    int logouts = 0;
    std::unique_ptr<WorksScreen> screen;

    // Builds and shows a screen that the fixture owns; the returned pointer is valid until the
    // next make() or the fixture's end. A second call replaces the screen but keeps the repository
    // and the records, so call counts go on adding up. The width picks the layout: 1280 gives the
    // table, 520 the cards.
    WorksScreen *make(bool money = true, int width = 1280)
    {
        screen = std::make_unique<WorksScreen>(
            repo, userWith(money), 0, [this](const WorksPage &p) { pages.push_back(p); },
            [this](const WorkListItem &item) { opened.push_back(item); }, [this] { ++logouts; });
        screen->resize(width, 800);
        screen->show();
        // Visibility checks and clicks need a window that is really on screen. A timeout only
        // warns, so the test goes on and fails later at its own checks.
        if (!QTest::qWaitForWindowExposed(screen.get()))
            qWarning("window not exposed");
        return screen.get();
    }
    // Returns null when no child has both this name and this type. Tests use that to tell a widget
    // that was not created from one that is hidden.
    template <typename T> T *find(const QString &name) const { return screen->findChild<T *>(name); }
};

// Paints one item at the given width, with the height the delegate asks for, and returns the texts
// drawn. The item need not be in the list's model, so a test can try any status or amount without
// loading it.
QStringList rowTexts(WorksScreen *screen, const WorkListItem &item, int width)
{
    WorksDelegate *delegate = screen->listView()->worksDelegate();
    const int height = delegate->rowHeight(item, width);
    return paintedTexts(width, height, [&](QPainter &p) {
        delegate->paintItem(p, QRect(0, 0, width, height), item, LmPalette::light(), false);
    });
}

// Treats a missing widget as hidden, so a negated check holds both for a widget that was not
// created and for one that is hidden. isVisible() is also false while a parent is hidden.
bool visible(QWidget *w)
{
    return w && w->isVisible();
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name, which then runs once per row; the names and types in QFETCH must match
// the addColumn calls.
class TestWorksScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test, so the kit and the choice of file dialogs are
    // in place before a screen is built.
    void initTestCase()
    {
        initLmKit();
        useQtFileDialogs();
    }

    // Three quick keystrokes must end in one request. The screen is moved to page 2 first, because
    // only then does a search for page 1 prove that typing resets the page.
    void typingFastSendsOneSearchForPageOne()
    {
        Fixture f;
        f.repo->answer = [](WorkFilter, int page, const QString &) { return pageOf(page, 120); };
        auto *screen = f.make();
        QTRY_VERIFY(screen->data().has_value());
        QTest::mouseClick(f.find<LmButton>(QStringLiteral("worksNext")), Qt::LeftButton);
        QTRY_COMPARE(screen->page(), 2);

        typeText(f.find<QLineEdit>(QStringLiteral("worksSearch")), QStringLiteral("ali"));
        QCOMPARE(f.repo->listCalls.size(), size_t(2)); // nothing before the pause
        // Call 1 is the first load, call 2 the click on next, call 3 the search.
        QTRY_COMPARE(f.repo->listCalls.size(), size_t(3));
        QCOMPARE(f.repo->listCalls.back().query, QStringLiteral("ali"));
        QCOMPARE(f.repo->listCalls.back().page, 1);
        // Waits longer than the pause to show that no second search follows for the same typing.
        QTest::qWait(WorksScreen::searchDebounceMs + 100);
        QCOMPARE(f.repo->listCalls.size(), size_t(3));
    }

    // Walks to page 3 before picking a chip, so the request for page 1 shows that a new filter
    // resets the page.
    void filterChangeRequestsPageOne()
    {
        Fixture f;
        f.repo->answer = [](WorkFilter, int page, const QString &) { return pageOf(page, 150); };
        auto *screen = f.make();
        for (int page = 2; page <= 3; ++page) {
            // The next button is disabled while a page loads, and a click on it then would be
            // lost. Waiting for the load makes sure that every click counts.
            QTRY_VERIFY(visible(f.find<LmButton>(QStringLiteral("worksNext"))) && !screen->isLoading());
            QTest::mouseClick(f.find<LmButton>(QStringLiteral("worksNext")), Qt::LeftButton);
            QTRY_COMPARE(screen->page(), page);
        }
        QTRY_VERIFY(!screen->isLoading());
        QTest::mouseClick(f.find<QWidget>(QStringLiteral("worksFilter-ready")), Qt::LeftButton);
        QTRY_COMPARE(f.repo->listCalls.back().filter, WorkFilter(WorkFilter::ready));
        QCOMPARE(f.repo->listCalls.back().page, 1);
        // The selected chip again does nothing.
        const size_t calls = f.repo->listCalls.size();
        // Wait for the filtered load to end, so the second click meets an idle screen with the
        // chip already selected.
        QTRY_VERIFY(!screen->isLoading());
        QTest::mouseClick(f.find<QWidget>(QStringLiteral("worksFilter-ready")), Qt::LeftButton);
        // Lets pending events run, so a request started by the click would be in the log before
        // the count is compared.
        QCoreApplication::processEvents();
        QCOMPARE(f.repo->listCalls.size(), calls);
    }

    void moneyOnlyWithPaymentRight_data()
    {
        QTest::addColumn<bool>("money");
        QTest::addColumn<int>("width");
        QTest::newRow("odeme, table") << true << 1280;
        QTest::newRow("odeme, cards") << true << 520;
        QTest::newRow("staff, table") << false << 1280;
        QTest::newRow("staff, cards") << false << 520;
    }
    // Checks both layouts for a user with and without the payment permission. The money filter,
    // amounts and payment texts must be missing without it, while the other filters, the receipt
    // number and the status stay.
    void moneyOnlyWithPaymentRight()
    {
        QFETCH(bool, money);
        QFETCH(int, width);
        Fixture f;
        auto *screen = f.make(money, width);
        QTRY_VERIFY(screen->data().has_value());
        // 1000 only separates the two widths used here: 1280 must give the table and 520 the
        // cards.
        QCOMPARE(screen->isTableMode(), width >= 1000);
        // Without the permission the chip must not exist at all; hiding it would not pass, since
        // find() would still return it.
        QCOMPARE(f.find<QWidget>(QStringLiteral("worksFilter-unpaid")) != nullptr, money);
        for (const QString &key : {QStringLiteral("all"), QStringLiteral("inProgress"), QStringLiteral("ready"),
                                   QStringLiteral("delivered")})
            QVERIFY(f.find<QWidget>(QStringLiteral("worksFilter-") + key));

        // 500 paid of 1250.5 is neither nothing nor everything, which gives the part-payment text
        // checked below.
        WorkListItem item
            = workItem(5, QStringLiteral("2612-0005"), QStringLiteral("Gülşen İnce"), WorkStatus::ready, 1250.5, 500);
        const QStringList texts = rowTexts(screen, item, screen->listView()->viewport()->width());
        QVERIFY(texts.contains(QStringLiteral("2612-0005")));
        // The status may be painted as a text of its own or as part of a longer one, so either
        // form is accepted.
        QVERIFY(texts.contains(QStringLiteral("Hazır")) || texts.join(u' ').contains(QStringLiteral("Hazır")));
        QCOMPARE(texts.contains(para(1250.5)), money);
        QCOMPARE(texts.contains(QStringLiteral("Kısmi ödeme")), money);
        // The header's titles are painted too and exist only in the table layout, so they are
        // collected by rendering the header.
        if (screen->isTableMode()) {
            auto *header = f.find<WorksTableHeader>(QStringLiteral("worksTableHeader"));
            const QStringList titles
                = paintedTexts(header->width(), header->height(), [&](QPainter &p) { header->render(&p); });
            QCOMPARE(titles.contains(QStringLiteral("Tutar")), money);
            QCOMPARE(titles.contains(QStringLiteral("Ödeme")), money);
            QVERIFY(titles.contains(QStringLiteral("Durum")));
        }
    }

    // The page counts fit 50 works a page: 120 / 50 rounds up to 3, and 1234 / 50 rounds up to 25.
    // The last row also covers the dot between thousands.
    void pager_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("prev");
        QTest::addColumn<bool>("next");
        QTest::newRow("first of three") << 120 << 1 << QStringLiteral("120 iş · sayfa 1/3") << false << true;
        QTest::newRow("middle") << 120 << 2 << QStringLiteral("120 iş · sayfa 2/3") << true << true;
        QTest::newRow("last") << 120 << 3 << QStringLiteral("120 iş · sayfa 3/3") << true << false;
        QTest::newRow("grouped") << 1234 << 2 << QStringLiteral("1.234 iş · sayfa 2/25") << true << true;
    }
    void pager()
    {
        QFETCH(int, total);
        QFETCH(int, page);
        QFETCH(QString, text);
        QFETCH(bool, prev);
        QFETCH(bool, next);
        Fixture f;
        // Ignores the page asked for and returns the row's page, so the first load already shows
        // the first, middle or last page without a click.
        f.repo->answer = [total, page](WorkFilter, int, const QString &) { return pageOf(page, total); };
        auto *screen = f.make();
        QTRY_VERIFY(screen->data().has_value());
        QVERIFY(visible(f.find<QWidget>(QStringLiteral("worksPager"))));
        QCOMPARE(f.find<LmLabel>(QStringLiteral("worksPagerText"))->text(), text);
        // At either end the button that leads nowhere is hidden, not just disabled.
        QCOMPARE(visible(f.find<QWidget>(QStringLiteral("worksPrev"))), prev);
        QCOMPARE(visible(f.find<QWidget>(QStringLiteral("worksNext"))), next);
    }

    // 50 works still fit on one page, so this is the largest total at that page size that needs no
    // pager.
    void noPagerForOnePage()
    {
        Fixture f;
        f.repo->answer = [](WorkFilter, int page, const QString &) { return pageOf(page, 50); };
        auto *screen = f.make();
        QTRY_VERIFY(screen->data().has_value());
        QVERIFY(!visible(f.find<QWidget>(QStringLiteral("worksPager"))));
    }

    // A second click on next during a load must not send another request or skip a page. The held
    // answer keeps the screen loading for as long as the checks need.
    void pagerButtonsWaitForTheLoad()
    {
        Fixture f;
        f.repo->answer = [](WorkFilter, int page, const QString &) { return pageOf(page, 120); };
        auto *screen = f.make();
        QTRY_VERIFY(screen->data().has_value());
        // Set after the first load has arrived; set earlier, it would hold that one as well.
        f.repo->holdLists = true;
        QTest::mouseClick(f.find<LmButton>(QStringLiteral("worksNext")), Qt::LeftButton);
        QVERIFY(!f.find<LmButton>(QStringLiteral("worksNext"))->isEnabled());
        QTest::mouseClick(f.find<LmButton>(QStringLiteral("worksNext")), Qt::LeftButton);
        QCOMPARE(f.repo->listCalls.size(), size_t(2));
        f.repo->listCalls.back().gate->open();
        // The page number moves on when the answer arrives. Page 2 of 3 still has a next page, so
        // the button comes back enabled.
        QTRY_COMPARE(screen->page(), 2);
        QVERIFY(f.find<LmButton>(QStringLiteral("worksNext"))->isEnabled());
    }

    void emptyTexts_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("text");
        const QString none = QStringLiteral("Henüz iş yok. İlk işi eklemek için “Yeni iş”e tıklayın.");
        const QString filtered = QStringLiteral("Bu süzgece uyan iş bulunamadı.");
        QTest::newRow("nothing yet") << QString() << QString() << none;
        // Three spaces are sent as a search, but the text stays the one for an empty list: blank
        // input does not count as filtering.
        QTest::newRow("blank search") << QStringLiteral("   ") << QString() << none;
        QTest::newRow("search") << QStringLiteral("zz") << QString() << filtered;
        QTest::newRow("filter") << QString() << QStringLiteral("delivered") << filtered;
    }
    void emptyTexts()
    {
        QFETCH(QString, search);
        QFETCH(QString, chip);
        QFETCH(QString, text);
        Fixture f;
        f.repo->answer = [](WorkFilter, int, const QString &) { return WorksPage{}; };
        auto *screen = f.make();
        QTRY_VERIFY(screen->data().has_value());
        if (!search.isEmpty()) {
            typeText(screen->searchBox(), search);
            // The search leaves only after the typing pause. Without this wait the isLoading()
            // check below could pass before the search had started.
            QTRY_COMPARE(f.repo->listCalls.size(), size_t(2));
        }
        if (!chip.isEmpty()) {
            QTest::mouseClick(f.find<QWidget>(QStringLiteral("worksFilter-") + chip), Qt::LeftButton);
            QTRY_COMPARE(f.repo->listCalls.size(), size_t(2));
        }
        QTRY_VERIFY(!screen->isLoading());
        QVERIFY(visible(f.find<LmLabel>(QStringLiteral("worksEmpty"))));
        QCOMPARE(f.find<LmLabel>(QStringLiteral("worksEmpty"))->text(), text);
        QVERIFY(!visible(f.find<QWidget>(QStringLiteral("worksTableHeader"))));
        QVERIFY(!visible(f.find<QWidget>(QStringLiteral("worksPager"))));
    }

    // Days are counted from today. Lateness is shown only for open work due before today:
    // delivered and cancelled works stay silent even five days past.
    void dueAndPaymentCells_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("dueInDays"); // 999: no due date
        QTest::addColumn<QString>("late");
        QTest::addColumn<bool>("dash");
        QTest::newRow("ready, due yesterday")
            << int(WorkStatus::ready) << -1 << QStringLiteral("1 gün gecikti") << false;
        QTest::newRow("in progress, three days late")
            << int(WorkStatus::inProgress) << -3 << QStringLiteral("3 gün gecikti") << false;
        // The due time is 18:00 today, and the row expects no lateness at whatever hour the test
        // runs, so whole days count and not hours.
        QTest::newRow("due today") << int(WorkStatus::inProgress) << 0 << QString() << false;
        QTest::newRow("delivered, past") << int(WorkStatus::delivered) << -5 << QString() << false;
        QTest::newRow("cancelled, past") << int(WorkStatus::cancelled) << -5 << QString() << true;
        QTest::newRow("no due date") << int(WorkStatus::ready) << 999 << QString() << false;
    }
    void dueAndPaymentCells()
    {
        QFETCH(int, status);
        QFETCH(int, dueInDays);
        QFETCH(QString, late);
        QFETCH(bool, dash);
        Fixture f;
        // Both layouts are tried in one fixture; the second make() replaces the first screen.
        for (int width : {1280, 520}) {
            auto *screen = f.make(true, width);
            QTRY_VERIFY(screen->data().has_value());
            std::optional<QDateTime> due;
            // Built from the current date, so a text such as "3 gün gecikti" for -3 holds on
            // whatever day the test runs.
            if (dueInDays != 999)
                due = QDateTime(QDate::currentDate().addDays(dueInDays), QTime(18, 0));
            const WorkListItem item = workItem(9, QStringLiteral("2612-0009"), QStringLiteral("Ömer Çelik"),
                                               WorkStatus::Value(status), 300, 0, due);
            const QString texts = rowTexts(screen, item, screen->listView()->viewport()->width()).join(u'|');
            if (late.isEmpty())
                QVERIFY2(!texts.contains(QStringLiteral("gecikti")), qPrintable(texts));
            else
                QVERIFY2(texts.contains(late), qPrintable(texts));
            QCOMPARE(texts.contains(QStringLiteral("Ödenmedi")), !dash);
            // Splitting first means that a dash counts only when it is a whole painted text, not a
            // character inside a longer one. A cancelled work shows it in both layouts in place of
            // the payment; a missing due date shows it in the table but not on the cards.
            QCOMPARE(texts.split(u'|').contains(QStringLiteral("—")),
                     dash || (dueInDays == 999 && screen->isTableMode()));
        }
    }

    // Just above the table's threshold the customer's name still reads (about 14 letters) and the
    // items give way; every column keeps some room.
    void customerColumnStaysReadable_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("1120") << 1120;
        QTest::newRow("1280") << 1280;
    }
    void customerColumnStaysReadable()
    {
        QFETCH(int, width);
        Fixture f;
        auto *screen = f.make(true, width);
        QTRY_VERIFY(screen->data().has_value());
        QVERIFY(screen->isTableMode());
        const QString name = QStringLiteral("Gülşen İnceoğlu-Karaağaçlı");
        const WorkListItem item = workItem(9, QStringLiteral("2612-0009"), name, WorkStatus::inProgress, 1250.5, 0,
                                           QDateTime(QDate::currentDate().addDays(3), QTime(18, 0)));
        const int rowWidth = screen->listView()->viewport()->width();
        const QStringList texts = rowTexts(screen, item, rowWidth);
        QString shownName;
        // Finds the name as painted, perhaps cut short: "Gülşen İnceoğ…" without its ellipsis is a
        // prefix of the full name. The size check skips a lone ellipsis, which would become an
        // empty string and match as a prefix.
        for (const QString &t : texts)
            if (name.startsWith(QString(t).remove(QChar(0x2026))) && t.size() > 1)
                shownName = t;
        // If no painted text matched, shownName is empty and this fails with the full list of
        // texts.
        QVERIFY2(shownName.remove(QChar(0x2026)).size() >= 14, qPrintable(texts.join(u'|')));
        const WorkColumns c = WorkColumns::forWidth(rowWidth, true);
        QVERIFY(c.summary.width() >= 72);
        // The customer column gets at least four fifths of the summary's width, less a pixel for
        // rounding. With a summary of 72, 72 * 4 / 5 is 57 in whole numbers, so 56 is enough.
        QVERIFY(c.customer.width() >= c.summary.width() * 4 / 5 - 1);
        QVERIFY(c.payment.right() <= rowWidth - WorkColumns::sidePadding + 1);
    }

    // Two loads are in flight and the newer one answers first. The older answer must then be
    // dropped: it may neither replace the rows nor reach the page callback.
    void newestLoadWinsWhenAnswersCrossOver()
    {
        Fixture f;
        f.repo->holdLists = true;
        f.repo->answer = [](WorkFilter filter, int page, const QString &) {
            // The totals differ, 2 for the ready filter and 7 otherwise, so the final count tells
            // which answer the screen kept.
            WorksPage p = pageOf(page, filter == WorkFilter::ready ? 2 : 7);
            return p;
        };
        auto *screen = f.make();
        QCOMPARE(f.repo->listCalls.size(), size_t(1));
        QTest::mouseClick(f.find<QWidget>(QStringLiteral("worksFilter-ready")), Qt::LeftButton);
        // Unlike the pager buttons, a filter chip sends its request at once even while another
        // load is running.
        QCOMPARE(f.repo->listCalls.size(), size_t(2));
        f.repo->listCalls[1].gate->open();
        QTRY_VERIFY(screen->data().has_value());
        f.repo->listCalls[0].gate->open();
        // Give the late answer turns of the event loop to reach the screen; without them the
        // checks below would pass before it had a chance to do harm.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(screen->data()->total, 2);
        QCOMPARE(screen->listView()->worksModel()->rowCount(), 2);
        QCOMPARE(f.pages.size(), size_t(1));
    }

    // Takes one screen through a failed first load, a retry, a failed reload and an expired
    // session. With no rows yet the failure takes a view of its own with a retry button.
    void failures()
    {
        Fixture f;
        f.repo->listError
            = std::make_exception_ptr(ApiException(QStringLiteral("Sunucuya ulaşılamadı."), std::nullopt, true));
        auto *screen = f.make();
        QTRY_VERIFY(visible(f.find<QWidget>(QStringLiteral("worksFailure"))));
        QCOMPARE(f.find<LmLabel>(QStringLiteral("emptyTitle"))->text(), QStringLiteral("İşler alınamadı"));
        QCOMPARE(f.find<LmLabel>(QStringLiteral("emptyMessage"))->text(), QStringLiteral("Sunucuya ulaşılamadı."));

        // Clearing the error lets the fake answer normally again, so the retry succeeds.
        f.repo->listError = nullptr;
        QTest::mouseClick(f.find<LmButton>(QStringLiteral("worksRetry")), Qt::LeftButton);
        QTRY_VERIFY(screen->data().has_value());
        QVERIFY(!visible(f.find<QWidget>(QStringLiteral("worksFailure"))));

        // A failed reload keeps the rows and shows the message above them.
        f.repo->listError = std::make_exception_ptr(ParseError("bad"));
        screen->setReload(1);
        QTRY_VERIFY(visible(f.find<LmLabel>(QStringLiteral("worksError"))));
        QCOMPARE(f.find<LmLabel>(QStringLiteral("worksError"))->text(), QStringLiteral("Beklenmeyen bir hata oluştu."));
        QCOMPARE(screen->listView()->worksModel()->rowCount(), 3);

        // Status 401 must call the logout callback, exactly once.
        f.repo->listError = std::make_exception_ptr(ApiException(QStringLiteral("Oturum süresi doldu."), 401, false));
        screen->setReload(2);
        QTRY_COMPARE(f.logouts, 1);
    }

    void clickAndEnterOpenTheWork()
    {
        Fixture f;
        auto *screen = f.make();
        QTRY_VERIFY(screen->data().has_value());
        // The data can be there before the list has laid out its rows. The click needs a valid
        // rectangle to hit, so wait for it.
        QTRY_VERIFY(screen->listView()->rowRect(QStringLiteral("work-2")).isValid());
        // Rows are not widgets, so the click goes to the viewport at the middle of the row's
        // rectangle.
        QTest::mouseClick(screen->listView()->viewport(), Qt::LeftButton, {},
                          screen->listView()->rowRect(QStringLiteral("work-2")).center());
        QCOMPARE(f.opened.size(), size_t(1));
        QCOMPARE(f.opened.back().id, 2);
        QCOMPARE(f.pages.size(), size_t(1));
        // With no answer set, the fake returns three works.
        QCOMPARE(f.pages.back().total, 3);
    }

    // A search opens a work by itself only if the typed text has the form of a receipt number and
    // exactly one work matches. The last row has one match but typed text of another form, so
    // nothing opens.
    void scanOpensTheOneMatch_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("matches");
        QTest::addColumn<bool>("opens");
        QTest::newRow("one match") << QStringLiteral("2612-0042") << 1 << true;
        QTest::newRow("two matches") << QStringLiteral("2612-0042") << 2 << false;
        QTest::newRow("none") << QStringLiteral("2612-0042") << 0 << false;
        QTest::newRow("not a receipt number") << QStringLiteral("ali") << 1 << false;
    }
    void scanOpensTheOneMatch()
    {
        QFETCH(QString, typed);
        QFETCH(int, matches);
        QFETCH(bool, opens);
        Fixture f;
        f.repo->answer = [matches](WorkFilter, int, const QString &query) {
            WorksPage p = pageOf(1, 0);
            // Ids start at 40, so a single match is work 40. The first load has an empty query and
            // gets the receipt number "x", which keeps it apart from the search result.
            for (int i = 0; i < matches; ++i)
                p.items << workItem(40 + i, query.isEmpty() ? QStringLiteral("x") : QStringLiteral("2612-0042"),
                                    QStringLiteral("Deniz"));
            p.total = p.items.size();
            return p;
        };
        auto *screen = f.make();
        QTRY_VERIFY(screen->data().has_value());
        typeText(screen->searchBox(), typed);
        QTest::keyClick(screen->searchBox(), Qt::Key_Return);
        QCOMPARE(f.repo->listCalls.size(), size_t(2)); // at once, no pause
        QCOMPARE(f.repo->listCalls.back().query, typed);
        QTRY_VERIFY(!screen->isLoading());
        QCoreApplication::processEvents();
        // The first load may also hold a single work, so a count of one shows that only the search
        // opened it.
        QCOMPARE(f.opened.size(), size_t(opens ? 1 : 0));
        if (opens)
            QCOMPARE(f.opened.back().id, 40);
        QTest::qWait(WorksScreen::searchDebounceMs + 100); // the typed text's own search was dropped
        QCOMPARE(f.repo->listCalls.size(), size_t(2));
    }

    void exportWritesEveryPageOnce_data()
    {
        QTest::addColumn<bool>("money");
        QTest::newRow("odeme") << true;
        QTest::newRow("staff") << false;
    }
    // The export must fetch all pages itself with the current search, write each work once, and
    // leave out the money columns for a user without the permission.
    void exportWritesEveryPageOnce()
    {
        QFETCH(bool, money);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("isler.csv"));
        Fixture f;
        f.repo->answer = [](WorkFilter, int page, const QString &) { return pageOf(page, 120); };
        auto *screen = f.make(money);
        // Takes the place of the save dialog and hands back the path at once.
        screen->setExportPathPicker([path](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return path; });
        QTRY_VERIFY(screen->data().has_value());
        typeText(screen->searchBox(), QStringLiteral("müşteri"));
        QTRY_COMPARE(f.repo->listCalls.size(), size_t(2));
        QTest::mouseClick(f.find<LmButton>(QStringLiteral("worksExport")), Qt::LeftButton);
        // The file may exist before it is complete, so the test also waits for the button to stop
        // being busy before reading it.
        QTRY_VERIFY(QFile::exists(path));
        QTRY_VERIFY(!f.find<LmButton>(QStringLiteral("worksExport"))->isBusy());

        // One first load, one search and three export pages for 120 works.
        QCOMPARE(f.repo->listCalls.size(), size_t(5));
        for (int page = 1; page <= 3; ++page) {
            // Entries 0 and 1 are the first load and the search, so export page 1 is entry 2 and
            // page 3 is entry 4.
            QCOMPARE(f.repo->listCalls[size_t(1 + page)].page, page);
            QCOMPARE(f.repo->listCalls[size_t(1 + page)].query, QStringLiteral("müşteri"));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        // The first three bytes are the UTF-8 byte order mark and are cut off before decoding.
        // Skipping empty parts drops the piece after the last line end, which leaves the header
        // and 120 works.
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 121);
        QCOMPARE(lines.front().contains(QStringLiteral("Tutar")), money);
        QCOMPARE(lines.front().contains(QStringLiteral("Ödeme")), money);
        // A set keeps distinct receipt numbers only, so a page written twice in place of another
        // would give fewer than 120 even with the right line count.
        QSet<QString> receipts;
        for (const QString &line : lines.mid(1))
            receipts.insert(line.section(u';', 0, 0));
        QCOMPARE(receipts.size(), 120);
        QVERIFY(lines[1].startsWith(QStringLiteral("2612-0001;01.12.2026;Müşteri 1;0532 123 45 67;")));
        // Semicolons separate the fields, which leaves the comma free for decimals. Amounts have
        // no dot between thousands here, unlike the pager's total.
        QCOMPARE(lines[1].endsWith(QStringLiteral(";1250,50;100,00;Kısmi ödeme")), money);
        QCOMPARE(lines[1].contains(QStringLiteral("1250,50")), money);
    }

    // The real save dialog: once it closes the pages are fetched and the file written. It offers
    // the same folder as the customers' export.
    void exportThroughTheSaveDialog()
    {
        // Declared before the Fixture, so it outlives the screen that exports into its documents
        // folder.
        PrivateHome home;
        Fixture f;
        f.repo->answer = [](WorkFilter, int page, const QString &) { return pageOf(page, 70); };
        auto *screen = f.make();
        QTRY_VERIFY(screen->data().has_value());
        QTest::mouseClick(f.find<LmButton>(QStringLiteral("worksExport")), Qt::LeftButton);
        QFileDialog *dialog = nullptr;
        // The assignment is repeated on each retry, so dialog points to the open dialog once the
        // macro succeeds.
        QTRY_VERIFY((dialog = shownFileDialog(QStringLiteral("exportFileDialog"))));
        QCOMPARE(lmExportFolder(), home.documents());
        QCOMPARE(QDir(dialog->directory()).absolutePath(), QDir(home.documents()).absolutePath());
        QVERIFY(offeredName(dialog).startsWith(QStringLiteral("isler-")));
        // The name is given without an extension; the export adds ".csv", as the next wait
        // expects.
        const QString path = QDir(home.documents()).filePath(QStringLiteral("haftalık"));
        QVERIFY(saveAs(dialog, path));
        QTRY_VERIFY(QFile::exists(path + QStringLiteral(".csv")));
        QTRY_VERIFY(!f.find<LmButton>(QStringLiteral("worksExport"))->isBusy());
        // The first load plus two export pages for 70 works.
        QCOMPARE(f.repo->listCalls.size(), size_t(3));
        QFile file(path + QStringLiteral(".csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The header and each of the 70 works end with a line break, the last one included.
        QCOMPARE(QString::fromUtf8(file.readAll()).count(QStringLiteral("\r\n")), 71);
    }

    // Closing the save dialog without a file leaves the button ready and asks nothing.
    void saveDialogCancelled()
    {
        PrivateHome home;
        Fixture f;
        f.repo->answer = [](WorkFilter, int page, const QString &) { return pageOf(page, 10); };
        auto *screen = f.make();
        QTRY_VERIFY(screen->data().has_value());
        QTest::mouseClick(f.find<LmButton>(QStringLiteral("worksExport")), Qt::LeftButton);
        QFileDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = shownFileDialog(QStringLiteral("exportFileDialog"))));
        // The button is busy from the moment the dialog opens, before a page is fetched, so
        // closing the dialog has to release it.
        QVERIFY(f.find<LmButton>(QStringLiteral("worksExport"))->isBusy());
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!f.find<LmButton>(QStringLiteral("worksExport"))->isBusy());
        QCOMPARE(f.repo->listCalls.size(), size_t(1));
        QVERIFY(QDir(home.documents()).isEmpty());
    }

    // Cancels while the export's first page is still held, then lets that page arrive. The late
    // answer must lead neither to a request for page 2 nor to a file.
    void exportCanBeCancelled()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("isler.csv"));
        Fixture f;
        f.repo->answer = [](WorkFilter, int page, const QString &) { return pageOf(page, 120); };
        auto *screen = f.make();
        screen->setExportPathPicker([path](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return path; });
        QTRY_VERIFY(screen->data().has_value());
        // Set after the screen's own load, so the first request it holds is the export's page 1.
        f.repo->holdLists = true;
        screen->exportWorks();
        QTRY_VERIFY(screen->window()->findChild<QWidget *>(QStringLiteral("exportDialog")));
        QTRY_COMPARE(f.repo->listCalls.size(), size_t(2));
        auto *cancel = screen->window()->findChild<LmButton *>(QStringLiteral("exportCancel"));
        QTest::mouseClick(cancel, Qt::LeftButton);
        f.repo->listCalls.back().gate->open();
        QTRY_VERIFY(!f.find<LmButton>(QStringLiteral("worksExport"))->isBusy());
        QCOMPARE(f.repo->listCalls.size(), size_t(2));
        QVERIFY(!QFile::exists(path));
    }

    // A dot goes before each full group of three digits from the right; 999 is the largest number
    // that stays without one.
    void sayiGroupsThousands()
    {
        QCOMPARE(WorksScreen::sayi(0), QStringLiteral("0"));
        QCOMPARE(WorksScreen::sayi(999), QStringLiteral("999"));
        QCOMPARE(WorksScreen::sayi(12345), QStringLiteral("12.345"));
        QCOMPARE(WorksScreen::sayi(1234567), QStringLiteral("1.234.567"));
    }
};

// Because the Q_OBJECT class is defined in a .cpp file, its generated moc code has to be included
// here, after the class.
QTEST_MAIN(TestWorksScreen)
#include "test_works_screen.moc"
