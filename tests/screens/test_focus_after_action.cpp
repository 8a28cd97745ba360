// Where the keyboard focus rests after an action done with the keys: never on a control whose
// Space or Enter would change something (a switch, "Vazgeç", a refilled payment field), but on the
// page, or on the field that is to be typed next.
#include "core/platform/receipt_printer.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_layout.h"
#include "core/widgets/lm_widgets.h"
#include "features/customers/presentation/customer_form.h"
#include "features/settings/presentation/settings_screen.h"
#include "features/works/presentation/work_detail_screen.h"

#include "settings/fake_settings.h"
#include "support/fake_auth.h"
#include "support/fake_customers.h"
#include "support/fake_print_service.h"
#include "support/fake_works.h"
#include "support/typing.h"
#include "works/sample_works.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {

// The focus as a person would name it: the page, or the control's object name.
QString focusName()
{
    // Null when no widget of this application has the focus; the name returned then differs from
    // any that a row expects.
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return QStringLiteral("(none)");
    // Climbs from the focused widget to a page whose own scroll area it is. Another scroll area
    // inside a page does not count as the page, because the pointers are compared and not just the
    // types.
    for (QWidget *w = focus->parentWidget(); w; w = w->parentWidget())
        if (auto *page = qobject_cast<LmPage *>(w); page && page->scrollArea() == focus)
            return QStringLiteral("page");
    // Falls back to the class name so that a failed comparison still tells where the focus went.
    return focus->objectName().isEmpty() ? QString::fromLatin1(focus->metaObject()->className()) : focus->objectName();
}

// The visible notice below `root` that says `text`.
LmNotice *shownNotice(QWidget *root, const QString &text)
{
    for (LmNotice *notice : root->findChildren<LmNotice *>())
        if (notice->isVisible() && notice->message().text == text)
            return notice;
    return nullptr;
}

// Gives the control the focus as Tab would and then sends the key, so the action starts with the
// focus on the control that was used. The tests then see where it moves from there.
void press(QWidget *w, Qt::Key key)
{
    w->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w, key);
}

// The shop's settings as the server sends them.
Json shopSettings()
{
    return Json::parse(R"({
        "firma_adi": "Terzi Gülşen", "telefon": "0216 555 11 22", "adres": "Kadıköy, İstanbul",
        "calisma_saatleri": "09:00–19:00", "sms_hazir_sablon": "Sayın {ad}, işiniz hazır.",
        "varsayilan_teslim_gun": 5, "sms_onay_zorunlu": "0"})");
}

// In the customer form open on `window`: a new customer typed in, with consent to be asked by SMS,
// so that "Kod gönder" is the next step. Null when the form is not there.
CustomerForm *fillNewCustomerForCode(QWidget &window)
{
    auto *dialog = window.findChild<CustomerForm *>(QStringLiteral("customerForm"));
    if (!dialog)
        return nullptr;
    // The fields are used without a check, so these object names must stay in step with the form.
    // The same goes for the option's text: findText() gives -1 for an unknown one, and nothing
    // would be chosen.
    typeText(dialog->findChild<QWidget *>(QStringLiteral("customerName")), QStringLiteral("Şükrü"));
    typeText(dialog->findChild<QWidget *>(QStringLiteral("customerPhone")), QStringLiteral("05398765432"));
    auto *consent = dialog->findChild<QComboBox *>(QStringLiteral("customerConsent"));
    consent->setCurrentIndex(consent->findText(QStringLiteral("SMS ile onaylat")));
    return dialog;
}

// A window with one column for the screen, and the fakes the screens here run on.
struct Bench
{
    // The layout is created on the window in the initializer list. That works only because the
    // window is declared before it: members are built in the order of declaration. The printer
    // setup likewise needs the print fake above it.
    explicit Bench(QSize size)
        : column(new QVBoxLayout(&window))
    {
        window.resize(size);
        column->setContentsMargins(0, 0, 0, 0);
    }
    QWidget window;
    QVBoxLayout *column;
    FakeWorksRepository works;
    FakeCustomersRepository customers;
    // Shared with the screen; the test keeps its own share to set the answers.
    std::shared_ptr<FakeSettingsRepository> settings = std::make_shared<FakeSettingsRepository>();
    FakePrintService print;
    ReceiptPrinterSetup printerSetup{print};
    FakeStartup startup;
    // Filled only in rows that open the customer form. It is kept so that the row can wait for the
    // task to end after closing the dialog.
    std::optional<QCoro::Task<std::optional<CustomerSaved>>> form;
};

} // namespace

// Two data-driven tests on the same bench: the first acts with the keys and looks at the focus,
// the second clicks at the foot of a page and looks at the scroll position.
class TestFocusAfterAction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        initLmKit();
        // Set before QSettings is used, so that clear() empties a store of the test's own. It
        // matters here because one row stores a chosen printer, which must not carry over from an
        // earlier run.
        QCoreApplication::setOrganizationName(QStringLiteral("LumoraFocusTest"));
        QSettings().clear();
    }

    void focusRestsWhereNothingActs_data()
    {
        QTest::addColumn<QString>("action");
        // The expected value is what focusName() returns: "page" or an object name.
        QTest::addColumn<QString>("focus");
        QTest::newRow("a pressed button turns busy") << "busy button"
                                                     << "page";
        QTest::newRow("a receipt that failed to print") << "failed print"
                                                        << "page";
        QTest::newRow("the whole rest paid") << "full payment"
                                             << "page";
        QTest::newRow("part of the rest paid") << "part payment"
                                               << "page";
        QTest::newRow("a test receipt printed") << "test receipt"
                                                << "page";
        QTest::newRow("a code sent") << "send code"
                                     << "customerCode";
    }

    void focusRestsWhereNothingActs()
    {
        QFETCH(QString, action);
        QFETCH(QString, focus);
        Bench b(QSize(1100, 900));

        if (action == QLatin1String("busy button")) {
            auto *page = new LmPage;
            LmButton *printButton = nullptr;
            // The handler captures the variable by reference, since the pointer is assigned only
            // after the constructor has returned; a copy would still be null when the button is
            // pressed.
            printButton = new LmButton(
                QStringLiteral("Yazdır"), {}, [&printButton] { printButton->setBusy(true); }, LmButtonKind::brand, 44);
            page->addWidget(printButton);
            // Stands next in line on purpose. If the focus simply moved on to the following
            // control when the first button turns busy, it would land here and the row would fail.
            page->addWidget(new LmButton(
                QStringLiteral("İptal et"), {}, [] {}, LmButtonKind::danger, 44));
            b.column->addWidget(page);
            b.window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&b.window));
            press(printButton, Qt::Key_Space);
            QVERIFY(printButton->isBusy());
        } else if (action == QLatin1String("failed print") || action.endsWith(QLatin1String("payment"))) {
            // Shared by the failed print and both payments, as "full payment" and "part payment"
            // end in the same word. The work is set before the screen is built, which loads it.
            b.works.work = sampleDetail(WorkStatus::ready);
            WorkDetail paid = b.works.work;
            // The state after the payment: the whole total, or 250 for a part.
            paid.paid = action == QLatin1String("full payment") ? paid.total : 250.0;
            // Queued as the fake's next answer. It decides what the screen shows as paid, whatever
            // amount was typed, and the wait further down relies on that figure.
            b.works.answers << [paid] {
                return WorkUpdate{paid, LmMessage{QStringLiteral("Ödeme alındı."), LmTone::ok}};
            };
            // The last argument is the print action, which fails each time. The co_return after
            // the throw is never reached, but it makes the lambda a coroutine, so the exception
            // ends up in the task and is raised where the screen awaits it, not at the call.
            auto *screen = new WorkDetailScreen(
                b.works, makeUser("owner"), b.works.work.id, [](std::optional<QString>) {}, [] {}, std::nullopt,
                [](WorkDetail) -> QCoro::Task<> {
                    throw std::runtime_error("yazıcı yok");
                    co_return;
                });
            b.column->addWidget(screen);
            b.window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&b.window));
            QTRY_VERIFY(screen->work().has_value());
            if (action == QLatin1String("failed print")) {
                press(screen->findChild<QWidget *>(QStringLiteral("printReceipt")), Qt::Key_Space);
                // Enabled again means the attempt is over, and the notice shows that the failure
                // was dealt with. Only then has the focus come to rest.
                QTRY_VERIFY(screen->findChild<LmButton *>(QStringLiteral("printReceipt"))->isEnabled());
                QTRY_VERIFY(!screen->findChildren<LmNotice *>().isEmpty());
            } else {
                auto *amount = screen->findChild<QLineEdit *>(QStringLiteral("paymentAmount"));
                QTRY_VERIFY(amount->isVisible());
                // Only a part payment types an amount, over the selected text. The full payment
                // sends the field as the screen filled it, so that row also depends on the amount
                // being filled in.
                if (action == QLatin1String("part payment")) {
                    amount->setFocus(Qt::TabFocusReason);
                    amount->selectAll();
                    QTest::keyClicks(amount, QStringLiteral("250"));
                }
                press(amount, Qt::Key_Return);
                QTRY_COMPARE(screen->work()->paid, paid.paid);
            }
        } else if (action == QLatin1String("test receipt")) {
            b.settings->answer = shopSettings();
            // The stored printer must be one from this list, so both use the same address. Both
            // are set before the screen is built, and the wait below is for the button to become
            // enabled.
            b.print.printerList = {Printer{QStringLiteral("ipp://b"), QStringLiteral("Fiş"), true, true}};
            QSettings().setValue(ReceiptPrinterSetup::settingsKey, QStringLiteral("ipp://b"));
            auto *screen = new SettingsScreen(
                b.settings, [] {}, &b.startup, &b.printerSetup);
            b.column->addWidget(screen);
            b.window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&b.window));
            QTRY_VERIFY(screen->isLoaded());
            auto *button = screen->findChild<LmButton *>(QStringLiteral("printTestReceipt"));
            QTRY_VERIFY(button->isEnabled());
            press(button, Qt::Key_Space);
            QTRY_VERIFY(!screen->isPrinting());
        } else if (action == QLatin1String("send code")) {
            b.window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&b.window));
            b.form = showCustomerForm(&b.window, true, b.customers);
            CustomerForm *dialog = fillNewCustomerForCode(b.window);
            QVERIFY(dialog);
            press(dialog->findChild<QWidget *>(QStringLiteral("sendCode")), Qt::Key_Space);
            // The running lock timer is taken as the sign that the request for a code has been
            // answered.
            QTRY_VERIFY(dialog->codeLockTimer()->isActive());
        }
        // Lets events that are still queued run, so that a focus change made just after the answer
        // is included.
        QTest::qWait(20);
        QCOMPARE(focusName(), focus);
        if (b.form) {
            b.window.findChild<CustomerForm *>(QStringLiteral("customerForm"))->closeButton()->click();
            // The form's task ends with its dialog; nothing may be left waiting when the row ends.
            QTRY_VERIFY(b.form->isReady());
        }
    }

    // An action at the foot of a long page or form answers at its top: in a low window the
    // answer is scrolled into view, whether it confirms or refuses.
    void answerShowsWhereTheUserLooks_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("refused");
        // For the refused rows this is also the text the fake answers with, so the test checks
        // that the refusal is shown word for word.
        QTest::addColumn<QString>("text");
        QTest::newRow("settings saved") << "save settings" << false << QStringLiteral("Ayarlar kaydedildi.");
        QTest::newRow("settings refused") << "save settings" << true << QStringLiteral("Firma adı gerekli.");
        QTest::newRow("code sent") << "send code" << false << QStringLiteral("Doğrulama kodu SMS ile gönderildi.");
        QTest::newRow("code refused") << "send code" << true << QStringLiteral("Telefon numarası geçersiz.");
    }

    void answerShowsWhereTheUserLooks()
    {
        QFETCH(QString, action);
        QFETCH(bool, refused);
        QFETCH(QString, text);
        // Much lower than in the focus test, so that the content does not fit and has to scroll.
        Bench b(QSize(760, 420));
        QWidget *root = &b.window;
        QWidget *button = nullptr;

        if (action == QLatin1String("save settings")) {
            b.settings->answer = shopSettings();
            // Only saving fails; loading still uses the answer above, because the page has to be
            // complete before its button can be used.
            if (refused)
                b.settings->saveError = ApiException(text, 422, false);
            auto *screen = new SettingsScreen(
                b.settings, [] {}, &b.startup, &b.printerSetup);
            b.column->addWidget(screen);
            b.window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&b.window));
            QTRY_VERIFY(screen->isLoaded());
            button = screen->findChild<QWidget *>(QStringLiteral("saveSettings"));
        } else {
            // For the confirming row the fake's own answer is left in place.
            if (refused)
                b.customers.codeAnswer = refusal(text);
            b.window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&b.window));
            b.form = showCustomerForm(&b.window, true, b.customers);
            CustomerForm *dialog = fillNewCustomerForCode(b.window);
            QVERIFY(dialog);
            // The notice is looked for inside the form, so one on the window behind it would not
            // count.
            root = dialog;
            button = dialog->findChild<QWidget *>(QStringLiteral("sendCode"));
        }
        QVERIFY(button);
        // The user scrolls down to the button and clicks it: the top of the page is out of view.
        QScrollArea *area = nullptr;
        // Stops at the nearest scroll area around the button: that of the page for the settings,
        // that of the dialog for the form. Without one the check below fails.
        for (QWidget *w = button->parentWidget(); w && !area; w = w->parentWidget())
            area = qobject_cast<QScrollArea *>(w);
        QVERIFY(area);
        // Guards the test's own premise. If everything fitted into the window, the answer would be
        // in view without any scrolling and the row would prove nothing. The range is known only
        // after layout, hence the wait.
        QTRY_VERIFY(area->verticalScrollBar()->maximum() > 0);
        area->ensureWidgetVisible(button, 0, 0);
        // Anything above 0 means that the top has moved out of view, which is where the answer is
        // expected to appear.
        QTRY_VERIFY(area->verticalScrollBar()->value() > 0);
        QTest::mouseClick(button, Qt::LeftButton);

        LmNotice *notice = nullptr;
        QTRY_VERIFY((notice = shownNotice(root, text)));
        // isVisible() stays true for a notice that is scrolled away, so its place is worked out
        // instead. Its rectangle is mapped into the viewport and must lie inside it entirely: a
        // notice 40 high at y = -60, or cut off at y = -10, does not count; at y = 10 it does.
        const auto inView = [area, notice] {
            const QRect rect(notice->mapTo(area->viewport(), QPoint()), notice->size());
            return area->viewport()->rect().contains(rect);
        };
        // Tried repeatedly, since the scrolling may follow the appearance of the notice.
        QTRY_VERIFY2(inView(), "the answer stays out of view");
        if (b.form) {
            b.window.findChild<CustomerForm *>(QStringLiteral("customerForm"))->closeButton()->click();
            // The form's task ends with its dialog; nothing may be left waiting when the row ends.
            QTRY_VERIFY(b.form->isReady());
        }
    }
};

QTEST_MAIN(TestFocusAfterAction)
#include "test_focus_after_action.moc"
