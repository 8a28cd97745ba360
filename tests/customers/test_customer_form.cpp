/*
 * Opens the customer form over a plain window, types and clicks as a user would, and checks what
 * reaches the fake repository and what the form closes with. The fixture calls showCustomerForm(),
 * looks the form up by object name and passes the returned task to keepAnswer(), which stores the
 * answer when the form closes; the tests wait for that slot to fill. Where the moment matters, a
 * gate in the repository holds a request open so that the form can be examined meanwhile. An
 * answer must be set in the repository before the click that asks for it.
 */
#include "core/format/format.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_widgets.h"
#include "features/customers/presentation/customer_form.h"

#include "support/fake_customers.h"
#include "support/test_await.h"

#include "support/typing.h"
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <QTest>
#include <QTimer>

using namespace lumora;
using namespace lumora::test;

namespace {

// The phone is stored with the country code and without signs, so the edit test can see it shown
// as 0544 111 22 33. The consent is set so that there is one which the edit form must leave alone.
CustomerDetail existingCustomer()
{
    CustomerDetail d;
    d.id = 7;
    d.name = QStringLiteral("Gülşen Çağlayan");
    d.phone = QStringLiteral("905441112233");
    d.email = QStringLiteral("gulsen@example.com");
    d.note = QStringLiteral("Omuz 42, kol boyu 61");
    d.consentMethod = ConsentMethod::sms;
    return d;
}

using Closed = std::optional<std::optional<CustomerSaved>>;

// Keeps what the form closed with; the shared slot outlives a fixture that goes first.
QCoro::Task<> keepAnswer(QCoro::Task<std::optional<CustomerSaved>> shown, std::shared_ptr<Closed> slot)
{
    *slot = co_await std::move(shown);
}

// The form opened over a window, with the answer it closes with.
struct Fixture
{
    // Declared ahead of the window, so it is destroyed after it and outlives the form that calls
    // it.
    FakeCustomersRepository repository;
    QWidget window;
    // Two levels of optional: the outer one is empty while the form is open, the inner one is
    // empty when it closed without saving.
    std::shared_ptr<Closed> closed = std::make_shared<Closed>();
    // Bound once to the slot above, so it must come after closed, and closed must not be pointed
    // at another slot later.
    Closed &closedWith = *closed;
    // Becomes null when the form is deleted, so a lookup after closing gives null instead of
    // touching freed memory.
    QPointer<CustomerForm> form;

    explicit Fixture(bool consentRequired = false, std::optional<CustomerDetail> existing = std::nullopt)
    {
        window.resize(900, 800);
        window.show();
        open(consentRequired, std::move(existing));
    }
    void open(bool consentRequired, std::optional<CustomerDetail> existing)
    {
        QCoro::Task<std::optional<CustomerSaved>> shown
            = showCustomerForm(&window, consentRequired, repository, std::move(existing));
        // There is no wait here, so the form has to exist by the time showCustomerForm() hands
        // back its task.
        form = window.findChild<CustomerForm *>(QStringLiteral("customerForm"));
        // Not awaited: the coroutine goes on by itself and fills the slot when the form closes,
        // while the test keeps running. It holds its own share of the slot.
        keepAnswer(std::move(shown), closed);
    }
    // Null when the widget is missing, and also when the form itself is already gone.
    template <typename T = QWidget> T *find(const QString &name) const
    {
        return form ? form->findChild<T *>(name) : nullptr;
    }
    bool shows(const QString &name) const
    {
        auto *w = find(name);
        return w && w->isVisibleTo(form);
    }
    QString noticeText() const
    {
        auto *bar = find<LmNotice>(QStringLiteral("noticeBar"));
        return bar && bar->isVisibleTo(form) ? bar->message().text : QString();
    }
    void type(const QString &name, const QString &text) { typeText(find(name), text); }
    void click(const QString &name) { QTest::mouseClick(find(name), Qt::LeftButton); }
    // Selects by the value stored with the entry and not by position, as the list has two or three
    // entries depending on the fixture. For a method that is not offered findData() gives −1,
    // which clears the selection.
    void choose(ConsentMethod method)
    {
        auto *combo = find<QComboBox>(QStringLiteral("customerConsent"));
        combo->setCurrentIndex(combo->findData(int(method.value())));
    }
};

QStringList comboTexts(QComboBox *combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

// Hidden labels are skipped, so a text in the result is one the user could see.
QStringList labelTexts(const QWidget *root)
{
    QStringList out;
    for (LmLabel *l : root->findChildren<LmLabel *>())
        if (l->isVisibleTo(root))
            out << l->text();
    return out;
}

} // namespace

class TestCustomerForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initLmKit(); }

    // The consent choice and what a new customer sends with each method.
    void consent_data()
    {
        QTest::addColumn<bool>("required");
        QTest::addColumn<int>("method");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("codeShown");
        QTest::addColumn<QString>("sentMethod");
        QTest::addColumn<bool>("codeSent");
        const QStringList three{QStringLiteral("Yazılı alındı"), QStringLiteral("SMS ile onaylat"),
                                QStringLiteral("Alınmadı")};
        // Refusing consent is possible only while it is optional, so the required rows expect the
        // list without its last entry.
        const QStringList two = three.mid(0, 2);
        QTest::newRow("optional, written")
            << false << int(ConsentMethod::written) << three << false << "yazili" << false;
        QTest::newRow("optional, sms") << false << int(ConsentMethod::sms) << three << true << "sms" << true;
        QTest::newRow("optional, none") << false << int(ConsentMethod::none) << three << false << "yok" << false;
        QTest::newRow("required, written") << true << int(ConsentMethod::written) << two << false << "yazili" << false;
        QTest::newRow("required, sms") << true << int(ConsentMethod::sms) << two << true << "sms" << true;
    }
    void consent()
    {
        QFETCH(bool, required);
        QFETCH(int, method);
        QFETCH(QStringList, entries);
        QFETCH(bool, codeShown);
        QFETCH(QString, sentMethod);
        QFETCH(bool, codeSent);
        Fixture f(required);
        // form is null if the lookup failed; stopping here keeps the steps below from using it.
        QVERIFY(f.form);
        auto *combo = f.find<QComboBox>(QStringLiteral("customerConsent"));
        QCOMPARE(comboTexts(combo), entries);
        // Written consent is preselected, whether or not consent is required.
        QCOMPARE(combo->currentText(), QStringLiteral("Yazılı alındı"));
        // With optional consent there must be a label holding just the mark, or exactly two marks
        // among all visible labels. With required consent neither may be true, though a single
        // mark inside a longer label is still allowed.
        QCOMPARE(labelTexts(f.form).contains(QStringLiteral("  (isteğe bağlı)"))
                     || labelTexts(f.form).join('|').count(QStringLiteral("(isteğe bağlı)")) == 2,
                 !required);
        f.type(QStringLiteral("customerName"), QStringLiteral("Ayşe Kaya"));
        f.type(QStringLiteral("customerPhone"), QStringLiteral("0532 123 45 67"));
        // A code typed under sms stays in the field when the method changes, but only sms sends it.
        f.choose(ConsentMethod::sms);
        f.type(QStringLiteral("customerCode"), QStringLiteral("123456"));
        // The column carries an int, so it passes through the enum's Value type to become a
        // ConsentMethod again.
        f.choose(ConsentMethod(ConsentMethod::Value(method)));
        QCOMPARE(f.shows(QStringLiteral("customerCode")), codeShown);
        f.click(QStringLiteral("saveCustomer"));
        QTRY_VERIFY(f.closedWith.has_value());
        QCOMPARE(f.repository.saved.size(), 1);
        const Json body = f.repository.saved[0].toJson();
        QCOMPARE(QString::fromStdString(body.at("consent_method").get<std::string>()), sentMethod);
        // The key itself must be missing without sms, although the field still holds 123456.
        QCOMPARE(body.contains("code"), codeSent);
        if (codeSent)
            QCOMPARE(body.at("code").get<std::string>(), "123456");
        // This test sets no saveAnswer, so 42 is the id the fake answers with by itself, passed on
        // by the form.
        QCOMPARE(f.closedWith->value().id, 42);
    }

    void editShowsNoConsentAndSendsNone()
    {
        // Consent is required here, and still an existing customer is not asked for it.
        Fixture f(true, existingCustomer());
        QVERIFY(f.form);
        QVERIFY(labelTexts(f.form).contains(QStringLiteral("Müşteriyi düzenle")));
        QVERIFY(labelTexts(f.form).contains(QStringLiteral("Bilgileri güncelleyin.")));
        QVERIFY(!f.find(QStringLiteral("customerConsent")));
        QVERIFY(!f.find(QStringLiteral("customerCode")));
        QCOMPARE(f.find<QLineEdit>(QStringLiteral("customerPhone"))->text(), QStringLiteral("0544 111 22 33"));
        QCOMPARE(f.find<QPlainTextEdit>(QStringLiteral("customerNote"))->toPlainText(),
                 QStringLiteral("Omuz 42, kol boyu 61"));
        // Filling in the stored values, with the phone regrouped, must not count as typing;
        // otherwise closing an untouched form would raise a question.
        QVERIFY(!f.form->hasUnsavedInput());
        f.click(QStringLiteral("saveCustomer"));
        QTRY_VERIFY(f.closedWith.has_value());
        const CustomerInput sent = f.repository.saved.value(0);
        QCOMPARE(sent.id, std::optional<std::int64_t>(7));
        // The body of an edit has exactly four entries, so adding the consent to it would fail
        // here.
        QCOMPARE(sent.toJson().size(), 4u);
    }

    void inputRules()
    {
        Fixture f;
        QVERIFY(f.form);
        QVERIFY(labelTexts(f.form).contains(QStringLiteral("Yeni müşteri")));
        auto *phone = f.find<QLineEdit>(QStringLiteral("customerPhone"));
        // Letters, brackets and the hyphen are dropped while the plus, the digits and the space
        // stay, which leaves +90 5321.
        typeText(phone, QStringLiteral("+90 a5b3(2)-1x"));
        QCOMPARE(phone->text(), QStringLiteral("+90 5321"));
        QCOMPARE(phone->maxLength(), 16);
        QCOMPARE(f.find<QLineEdit>(QStringLiteral("customerName"))->maxLength(), 150);
        QCOMPARE(f.find<QLineEdit>(QStringLiteral("customerEmail"))->maxLength(), 150);
        // The code field belongs to consent by SMS, so that method is chosen before anything is
        // typed into it.
        f.choose(ConsentMethod::sms);
        auto *code = f.find<QLineEdit>(QStringLiteral("customerCode"));
        // The letter is dropped and the input ends after six digits: 123456 stays, 789 is lost.
        typeText(code, QStringLiteral("12a3456789"));
        QCOMPARE(code->text(), QStringLiteral("123456"));
        auto *note = f.find<QPlainTextEdit>(QStringLiteral("customerNote"));
        // Sets the text in one go instead of key by key, so the limit of 1000 has to hold for text
        // that arrives whole: 200 of the 1200 characters are cut.
        note->setPlainText(QString(1200, QLatin1Char('x')));
        QCOMPARE(note->toPlainText().size(), 1000);
        QVERIFY(f.form->hasUnsavedInput());
    }

    // After choosing the consent, the wheel over the choice scrolls the form down to the code
    // field; the choice stays.
    void wheelOverTheConsentScrollsTheForm()
    {
        Fixture f(true);
        f.window.resize(900, 420); // short enough for the body to scroll
        auto *combo = f.find<QComboBox>(QStringLiteral("customerConsent"));
        // The state after choosing by hand, with the focus still on the choice. By default a
        // QComboBox answers the wheel by moving to another entry.
        combo->setFocus();
        f.choose(ConsentMethod::sms);
        const QString chosen = combo->currentText();
        QScrollArea *body = nullptr;
        // Climbs from the choice to the nearest scroll area around it, whose bar is the one that
        // has to move.
        for (QWidget *w = combo->parentWidget(); w && !body; w = w->parentWidget())
            body = qobject_cast<QScrollArea *>(w);
        QVERIFY(body);
        // Waits until the layout leaves something to scroll; with a maximum of 0 the bar could not
        // move at all.
        QTRY_VERIFY(body->verticalScrollBar()->maximum() > 0);
        for (int notch = 0; notch < 3; ++notch) {
            const QPointF at(combo->width() / 2.0, combo->height() / 2.0);
            // An angle of −120 is one notch downwards. The event goes straight to the combo box,
            // so the form scrolls only if the box does not keep it.
            QWheelEvent wheel(at, combo->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(combo, &wheel);
        }
        QCOMPARE(combo->currentText(), chosen);
        QVERIFY(body->verticalScrollBar()->value() > 0);
    }

    // The name gets its capitals as typed, by the same rule as the new work's customer name.
    void nameCapitalisedAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // At the start of a word i becomes İ and ı becomes I, each keeping its dot or lack of one.
        QTest::newRow("Turkish i and ı") << QStringLiteral("ilkay ışık") << QStringLiteral("İlkay Işık");
        QTest::newRow("ç ö ü ş ğ") << QStringLiteral("çağla öztürk") << QStringLiteral("Çağla Öztürk");
        // Only the first letter of a word changes: ALİ stays in capitals, and mcLeod keeps its L.
        QTest::newRow("rest as typed") << QStringLiteral("mehmet ALİ mcLeod") << QStringLiteral("Mehmet ALİ McLeod");
    }
    void nameCapitalisedAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        Fixture f;
        f.type(QStringLiteral("customerName"), typed);
        QCOMPARE(f.find<QLineEdit>(QStringLiteral("customerName"))->text(), shown);
        // The shared function must give the same result for the whole text as the field did while
        // it was being typed.
        QCOMPARE(capitaliseWords(typed), shown);
    }

    // Every refusal shows on top and keeps what was typed; an empty name still reaches the server.
    void refusalKeepsTyping_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("422") << 422;
        // A 401 is handled like any other refusal: the form shows the message and stays open with
        // its input.
        QTest::newRow("401") << 401;
    }
    void refusalKeepsTyping()
    {
        QFETCH(int, status);
        Fixture f;
        f.repository.saveAnswer = refusal(QStringLiteral("Müşteri adı gerekli."), status);
        f.type(QStringLiteral("customerPhone"), QStringLiteral("0532 123 45 67"));
        f.type(QStringLiteral("customerEmail"), QStringLiteral("a@b.c"));
        f.click(QStringLiteral("saveCustomer"));
        QTRY_COMPARE(f.noticeText(), QStringLiteral("Müşteri adı gerekli."));
        QCOMPARE(f.find<LmNotice>(QStringLiteral("noticeBar"))->message().tone, LmTone::err);
        QCOMPARE(f.repository.saved.value(0).name, QString());
        QCOMPARE(f.find<QLineEdit>(QStringLiteral("customerPhone"))->text(), QStringLiteral("0532 123 45 67"));
        QCOMPARE(f.find<QLineEdit>(QStringLiteral("customerEmail"))->text(), QStringLiteral("a@b.c"));
        QVERIFY(!f.closedWith);
        // The button has to be free again, or the second attempt below could not start.
        QVERIFY(!f.find<LmButton>(QStringLiteral("saveCustomer"))->isBusy());
        // Fixed and saved again: the notice goes, the form closes.
        f.repository.saveAnswer = CustomerSaved{43, LmMessage{QStringLiteral("Müşteri eklendi."), LmTone::ok}};
        f.type(QStringLiteral("customerName"), QStringLiteral("Ayşe"));
        f.click(QStringLiteral("saveCustomer"));
        QTRY_VERIFY(f.closedWith.has_value());
        // 43 differs from the fake's usual 42, which shows that the second answer is the one that
        // closed the form.
        QCOMPARE(f.closedWith->value().id, 43);
    }

    void doubleClickSavesOnce()
    {
        Fixture f;
        // Holds the first save open, so the other attempts arrive while it is still under way.
        // Without the gate the form might already be closed by then.
        f.repository.gate = std::make_shared<Gate>();
        f.type(QStringLiteral("customerName"), QStringLiteral("Ayşe"));
        QTest::mouseDClick(f.find(QStringLiteral("saveCustomer")), Qt::LeftButton);
        f.click(QStringLiteral("saveCustomer"));
        // The shortcut is a separate way into saving and has to respect the running save as the
        // button does.
        QTest::keyClick(f.find(QStringLiteral("customerName")), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(f.find<LmButton>(QStringLiteral("saveCustomer"))->isBusy());
        f.repository.gate->open();
        QTRY_VERIFY(f.closedWith.has_value());
        // A double click, a further click and Ctrl+S together led to one request.
        QCOMPARE(f.repository.saved.size(), 1);
    }

    // "Kod gönder" stays locked for 15 s after each answer, successful or not.
    void codeButtonLocksFifteenSeconds_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("sent") << false;
        QTest::newRow("refused") << true;
    }
    void codeButtonLocksFifteenSeconds()
    {
        QFETCH(bool, fails);
        Fixture f;
        if (fails)
            f.repository.codeAnswer
                = refusal(QStringLiteral("Doğrulama kodu için geçerli bir cep telefonu numarası girin."));
        f.type(QStringLiteral("customerName"), QStringLiteral("Ayşe Kaya"));
        f.type(QStringLiteral("customerPhone"), QStringLiteral("0532 123 45 67"));
        f.choose(ConsentMethod::sms);
        // Set after the typing and just before the click, so that the request for the code stays
        // open while the button and the timer are checked.
        f.repository.gate = std::make_shared<Gate>();
        f.click(QStringLiteral("sendCode"));
        auto *send = f.find<LmButton>(QStringLiteral("sendCode"));
        // While the request runs the button is locked by the request itself, since the timer has
        // not started.
        QVERIFY(!send->isEnabled());
        QVERIFY(!f.form->codeLockTimer()->isActive()); // the 15 s count from the end of the request
        f.repository.gate->open();
        QTRY_VERIFY(f.form->codeLockTimer()->isActive());
        QCOMPARE(f.noticeText(),
                 fails ? QStringLiteral("Doğrulama kodu için geçerli bir cep telefonu numarası girin.")
                       : QStringLiteral("Doğrulama kodu SMS ile gönderildi."));
        QCOMPARE(f.find<LmNotice>(QStringLiteral("noticeBar"))->message().tone, fails ? LmTone::err : LmTone::ok);
        QCOMPARE(f.form->codeLockTimer()->interval(), 15000);
        // Allows up to a second between the start of the lock and this check on a slow machine.
        QVERIFY(f.form->codeLockTimer()->remainingTime() > 14000);
        QVERIFY(!send->isEnabled());
        // A click during the lock must send nothing, so the count below stays at 1.
        f.click(QStringLiteral("sendCode"));
        QCOMPARE(f.repository.codeRequests.size(), 1);
        // The phone goes out as it stands in the field, spaces included, together with the name.
        QCOMPARE(f.repository.codeRequests[0],
                 (std::pair{QStringLiteral("0532 123 45 67"), QStringLiteral("Ayşe Kaya")}));
        // When the lock ends the button works again (the test does not wait the 15 s).
        f.form->codeLockTimer()->start(10);
        // Restarting the form's own timer with 10 ms lets its normal timeout free the button.
        QTRY_VERIFY(send->isEnabled());
        f.click(QStringLiteral("sendCode"));
        QTRY_COMPARE(f.repository.codeRequests.size(), 2);
    }

    void closingWithTypedInputAsksFirst()
    {
        Fixture f;
        f.type(QStringLiteral("customerName"), QStringLiteral("Ayşe"));
        // Escape counts as closing, and the typed name is what makes the form ask first.
        QTest::keyClick(f.find(QStringLiteral("customerName")), Qt::Key_Escape);
        QWidget *ask = nullptr;
        QTRY_VERIFY((ask = f.window.findChild<QWidget *>(QStringLiteral("confirmDialog"))));
        // Cancelling the question returns to the form and does not close it.
        QTest::mouseClick(ask->findChild<QWidget *>(QStringLiteral("cancelButton")), Qt::LeftButton);
        // Waits until the question is gone from the window and not merely hidden, before the form
        // is used again.
        QTRY_VERIFY(!f.window.findChild<QWidget *>(QStringLiteral("confirmDialog")));
        QVERIFY(f.form && !f.closedWith);
        // "Vazgeç" closes without asking, with nothing.
        f.click(QStringLiteral("cancelCustomer"));
        QTRY_VERIFY(f.closedWith.has_value());
        // The outer optional is set and the inner one empty: the form closed without a saved
        // customer.
        QVERIFY(!f.closedWith->has_value());
        QVERIFY(f.repository.saved.isEmpty());
    }
};

QTEST_MAIN(TestCustomerForm)
#include "test_customer_form.moc"
