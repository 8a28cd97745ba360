/*
 * Drives the new-work form by mouse and keyboard over fake works and customers repositories, and
 * checks both what it shows and what it sends. A test builds a Fixture, which owns the fakes, the
 * form and a record of what the form's saved and logout callbacks delivered. Input goes through
 * widgets found by object name; results are read from labels, from the NewWork the fake recorded,
 * or from that record. Gates hold back an answer until opened, so a test can act while a call is
 * pending. Repository answers arrive asynchronously and are polled for, while totals and
 * validation are compared at once.
 */
#include "core/format/format.h"
#include "core/network/api_exception.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_date_picker.h"
#include "core/widgets/lm_widgets.h"
#include "features/works/presentation/new_work_screen.h"
#include "support/fake_customers.h"
#include "support/fake_works.h"
#include "support/typing.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {

// `screen` is declared last and so destroyed first. Its callbacks write to `saved` and `logouts`
// through `this`, and both must outlive it. Call make() before the helpers below, since they
// search inside the screen.
struct Fixture
{
    std::shared_ptr<FakeWorksRepository> works = std::make_shared<FakeWorksRepository>();
    std::shared_ptr<FakeCustomersRepository> customers = std::make_shared<FakeCustomersRepository>();
    std::vector<WorkUpdate> saved;
    int logouts = 0;
    std::unique_ptr<NewWorkScreen> screen;

    // Gates and errors for the default due date have to be set on the fakes before this call,
    // because the form asks for that date as it opens. The width decides between one and two
    // columns.
    NewWorkScreen *make(std::optional<CustomerRef> initial = std::nullopt, int width = 1280)
    {
        screen = std::make_unique<NewWorkScreen>(
            works, customers, [this](const WorkUpdate &u) { saved.push_back(u); }, [this] { ++logouts; }, initial);
        screen->resize(width, 900);
        screen->show();
        // Focus and visibility checks need a window that is really on screen. A failure here is
        // just reported, so a later check on focus may be the one that fails.
        if (!QTest::qWaitForWindowExposed(screen.get()))
            qWarning("window not exposed");
        return screen.get();
    }
    // Returns null for an unknown name after printing it. The callers use the result directly, so
    // the warning is what tells which field was missing.
    QLineEdit *edit(const QString &name) const
    {
        auto *e = screen->findChild<QLineEdit *>(name);
        if (!e)
            qWarning("no field %s", qPrintable(name));
        return e;
    }
    QWidget *widget(const QString &name) const { return screen->findChild<QWidget *>(name); }
    // The name must belong to an existing label, as the result of the search is used without a
    // check.
    QString label(const QString &name) const { return screen->findChild<LmLabel *>(name)->text(); }
    // Replaces the content as a user would: everything is selected, and the first key typed
    // overwrites it. Going through key events lets the field's own filtering act, which setting
    // the text directly could pass by.
    void type(const QString &name, const QString &text) const
    {
        QLineEdit *e = edit(name);
        e->setFocus();
        e->selectAll();
        // With no characters to type, nothing would overwrite the selection, so Backspace deletes
        // it.
        if (text.isEmpty())
            QTest::keyClick(e, Qt::Key_Backspace);
        else
            typeText(e, text);
    }
    void click(const QString &name) const { QTest::mouseClick(widget(name), Qt::LeftButton); }
};

} // namespace

// Row widgets are named by position, counted from 0: "itemPrice-1" is the price in the second row.
// The numbers follow the rows when one is removed, so a name can mean another row afterwards.
class TestNewWorkScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initLmKit(); }

    void totalsFollowTheTyping_data()
    {
        QTest::addColumn<QString>("qty0");
        QTest::addColumn<QString>("price0");
        QTest::addColumn<QString>("qty1");
        QTest::addColumn<QString>("price1");
        QTest::addColumn<QString>("advance");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("rest");
        // 2 × 1250.50 + 1 × 100 = 2601. The second row has no name but still counts in the total,
        // although such a row is left out when the work is sent.
        QTest::newRow("turkish notation, nameless row counts") << "2"
                                                               << "1.250,50"
                                                               << "1"
                                                               << "100"
                                                               << ""
                                                               << "2.601 ₺"
                                                               << "2.601 ₺";
        // Here the dot stands before the decimals, while in "1.250,50" above it groups thousands.
        // Both readings have to keep working.
        QTest::newRow("dot is a decimal point") << "1"
                                                << "12.5"
                                                << "1"
                                                << ""
                                                << ""
                                                << "12,50 ₺"
                                                << "12,50 ₺";
        // An empty quantity counts as 0 in the total, so 0 × 300 gives 0. On saving, an empty
        // quantity is sent as 1 instead, as sendsOnlyNamedRows shows.
        QTest::newRow("emptied quantity") << ""
                                          << "300"
                                          << "1"
                                          << ""
                                          << ""
                                          << "0 ₺"
                                          << "0 ₺";
        QTest::newRow("largest quantity") << "999"
                                          << "2"
                                          << "1"
                                          << ""
                                          << ""
                                          << "1.998 ₺"
                                          << "1.998 ₺";
        // 400 − 500 would be −100. The remainder stops at 0, and the total itself is not touched
        // by the advance.
        QTest::newRow("advance above total") << "1"
                                             << "400"
                                             << "1"
                                             << ""
                                             << "500"
                                             << "400 ₺"
                                             << "0 ₺";
        // 400 − 150.25 = 249.75, with the advance read in the same notation as the prices.
        QTest::newRow("advance in part") << "1"
                                         << "400"
                                         << "1"
                                         << ""
                                         << "150,25"
                                         << "400 ₺"
                                         << "249,75 ₺";
        // Both characters are allowed in a price, so this can be typed, but it holds no digit and
        // counts as 0.
        QTest::newRow("unreadable price") << "1"
                                          << ",."
                                          << "1"
                                          << ""
                                          << ""
                                          << "0 ₺"
                                          << "0 ₺";
    }
    void totalsFollowTheTyping()
    {
        QFETCH(QString, qty0);
        QFETCH(QString, price0);
        QFETCH(QString, qty1);
        QFETCH(QString, price1);
        QFETCH(QString, advance);
        QFETCH(QString, total);
        QFETCH(QString, rest);
        Fixture f;
        f.make();
        // The form opens with a single row. The second has to be added before the fields ending in
        // -1 exist.
        f.click(QStringLiteral("addItem"));
        f.type(QStringLiteral("itemName-0"), QStringLiteral("Ceket kol kısaltma"));
        f.type(QStringLiteral("itemQty-0"), qty0);
        f.type(QStringLiteral("itemPrice-0"), price0);
        f.type(QStringLiteral("itemQty-1"), qty1);
        f.type(QStringLiteral("itemPrice-1"), price1);
        f.type(QStringLiteral("advance"), advance);
        // Compared without waiting: the totals must already be right when the last key event has
        // been handled.
        QCOMPARE(f.label(QStringLiteral("newWorkTotal")), total);
        QCOMPARE(f.label(QStringLiteral("newWorkRest")), rest);
    }

    void quantityTakesThreeDigitsAtMost()
    {
        Fixture f;
        f.make();
        // The letter is dropped and the digits are taken until there are three, so "12a345" leaves
        // 123 and the 4 and 5 are ignored.
        f.type(QStringLiteral("itemQty-0"), QStringLiteral("12a345"));
        QCOMPARE(f.edit(QStringLiteral("itemQty-0"))->text(), QStringLiteral("123"));
        // In a price the comma gets through, while the x and the currency sign are dropped.
        f.type(QStringLiteral("itemPrice-0"), QStringLiteral("1x2,5₺"));
        QCOMPARE(f.edit(QStringLiteral("itemPrice-0"))->text(), QStringLiteral("12,5"));
    }

    void sendsOnlyNamedRows()
    {
        Fixture f;
        // The form opens with customer 7 already chosen, as when it is reached from a customer.
        f.make({CustomerRef{7, QStringLiteral("Ayşe Yılmaz"), QStringLiteral("05321112233")}});
        f.click(QStringLiteral("addItem"));
        f.type(QStringLiteral("itemName-0"), QStringLiteral("  Ceket kol kısaltma "));
        f.type(QStringLiteral("itemQty-0"), QStringLiteral("2"));
        f.type(QStringLiteral("itemPrice-0"), QStringLiteral("1.250,50"));
        // Row 1 gets a price but no name. It must be missing from the work sent, so row 2 arrives
        // there as the second item.
        f.type(QStringLiteral("itemPrice-1"), QStringLiteral("100"));
        f.click(QStringLiteral("addItem"));
        f.type(QStringLiteral("itemName-2"), QStringLiteral("Düğme dikimi"));
        f.type(QStringLiteral("itemQty-2"), QString());
        f.type(QStringLiteral("newCustomerName"), QString()); // hidden while a customer is chosen
        f.type(QStringLiteral("advance"), QStringLiteral("500"));
        f.screen->findChild<QComboBox *>(QStringLiteral("paymentMethod"))->setCurrentIndex(1);
        typeText(f.screen->findChild<QPlainTextEdit *>(QStringLiteral("newWorkNote")), QStringLiteral(" Acil "));
        // The default due date arrives after the form opens. Saving waits for it here because the
        // date is compared below.
        QTRY_VERIFY(f.screen->dueDate().has_value());
        f.click(QStringLiteral("saveWork"));
        QTRY_COMPARE(f.works->created.size(), size_t(1));
        // A reference into the fake's list. It stays good because nothing in this test creates a
        // second work.
        const NewWork &work = f.works->created.front();
        QCOMPARE(work.customerId, std::optional<std::int64_t>(7));
        QCOMPARE(work.items.size(), 2);
        // The spaces typed around the name are gone, as they are from the note further down.
        QCOMPARE(work.items[0].name, QStringLiteral("Ceket kol kısaltma"));
        QCOMPARE(work.items[0].qty, 2);
        QCOMPARE(work.items[0].price, 1250.5);
        QCOMPARE(work.items[1].name, QStringLiteral("Düğme dikimi"));
        // The quantity of this row was emptied and is sent as 1, and its untouched price as 0.
        QCOMPARE(work.items[1].qty, 1);
        QCOMPARE(work.items[1].price, 0.0);
        QCOMPARE(work.advance, 500.0);
        // Index 1 in the payment box has to be the card, so reordering the box breaks this line.
        QCOMPARE(work.method, PaymentMethod(PaymentMethod::card));
        QCOMPARE(work.note, QStringLiteral("Acil"));
        QCOMPARE(work.dueDate, std::optional<QDate>(QDate(2026, 12, 18)));
        const Json body = work.toJson();
        // The body names either an existing customer or a new one, not both.
        QVERIFY(body.contains("customer_id"));
        QVERIFY(!body.contains("new_customer"));
        QTRY_COMPARE(f.saved.size(), size_t(1));
    }

    void validation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("message");
        // The customer is checked before the items: with both missing, the message is about the
        // customer. A name made of spaces counts as missing, and so does an item name.
        QTest::newRow("no customer, no item")
            << QString() << QString() << QStringLiteral("Önce bir müşteri seçin ya da yeni müşteri adı yazın.");
        QTest::newRow("blank name") << QStringLiteral("   ") << QStringLiteral("Fermuar değişimi")
                                    << QStringLiteral("Önce bir müşteri seçin ya da yeni müşteri adı yazın.");
        QTest::newRow("no item") << QStringLiteral("Deniz Kaya") << QStringLiteral("  ")
                                 << QStringLiteral("En az bir işlem kalemi girin.");
    }
    void validation()
    {
        QFETCH(QString, name);
        QFETCH(QString, item);
        QFETCH(QString, message);
        Fixture f;
        f.make();
        f.type(QStringLiteral("newCustomerName"), name);
        f.type(QStringLiteral("itemName-0"), item);
        f.type(QStringLiteral("itemPrice-0"), QStringLiteral("100"));
        f.click(QStringLiteral("saveWork"));
        // Validation happens within the click, with no request made, so the bar must be up
        // already.
        QVERIFY(f.widget(QStringLiteral("newWorkErrorBar"))->isVisible());
        QCOMPARE(f.label(QStringLiteral("newWorkError")), message);
        QVERIFY(f.works->created.empty());
        // The missing item also moves the focus to the first name field, where the user has to
        // type next.
        if (message.startsWith(QStringLiteral("En az")))
            QCOMPARE(QApplication::focusWidget(), f.widget(QStringLiteral("itemName-0")));
        f.click(QStringLiteral("newWorkErrorClose"));
        QVERIFY(!f.widget(QStringLiteral("newWorkErrorBar"))->isVisible());
    }

    void newCustomerIsSentWithItsPhone()
    {
        Fixture f;
        f.make();
        f.type(QStringLiteral("newCustomerName"), QStringLiteral("deniz kaya"));
        // Words are capitalised while typing, so the field already shows the form that is sent.
        QCOMPARE(f.edit(QStringLiteral("newCustomerName"))->text(), QStringLiteral("Deniz Kaya"));
        f.type(QStringLiteral("newCustomerPhone"), QStringLiteral("0532-111 22a33"));
        // The hyphen and the letter are dropped but the space is kept: "0532-111 22a33" becomes
        // "0532111 2233".
        QCOMPARE(f.edit(QStringLiteral("newCustomerPhone"))->text(), QStringLiteral("0532111 2233"));
        f.type(QStringLiteral("itemName-0"), QStringLiteral("Etek bel ayarı"));
        // Ctrl+S must save while the focus is in a row's field, not just when it is on the button.
        QTest::keyClick(f.widget(QStringLiteral("itemName-0")), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE(f.works->created.size(), size_t(1));
        QCOMPARE(f.works->created.front().customerId, std::nullopt);
        QCOMPARE(f.works->created.front().name, QStringLiteral("Deniz Kaya"));
        QCOMPARE(f.works->created.front().phone, QStringLiteral("0532111 2233"));
    }

    void doubleClickSendsOneCreate()
    {
        Fixture f;
        // The gate keeps the first create unfinished, which leaves time for the further attempts
        // below.
        f.works->createGate = std::make_shared<Gate>();
        f.make();
        f.type(QStringLiteral("newCustomerName"), QStringLiteral("Deniz"));
        f.type(QStringLiteral("itemName-0"), QStringLiteral("Düğme dikimi"));
        // Tries three ways to save during one pending request: a double click, another click and
        // Ctrl+Return. The later ones must be ignored.
        QTest::mouseDClick(f.widget(QStringLiteral("saveWork")), Qt::LeftButton);
        f.click(QStringLiteral("saveWork"));
        QTest::keyClick(f.widget(QStringLiteral("itemName-0")), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(f.works->created.size(), size_t(1));
        QVERIFY(f.screen->isSaving());
        f.works->createGate->open();
        QTRY_COMPARE(f.saved.size(), size_t(1));
        // Once saved, the content no longer counts as unsaved, although the test never cleared the
        // form.
        QVERIFY(!f.screen->hasUnsavedInput());
    }

    void failedSaveKeepsTheInput_data()
    {
        QTest::addColumn<bool>("api");
        QTest::addColumn<QString>("message");
        // A refusal from the server shows the server's own words. An answer that cannot be parsed
        // shows a general message, and the parser's text "bad" stays hidden.
        QTest::newRow("server refuses") << true << QStringLiteral("Telefon numarası geçersiz.");
        QTest::newRow("unreadable answer") << false << QStringLiteral("İş kaydedilemedi, lütfen tekrar deneyin.");
    }
    void failedSaveKeepsTheInput()
    {
        QFETCH(bool, api);
        QFETCH(QString, message);
        Fixture f;
        f.works->createError = api ? std::make_exception_ptr(ApiException(message, 422, false))
                                   : std::make_exception_ptr(ParseError("bad"));
        f.make();
        f.type(QStringLiteral("newCustomerName"), QStringLiteral("Deniz"));
        f.type(QStringLiteral("itemName-0"), QStringLiteral("Düğme dikimi"));
        f.click(QStringLiteral("saveWork"));
        QTRY_COMPARE(f.label(QStringLiteral("newWorkError")), message);
        QVERIFY(!f.screen->isSaving());
        QCOMPARE(f.edit(QStringLiteral("itemName-0"))->text(), QStringLiteral("Düğme dikimi"));
        QVERIFY(f.saved.empty());
        // The same form is saved again, which also proves that the failure released the saving
        // state. A 401 goes to the logout callback.
        f.works->createError
            = std::make_exception_ptr(ApiException(QStringLiteral("Oturum süresi doldu."), 401, false));
        f.click(QStringLiteral("saveWork"));
        QTRY_COMPARE(f.logouts, 1);
    }

    void presetsFillTheFirstBlankRow()
    {
        Fixture f;
        f.make();
        f.type(QStringLiteral("itemName-0"), QStringLiteral("Gömlek daraltma"));
        f.click(QStringLiteral("quick-Fermuar değişimi"));
        // Row 0 already has a name, so the preset could not go there and a second row was added
        // for it.
        QCOMPARE(f.screen->rowCount(), 2);
        QCOMPARE(f.edit(QStringLiteral("itemName-1"))->text(), QStringLiteral("Fermuar değişimi"));
        // The name is filled in, so the cursor moves on to the price, the next thing to type.
        QTRY_COMPARE(QApplication::focusWidget(), f.widget(QStringLiteral("itemPrice-1")));

        f.click(QStringLiteral("addItem"));
        f.click(QStringLiteral("addItem"));
        // A name of spaces counts as blank. Rows 2 and 3 are both free now, and the preset must
        // take the earlier one.
        f.type(QStringLiteral("itemName-2"), QStringLiteral("  "));
        f.type(QStringLiteral("itemPrice-2"), QStringLiteral("75"));
        f.click(QStringLiteral("quick-Düğme dikimi"));
        QCOMPARE(f.screen->rowCount(), 4);
        QCOMPARE(f.edit(QStringLiteral("itemName-2"))->text(), QStringLiteral("Düğme dikimi"));
        // The preset sets the name alone, so the 75 typed before stays. Row 3 is untouched and the
        // count stays at 4.
        QCOMPARE(f.edit(QStringLiteral("itemPrice-2"))->text(), QStringLiteral("75"));
        QCOMPARE(f.edit(QStringLiteral("itemName-3"))->text(), QString());
    }

    void rowsKeepTheirFieldsWhenOneIsRemoved()
    {
        Fixture f;
        f.make();
        // The last remaining row cannot be deleted, so the form has at least one. The same is
        // checked again at the end, after two removals.
        QVERIFY(!f.widget(QStringLiteral("itemDelete-0"))->isEnabled());
        f.click(QStringLiteral("addItem"));
        f.click(QStringLiteral("addItem"));
        f.type(QStringLiteral("itemName-0"), QStringLiteral("A"));
        f.type(QStringLiteral("itemName-1"), QStringLiteral("B"));
        f.type(QStringLiteral("itemName-2"), QStringLiteral("C"));
        f.type(QStringLiteral("itemPrice-2"), QStringLiteral("30"));
        f.click(QStringLiteral("itemDelete-1"));
        QCOMPARE(f.screen->rowCount(), 2);
        // The removed row's field may still exist for a moment under the same name. Waiting for a
        // single match makes sure the next lines read the row that moved up.
        QTRY_COMPARE(f.screen->findChildren<QLineEdit *>(QStringLiteral("itemName-1")).size(), 1);
        // Row C moved from position 2 to 1 and took its price of 30 along.
        QCOMPARE(f.edit(QStringLiteral("itemName-1"))->text(), QStringLiteral("C"));
        QCOMPARE(f.edit(QStringLiteral("itemPrice-1"))->text(), QStringLiteral("30"));
        f.click(QStringLiteral("itemDelete-0"));
        QCOMPARE(f.screen->rowCount(), 1);
        QVERIFY(!f.widget(QStringLiteral("itemDelete-0"))->isEnabled());
    }

    void enterInTheLastPriceAddsARow()
    {
        Fixture f;
        f.make();
        f.type(QStringLiteral("itemName-0"), QStringLiteral("Düğme dikimi"));
        // Return walks from name to quantity to price. In the last row's price it adds a row, and
        // the focus lands on the new name.
        QTest::keyClick(f.edit(QStringLiteral("itemName-0")), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f.widget(QStringLiteral("itemQty-0")));
        QTest::keyClick(f.edit(QStringLiteral("itemQty-0")), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f.widget(QStringLiteral("itemPrice-0")));
        typeText(f.edit(QStringLiteral("itemPrice-0")), QStringLiteral("40"));
        QTest::keyClick(f.edit(QStringLiteral("itemPrice-0")), Qt::Key_Return);
        QCOMPARE(f.screen->rowCount(), 2);
        QTRY_COMPARE(QApplication::focusWidget(), f.widget(QStringLiteral("itemName-1")));
    }

    void customerSearch()
    {
        Fixture f;
        f.make();
        typeText(f.edit(QStringLiteral("customerSearch")), QStringLiteral("a"));
        // Waits past the debounce time with a margin of 80 ms, so an empty list of searches means
        // that one letter is too short, not that the search is still to come.
        QTest::qWait(NewWorkScreen::customerSearchDebounceMs + 80);
        QVERIFY(f.customers->searches.empty());
        QVERIFY(!f.widget(QStringLiteral("customerResults"))->isVisible());
        // typeText does not select the old text first, so this letter is added to the one before
        // and the search is for "ay".
        typeText(f.edit(QStringLiteral("customerSearch")), QStringLiteral("y"));
        // The spinner shows at once, already during the debounce and before a request is made.
        QVERIFY(f.widget(QStringLiteral("customerSearchSpinner"))->isVisible());
        QTRY_COMPARE(f.customers->searches.size(), size_t(1));
        QCOMPARE(f.customers->searches.front(), QStringLiteral("ay"));
        QTRY_VERIFY(f.widget(QStringLiteral("customerResult-8")));
        QVERIFY(!f.widget(QStringLiteral("customerSearchSpinner"))->isVisible());
        // Typed before a customer is chosen, to see further down that choosing and clearing one
        // does not lose it.
        f.type(QStringLiteral("newCustomerName"), QStringLiteral("Yazılan Ad"));
        f.click(QStringLiteral("customerResult-8"));
        QCOMPARE(f.screen->selectedCustomer()->id, 8);
        QVERIFY(f.widget(QStringLiteral("selectedCustomer"))->isVisible());
        QVERIFY(!f.edit(QStringLiteral("customerSearch"))->isVisible());
        QCOMPARE(f.edit(QStringLiteral("customerSearch"))->text(), QString());
        // Choosing a customer empties the search box. That change of text must not start another
        // search, so the count is still 1 after the debounce time.
        QTest::qWait(NewWorkScreen::customerSearchDebounceMs + 80);
        QCOMPARE(f.customers->searches.size(), size_t(1));

        f.click(QStringLiteral("clearCustomer"));
        QVERIFY(!f.screen->selectedCustomer());
        QVERIFY(f.edit(QStringLiteral("customerSearch"))->isVisible());
        QCOMPARE(f.edit(QStringLiteral("newCustomerName"))->text(), QStringLiteral("Yazılan Ad"));

        // From here the fake finds nobody, which brings up the hint to add a new customer.
        f.customers->found = [](const QString &) { return QList<CustomerRef>{}; };
        typeText(f.edit(QStringLiteral("customerSearch")), QStringLiteral("zz"));
        QTRY_VERIFY(f.widget(QStringLiteral("customerNoResult")));
        QCOMPARE(f.label(QStringLiteral("customerNoResult")),
                 QStringLiteral("Müşteri bulunamadı. Aşağıdan yeni müşteri ekleyebilirsiniz."));
    }

    void defaultDueDateNeverOverridesAPick()
    {
        Fixture f;
        // Set before make(), so the default date is still on its way when the user picks another.
        f.works->dueGate = std::make_shared<Gate>();
        f.make();
        QCOMPARE(f.label(QStringLiteral("dueDateText")), QStringLiteral("Tarih yok"));
        const QDate picked = QDate::currentDate().addDays(10);
        // Stands in for the calendar dialog: it answers at once with the chosen date and opens no
        // window.
        f.screen->setDatePicker(
            [picked](QWidget *, QDate, QDate, QDate) -> QCoro::Task<std::optional<QDate>> { co_return picked; });
        f.click(QStringLiteral("dueDate"));
        QTRY_COMPARE(f.screen->dueDate(), std::optional<QDate>(picked));
        f.works->dueGate->open();
        // Lets the late default reach the form. Without this the check below could pass before the
        // answer had come.
        QCoreApplication::processEvents();
        QCOMPARE(f.screen->dueDate(), std::optional<QDate>(picked));
        QCOMPARE(f.label(QStringLiteral("dueDateText")), uzunTarih(picked.startOfDay()));

        // Cleared before the default arrives: the default fills the box again.
        Fixture g;
        g.works->dueGate = std::make_shared<Gate>();
        g.make();
        g.click(QStringLiteral("dueDateClear"));
        g.works->dueGate->open();
        QTRY_COMPARE(g.screen->dueDate(), std::optional<QDate>(QDate(2026, 12, 18)));
    }

    // During an outage the box said "Tarih yok" while the server put its own default on the work.
    // The defaults are asked for again on saving, and the box shows the date that is sent; if they
    // fail once more, the work is still saved and the server decides.
    void saveDuringAnOutageShowsTheSavedDate_data()
    {
        // The first request for the defaults fails in both rows. The column says whether the one
        // made on saving succeeds.
        QTest::addColumn<bool>("secondTryWorks");
        QTest::newRow("defaults come back") << true;
        QTest::newRow("still down") << false;
    }
    void saveDuringAnOutageShowsTheSavedDate()
    {
        QFETCH(bool, secondTryWorks);
        Fixture f;
        f.works->dueError
            = std::make_exception_ptr(ApiException(QStringLiteral("Sunucuya ulaşılamadı."), std::nullopt, true));
        f.make();
        QCoreApplication::processEvents();
        QCOMPARE(f.label(QStringLiteral("dueDateText")), QStringLiteral("Tarih yok"));
        QVERIFY(!f.screen->dueDate());

        // Cleared after the form has opened and before saving, so just the second request can
        // succeed.
        if (secondTryWorks)
            f.works->dueError = nullptr;
        // The 21st differs from the 18th that the fake gives in the other tests, so the date sent
        // must have come from this answer.
        f.works->dueAnswer = QDateTime(QDate(2026, 12, 21), QTime(0, 0));
        f.type(QStringLiteral("newCustomerName"), QStringLiteral("Deniz Kaya"));
        f.type(QStringLiteral("itemName-0"), QStringLiteral("Etek bel ayarı"));
        f.click(QStringLiteral("saveWork"));
        QTRY_COMPARE(f.works->created.size(), size_t(1));
        if (secondTryWorks) {
            QCOMPARE(f.works->created.front().dueDate, std::optional<QDate>(QDate(2026, 12, 21)));
            QCOMPARE(f.label(QStringLiteral("dueDateText")), uzunTarih(QDate(2026, 12, 21).startOfDay()));
        } else {
            // No date is sent at all, and the failed defaults did not stop the save.
            QCOMPARE(f.works->created.front().dueDate, std::nullopt);
        }
    }

    void datePickerRangeAndKeyboard()
    {
        Fixture f;
        f.make();
        // The calendar opens on the form's current date, so the default has to be there before the
        // click.
        QTRY_VERIFY(f.screen->dueDate().has_value());
        f.click(QStringLiteral("dueDate"));
        LmDatePicker *picker = nullptr;
        QTRY_VERIFY((picker = f.screen->window()->findChild<LmDatePicker *>(QStringLiteral("datePicker"))));
        QCalendarWidget *calendar = picker->calendar();
        const int year = QDate::currentDate().year();
        // The range follows the current year: from 1 January of last year to 1 January two years
        // ahead. In 2026 that is 2025-01-01 to 2028-01-01.
        QCOMPARE(calendar->minimumDate(), QDate(year - 1, 1, 1));
        QCOMPARE(calendar->maximumDate(), QDate(year + 2, 1, 1));
        QCOMPARE(calendar->firstDayOfWeek(), Qt::Monday);
        QCOMPARE(calendar->selectedDate(), QDate(2026, 12, 18));
        QCOMPARE(calendar->locale().monthName(3), QStringLiteral("Mart"));
        QCOMPARE(calendar->locale().dayName(1), QStringLiteral("Pazartesi"));
        // This is the name Qt itself gives the grid inside QCalendarWidget. The keys have to go to
        // the grid, as the calendar around it does not hold the focus.
        QWidget *view = calendar->findChild<QWidget *>(QStringLiteral("qt_calendar_calendarview"));
        view->setFocus();
        // Right moves the selection by one day, from the 18th to the 19th, and Return accepts it
        // and closes the picker.
        QTest::keyClick(view, Qt::Key_Right);
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_COMPARE(f.screen->dueDate(), std::optional<QDate>(QDate(2026, 12, 19)));
        QTRY_VERIFY(!f.screen->window()->findChild<LmDatePicker *>(QStringLiteral("datePicker")));
    }

    void unsavedInput()
    {
        Fixture f;
        f.make({CustomerRef{3, QStringLiteral("Ali"), QString()}});
        QTRY_VERIFY(f.screen->dueDate().has_value());
        QVERIFY(!f.screen->hasUnsavedInput()); // the preset customer and the default date are not typed
        f.type(QStringLiteral("advance"), QStringLiteral("5"));
        QVERIFY(f.screen->hasUnsavedInput());
        // Emptying the field brings the form back to its starting state. What counts is the
        // difference from how it opened, not whether a key was pressed.
        f.type(QStringLiteral("advance"), QString());
        QVERIFY(!f.screen->hasUnsavedInput());
        // Removing the customer the form opened with is a change too, even though nothing was
        // typed.
        f.click(QStringLiteral("clearCustomer"));
        QVERIFY(f.screen->hasUnsavedInput());
    }

    void layoutFollowsTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("twoColumns");
        QTest::addColumn<bool>("amounts");
        // There are two separate thresholds: at 900 the panels are already stacked while the rows
        // still have room for their amounts, and at 480 the amounts go too.
        QTest::newRow("wide") << 1280 << true << true;
        QTest::newRow("stacked, wide rows") << 900 << false << true;
        QTest::newRow("narrow") << 480 << false << false;
    }
    void layoutFollowsTheWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, twoColumns);
        QFETCH(bool, amounts);
        Fixture f;
        f.make(std::nullopt, width);
        // Lets pending layout work finish before positions are measured.
        QCoreApplication::processEvents();
        QCOMPARE(f.screen->isTwoColumns(), twoColumns);
        QCOMPARE(f.widget(QStringLiteral("itemAmount-0"))->isVisible(), amounts);
        QWidget *items = f.widget(QStringLiteral("itemsPanel"));
        QWidget *customer = f.widget(QStringLiteral("customerPanel"));
        if (twoColumns) {
            // In two columns the customer panel has a fixed width of 340 and stands to the right
            // of the items. Stacked, it comes below the note panel.
            QCOMPARE(customer->width(), 340);
            QVERIFY(customer->mapTo(f.screen.get(), QPoint()).x() > items->mapTo(f.screen.get(), QPoint()).x());
        } else {
            QVERIFY(customer->mapTo(f.screen.get(), QPoint()).y()
                    > f.widget(QStringLiteral("notePanel"))->mapTo(f.screen.get(), QPoint()).y());
        }
    }
};

QTEST_MAIN(TestNewWorkScreen)
#include "test_new_work_screen.moc"
