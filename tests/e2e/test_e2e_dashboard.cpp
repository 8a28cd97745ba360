// The dashboard against a real lumora-server with the demo shop: the owner sees the figures the
// server's summary holds, a staff user without payments sees no money at all.
#include "app.h"
#include "app_repositories.h"
#include "core/format/format.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_widgets.h"
#include "features/dashboard/presentation/dashboard_chart.h"
#include "features/dashboard/presentation/dashboard_page.h"
#include "features/dashboard/presentation/waiting_panel.h"
#include "features/shell/panel_shell.h"

#include "demo_server.h"
#include "sign_in.h"
#include "support/test_await.h"

#include <QLineEdit>
#include <QTest>

using namespace lumora;
using namespace std::chrono_literals;

namespace {

// Looks in two steps, first the card by object name and then the label inside it, because cards
// share the same part names: "statValue" exists in both "statInProgress" and "statReady". A
// missing card and a missing label both give an empty string, so a comparison with a real figure
// fails with a readable message instead of crashing on null.
QString statText(QWidget *page, const QString &card, const QString &part)
{
    QWidget *c = page->findChild<QWidget *>(card);
    if (!c)
        return {};
    auto *label = c->findChild<LmLabel *>(part);
    return label ? label->text() : QString();
}

// Reads the ids back from the rows' object names, in child order: "dashboardWork-42" splits at the
// dash, section 1 is "42", and the id is 42. The prefix must therefore hold exactly one dash, at
// its end. A list widget that is not found gives the same empty result as a list without rows.
QList<std::int64_t> rowIds(QWidget *page, const QString &list, const QString &prefix = QStringLiteral("dashboardWork-"))
{
    QList<std::int64_t> ids;
    QWidget *box = page->findChild<QWidget *>(list);
    if (!box)
        return ids;
    // Only direct children count as rows; widgets nested inside a row are left out, as are
    // children whose name has another prefix.
    for (QWidget *row : box->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (row->objectName().startsWith(prefix))
            ids << row->objectName().section(QLatin1Char('-'), 1).toLongLong();
    }
    return ids;
}

// Keeps the order of the server's answer, so a comparison with rowIds checks the order of the rows
// as well as their ids.
QList<std::int64_t> summaryIds(const QList<WorkSummary> &works)
{
    QList<std::int64_t> ids;
    for (const WorkSummary &w : works)
        ids << w.id;
    return ids;
}

} // namespace

// One server process and one set of repositories serve the whole class, while each test replaces
// the app through signInAs. A test then waits for the page with dashboard(), asks the server the
// same question with serverSummary(), and compares the widgets with that answer instead of with
// fixed numbers. The summary must be read after signing in, because the server answers for the
// user whose session is stored.
class TestE2eDashboard : public QObject
{
    Q_OBJECT

    test::DemoServer m_server;
    // Empty until initTestCase has started the server, since the repositories are built from its
    // base address.
    std::optional<AppRepositories> m_repositories;
    std::unique_ptr<LumoraApp> m_app;

    // Starts a fresh app and ends in the panel as the given user. The app may restore the session
    // an earlier test left behind, in which case it opens the panel of the wrong user, so that
    // session is signed out first.
    void signInAs(const QString &login)
    {
        m_app = std::make_unique<LumoraApp>(*m_repositories, nullptr, nullptr);
        m_app->setRestoreRetry(3, 50ms);
        m_app->resize(1280, 900);
        m_app->show();
        // Leaving the start view means the restore attempt has finished, either in the panel or on
        // the login page. Looking at the view earlier would miss a session that is still being
        // restored.
        QTRY_VERIFY_WITH_TIMEOUT(m_app->view() != LumoraApp::View::start, 30000);
        if (m_app->view() == LumoraApp::View::panel) {
            QTest::mouseClick(m_app->content()->findChild<QAbstractButton *>(QStringLiteral("logoutButton")),
                              Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(m_app->view(), LumoraApp::View::login, 20000);
        }
        QVERIFY(test::signIn(*m_app, login));
    }

    // Waits until the page exists and has loaded its data, so that callers can read figures at
    // once. If the wait fails, the result may be null or a page that is not loaded, with the
    // failure already recorded.
    DashboardPage *dashboard()
    {
        DashboardPage *page = nullptr;
        // The QTRY macros leave their function with a plain return on failure, which a function
        // returning a pointer cannot compile, so they run inside a void lambda.
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT((page = m_app->content()->findChild<DashboardPage *>()) != nullptr, 20000);
            QTRY_COMPARE_WITH_TIMEOUT(page->state(), DashboardPage::State::loaded, 20000);
        }();
        return page;
    }

    // What the server answers the signed-in user, read through the same repository.
    DashboardSummary serverSummary()
    {
        const auto summary = test::await(m_repositories->dashboard->fetch());
        [&] { QVERIFY(summary); }();
        // After a failed fetch the caller gets an empty summary; its own checks on the contents
        // then stop the test.
        return summary ? *summary.value : DashboardSummary{};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase skips the tests of the class as well, and it comes before the
        // server is started.
        if (qEnvironmentVariableIsEmpty("LUMORA_PRIVATE_SECRET_SERVICE"))
            QSKIP("needs the private Secret Service of with_secret_service.sh");
        initLmKit();
        QVERIFY2(m_server.start(), "lumora-server did not start");
        m_repositories = AppRepositories::remote(m_server.base());
    }

    void cleanupTestCase()
    {
        // The app goes first, so it does not outlive the server it talks to.
        m_app.reset();
        m_server.stop();
    }

    void ownerSeesTheServersFigures()
    {
        signInAs(QStringLiteral("demo"));
        DashboardPage *page = dashboard();
        const DashboardSummary summary = serverSummary();
        // Money is optional in the summary, and the lines below dereference it, so this check has
        // to come before them.
        QVERIFY(summary.money);
        // A count above zero keeps the comparisons below from being satisfied by a figure that was
        // left at zero.
        QVERIFY(summary.inProgress > 0);

        QCOMPARE(statText(page, QStringLiteral("statInProgress"), QStringLiteral("statValue")),
                 QString::number(summary.inProgress));
        QCOMPARE(statText(page, QStringLiteral("statReady"), QStringLiteral("statValue")),
                 QString::number(summary.ready));
        // Amounts are compared as formatted text, so the page must agree with para() down to the
        // separators and the currency sign.
        QCOMPARE(statText(page, QStringLiteral("statMonth"), QStringLiteral("statValue")),
                 para(summary.money->monthCollected));
        QCOMPARE(statText(page, QStringLiteral("statReceivable"), QStringLiteral("statValue")),
                 para(summary.money->receivableTotal));
        QCOMPARE(statText(page, QStringLiteral("statReceivable"), QStringLiteral("statCaption")),
                 QString::number(summary.money->receivableCount) + QStringLiteral(" işte ödeme eksik"));

        auto *chart = page->findChild<DashboardChart *>();
        QVERIFY(chart);
        // Fixes the number of months before the loop asks for the tips 0 to 11.
        QCOMPARE(chart->months().size(), 12);
        for (int i = 0; i < 12; ++i)
            QCOMPARE(chart->tipText(i),
                     para(summary.money->chart[i].total) + QLatin1Char('\n')
                         + QString::number(summary.money->chart[i].count) + QStringLiteral(" ödeme"));
        // Both lists must match in order and length, so a missing, doubled or misplaced row fails.
        QCOMPARE(rowIds(page, QStringLiteral("readyRows")), summaryIds(summary.readyWorks));
        QCOMPARE(rowIds(page, QStringLiteral("upcomingRows")), summaryIds(summary.upcomingWorks));

        // The works link's badge follows the summary, and a row opens its work.
        PanelShell *shell = test::panelShell(*m_app);
        QVERIFY(shell);
        QCOMPARE(shell->state().inProgressCount, int(summary.inProgress));
        // On an empty list value(0) gives a default-constructed work instead of reading out of
        // range, and the next check stops the test before a row is looked up by that id.
        const std::int64_t first = summary.upcomingWorks.value(0).id;
        QVERIFY(first > 0);
        QTest::mouseClick(page->findChild<QWidget *>(QStringLiteral("dashboardWork-%1").arg(first)), Qt::LeftButton);
        QTRY_COMPARE(shell->state().section, QStringLiteral("isler"));
        // The expected value is wrapped in an optional, so a shell with no open work fails here
        // too.
        QCOMPARE(shell->state().openWorkId, std::optional<std::int64_t>(first));
    }

    // The works waiting to be collected, from our server's extension: the rows the server lists,
    // and "Hatırlat" sending the ready SMS again, once a day.
    void ownerRemindsAWaitingCustomer()
    {
        signInAs(QStringLiteral("demo"));
        DashboardPage *page = dashboard();
        WaitingPanel *panel = page->findChild<WaitingPanel *>();
        QVERIFY(panel);
        // The panel has a state of its own, so a loaded dashboard does not yet mean that the
        // waiting rows are shown.
        QTRY_COMPARE_WITH_TIMEOUT(panel->state(), WaitingPanel::State::shown, 20000);
        const auto listed = test::await(m_repositories->dashboard->waiting(7));
        // Two layers are checked: the request succeeded, and the optional inside its value is
        // filled. The double dereference below needs both.
        QVERIFY(listed && *listed.value);
        const WaitingWorks waiting = **listed.value;
        QVERIFY(waiting.total >= 3);
        QList<std::int64_t> ids;
        std::optional<WaitingWork> target;
        for (const WaitingWork &w : waiting.items) {
            ids << w.id;
            QVERIFY(w.days >= 7);
            // Takes the first work that can be reminded: it has a phone number and has had no
            // reminder today. The ids are still collected from all items, since the panel must
            // list the others too.
            if (!target && !w.customerPhone.isEmpty() && !w.remindedToday)
                target = w;
        }
        QCOMPARE(rowIds(page, QStringLiteral("waitingRows"), QStringLiteral("waitingWork-")), ids);
        QVERIFY(target);

        auto *button = page->findChild<LmButton *>(QStringLiteral("remind-%1").arg(target->id));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        // The cast gives auto a widget pointer type, and the polling expression below assigns to
        // it on each try.
        auto *notice = static_cast<QWidget *>(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT((notice = page->findChild<QWidget *>(QStringLiteral("waitingNotice"))) != nullptr,
                                 20000);
        QVERIFY(panel->notice());
        QVERIFY2(panel->notice()->text.startsWith(QStringLiteral("Hatırlatma SMS’i gönderildi")),
                 qPrintable(panel->notice()->text));
        // The list read again marks the work as reminded today, without its button.
        QTRY_VERIFY_WITH_TIMEOUT(!page->findChild<LmButton *>(QStringLiteral("remind-%1").arg(target->id)), 20000);
        // Only the button goes away; the work itself is still waiting and keeps its row.
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("waitingWork-%1").arg(target->id)));

        // The SMS log has it, with the receipt number filled in.
        const auto overview = test::await(m_repositories->sms->overview());
        QVERIFY(overview);
        // The newest message is expected first in the log. value(0) returns a copy, which the
        // const reference keeps alive to the end of the test.
        const SmsLog &last = overview.value->logs.value(0);
        QCOMPARE(last.type, QStringLiteral("hazir"));
        QVERIFY2(last.message.contains(target->receiptNo), qPrintable(last.message));
        QCOMPARE(last.phone, target->customerPhone);

        // A second one the same day is refused with the server's words.
        const auto again = test::await(m_repositories->dashboard->remind(target->id));
        // The repository is called directly because the page no longer has a button for this work.
        // The typed error is null if the call succeeded or failed in another way, hence the check
        // before its status is read.
        const auto refused = again.errorAs<ApiException>();
        QVERIFY(refused);
        QCOMPARE(refused->statusCode(), std::optional<int>(409));
        QCOMPARE(refused->message(),
                 QStringLiteral("Bu iş için bugün zaten hatırlatma gönderildi. Yarın yeniden gönderebilirsiniz."));
    }

    void staffWithoutPaymentsSeesNoMoney()
    {
        signInAs(QStringLiteral("mehmet"));
        DashboardPage *page = dashboard();
        const DashboardSummary summary = serverSummary();
        // The server itself leaves the money out for this user, so the page has no figures to
        // hide.
        QVERIFY(!summary.money);
        // With no upcoming works, the comparison of amounts below would pass on two empty lists.
        QVERIFY(!summary.upcomingWorks.isEmpty());

        QCOMPARE(statText(page, QStringLiteral("statInProgress"), QStringLiteral("statValue")),
                 QString::number(summary.inProgress));
        // The money cards must be absent from the page, not merely blank or hidden.
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("statMonth")));
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("statReceivable")));
        QVERIFY(!page->findChild<DashboardChart *>());
        // Money shows only as the upcoming works' totals, which every user sees.
        QWidget *upcoming = page->findChild<QWidget *>(QStringLiteral("upcomingRows"));
        QVERIFY(upcoming);
        QStringList amounts;
        for (LmLabel *label : page->findChildren<LmLabel *>()) {
            if (!label->text().contains(QStringLiteral("₺")))
                continue;
            // Any label with a lira sign outside the upcoming list fails the test and prints its
            // text.
            QVERIFY2(upcoming->isAncestorOf(label), qPrintable(label->text()));
            amounts << label->text();
        }
        QStringList totals;
        for (const auto &work : summary.upcomingWorks)
            totals << para(work.total);
        // Labels are found in widget order and works come in the server's order, so both lists are
        // sorted. Equal amounts stay doubled: two works of the same total need two labels.
        amounts.sort();
        totals.sort();
        QCOMPARE(amounts, totals);
        // No money pills; a work's "reminded" mark is no money figure.
        for (LmPill *pill : page->findChildren<LmPill *>())
            QVERIFY2(pill->objectName() == QStringLiteral("remindedPill"), qPrintable(pill->text()));
        QCOMPARE(rowIds(page, QStringLiteral("upcomingRows")), summaryIds(summary.upcomingWorks));
    }
};

// Runs the private slots in the order they are declared, between initTestCase and cleanupTestCase.
QTEST_MAIN(TestE2eDashboard)
#include "test_e2e_dashboard.moc"
