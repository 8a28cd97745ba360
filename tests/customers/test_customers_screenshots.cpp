// Pictures of the customers list, a customer's detail and the customer form at its code step,
// light and dark, wide and narrow, for people to look at.
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_widgets.h"
#include "features/customers/presentation/customer_detail_screen.h"
#include "features/customers/presentation/customer_form.h"
#include "features/customers/presentation/customers_screen.h"

#include "customers/customer_samples.h"
#include "support/fake_auth.h"
#include "support/fake_customers.h"

#include "support/typing.h"
#include <QComboBox>
#include <QDir>
#include <QLineEdit>

#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {

CustomerList manyCustomers()
{
    return manySampleCustomers(5);
}

CustomerDetail sampleDetail()
{
    return sampleCustomerDetail({{WorkStatus::inProgress, 500.0},
                                 {WorkStatus::ready, 500.0},
                                 {WorkStatus::delivered, 5550.0},
                                 {WorkStatus::cancelled, 500.0}});
}

} // namespace

// Nothing is compared with a stored picture: a run passes when the widgets load and can be drawn.
// Three tests over the four rows of themes() give twelve pictures.
class TestCustomersScreenshots : public QObject
{
    Q_OBJECT

    QString m_dir;

    // Handles pending events first, so that late layout changes are in the picture. Without a
    // target folder the image is still drawn and checked for null, but no file is written. The
    // name ends in the row's tag, as in customers-dark-480.png.
    void save(QWidget *widget, const QString &name)
    {
        QCoreApplication::processEvents();
        const QImage image = widget->grab().toImage();
        QVERIFY(!image.isNull());
        if (!m_dir.isEmpty())
            QVERIFY(image.save(QDir(m_dir).filePath(name + QStringLiteral(".png"))));
    }

    // Called from the _data slots, since columns and rows can be added only while Qt Test collects
    // data. Being outside the slots section, it is not run as a test itself.
    static void themes()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::newRow("light-1280") << false << 1280;
        QTest::newRow("dark-1280") << true << 1280;
        QTest::newRow("light-480") << false << 480;
        QTest::newRow("dark-480") << true << 480;
    }

private Q_SLOTS:
    void initTestCase()
    {
        initLmKit();
        // Unset, the variable gives an empty string, and save() then writes nothing.
        m_dir = qEnvironmentVariable("LUMORA_SCREENSHOTS");
        if (!m_dir.isEmpty())
            QDir().mkpath(m_dir);
    }
    // The theme belongs to the application, not to one screen, and the last row leaves it dark.
    void cleanupTestCase() { applyLmTheme(LmBrightness::light); }

    void list_data() { themes(); }
    void list()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        applyLmTheme(dark ? LmBrightness::dark : LmBrightness::light);
        FakeCustomersRepository repository;
        repository.listAnswer = manyCustomers();
        // The callbacks do nothing because no one clicks here. The screen is declared after the
        // repository, so it is destroyed first.
        CustomersScreen screen(
            repository, makeUser("owner"), [](std::int64_t, std::optional<LmMessage>) {}, [] {}, 0);
        screen.resize(width, 1000);
        screen.show();
        QTRY_VERIFY(screen.hasData());
        save(&screen, QStringLiteral("customers-") + QString::fromLatin1(QTest::currentDataTag()));
    }

    void detail_data() { themes(); }
    void detail()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        applyLmTheme(dark ? LmBrightness::dark : LmBrightness::light);
        FakeCustomersRepository repository;
        repository.getAnswer = sampleDetail();
        CustomerDetailScreen screen(
            repository, makeUser("owner"), 3, [](std::optional<LmMessage>) {}, [](std::int64_t) {}, [](CustomerRef) {},
            [] {}, LmMessage{QStringLiteral("Müşteri güncellendi."), LmTone::ok});
        screen.resize(width, 1200);
        screen.show();
        QTRY_VERIFY(screen.detail());
        save(&screen, QStringLiteral("customer-detail-") + QString::fromLatin1(QTest::currentDataTag()));
    }

    void formCodeStep_data() { themes(); }
    void formCodeStep()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        applyLmTheme(dark ? LmBrightness::dark : LmBrightness::light);
        FakeCustomersRepository repository;
        repository.codeAnswer = LmMessage{
            QStringLiteral("SMS sağlayıcısı bağlı değil (simülasyon). Doğrulama kodu: 482913"), LmTone::warn};
        QWidget window;
        window.resize(width, 900);
        window.show();
        // The coroutine runs at once up to its first wait, so the form can be looked up on the
        // next line. The task is held, not awaited: awaiting it would mean waiting for the form to
        // close before it could be filled in.
        QCoro::Task<std::optional<CustomerSaved>> shown = showCustomerForm(&window, true, repository);
        auto *form = window.findChild<CustomerForm *>(QStringLiteral("customerForm"));
        QVERIFY(form);
        typeText(form->findChild<QWidget *>(QStringLiteral("customerName")), QStringLiteral("Şükrü Ilıcaklı"));
        typeText(form->findChild<QWidget *>(QStringLiteral("customerPhone")), QStringLiteral("0539 876 54 32"));
        auto *consent = form->findChild<QComboBox *>(QStringLiteral("customerConsent"));
        // findText() gives -1 if the wording changes, which would clear the choice, so the text
        // here has to match the entry exactly.
        consent->setCurrentIndex(consent->findText(QStringLiteral("SMS ile onaylat")));
        QTest::mouseClick(form->findChild<QWidget *>(QStringLiteral("sendCode")), Qt::LeftButton);
        // The running lock timer is the sign that the code request went through; typing the code
        // comes after it.
        QTRY_VERIFY(form->codeLockTimer()->isActive());
        typeText(form->findChild<QWidget *>(QStringLiteral("customerCode")), QStringLiteral("482913"));
        // The dialog is a window of its own over the page: its picture is the form.
        save(form, QStringLiteral("customer-form-") + QString::fromLatin1(QTest::currentDataTag()));
        // Closed while the window and the repository, both locals of this function, still exist.
        form->closeButton()->click();
    }
};

QTEST_MAIN(TestCustomersScreenshots)
#include "test_customers_screenshots.moc"
