// The customers section against a real lumora-server with the demo shop: a new customer whose
// consent is confirmed by the SMS code (the server's simulated SMS shows the code in its notice),
// found again by part of the name in other letter case, opened, and a new work started for them.
#include "app.h"
#include "app_repositories.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_widgets.h"
#include "features/customers/presentation/customer_form.h"
#include "features/customers/presentation/customers_model.h"
#include "features/customers/presentation/customers_screen.h"
#include "features/customers/presentation/customers_table.h"
#include "features/shell/panel_shell.h"

#include "demo_server.h"
#include "sign_in.h"

#include "support/typing.h"
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>

#include <QTest>

using namespace lumora;
using namespace std::chrono_literals;
using lumora::test::typeText;

// The two tests tell one story and run in the order they are declared: the second searches for the
// customer the first one saved, in the same window and under the same login.
class TestE2eCustomers : public QObject
{
    Q_OBJECT

    test::DemoServer m_server;
    std::optional<AppRepositories> m_repositories;
    // Built only after the server and the repositories are ready, and released by hand in
    // cleanupTestCase instead of with the other members.
    std::unique_ptr<LumoraApp> m_app;

    PanelShell *shell() const { return test::panelShell(*m_app); }
    // Searches the whole app by object name and gives null when nothing fits, so callers wait for
    // widgets that appear later.
    template <typename T = QWidget> T *find(const QString &name) const { return m_app->findChild<T *>(name); }
    // Null while the panel is not showing or another section is open, which is why the waits test
    // the pointer before calling anything on it.
    CustomersScreen *list() const
    {
        PanelShell *s = shell();
        return s ? qobject_cast<CustomersScreen *>(s->sectionScreen()) : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("LUMORA_PRIVATE_SECRET_SERVICE"))
            QSKIP("needs the private Secret Service of with_secret_service.sh");
        initLmKit();
        QVERIFY2(m_server.start(), "lumora-server did not start");
        m_repositories = AppRepositories::remote(m_server.base());
        m_app = std::make_unique<LumoraApp>(*m_repositories, nullptr, nullptr);
        m_app->resize(1280, 900);
        m_app->show();
        QTRY_VERIFY_WITH_TIMEOUT(m_app->view() == LumoraApp::View::login, 30000);
        QVERIFY(test::signIn(*m_app, QStringLiteral("demo")));
    }

    void cleanupTestCase()
    {
        // The app goes first, so that it is never left running against a stopped server.
        m_app.reset();
        m_server.stop();
    }

    void addCustomerVerifiedBySmsCode()
    {
        QTest::mouseClick(find(QStringLiteral("link-musteriler")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(list() && list()->hasData(), 20000);
        QTest::mouseClick(find(QStringLiteral("newCustomer")), Qt::LeftButton);
        CustomerForm *form = nullptr;
        // The form appears after the click; each try of the macro looks again and keeps the
        // pointer once it is found.
        QTRY_VERIFY((form = find<CustomerForm>(QStringLiteral("customerForm"))));
        typeText(form->findChild<QWidget *>(QStringLiteral("customerName")), QStringLiteral("Şükrü Ilıcaklı"));
        typeText(form->findChild<QWidget *>(QStringLiteral("customerPhone")), QStringLiteral("0539 876 54 32"));
        auto *consent = form->findChild<QComboBox *>(QStringLiteral("customerConsent"));
        // findText() gives -1 for an unknown text, which would leave the box with no choice, so
        // the label must match the form's wording exactly.
        consent->setCurrentIndex(consent->findText(QStringLiteral("SMS ile onaylat")));
        QTest::mouseClick(form->findChild<QWidget *>(QStringLiteral("sendCode")), Qt::LeftButton);
        auto *notice = form->findChild<LmNotice *>(QStringLiteral("noticeBar"));
        QTRY_VERIFY_WITH_TIMEOUT(notice->isVisibleTo(form), 20000);
        const QRegularExpressionMatch code
            = QRegularExpression(QStringLiteral("(\\d{6})")).match(notice->message().text);
        // Without six digits in the notice the test stops here and shows what the notice said, for
        // example a refusal by the server.
        QVERIFY2(code.hasMatch(), qPrintable(notice->message().text));
        typeText(form->findChild<QWidget *>(QStringLiteral("customerCode")), code.captured(1));
        QTest::mouseClick(form->findChild<QWidget *>(QStringLiteral("saveCustomer")), Qt::LeftButton);
        // The shell opens the new customer's detail with the save's notice.
        QTRY_VERIFY_WITH_TIMEOUT(shell()->state().openCustomerId.has_value(), 20000);
        // The open id in the shell's state does not yet mean that the detail's figures are there,
        // so the widget is awaited separately before its label is read.
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("statConsent")), 20000);
        QCOMPARE(find<LmStat>(QStringLiteral("statConsent"))->valueLabel()->text(),
                 QStringLiteral("SMS ile onaylandı"));
        // The list below keeps a notice bar of its own: read the detail's.
        auto *saved = shell()->detailScreen()->findChild<LmNotice *>(QStringLiteral("noticeBar"));
        QVERIFY(saved);
        QCOMPARE(saved->message().text, QStringLiteral("Müşteri eklendi."));
        QTest::mouseClick(find(QStringLiteral("backToCustomers")), Qt::LeftButton);
        // Leaves the list in front, which is where the next test begins.
        QTRY_VERIFY(!shell()->state().openCustomerId);
    }

    void findByPartOfTheNameOpenAndStartWork()
    {
        // Rows from an earlier load can be present while a refresh is running, so hasData() alone
        // would not show that the list has settled.
        QTRY_VERIFY_WITH_TIMEOUT(list() && list()->hasData() && !list()->isLoading(), 20000);
        typeText(list()->findChild<QWidget *>(QStringLiteral("customersSearch")), QStringLiteral("ŞÜKRÜ ılı"));
        CustomersTable *table = list()->table();
        // Row 0 is the wanted customer only once the search has narrowed the table to one row;
        // before that, its id could be anyone's.
        QTRY_COMPARE(table->customers()->rowCount(), 1);
        QCOMPARE(table->customers()->customer(0).name, QStringLiteral("Şükrü Ilıcaklı"));
        const std::int64_t id = table->customers()->customer(0).id;
        const QRect row = table->rowRect(0);
        // The row is painted in the viewport, so the click goes there, 80 pixels in from the row's
        // left edge and halfway down.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 80, row.center().y()));
        QTRY_COMPARE(shell()->state().openCustomerId, std::optional<std::int64_t>(id));
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("customerNewWork")), 20000);
        // The list kept under the detail refreshes; let it finish, so leaving the section does not
        // cut its request off at exit.
        QTRY_VERIFY_WITH_TIMEOUT(!list()->isLoading(), 20000);
        QTest::mouseClick(find(QStringLiteral("customerNewWork")), Qt::LeftButton);
        // The section must have changed before newWorkCustomer is dereferenced below, since
        // starting the work is what fills it.
        QTRY_COMPARE(shell()->state().section, QStringLiteral("yeni-is"));
        QCOMPARE(shell()->state().newWorkCustomer->id, id);
        QCOMPARE(shell()->state().newWorkCustomer->name, QStringLiteral("Şükrü Ilıcaklı"));
        // Starting the work also closes the customer's detail, so the state does not keep both
        // open.
        QVERIFY(!shell()->state().openCustomerId);
    }
};

QTEST_MAIN(TestE2eCustomers)
#include "test_e2e_customers.moc"
