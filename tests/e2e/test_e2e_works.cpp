// Taking in a work against a real lumora-server with the demo shop: typed and clicked on the new
// work form, then found at the top of the works list; and once more in the signed-in window with
// the keys alone.
#include "app.h"
#include "app_repositories.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_widgets.h"
#include "features/shell/panel_shell.h"
#include "features/works/presentation/new_work_screen.h"
#include "features/works/presentation/work_detail_screen.h"
#include "features/works/presentation/works_list_view.h"
#include "features/works/presentation/works_screen.h"

#include "demo_server.h"
#include "sign_in.h"
#include "support/test_await.h"
#include "support/typing.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTest>

using namespace lumora;
using lumora::test::typeText;
using namespace std::chrono_literals;

namespace {

QString focusName()
{
    // Null while no window of the application is active; the placeholder then makes a failed
    // comparison readable.
    QWidget *focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("(none)");
}

// A key pressed where the keyboard is: the focused widget, else the active window.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The window is the fallback for shortcuts such as Ctrl+N, which may be pressed when no widget
    // holds the focus.
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    QVERIFY(target);
    QTest::keyClick(target, key, modifiers);
}

void type(const QString &text)
{
    // Unlike press(), there is no fallback to the window: text needs a field to go into.
    QVERIFY(QApplication::focusWidget());
    typeText(QApplication::focusWidget(), text);
}

// The window as it is, at 800 and 1280 wide, light and dark, into $LUMORA_SCREENSHOTS; the focus
// stays where it was.
void saveShots(QWidget *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("LUMORA_SCREENSHOTS");
    // Without the variable this does nothing, neither resizing nor waiting, so an ordinary run is
    // not slowed down.
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    const QSize size = window->size();
    // Four pictures for each call, named by name, theme and width, such as
    // e2e-keyboard-intake-typed-dark-800.png.
    for (const LmBrightness brightness : {LmBrightness::light, LmBrightness::dark}) {
        applyLmTheme(brightness);
        const QString theme = brightness == LmBrightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const int width : {800, 1280}) {
            window->resize(width, 900);
            QTest::qWait(150); // the layouts settle
            window->grab().save(QDir(dir).filePath(QStringLiteral("%1-%2-%3.png").arg(name, theme).arg(width)));
        }
    }
    // Back to the light theme and the former size, so the steps that follow work on the same
    // layout as without pictures.
    applyLmTheme(LmBrightness::light);
    window->resize(size);
    QTest::qWait(150);
}

} // namespace

// Qt Test runs the slots in the order they are declared, so initTestCase() fills the server,
// repositories and user that both tests share. The server keeps running between them: the work
// taken in by the first test is still there when the second one expects its own work at the top of
// the list.
class TestE2eWorks : public QObject
{
    Q_OBJECT

    test::DemoServer m_server;
    // Empty until the server runs, because the repositories are built from the address it reports.
    std::optional<AppRepositories> m_repositories;
    std::optional<AuthUser> m_user;

private Q_SLOTS:
    void initTestCase()
    {
        // A skip here skips both tests, not just this step.
        if (qEnvironmentVariableIsEmpty("LUMORA_PRIVATE_SECRET_SERVICE"))
            QSKIP("needs the private Secret Service of with_secret_service.sh");
        initLmKit();
        QVERIFY2(m_server.start(), "lumora-server did not start");
        m_repositories = AppRepositories::remote(m_server.base());
        const auto user
            = test::await(m_repositories->auth->login(QStringLiteral("demo"), QStringLiteral("lumora-demo")));
        QVERIFY(user);
        // Kept for the works screens, which take the signed-in user as an argument; the check
        // before it ensures there is a value to read.
        m_user = *user.value;
    }

    void cleanupTestCase() { m_server.stop(); }

    void takeInAWorkForANewCustomer()
    {
        // Declared before the form so that it outlives it: the form's callback holds a reference
        // to it. An empty value means the save has not come back yet.
        std::optional<WorkUpdate> saved;
        NewWorkScreen form(
            m_repositories->works, m_repositories->customers, [&](const WorkUpdate &update) { saved = update; },
            [] { QFAIL("signed out"); }, std::nullopt);
        form.resize(1280, 900);
        form.show();
        // The due date arrives from the server after the form is shown, so its presence tells that
        // the defaults have been loaded and typing can begin.
        QTRY_VERIFY_WITH_TIMEOUT(form.dueDate().has_value(), 20000); // the shop's default

        // Looks the field up anew at each call, since the fields of row 1 appear only after Return
        // is pressed in the price of row 0.
        auto edit = [&](const QString &name) { return form.findChild<QLineEdit *>(name); };
        typeText(edit(QStringLiteral("newCustomerName")), QStringLiteral("zeynep ılgaz"));
        typeText(edit(QStringLiteral("newCustomerPhone")), QStringLiteral("0532 765 43 21"));
        QTest::mouseClick(form.findChild<QWidget *>(QStringLiteral("quick-Pantolon paça kısaltma")), Qt::LeftButton);
        // The quick button has to leave the keyboard in the price of row 0. Its own text becomes
        // the item's name, which is why no name is typed for this row.
        QTRY_COMPARE(QApplication::focusWidget(), edit(QStringLiteral("itemPrice-0")));
        typeText(edit(QStringLiteral("itemPrice-0")), QStringLiteral("250"));
        QTest::keyClick(edit(QStringLiteral("itemPrice-0")), Qt::Key_Return); // a second row
        QTRY_COMPARE(QApplication::focusWidget(), edit(QStringLiteral("itemName-1")));
        typeText(edit(QStringLiteral("itemName-1")), QStringLiteral("Ceket kol kısaltma"));
        // A new row already has a quantity of 1; without selecting it first, the typed 2 would be
        // added to that text instead of replacing it.
        edit(QStringLiteral("itemQty-1"))->selectAll();
        typeText(edit(QStringLiteral("itemQty-1")), QStringLiteral("2"));
        // Turkish notation: the dot groups thousands and the comma starts the decimals, so this is
        // 1250.50.
        typeText(edit(QStringLiteral("itemPrice-1")), QStringLiteral("1.250,50"));
        typeText(edit(QStringLiteral("advance")), QStringLiteral("500"));
        // 1 × 250 + 2 × 1250.50 = 2751, and less the advance of 500 the rest is 2251. Whole
        // amounts are shown without decimals.
        QCOMPARE(form.findChild<LmLabel *>(QStringLiteral("newWorkTotal"))->text(), QStringLiteral("2.751 ₺"));
        QCOMPARE(form.findChild<LmLabel *>(QStringLiteral("newWorkRest"))->text(), QStringLiteral("2.251 ₺"));
        QTest::mouseClick(form.findChild<QWidget *>(QStringLiteral("saveWork")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(saved.has_value(), 20000);
        QVERIFY(form.error() == std::nullopt);
        // A reference into `saved`, used down to the end of the test, so `saved` must not be
        // assigned again.
        const WorkDetail &work = saved->work;
        QVERIFY(!work.receiptNo.isEmpty());
        // The name was typed in small letters and comes back capitalised; the dotless ı has to
        // become a plain I.
        QCOMPARE(work.customerName, QStringLiteral("Zeynep Ilgaz"));
        QCOMPARE(work.items.size(), 2);
        QCOMPARE(work.total, 2751.0);
        QCOMPARE(work.paid.value_or(0), 500.0);

        // The list shows it first, with its receipt number.
        std::optional<WorksPage> page;
        // The page callback hands over the loaded data, so the test can compare ids and receipt
        // numbers before it looks at the drawn rows.
        WorksScreen list(
            m_repositories->works, *m_user, 0, [&](const WorksPage &p) { page = p; }, {}, [] { QFAIL("signed out"); });
        list.resize(1280, 800);
        list.show();
        QTRY_VERIFY_WITH_TIMEOUT(page.has_value(), 20000);
        QVERIFY(!page->items.isEmpty());
        QCOMPARE(page->items.front().id, work.id);
        QCOMPARE(page->items.front().receiptNo, work.receiptNo);
        // Validity is checked before the position because an empty QRect also reports 0 as its top
        // and would pass the next comparison for a row that is not there.
        QVERIFY(list.listView()->rowRect(QStringLiteral("work-%1").arg(work.id)).isValid());
        QCOMPARE(list.listView()->rowRect(QStringLiteral("work-%1").arg(work.id)).top(), 0);

        // A scanner typing the receipt number and Enter opens it.
        std::optional<WorkListItem> opened;
        // A second, fresh screen, so that the search starts from an empty box. Only the callback
        // for an opened work is given; the one for loaded pages stays empty.
        WorksScreen scan(
            m_repositories->works, *m_user, 0, {}, [&](const WorkListItem &item) { opened = item; },
            [] { QFAIL("signed out"); });
        scan.show();
        typeText(scan.searchBox(), work.receiptNo);
        QTest::keyClick(scan.searchBox(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(opened.has_value(), 20000);
        QCOMPARE(opened->id, work.id);
    }

    // The counter's way in the signed-in window: from the works list Ctrl+N, the customer looked up
    // and chosen with Down and Enter, an item and its price typed with Tab between, Ctrl+S. Only
    // key events, each to the widget that has the focus.
    void takeInAWorkWithTheKeysInTheWindow()
    {
        // A customer of the demo shop whose name no other customer bears.
        const auto listed = test::await(m_repositories->customers->list());
        QVERIFY(listed);
        std::optional<CustomerSummary> customer;
        // Picks a name that is part of no other name, since the search text typed later is the
        // name itself. The count includes the customer, so 1 means nobody else: with "Ali Kaya"
        // and "Ali Kayalar" listed, the first counts 2 and is passed over, the second counts 1 and
        // can be taken.
        for (const CustomerSummary &c : listed.value->items) {
            const auto same = std::count_if(listed.value->items.cbegin(), listed.value->items.cend(),
                                            [&](const CustomerSummary &o) { return o.name.contains(c.name); });
            if (same == 1) {
                customer = c;
                break;
            }
        }
        QVERIFY(customer);

        LumoraApp app(*m_repositories, nullptr, nullptr);
        app.setRestoreRetry(3, 50ms);
        app.resize(1280, 900);
        app.show();
        // The start view lasts until the app knows whether a stored session can be used. Either
        // outcome is accepted: the login page is signed in to, the panel is taken as it is.
        QTRY_VERIFY_WITH_TIMEOUT(app.view() != LumoraApp::View::start, 30000);
        if (app.view() == LumoraApp::View::login)
            QVERIFY(test::signIn(app, QStringLiteral("demo")));
        QCOMPARE(app.view(), LumoraApp::View::panel);
        PanelShell *shell = test::panelShell(app);
        QVERIFY(shell);
        QTest::mouseClick(shell->findChild<QWidget *>(QStringLiteral("link-isler")), Qt::LeftButton);
        WorksScreen *list = nullptr;
        // The cast is repeated at each poll because the section's screen may still be another one;
        // the && keeps data() from being called on null. Data that is present means the list has
        // loaded.
        QTRY_VERIFY_WITH_TIMEOUT((list = qobject_cast<WorksScreen *>(shell->sectionScreen())) && list->data(), 20000);
        // Qt reports a focus widget only for the active window, so without this wait press() and
        // type() could find nothing to send keys to.
        QApplication::setActiveWindow(&app);
        QVERIFY(QTest::qWaitForWindowActive(&app));

        press(Qt::Key_N, Qt::ControlModifier);
        NewWorkScreen *form = nullptr;
        // The form takes the place of the works list in the same section, so `list` is not used
        // again until it is looked up anew at the end.
        QTRY_VERIFY((form = qobject_cast<NewWorkScreen *>(shell->sectionScreen())) != nullptr);
        QTRY_COMPARE(focusName(), QStringLiteral("customerSearch"));
        QTRY_VERIFY_WITH_TIMEOUT(form->dueDate().has_value(), 20000); // the shop's default

        type(customer->name);
        const QString result = QStringLiteral("customerResult-%1").arg(customer->id);
        // The matches come from the server; the wanted row is recognised by the customer's id in
        // its object name.
        QTRY_VERIFY_WITH_TIMEOUT(form->findChild<QWidget *>(result), 20000);
        // Goes down until the wanted row has the focus. The limit of 20 makes a row that cannot be
        // reached fail in the comparison below instead of looping for ever.
        for (int downs = 0; focusName() != result && downs < 20; ++downs)
            press(Qt::Key_Down);
        QCOMPARE(focusName(), result);
        saveShots(&app, QStringLiteral("e2e-keyboard-intake-customer"));
        // Taking the pictures resizes the window and switches the theme; Return would choose
        // something else if that had moved the focus.
        QCOMPARE(focusName(), result);
        press(Qt::Key_Return);
        QTRY_VERIFY(form->selectedCustomer().has_value());
        QCOMPARE(form->selectedCustomer()->id, customer->id);
        // Choosing the customer has to move the keyboard on to the first item's name, because the
        // next text is typed without a click.
        QCOMPARE(focusName(), QStringLiteral("itemName-0"));

        type(QStringLiteral("Gömlek yaka değişimi"));
        press(Qt::Key_Tab);
        QCOMPARE(focusName(), QStringLiteral("itemQty-0"));
        // The quantity is passed over untouched and so keeps its 1, which the stored work is
        // checked for below.
        press(Qt::Key_Tab);
        QCOMPARE(focusName(), QStringLiteral("itemPrice-0"));
        type(QStringLiteral("1.250,50"));
        // 1 × 1250.50; unlike a whole amount, this one is shown with its two decimals.
        QCOMPARE(form->findChild<LmLabel *>(QStringLiteral("newWorkTotal"))->text(), QStringLiteral("1.250,50 ₺"));
        saveShots(&app, QStringLiteral("e2e-keyboard-intake-typed"));
        QCOMPARE(focusName(), QStringLiteral("itemPrice-0"));
        // Pressed while the price still has the focus, so the shortcut must work from inside a
        // field and take the text just typed there.
        press(Qt::Key_S, Qt::ControlModifier);

        // The shell opens the new work's detail, which shows what the server holds.
        QTRY_VERIFY_WITH_TIMEOUT(shell->state().openWorkId.has_value(), 20000);
        // Copied out of the shell's state, because the id is still needed after Esc has closed the
        // detail.
        const std::int64_t id = *shell->state().openWorkId;
        // Read back through the repository rather than from the form, so the checks below are on
        // what was stored and not on what was typed.
        const auto stored = test::await(m_repositories->works->get(id));
        QVERIFY(stored);
        const WorkDetail &work = *stored.value;
        QCOMPARE(work.customerName, customer->name);
        QCOMPARE(work.items.size(), 1);
        QCOMPARE(work.items.front().name, QStringLiteral("Gömlek yaka değişimi"));
        QCOMPARE(work.items.front().qty, std::int64_t(1));
        QCOMPARE(work.items.front().price, 1250.5);
        QCOMPARE(work.total, 1250.5);
        QCOMPARE(work.status, WorkStatus::inProgress);
        WorkDetailScreen *detail = nullptr;
        // The detail screen exists before its work has loaded, so both are waited for.
        QTRY_VERIFY_WITH_TIMEOUT((detail = qobject_cast<WorkDetailScreen *>(shell->detailScreen())) && detail->work(),
                                 20000);
        QCOMPARE(detail->work()->id, id);
        QCOMPARE(detail->work()->receiptNo, work.receiptNo);
        // Only visible labels count, so a text held by a hidden one cannot satisfy the checks
        // below.
        QStringList shown;
        for (LmLabel *label : detail->findChildren<LmLabel *>())
            if (label->isVisible())
                shown << label->text();
        // filter() looks for the receipt number inside longer texts, while contains() below wants
        // a label that is exactly the item's name. On failure the message lists everything shown.
        QVERIFY2(shown.filter(work.receiptNo).size() > 0, qPrintable(shown.join(QStringLiteral(" | "))));
        QVERIFY(shown.contains(QStringLiteral("Gömlek yaka değişimi")));
        saveShots(&app, QStringLiteral("e2e-keyboard-intake-saved"));

        // Esc goes back to the list, which holds the new work first.
        press(Qt::Key_Escape);
        QTRY_VERIFY(!shell->detailScreen());
        // The new work's id is part of the awaited condition, since the list may first appear with
        // no data or with the page it had before. The order of the && terms guards each access to
        // the next.
        QTRY_VERIFY_WITH_TIMEOUT((list = qobject_cast<WorksScreen *>(shell->sectionScreen())) && list->data()
                                     && !list->data()->items.isEmpty() && list->data()->items.front().id == id,
                                 20000);
        QCOMPARE(list->listView()->rowRect(QStringLiteral("work-%1").arg(id)).top(), 0);
    }
};

QTEST_MAIN(TestE2eWorks)
#include "test_e2e_works.moc"
