// Taking in a work against a real lumora-server with the demo shop: typed and clicked on the new
// work form, then found at the top of the works list.
#include "app_repositories.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_widgets.h"
#include "features/works/presentation/new_work_screen.h"
#include "features/works/presentation/works_list_view.h"
#include "features/works/presentation/works_screen.h"

#include "demo_server.h"
#include "support/test_await.h"
#include "support/typing.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using namespace lumora;
using lumora::test::typeText;

class TestE2eWorks : public QObject
{
    Q_OBJECT

    test::DemoServer m_server;
    std::optional<AppRepositories> m_repositories;
    std::optional<AuthUser> m_user;

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("LUMORA_PRIVATE_SECRET_SERVICE"))
            QSKIP("needs the private Secret Service of with_secret_service.sh");
        initLmKit();
        QVERIFY2(m_server.start(), "lumora-server did not start");
        m_repositories = AppRepositories::remote(m_server.base());
        const auto user
            = test::await(m_repositories->auth->login(QStringLiteral("demo"), QStringLiteral("lumora-demo")));
        QVERIFY(user);
        m_user = *user.value;
    }

    void cleanupTestCase() { m_server.stop(); }

    void takeInAWorkForANewCustomer()
    {
        std::optional<WorkUpdate> saved;
        NewWorkScreen form(
            m_repositories->works, m_repositories->customers, [&](const WorkUpdate &update) { saved = update; },
            [] { QFAIL("signed out"); }, std::nullopt);
        form.resize(1280, 900);
        form.show();
        QTRY_VERIFY_WITH_TIMEOUT(form.dueDate().has_value(), 20000); // the shop's default

        auto edit = [&](const QString &name) { return form.findChild<QLineEdit *>(name); };
        typeText(edit(QStringLiteral("newCustomerName")), QStringLiteral("zeynep ılgaz"));
        typeText(edit(QStringLiteral("newCustomerPhone")), QStringLiteral("0532 765 43 21"));
        QTest::mouseClick(form.findChild<QWidget *>(QStringLiteral("quick-Pantolon paça kısaltma")), Qt::LeftButton);
        QTRY_COMPARE(QApplication::focusWidget(), edit(QStringLiteral("itemPrice-0")));
        typeText(edit(QStringLiteral("itemPrice-0")), QStringLiteral("250"));
        QTest::keyClick(edit(QStringLiteral("itemPrice-0")), Qt::Key_Return); // a second row
        QTRY_COMPARE(QApplication::focusWidget(), edit(QStringLiteral("itemName-1")));
        typeText(edit(QStringLiteral("itemName-1")), QStringLiteral("Ceket kol kısaltma"));
        edit(QStringLiteral("itemQty-1"))->selectAll();
        typeText(edit(QStringLiteral("itemQty-1")), QStringLiteral("2"));
        typeText(edit(QStringLiteral("itemPrice-1")), QStringLiteral("1.250,50"));
        typeText(edit(QStringLiteral("advance")), QStringLiteral("500"));
        QCOMPARE(form.findChild<LmLabel *>(QStringLiteral("newWorkTotal"))->text(), QStringLiteral("2.751 ₺"));
        QCOMPARE(form.findChild<LmLabel *>(QStringLiteral("newWorkRest"))->text(), QStringLiteral("2.251 ₺"));
        QTest::mouseClick(form.findChild<QWidget *>(QStringLiteral("saveWork")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(saved.has_value(), 20000);
        QVERIFY(form.error() == std::nullopt);
        const WorkDetail &work = saved->work;
        QVERIFY(!work.receiptNo.isEmpty());
        QCOMPARE(work.customerName, QStringLiteral("Zeynep Ilgaz"));
        QCOMPARE(work.items.size(), 2);
        QCOMPARE(work.total, 2751.0);
        QCOMPARE(work.paid.value_or(0), 500.0);

        // The list shows it first, with its receipt number.
        std::optional<WorksPage> page;
        WorksScreen list(
            m_repositories->works, *m_user, 0, [&](const WorksPage &p) { page = p; }, {}, [] { QFAIL("signed out"); });
        list.resize(1280, 800);
        list.show();
        QTRY_VERIFY_WITH_TIMEOUT(page.has_value(), 20000);
        QVERIFY(!page->items.isEmpty());
        QCOMPARE(page->items.front().id, work.id);
        QCOMPARE(page->items.front().receiptNo, work.receiptNo);
        QVERIFY(list.listView()->rowRect(QStringLiteral("work-%1").arg(work.id)).isValid());
        QCOMPARE(list.listView()->rowRect(QStringLiteral("work-%1").arg(work.id)).top(), 0);

        // A scanner typing the receipt number and Enter opens it.
        std::optional<WorkListItem> opened;
        WorksScreen scan(
            m_repositories->works, *m_user, 0, {}, [&](const WorkListItem &item) { opened = item; },
            [] { QFAIL("signed out"); });
        scan.show();
        typeText(scan.searchBox(), work.receiptNo);
        QTest::keyClick(scan.searchBox(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(opened.has_value(), 20000);
        QCOMPARE(opened->id, work.id);
    }
};

QTEST_MAIN(TestE2eWorks)
#include "test_e2e_works.moc"
