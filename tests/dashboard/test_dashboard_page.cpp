// The dashboard page on a scripted repository: who sees what, the texts, the chart, the layout
// switch, the load states and the rows that open a work.
#include "core/format/format.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_layout.h"
#include "core/widgets/lm_widgets.h"
#include "features/dashboard/presentation/dashboard_chart.h"
#include "features/dashboard/presentation/dashboard_page.h"

#include "dashboard_fixtures.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace lumora;
using test::FakeDashboardRepository;

namespace {

// Searches the whole subtree and returns the labels first, then the pills, so the order is not
// that on the screen. Use it to ask whether a text occurs, not where.
QStringList allTexts(QWidget *root)
{
    QStringList texts;
    for (LmLabel *label : root->findChildren<LmLabel *>())
        texts << label->text();
    for (LmPill *pill : root->findChildren<LmPill *>())
        texts << pill->text();
    return texts;
}

// A label that isn't found gives a null string, which compares equal to an empty one. A test
// expecting an empty text therefore cannot tell the two cases apart.
QString labelText(QWidget *root, const QString &name)
{
    auto *label = root->findChild<LmLabel *>(name);
    return label ? label->text() : QString();
}

// Looks inside the named card first, because the stat cards share the object name of their caption
// label and a search from the page would return whichever came first.
QString captionOf(QWidget *root, const QString &card)
{
    QWidget *c = root->findChild<QWidget *>(card);
    return c ? labelText(c, QStringLiteral("statCaption")) : QString();
}

QString valueOf(QWidget *root, const QString &card)
{
    QWidget *c = root->findChild<QWidget *>(card);
    return c ? labelText(c, QStringLiteral("statValue")) : QString();
}

} // namespace

// Drives a real page widget through its public state, its child widgets' object names and
// simulated input. Each test adjusts the repository's answer, builds the page with makePage() or
// loaded(), then compares texts, geometry or the callbacks' records. Changes to the answer must
// come before the page is built or refreshed, since a fetch works on a copy taken at its start.
// QTRY macros are used where the result arrives through the event loop.
class TestDashboardPage : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeDashboardRepository> m_repo;
    // Owned here rather than by the test function, so that cleanup() destroys it even when a
    // failed check returns early.
    std::unique_ptr<DashboardPage> m_page;
    // These records are filled by the callbacks given to the page: the ids of opened sections, the
    // opened works, the in-progress count of each reported summary and the number of sign-outs.
    QStringList m_opened;
    QList<std::int64_t> m_openedWorks;
    QList<std::int64_t> m_summaries;
    int m_logouts = 0;

    // Shows the page and returns without waiting for its data, so tests can look at the loading
    // and failed states. The pointer is borrowed from m_page and is valid until the next
    // makePage() or cleanup().
    DashboardPage *makePage(const AuthUser &user, bool openWork = true, int width = 1280)
    {
        // With openWork false the page gets an empty std::function, not one that does nothing, so
        // it can tell that works cannot be opened.
        m_page = std::make_unique<DashboardPage>(
            m_repo, user, [this](const QString &id) { m_opened << id; }, [this] { ++m_logouts; },
            [this](const DashboardSummary &s) { m_summaries << s.inProgress; },
            openWork ? std::function<void(std::int64_t)>([this](std::int64_t id) { m_openedWorks << id; })
                     : std::function<void(std::int64_t)>());
        m_page->resize(width, 900);
        m_page->show();
        m_page->activateWindow();
        // QVERIFY returns without a value on failure, which would not compile in a function that
        // returns a pointer; the lambda gives it a void scope. A failure is recorded, but
        // makePage() carries on. The window must be active for the focus and keyboard tests.
        [&] { QVERIFY(QTest::qWaitForWindowActive(m_page.get())); }();
        return m_page.get();
    }

    // Not for use while the repository holds its answers or is set to fail: the wait for the
    // loaded state would run into its timeout.
    DashboardPage *loaded(const AuthUser &user, bool openWork = true, int width = 1280)
    {
        DashboardPage *page = makePage(user, openWork, width);
        // As in makePage(), the lambda gives the macro a void scope, so a timeout marks the test
        // failed and still returns the page.
        [&] { QTRY_COMPARE(page->state(), DashboardPage::State::loaded); }();
        return page;
    }

    // Resizes the page until its content column is exactly `width` wide.
    void setContentWidth(DashboardPage *page, int width)
    {
        // Widens or narrows the page by the missing difference: a column of 900 with 860 wanted
        // takes 40 off. The margins may change with the new width, so the step is repeated, at
        // most four times, with events processed in between so the layout can follow.
        for (int i = 0; i < 4 && page->page()->contentWidth() != width; ++i) {
            page->resize(page->width() + width - page->page()->contentWidth(), page->height());
            QCoreApplication::processEvents();
        }
        // A failure here leaves only this helper; the calling test goes on with the wrong width.
        QCOMPARE(page->page()->contentWidth(), width);
        QTest::qWait(0);
    }

    // No permissions are listed because the owner role needs none. The name has several words so
    // that the greeting can be checked for using just the first.
    static AuthUser owner() { return test::makeUser("owner", {}, "Ayşe Nur Yılmaz"); }

    // Returns null when no page content with a chart exists, which the tests without a money block
    // rely on.
    DashboardChart *chartWidget() const
    {
        return m_page->findChild<DashboardChart *>(QStringLiteral("collectionChart"));
    }

private Q_SLOTS:
    void initTestCase() { initLmKit(); }

    // Qt Test runs this before every test function and again for every data row, so counters,
    // gates and scripted errors cannot leak from one row to the next.
    void init()
    {
        m_repo = std::make_shared<FakeDashboardRepository>();
        m_repo->answer = test::shopJson();
        m_opened.clear();
        m_openedWorks.clear();
        m_summaries.clear();
        m_logouts = 0;
    }

    // Runs after a failed test as well. The page goes before init() replaces the repository and
    // clears the lists its callbacks write to.
    void cleanup() { m_page.reset(); }

    // What money shows is the server's to decide: the page draws the money block when the answer
    // carries one (the server sends it with "odeme"), whoever is signed in, and the upcoming
    // works' amounts always.
    void permissions_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<bool>("money");
        QTest::addColumn<bool>("customers");
        QTest::addColumn<bool>("works");
        // The owner's empty permission list still opens everything, whereas the same empty list
        // for staff in the last row opens nothing.
        QTest::newRow("owner") << "owner" << QStringList{} << true << true << true;
        QTest::newRow("staff with odeme") << "staff" << QStringList{"isler", "odeme"} << true << false << true;
        QTest::newRow("staff without odeme") << "staff" << QStringList{"isler", "musteriler"} << false << true << true;
        QTest::newRow("staff with nothing") << "staff" << QStringList{} << false << false << false;
    }

    void permissions()
    {
        QFETCH(QString, role);
        QFETCH(QStringList, permissions);
        QFETCH(bool, money);
        QFETCH(bool, customers);
        QFETCH(bool, works);
        Json perms = Json::array();
        for (const QString &p : permissions)
            perms.push_back(p.toStdString());
        // Built from JSON so that the role and the permissions pass through the same parsing as a
        // server's user object.
        const AuthUser user = AuthUser::fromJson(
            Json{{"id", 5}, {"name", "Ayşe Kaya"}, {"role", role.toStdString()}, {"permissions", perms}});
        m_repo->answer = test::shopJson(money); // as the server answers this user
        // The callback for opening a work is left out for users who lack "isler", so the page is
        // given a matching pair of user and callback.
        DashboardPage *page = loaded(user, user.can(QStringLiteral("isler")));

        QCOMPARE(page->findChild<QWidget *>(QStringLiteral("statMonth")) != nullptr, money);
        QCOMPARE(page->findChild<QWidget *>(QStringLiteral("statReceivable")) != nullptr, money);
        QCOMPARE(chartWidget() != nullptr, money);
        // The three ready works each carry a payment pill, and these vanish along with the money
        // block. The four upcoming works keep their amounts in both cases.
        QCOMPARE(page->findChildren<LmPill *>(QStringLiteral("workPill")).size(), money ? 3 : 0);
        QCOMPARE(page->findChildren<LmLabel *>(QStringLiteral("workAmount")).size(), 4);
        // The amount of work 51, a total of 3200, shown in Turkish grouping without decimals.
        QVERIFY(allTexts(page).join(QLatin1Char('\n')).contains(QStringLiteral("3.200 ₺")));

        auto *customersButton = page->findChild<LmButton *>(QStringLiteral("customersButton"));
        auto *worksButton = page->findChild<LmButton *>(QStringLiteral("allWorksButton"));
        QCOMPARE(customersButton != nullptr, customers);
        QCOMPARE(worksButton != nullptr, works);
        QCOMPARE(page->findChildren<QAbstractButton *>(QStringLiteral("worksLink")).size(), works ? 2 : 0);
        if (customersButton) {
            QTest::mouseClick(customersButton, Qt::LeftButton);
            // value(0) gives an empty string when nothing was opened, so a dead button fails the
            // comparison instead of reading past the end of the list.
            QCOMPARE(m_opened.value(0), QStringLiteral("musteriler"));
        }
        if (worksButton) {
            // The customers button may already have left an entry, which would upset the exact
            // comparison below.
            m_opened.clear();
            QTest::mouseClick(worksButton, Qt::LeftButton);
            QTest::mouseClick(page->findChild<QAbstractButton *>(QStringLiteral("worksLink")), Qt::LeftButton);
            QCOMPARE(m_opened, (QStringList{"isler", "isler"}));
        }
    }

    // The client adds no rule of its own: a money block in the answer is drawn even for a user
    // without "odeme".
    void moneyBlockIsTheServers_data()
    {
        QTest::addColumn<QStringList>("permissions");
        QTest::newRow("staff without odeme") << QStringList{"isler"};
        QTest::newRow("staff with odeme") << QStringList{"isler", "odeme"};
    }
    void moneyBlockIsTheServers()
    {
        QFETCH(QStringList, permissions);
        std::vector<std::string> keys;
        for (const QString &p : permissions)
            keys.push_back(p.toStdString());
        Json perms = Json::array();
        for (const std::string &k : keys)
            perms.push_back(k);
        const AuthUser user
            = AuthUser::fromJson(Json{{"id", 5}, {"name", "Ayşe"}, {"role", "staff"}, {"permissions", perms}});
        // The answer is still the one from init(), which includes money. Only the permissions
        // differ between the rows, so a difference in the drawn block could come only from the
        // client.
        DashboardPage *page = loaded(user);
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("statMonth")));
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("statReceivable")));
        QVERIFY(chartWidget());
        QCOMPARE(page->findChildren<LmPill *>(QStringLiteral("workPill")).size(), 3);
        QCOMPARE(page->findChildren<LmLabel *>(QStringLiteral("workAmount")).size(), 4);
    }

    // Without a money block in the answer (the server's view of a user without payments).
    void answerWithoutMoney()
    {
        m_repo->answer = test::shopJson(false);
        DashboardPage *page = loaded(owner());
        // Four cards become two: the month's takings and the receivables go, the in-progress and
        // ready cards stay.
        QCOMPARE(page->findChild<QWidget *>(QStringLiteral("stats"))->findChildren<LmCard *>().size(), 2);
        QVERIFY(!chartWidget());
        // Signing in as the owner does not bring the pills back, since the answer and not the role
        // decides.
        QVERIFY(page->findChildren<LmPill *>().isEmpty());
        // The upcoming works keep their amounts.
        QCOMPARE(page->findChildren<LmLabel *>(QStringLiteral("workAmount")).size(), 4);
        QCOMPARE(m_summaries, (QList<std::int64_t>{23}));
    }

    // Only zero for both counts gives the "nothing due" sentence. With late works alone the
    // sentence still names the 0 due today, and the late part is added only when it is above zero.
    void agenda_data()
    {
        QTest::addColumn<int>("dueToday");
        QTest::addColumn<int>("overdue");
        QTest::addColumn<QString>("agenda");
        QTest::addColumn<QString>("caption");
        QTest::newRow("nothing due") << 0 << 0 << "Bugün teslim edilecek iş yok."
                                     << "gecikme yok · bugün teslim: 0";
        QTest::newRow("due and late") << 2 << 1 << "2 iş bugün teslim, 1 iş gecikmiş."
                                      << "1 gecikmiş · bugün teslim: 2";
        QTest::newRow("due only") << 3 << 0 << "3 iş bugün teslim."
                                  << "gecikme yok · bugün teslim: 3";
        QTest::newRow("late only") << 0 << 4 << "0 iş bugün teslim, 4 iş gecikmiş."
                                   << "4 gecikmiş · bugün teslim: 0";
    }

    void agenda()
    {
        QFETCH(int, dueToday);
        QFETCH(int, overdue);
        QFETCH(QString, agenda);
        QFETCH(QString, caption);
        // Replaces the whole object, so the four counts are exactly those listed here.
        m_repo->answer["counts"]
            = Json{{"in_progress", 9}, {"ready", 0}, {"due_today", dueToday}, {"overdue", overdue}};
        DashboardPage *page = loaded(owner());
        const QDateTime now = QDateTime::currentDateTime();
        // The date and the greeting are built with the same helpers the app has, so this checks
        // how the line is put together and not how a date is written.
        QCOMPARE(labelText(page, QStringLiteral("helloAgenda")), uzunTarih(now) + QStringLiteral(" · ") + agenda);
        QCOMPARE(labelText(page, QStringLiteral("helloTitle")), selam(now) + QStringLiteral(", Ayşe"));
        QCOMPARE(captionOf(page, QStringLiteral("statInProgress")), caption);
        QCOMPARE(valueOf(page, QStringLiteral("statInProgress")), QStringLiteral("9"));
    }

    void missingCountsAndBlankName()
    {
        // A missing counts object must read as zeros and not as a failed load. The name of spaces
        // must leave the greeting without a comma or a trailing blank.
        m_repo->answer.erase("counts");
        DashboardPage *page = loaded(test::makeUser("owner", {}, "   "));
        QCOMPARE(labelText(page, QStringLiteral("helloTitle")), selam(QDateTime::currentDateTime()));
        QVERIFY(labelText(page, QStringLiteral("helloAgenda"))
                    .endsWith(QStringLiteral(" · Bugün teslim edilecek iş yok.")));
        QCOMPARE(captionOf(page, QStringLiteral("statInProgress")), QStringLiteral("gecikme yok · bugün teslim: 0"));
    }

    void change_data()
    {
        QTest::addColumn<Json>("money");
        QTest::addColumn<QString>("caption");
        // The percentage is the difference over last month's figure: 124 / 1000 is 12.4 and shows
        // as 12, while 125 / 1000 is 12.5 and shows as 13.
        QTest::newRow("up") << test::moneyJson(1124, 1000) << "▲ %12 geçen ayın aynı dönemine göre";
        QTest::newRow("up, half rounds away") << test::moneyJson(1125, 1000) << "▲ %13 geçen ayın aynı dönemine göre";
        // The arrow follows the unrounded difference: -0.4 percent rounds to 0 but still points
        // down. Equal amounts count as up.
        QTest::newRow("down a little") << test::moneyJson(996, 1000) << "▼ %0 geçen ayın aynı dönemine göre";
        QTest::newRow("down") << test::moneyJson(500, 2000) << "▼ %75 geçen ayın aynı dönemine göre";
        QTest::newRow("same") << test::moneyJson(1000, 1000) << "▲ %0 geçen ayın aynı dönemine göre";
        // A base of 0 allows no percentage, so the caption names the amount of the earlier period
        // instead.
        QTest::newRow("zero base") << test::moneyJson(2500, 0) << "geçen ay aynı dönem: 0 ₺";
        // Drops the earlier figure and leaves a chart with the current month only, so the answer
        // holds nothing about a previous month. The caption must match that of a zero base.
        Json noPrevious = test::moneyJson(2500, 0);
        noPrevious.erase("last_month_same_period");
        noPrevious["chart"] = test::chartJson({2500});
        QTest::newRow("no previous month") << noPrevious << "geçen ay aynı dönem: 0 ₺";
    }

    void change()
    {
        QFETCH(Json, money);
        QFETCH(QString, caption);
        m_repo->answer["money"] = money;
        DashboardPage *page = loaded(owner());
        QCOMPARE(captionOf(page, QStringLiteral("statMonth")), caption);
        // The expected value is parsed from the same JSON and formatted with para(). Reading money
        // without a check is fine because the line that sets it is just above.
        QCOMPARE(valueOf(page, QStringLiteral("statMonth")),
                 para(DashboardSummary::fromJson(m_repo->answer).money->monthCollected));
        QCOMPARE(valueOf(page, QStringLiteral("statReceivable")), QStringLiteral("1.234.567,89 ₺"));
        QCOMPARE(captionOf(page, QStringLiteral("statReceivable")), QStringLiteral("17 işte ödeme eksik"));
    }

    void chart_data()
    {
        // A bar's fraction is its total over the largest one, with a floor of 0.008 so that an
        // empty month still shows a line. For 150000 against 2500000 that is 0.06; 1200 would be
        // 0.00048 and is raised to the floor.
        QTest::addColumn<QList<double>>("totals");
        QTest::addColumn<QList<double>>("fractions");
        QTest::newRow("twelve months") << QList<double>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200}
                                       << QList<double>{1 / 12.0, 2 / 12.0, 3 / 12.0, 4 / 12.0,  5 / 12.0,  6 / 12.0,
                                                        7 / 12.0, 8 / 12.0, 9 / 12.0, 10 / 12.0, 11 / 12.0, 1};
        QTest::newRow("three months") << QList<double>{0, 450, 900} << QList<double>{0.008, 0.5, 1};
        // With no income at all there is no largest total to divide by, and the bars must all sit
        // on the floor value.
        QTest::newRow("all zero") << QList<double>(12, 0) << QList<double>(12, 0.008);
        QTest::newRow("one month in the millions")
            << QList<double>{1200, 2500000, 150000, 0} << QList<double>{0.008, 1, 0.06, 0.008};
        // The scale does not drop below 1: a largest total of 0.5 gives a half-height bar, not a
        // full one.
        QTest::newRow("a little below one") << QList<double>{0.5, 0} << QList<double>{0.5, 0.008};
    }

    void chart()
    {
        QFETCH(QList<double>, totals);
        QFETCH(QList<double>, fractions);
        m_repo->answer["money"] = test::moneyJson(1000, 900, test::chartJson(totals));
        DashboardPage *page = loaded(owner());
        DashboardChart *c = chartWidget();
        QVERIFY(c);
        QCOMPARE(c->months().size(), totals.size());
        double sum = 0;
        for (double t : totals)
            sum += t;
        // The wording stays "12 ay" for shorter charts too; only the sum depends on the months
        // received.
        QCOMPARE(labelText(page->findChild<QWidget *>(QStringLiteral("chartPanel")), QStringLiteral("panelSubtitle")),
                 QStringLiteral("Son 12 ay · toplam ") + para(sum));
        // The bars share one baseline, and the plot begins at y 0. The baseline's y is therefore
        // also the full height, against which each bar is measured below.
        const double area = c->barRect(totals.size() - 1).bottom();
        for (int i = 0; i < totals.size(); ++i) {
            QVERIFY2(qAbs(c->fraction(i) - fractions[i]) < 1e-9, qPrintable(QString::number(i)));
            const QRectF bar = c->barRect(i);
            QVERIFY(bar.height() > 0);
            QCOMPARE(bar.bottom(), area);
            // Heights and widths are compared with a small tolerance because they are floating
            // point; the baseline has to match under QCOMPARE.
            QVERIFY(qAbs(bar.height() - area * fractions[i]) < 0.01);
            QVERIFY(qAbs(bar.width() - c->barRect(0).width()) < 0.01);
            if (i > 0)
                QVERIFY(bar.left() > c->barRect(i - 1).right());
            // The month under the bar: the last one is the current month.
            const QDate month = QDate::currentDate().addMonths(i - int(totals.size()) + 1);
            QCOMPARE(c->months()[i].month, month.month());
        }
        QVERIFY(c->barRect(totals.size() - 1).right() <= c->width());
    }

    void chartTips()
    {
        // Three months, so bar 2 is the current one and bar 0 is empty. The 15 payments expected
        // for bar 1 come from the count chartJson() derives from 12500.75.
        m_repo->answer["money"] = test::moneyJson(1000, 900, test::chartJson({0, 12500.75, 3400}));
        DashboardPage *page = loaded(owner());
        DashboardChart *c = chartWidget();
        QCOMPARE(c->tipText(1), QStringLiteral("12.500,75 ₺\n15 ödeme"));
        QCOMPARE(c->tipText(0), QStringLiteral("0 ₺\n0 ödeme"));

        // The keyboard: Tab reaches the chart on the current month, the arrows move between months.
        QWidget *before = page->findChild<QWidget *>(QStringLiteral("allWorksButton"));
        // Starts from the button just ahead of the chart in the tab order, so a single Tab must
        // land on the chart. A new focusable widget between them would break this step.
        before->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(before->hasFocus());
        QTest::keyClick(before, Qt::Key_Tab);
        QTRY_VERIFY(c->hasFocus());
        QCOMPARE(c->focusedBar(), 2);
        QCOMPARE(c->shownTip(), c->tipText(2));
        QTest::keyClick(c, Qt::Key_Left);
        QCOMPARE(c->focusedBar(), 1);
        QCOMPARE(c->shownTip(), c->tipText(1));
        // Two presses from bar 1: the first reaches bar 0, the second must stop there and not wrap
        // round to the end.
        QTest::keyClick(c, Qt::Key_Left);
        QTest::keyClick(c, Qt::Key_Left);
        QCOMPARE(c->focusedBar(), 0);
        QTest::keyClick(c, Qt::Key_End);
        QCOMPARE(c->focusedBar(), 2);
        // The right end is a stop as well, and the tip remains that of the last bar.
        QTest::keyClick(c, Qt::Key_Right);
        QCOMPARE(c->focusedBar(), 2);
        QCOMPARE(c->shownTip(), c->tipText(2));
        // Leaving the chart by keyboard takes the tip away.
        QTest::keyClick(c, Qt::Key_Tab);
        QTRY_VERIFY(!c->hasFocus());
        QCOMPARE(c->shownTip(), QString());

        // A click on a bar.
        QTest::mouseClick(c, Qt::LeftButton, {}, c->barRect(1).center().toPoint());
        QCOMPARE(c->shownTip(), c->tipText(1));
        QCOMPARE(c->focusedBar(), 1);

        // The pointer over a bar, even over an empty month's thin line; leaving the chart hides it.
        QTest::mouseMove(c, QPoint(int(c->barRect(0).center().x()), 20));
        // The pointer is level with the bar's middle but at y 20, well above an empty month's
        // line. The tip therefore has to answer to the whole column and not just to the painted
        // bar.
        QTRY_COMPARE(c->shownTip(), c->tipText(0));
        // The leave event is sent directly, so it is handled before sendEvent() returns and the
        // next check needs no waiting.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(c, &leave);
        QCOMPARE(c->shownTip(), QString());
    }

    void layoutSwitch_data()
    {
        // The two widths lie on either side of the switch: 860 is the first width with the wide
        // layout.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("859") << 859 << false;
        QTest::newRow("860") << 860 << true;
    }

    void layoutSwitch()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        DashboardPage *page = loaded(owner());
        setContentWidth(page, width);
        QWidget *cards[] = {page->findChild<QWidget *>(QStringLiteral("statInProgress")),
                            page->findChild<QWidget *>(QStringLiteral("statReady")),
                            page->findChild<QWidget *>(QStringLiteral("statMonth")),
                            page->findChild<QWidget *>(QStringLiteral("statReceivable"))};
        QWidget *chartPanel = page->findChild<QWidget *>(QStringLiteral("chartPanel"));
        QWidget *readyPanel = page->findChild<QWidget *>(QStringLiteral("readyPanel"));
        // The content column already has its width, but its children get theirs in a later layout
        // pass; the positions below may be read only after that.
        QTRY_COMPARE(page->findChild<QWidget *>(QStringLiteral("stats"))->width(), width);
        if (wide) {
            for (QWidget *card : cards)
                QCOMPARE(card->y(), cards[0]->y());
            // Four cards with three gaps of 12: (860 - 36) / 4 = 206. One pixel of slack covers
            // widths that don't divide evenly.
            QVERIFY(qAbs(cards[0]->width() - (width - 3 * 12) / 4) <= 1);
            QCOMPARE(readyPanel->y(), chartPanel->y());
            QCOMPARE(readyPanel->x(), chartPanel->x() + chartPanel->width() + 20);
            // The chart and the ready list share the width 8 to 5 after a gap of 20. At 860 the
            // remaining 840 splits into about 517 and 323, and 517 * 5 / 323 is close to 8.
            QVERIFY(qAbs(chartPanel->width() * 5.0 / readyPanel->width() - 8) < 0.1);
        } else {
            // The narrow form puts the cards two by two: (859 - 12) / 2 is 423 each, in the order
            // of the array. The two panels take the full width, one below the other.
            QCOMPARE(cards[1]->y(), cards[0]->y());
            QVERIFY(cards[2]->y() > cards[0]->y() + cards[0]->height());
            QCOMPARE(cards[3]->y(), cards[2]->y());
            QCOMPARE(cards[2]->x(), cards[0]->x());
            QVERIFY(qAbs(cards[0]->width() - (width - 12) / 2) <= 1);
            QCOMPARE(chartPanel->width(), width);
            QCOMPARE(readyPanel->width(), width);
            QCOMPARE(readyPanel->y(), chartPanel->y() + chartPanel->height() + 20);
        }
    }

    void narrowStacksEverything()
    {
        // With side margins of 16, a page of 340 leaves at most 308 for the content, which is
        // below the 320 checked here.
        DashboardPage *page = loaded(owner(), true, 340);
        QCOMPARE(page->page()->sideMargin(), 16);
        QVERIFY(page->page()->contentWidth() < 320);
        auto *a = page->findChild<QWidget *>(QStringLiteral("statInProgress"));
        auto *b = page->findChild<QWidget *>(QStringLiteral("statReady"));
        QTRY_VERIFY(b->y() > a->y());
        QCOMPARE(b->x(), a->x());
        // The buttons wrap under the greeting.
        auto *button = page->findChild<QWidget *>(QStringLiteral("customersButton"));
        auto *title = page->findChild<QWidget *>(QStringLiteral("helloTitle"));
        // The button and the title may have different parents, so both are mapped to the page
        // before their heights on the screen are compared.
        QVERIFY(button->mapTo(page, QPoint()).y() > title->mapTo(page, QPoint()).y() + title->height());
    }

    void rows_data()
    {
        QTest::addColumn<bool>("callback");
        QTest::newRow("with onOpenWork") << true;
        QTest::newRow("without onOpenWork") << false;
    }

    void rows()
    {
        QFETCH(bool, callback);
        // This user lacks "isler", yet the rows open works in the first case: the callback alone
        // decides whether a row is clickable.
        DashboardPage *page = loaded(test::makeUser("staff", {"musteriler", "odeme"}), callback);
        auto *ready = page->findChild<QAbstractButton *>(QStringLiteral("dashboardWork-41"));
        auto *upcoming = page->findChild<QAbstractButton *>(QStringLiteral("dashboardWork-51"));
        QVERIFY(ready && upcoming);
        QTest::mouseClick(ready, Qt::LeftButton);
        QTest::mouseClick(upcoming, Qt::LeftButton);
        upcoming->setFocus();
        QTest::keyClick(upcoming, Qt::Key_Return);
        // Two clicks and one Return give three entries, with 51 twice. Without the callback the
        // rows must stay silent and also leave the tab order, so the keyboard does not stop on
        // rows that do nothing.
        QCOMPARE(m_openedWorks, callback ? (QList<std::int64_t>{41, 51, 51}) : QList<std::int64_t>{});
        QCOMPARE(upcoming->focusPolicy(), callback ? Qt::StrongFocus : Qt::NoFocus);
    }

    void rowTexts()
    {
        DashboardPage *page = loaded(owner());
        // Adds "late: " when the row uses the label meant for overdue works, so one string
        // comparison checks both the text and which label was chosen.
        auto subtitle = [&](int id) {
            QWidget *row = page->findChild<QWidget *>(QStringLiteral("dashboardWork-%1").arg(id));
            auto *late = row->findChild<LmLabel *>(QStringLiteral("workSubtitleLate"));
            return (late ? QStringLiteral("late: ") : QString())
                + (late ? late : row->findChild<LmLabel *>(QStringLiteral("workSubtitle")))->text();
        };
        const auto day = [](int offset) { return tarih(QDateTime(QDate::currentDate().addDays(offset), QTime())); };
        QCOMPARE(subtitle(41), QStringLiteral("Fiş 2025-0412 · hazır: ") + day(-3));
        // Ready works show when they became ready, not when they are due. Work 42 was due
        // yesterday but is not marked late.
        QCOMPARE(subtitle(42), QStringLiteral("Fiş 2025-0415 · hazır: ") + day(-1));
        // The wording turns on the day difference: -2 reads as two days late, 0 as today, 3 as
        // three days left, and a null date has a text of its own.
        QCOMPARE(subtitle(51), QStringLiteral("late: Fiş 2025-0398 · ") + day(-2) + QStringLiteral(" · 2 gün gecikti"));
        QCOMPARE(subtitle(52), QStringLiteral("Fiş 2025-0421 · ") + day(0) + QStringLiteral(" · bugün"));
        QCOMPARE(subtitle(53), QStringLiteral("Fiş 2025-0423 · ") + day(3) + QStringLiteral(" · 3 gün kaldı"));
        QCOMPARE(subtitle(54), QStringLiteral("Fiş 2025-0424 · teslim tarihi yok"));
        auto pill = [&](int id) {
            return page->findChild<QWidget *>(QStringLiteral("dashboardWork-%1").arg(id))->findChild<LmPill *>();
        };
        // What remains is the total less the paid part: 2450 - 1000 = 1450 in the error tone. For
        // 780 - 780 = 0 the pill says paid in the ok tone.
        QCOMPARE(pill(41)->text(), QStringLiteral("1.450 ₺ kalan"));
        QCOMPARE(pill(41)->tone(), LmTone::err);
        QCOMPARE(pill(42)->text(), QStringLiteral("Ödendi"));
        QCOMPARE(pill(42)->tone(), LmTone::ok);
        // An upcoming work shows its full total of 960.50, without taking off the 200 already
        // paid.
        QCOMPARE(
            labelText(page->findChild<QWidget *>(QStringLiteral("dashboardWork-53")), QStringLiteral("workAmount")),
            QStringLiteral("960,50 ₺"));
    }

    void emptyLists()
    {
        // One list is empty and the other is missing from the answer; both must end in the empty
        // state and not in a failure.
        m_repo->answer["ready_works"] = Json::array();
        m_repo->answer.erase("upcoming_works");
        DashboardPage *page = loaded(owner());
        QWidget *ready = page->findChild<QWidget *>(QStringLiteral("readyPanel"));
        QWidget *upcoming = page->findChild<QWidget *>(QStringLiteral("upcomingPanel"));
        QCOMPARE(labelText(ready, QStringLiteral("emptyTitle")), QStringLiteral("Bekleyen teslim yok"));
        QCOMPARE(labelText(ready, QStringLiteral("emptyMessage")),
                 QStringLiteral("Hazır olup alınmayan iş görünmüyor."));
        QCOMPARE(labelText(upcoming, QStringLiteral("emptyTitle")), QStringLiteral("İşlemde iş yok"));
        QCOMPARE(labelText(upcoming, QStringLiteral("emptyMessage")),
                 QStringLiteral("Yeni bir iş eklediğinizde burada görünür."));
    }

    void loadStates()
    {
        // The hold must be set before the page is built, otherwise the first fetch could finish
        // before the loading state is looked at.
        m_repo->hold = true;
        m_repo->error = std::make_exception_ptr(ApiException(QStringLiteral("Sunucu şu an yanıt vermiyor."), 503));
        DashboardPage *page = makePage(owner());
        QCOMPARE(page->state(), DashboardPage::State::loading);
        QTRY_VERIFY(page->findChild<LmSpinner *>(QStringLiteral("loadingSpinner"))->isVisible());
        m_repo->release();
        QTRY_COMPARE(page->state(), DashboardPage::State::failed);
        QWidget *failed = page->findChild<QWidget *>(QStringLiteral("failedState"));
        QCOMPARE(labelText(failed, QStringLiteral("emptyTitle")), QStringLiteral("Veriler alınamadı"));
        QCOMPARE(labelText(failed, QStringLiteral("emptyMessage")), QStringLiteral("Sunucu şu an yanıt vermiyor."));
        // A failed fetch must not report a summary, so the callback's receiver keeps whatever it
        // had.
        QVERIFY(m_summaries.isEmpty());

        // "Tekrar dene" shows the spinner again, then the content.
        m_repo->error = nullptr;
        // The error has to be cleared before this click, because the new fetch copies it on entry.
        // The hold is still set, so the retry waits on a fresh gate and needs a release() of its
        // own.
        QTest::mouseClick(failed->findChild<LmButton *>(QStringLiteral("retryButton")), Qt::LeftButton);
        QCOMPARE(m_repo->calls, 2);
        QTRY_COMPARE(page->state(), DashboardPage::State::loading);
        m_repo->release();
        QTRY_COMPARE(page->state(), DashboardPage::State::loaded);
        QCOMPARE(m_summaries, (QList<std::int64_t>{23}));
        // A 503 leaves the user signed in, in contrast to the 401 tested further down.
        QCOMPARE(m_logouts, 0);
    }

    void otherFailures_data()
    {
        QTest::addColumn<bool>("parseError");
        QTest::newRow("malformed counts") << true;
        QTest::newRow("anything else") << false;
    }

    void otherFailures()
    {
        QFETCH(bool, parseError);
        // The array in place of the counts object makes the parsing fail after a successful fetch;
        // the other row fails in the fetch itself. Both must end in the same general message, and
        // the text "boom" must not reach the user.
        if (parseError)
            m_repo->answer["counts"] = Json::array({1, 2});
        else
            m_repo->error = std::make_exception_ptr(std::runtime_error("boom"));
        DashboardPage *page = makePage(owner());
        QTRY_COMPARE(page->state(), DashboardPage::State::failed);
        QCOMPARE(labelText(page, QStringLiteral("emptyMessage")), QStringLiteral("Beklenmeyen bir hata oluştu."));
    }

    void unauthorizedSignsOut()
    {
        m_repo->error = std::make_exception_ptr(ApiException(QStringLiteral("Oturum süresi doldu."), 401));
        DashboardPage *page = makePage(owner());
        // The sign-out replaces the error display: the callback runs once, and neither a failed
        // state nor a summary may appear.
        QTRY_COMPARE(m_logouts, 1);
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("failedState")));
        QVERIFY(m_summaries.isEmpty());
    }

    void refreshByKeyAndPull()
    {
        DashboardPage *page = loaded(owner());
        QCOMPARE(m_repo->calls, 1);
        // The page already on show keeps 23, since it was built from a copy; only the next fetch
        // can bring 24.
        m_repo->answer["counts"]["in_progress"] = 24;
        m_repo->hold = true;

        // F5, wherever the focus is inside the page.
        page->findChild<QWidget *>(QStringLiteral("dashboardWork-41"))->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        QTRY_COMPARE(m_repo->calls, 2);
        QCOMPARE(page->state(), DashboardPage::State::loading);
        // Refreshing takes the focused row away while loading. If the focus left the page with it,
        // the next F5 would no longer reach the page.
        QVERIFY(page->isAncestorOf(QApplication::focusWidget()));
        m_repo->release();
        QTRY_COMPARE(page->state(), DashboardPage::State::loaded);
        QCOMPARE(valueOf(page, QStringLiteral("statInProgress")), QStringLiteral("24"));

        // Dragging the page down past its top.
        m_repo->hold = false;
        QWidget *viewport = page->page()->scrollArea()->viewport();
        // The pull is made of steps of 50 pixels, from y 30 to 250, because the gesture is
        // followed through its move events and not just from press to release.
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(600, 30));
        for (int y = 50; y <= 250; y += 50)
            QTest::mouseMove(viewport, QPoint(600, y));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(600, 250));
        QTRY_COMPARE(m_repo->calls, 3);
        QTRY_COMPARE(page->state(), DashboardPage::State::loaded);
        // One entry for each successful load: the first one, F5 and the pull. The last two carry
        // the same number, so a repeated value is still reported.
        QCOMPARE(m_summaries, (QList<std::int64_t>{23, 24, 24}));
    }

    void staleAnswerIsDropped()
    {
        m_repo->hold = true;
        // makePage() and not loaded(), since the held fetch keeps the page from loading. This
        // first fetch carries the answer with 23 in progress.
        DashboardPage *page = makePage(owner());
        // Affects only the fetch that F5 starts next, so the two waiting answers can be told apart
        // by their numbers.
        m_repo->answer["counts"]["in_progress"] = 30;
        QTest::keyClick(page->page(), Qt::Key_F5);
        QTRY_COMPARE(m_repo->calls, 2);
        m_repo->release(); // both waiting fetches answer now; only the newest counts
        QTRY_COMPARE(page->state(), DashboardPage::State::loaded);
        // Gives an outdated answer that is still on its way the chance to arrive before the
        // checks; otherwise a late overwrite could go unnoticed.
        QCoreApplication::processEvents();
        QCOMPARE(m_summaries, (QList<std::int64_t>{30}));
        QCOMPARE(valueOf(page, QStringLiteral("statInProgress")), QStringLiteral("30"));
    }
};

// Supplies main() with the application object that widgets need. The moc include after it is
// required because a class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestDashboardPage)
#include "test_dashboard_page.moc"
