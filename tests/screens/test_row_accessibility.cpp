// Painted rows and the buttons painted on them, as a screen reader or an automation tool sees them:
// found by their element key through Qt's accessibility tree, named and given a role, and pressed
// with the effect of a click.
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_dialogs.h"
#include "features/customers/presentation/customer_detail_screen.h"
#include "features/customers/presentation/customers_screen.h"
#include "features/customers/presentation/customers_table.h"
#include "features/sms/presentation/sms_screen.h"
#include "features/users/presentation/users_screen.h"
#include "features/works/presentation/works_screen.h"

#include "customers/customer_samples.h"
#include "support/fake_auth.h"
#include "support/fake_customers.h"
#include "support/fake_sms_repository.h"
#include "support/fake_users_repository.h"
#include "support/fake_works.h"
#include "support/typing.h"

#include <QAccessible>
#include <QLineEdit>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {

// Depth first through the tree below `node`: the first node whose key is `key`.
QAccessibleInterface *findByKey(QAccessibleInterface *node, const QString &key, int depth = 0)
{
    // A node can have null children, so null simply ends that branch. The depth limit bounds the
    // recursion: the start node is depth 0 and nodes down to depth 40 are looked at, so a key
    // deeper than that counts as not found.
    if (!node || depth > 40)
        return nullptr;
    // The element key is read from the accessible description. The node itself is tested before
    // its children, so a search that starts at a row can return that row. An empty key would match
    // the first node without a description.
    if (node->text(QAccessible::Description) == key)
        return node;
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface *found = findByKey(node->child(i), key, depth + 1))
            return found;
    return nullptr;
}

// A work for the customer's history. The id also makes the receipt number, padded to four digits:
// id 12 gives "2611-0012", the text that the history case looks for in the row's name.
WorkListItem historyWork(std::int64_t id, WorkStatus status)
{
    WorkListItem w;
    w.id = id;
    w.receiptNo = QStringLiteral("2611-%1").arg(id, 4, 10, QLatin1Char('0'));
    w.summary = QStringLiteral("Takım elbise paça kısaltma");
    w.status = status;
    w.createdAt = QDateTime(QDate(2026, 11, 3), QTime(10, 0));
    // A total that is partly paid gives the row an amount to read out; the money test expects this
    // one as "350 ₺".
    w.total = 350;
    w.paid = 100;
    return w;
}

// One of the screens with painted (or pressable) rows over fake data, and what pressing did.
struct Screens
{
    // The repositories and the lists below are declared before `screen`, so they are destroyed
    // after it. The screen holds callbacks that capture this struct, and it works on these fakes,
    // so both must outlive it; for the same reason the struct must stay in place once `open` has
    // run.
    std::shared_ptr<FakeWorksRepository> works = std::make_shared<FakeWorksRepository>();
    FakeCustomersRepository customers;
    std::shared_ptr<FakeUsersRepository> users = std::make_shared<FakeUsersRepository>();
    std::shared_ptr<FakeSmsRepository> sms = std::make_shared<FakeSmsRepository>();
    // The callbacks append each opened id here instead of navigating. Comparing the whole list
    // then shows a wrong id or an extra opening, which a single "last opened" value would hide.
    QList<std::int64_t> openedWorks;
    QList<std::int64_t> openedCustomers;
    std::unique_ptr<QWidget> screen;

    // Builds the screen named by `view` and shows it without waiting for exposure or for rows,
    // which is left to the caller. `view` must be one of the five names below, because the screen
    // is used right after the branches. `owner` decides what the works, customers and history
    // screens may show; the users and SMS screens do not receive it.
    void open(const QString &view, int width, const AuthUser &owner = makeUser("owner"))
    {
        if (view == QLatin1String("works")) {
            // No answer is set here: the works and their texts, such as "Müşteri 2" for work 2,
            // come from the fake repository as it is constructed.
            screen = std::make_unique<WorksScreen>(
                works, owner, 0, [](const WorksPage &) {}, [this](const WorkListItem &item) { openedWorks << item.id; },
                [] {});
        } else if (view == QLatin1String("customers")) {
            // The answer is in place before the screen exists, so it does not matter how early the
            // screen asks for its list. The other branches that supply data keep the same order.
            customers.listAnswer = sampleCustomers();
            screen = std::make_unique<CustomersScreen>(
                customers, owner, [this](std::int64_t id, std::optional<LmMessage>) { openedCustomers << id; }, [] {},
                0);
        } else if (view == QLatin1String("users")) {
            users->users = {ManagedUser::fromJson(Json::parse(R"({"id": 1, "name": "Gülşen Yıldırımoğlu",
                                "username": "gulsen", "role": "owner", "permissions": [], "status": 1, "is_me": true})")),
                            ManagedUser::fromJson(Json::parse(R"({"id": 5, "name": "Ayşe Çağlayan Öztürk",
                                "username": "ayse", "role": "staff", "permissions": ["isler"], "status": 1})"))};
            screen = std::make_unique<UsersScreen>(users, [] {});
        } else if (view == QLatin1String("history")) {
            CustomerDetail d;
            // The same id as the one handed to the screen below, so the detail answers the
            // customer that the screen is opened for.
            d.id = 5;
            d.name = QStringLiteral("İsmail Ağaoğlu");
            d.phone = QStringLiteral("5321234567");
            d.works = {historyWork(11, WorkStatus::inProgress), historyWork(12, WorkStatus::ready)};
            d.allWorkCount = 2;
            customers.getAnswer = d;
            screen = std::make_unique<CustomerDetailScreen>(
                customers, owner, 5, [](std::optional<LmMessage>) {}, [this](std::int64_t id) { openedWorks << id; },
                [](CustomerRef) {}, [] {}, std::nullopt);
        } else if (view == QLatin1String("sms")) {
            // The log entry carries no id, and the test looks for its row as "smsLog-0". Its type
            // "hazir" is expected to be read as "İş hazır", so the row's name has to hold the
            // label and not the stored word.
            sms->answer = SmsOverview::fromJson(Json::parse(R"({"recipients": 2, "logs": [
                {"created_at": "2026-04-08T10:30:00Z", "customer_name": "İsmail Çağlar Öztürk",
                 "phone": "05327654321", "type": "hazir", "message": "Siparişiniz hazır.", "status": "gonderildi"}]})"));
            screen = std::make_unique<SmsScreen>(sms, [] {});
        }
        screen->resize(width, 900);
        screen->show();
    }

    // The screen is created without a parent, so the search covers the window's whole object tree.
    // The result is null while no dialog with this name exists; callers test for that before using
    // it.
    QWidget *confirmDialog() const { return screen->window()->findChild<QWidget *>(QStringLiteral("confirmDialog")); }
};

} // namespace

// Each test function creates its own `Screens`, so recorded openings, fake answers and dialogs do
// not carry over from one case to the next. The interfaces used here belong to Qt's accessibility
// cache and are not deleted by the tests.
class TestRowAccessibility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initLmKit(); }

    // A row found by its key from the screen down, with its name and role; its button (when given)
    // a child of the row; pressing the button (else the row) does what a click does.
    void rowsAndTheirButtonsAreReachable_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("rowKey");
        // Normally this is a part of the row's name. For the "form" effect it is also compared
        // with the whole text of the form's name field, so there it must be the exact full name.
        QTest::addColumn<QString>("rowName"); // read in the row's name
        QTest::addColumn<int>("buttons"); // buttons painted on the row; -1: a row of widgets
        QTest::addColumn<QString>("buttonKey"); // empty: the row itself is pressed
        QTest::addColumn<QString>("buttonName");
        // A word, then an id where one matters: "work 2" means that work 2 was opened. "confirm"
        // and "form" have no id, and an empty effect means that the row must offer no press
        // action.
        QTest::addColumn<QString>("effect");

        QTest::newRow("works: the row opens its work")
            << "works" << 1280 << "work-2"
            << "2612-0002 · Müşteri 2 · " << 0 << QString() << QString() << "work 2";
        // The narrow layout has to give its rows the same kind of key, role and press action as
        // the wide one; the checks do not differ between the two widths.
        QTest::newRow("works, cards: the row opens its work")
            << "works" << 600 << "work-3"
            << "2612-0003 · Müşteri 3 · " << 0 << QString() << QString() << "work 3";
        // This row has two buttons, yet the row itself is pressed: its own action must work beside
        // those of its buttons.
        QTest::newRow("customers: the row opens the customer")
            << "customers" << 1280 << "customer-3"
            << "İsmail Ağaoğlu · 2 açık iş · " << 2 << QString() << QString() << "customer 3";
        QTest::newRow("customers: \"Aç\" opens the customer") << "customers" << 1280 << "customer-3"
                                                              << "İsmail Ağaoğlu" << 2 << "openCustomer-3"
                                                              << "Aç"
                                                              << "customer 3";
        QTest::newRow("customers: the trash asks first") << "customers" << 1280 << "customer-3"
                                                         << "İsmail Ağaoğlu" << 2 << "deleteCustomer-3"
                                                         << "Müşteriyi sil"
                                                         << "confirm";
        // At this width one button is expected instead of two. The count is compared exactly, so a
        // button that is no longer painted must also leave the accessibility tree.
        QTest::newRow("customers, narrow: only the trash") << "customers" << 700 << "customer-1"
                                                           << "IŞIK Yılmaz" << 1 << "deleteCustomer-1"
                                                           << "Müşteriyi sil"
                                                           << "confirm";
        QTest::newRow("users: \"Düzenle\" opens the form") << "users" << 1280 << "user-5"
                                                           << "Ayşe Çağlayan Öztürk" << 1 << "editUser-5"
                                                           << "Düzenle"
                                                           << "form";
        QTest::newRow("users, narrow: \"Düzenle\" opens the form") << "users" << 600 << "user-1"
                                                                   << "Gülşen Yıldırımoğlu" << 1 << "editUser-1"
                                                                   << "Düzenle"
                                                                   << "form";
        QTest::newRow("customer's history: the row opens its work")
            << "history" << 1280 << "historyWork-12"
            << "2611-0012 · Takım elbise paça kısaltma" << -1 << QString() << QString() << "work 12";
        QTest::newRow("SMS log: a row to read, nothing to press")
            << "sms" << 1280 << "smsLog-0"
            << "İsmail Çağlar Öztürk · İş hazır · Siparişiniz hazır." << 0 << QString() << QString() << QString();
    }

    void rowsAndTheirButtonsAreReachable()
    {
        QFETCH(QString, view);
        QFETCH(int, width);
        QFETCH(QString, rowKey);
        QFETCH(QString, rowName);
        QFETCH(int, buttons);
        QFETCH(QString, buttonKey);
        QFETCH(QString, buttonName);
        QFETCH(QString, effect);

        Screens s;
        s.open(view, width);
        QVERIFY(QTest::qWaitForWindowExposed(s.screen.get()));
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(s.screen.get());
        QVERIFY(root);
        QAccessibleInterface *row = nullptr;
        // Rows may appear some time after the screen is shown, so the search runs again on each
        // try. The assignment inside the condition keeps the interface that the last try found.
        QTRY_VERIFY((row = findByKey(root, rowKey)) != nullptr);
        QVERIFY(row->isValid());
        QCOMPARE(row->role(), QAccessible::Row);
        QVERIFY2(row->text(QAccessible::Name).contains(rowName), qPrintable(row->text(QAccessible::Name)));
        QVERIFY(!row->rect().isEmpty());
        QAccessibleInterface *list = row->parent();
        QVERIFY(list);
        // Parent and child must agree: the index that the list gives for the row has to lead back
        // to the very same interface, not to a second one with equal content.
        QCOMPARE(list->child(list->indexOfChild(row)), row);
        // Rows made of widgets, marked by -1, skip this block: their parent need not be a list and
        // their children are not counted as buttons.
        if (buttons >= 0) {
            // A painted row lies where its view paints it.
            QCOMPARE(list->role(), QAccessible::List);
            QTRY_VERIFY(list->rect().contains(row->rect()));
            QCOMPARE(row->childCount(), buttons);
            // Accessible rectangles and `childAt` both use screen coordinates, so the centre can
            // be passed on unchanged. The hit test on the list must stop at the row, its direct
            // child; the button under a point is found by asking the row.
            QCOMPARE(list->childAt(row->rect().center().x(), row->rect().center().y()), row);
        }

        QAccessibleInterface *target = row;
        if (!buttonKey.isEmpty()) {
            // The search starts at the row and not at the screen, so a button with this key on
            // another row would not be accepted.
            target = findByKey(row, buttonKey);
            QVERIFY(target);
            QCOMPARE(target->parent(), row);
            QCOMPARE(target->role(), QAccessible::Button);
            QCOMPARE(target->text(QAccessible::Name), buttonName);
            QTRY_VERIFY(row->rect().contains(target->rect())); // once the rows are laid out
            QCOMPARE(row->childAt(target->rect().center().x(), target->rect().center().y()), target);
        }
        QAccessibleActionInterface *actions = target->actionInterface();
        if (effect.isEmpty()) {
            // Having no action interface and having one without a press action are equally good
            // for a row that is just read.
            QVERIFY(!actions || !actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
            return;
        }
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());

        // Splits the effect at the space: "customer 3" gives "customer" and 3. Without a second
        // part the id becomes 0, which the "confirm" and "form" branches do not use.
        const QString what = effect.section(QLatin1Char(' '), 0, 0);
        const std::int64_t id = effect.section(QLatin1Char(' '), 1).toLongLong();
        if (what == QLatin1String("work")) {
            QTRY_COMPARE(s.openedWorks, QList<std::int64_t>{id});
        } else if (what == QLatin1String("customer")) {
            QTRY_COMPARE(s.openedCustomers, QList<std::int64_t>{id});
        } else if (what == QLatin1String("confirm")) {
            QTRY_VERIFY(s.confirmDialog() && s.confirmDialog()->isVisible());
            // Pressing the trash must stop at the question: the press must not reach the row
            // beneath and open the customer, and nothing may be removed before the answer.
            QVERIFY(s.openedCustomers.isEmpty());
            QVERIFY(s.customers.removed.isEmpty());
        } else if (what == QLatin1String("form")) {
            // The cast is unchecked and relies on the data table, where the "form" effect is used
            // with the "users" view alone.
            auto *users = static_cast<UsersScreen *>(s.screen.get());
            QTRY_VERIFY(users->form());
            QCOMPARE(users->form()->findChild<QLineEdit *>(QStringLiteral("userName"))->text(), rowName);
        }
    }

    // Rows read out what they show: with the payment right their amounts, without it no money at
    // all, as on screen.
    void rowNamesCarryMoneyOnlyWithTheRight_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("money"); // read to a user with "odeme"
        QTest::newRow("works") << "works"
                               << "work-1"
                               << "1.250,50 ₺";
        QTest::newRow("customers") << "customers"
                                   << "customer-3"
                                   << "Bakiye: 18.450,75 ₺";
        QTest::newRow("history") << "history"
                                 << "historyWork-11"
                                 << "350 ₺";
    }
    void rowNamesCarryMoneyOnlyWithTheRight()
    {
        QFETCH(QString, view);
        QFETCH(QString, key);
        QFETCH(QString, money);
        // Both users are tried on the same row with a fresh screen each. Their permissions differ
        // in "odeme" alone, so a difference in the name comes from that right.
        for (const bool right : {true, false}) {
            Screens s;
            s.open(view, 1280,
                   right ? makeUser("staff", {"isler", "musteriler", "odeme"})
                         : makeUser("staff", {"isler", "musteriler"}));
            QAccessibleInterface *root = QAccessible::queryAccessibleInterface(s.screen.get());
            QAccessibleInterface *row = nullptr;
            QTRY_VERIFY((row = findByKey(root, key)) != nullptr);
            const QString name = row->text(QAccessible::Name);
            if (right)
                QVERIFY2(name.contains(money), qPrintable(name));
            else
                for (const char *word : {"₺", "Bakiye", "Ödendi", "Ödenmedi", "Kısmi ödeme", "Ücretsiz"})
                    QVERIFY2(!name.contains(QString::fromUtf8(word)), qPrintable(name));
        }
    }

    // A row that the search hides reads as invalid and cannot be pressed; it comes back with the
    // same interface. Once the screen is gone, so are its rows' interfaces.
    void rowsThatLeaveTheListAndScreensThatClose()
    {
        Screens s;
        s.open(QStringLiteral("customers"), 1280);
        QVERIFY(QTest::qWaitForWindowExposed(s.screen.get()));
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(s.screen.get());
        QAccessibleInterface *row = nullptr;
        QTRY_VERIFY((row = findByKey(root, QStringLiteral("customer-3"))) != nullptr);
        QAccessibleInterface *trash = findByKey(row, QStringLiteral("deleteCustomer-3"));
        QVERIFY(trash);
        // The ids are noted while the interfaces are alive. After the screen is destroyed the
        // pointers must not be touched, and an id can still be looked up.
        const QAccessible::Id rowId = QAccessible::uniqueId(row);
        const QAccessible::Id trashId = QAccessible::uniqueId(trash);

        auto *search = s.screen->findChild<QLineEdit *>(QStringLiteral("customersSearch"));
        typeText(search, QStringLiteral("Gülşen"));
        // The search text matches another customer, so customer 3 leaves the list. The pointer
        // stays usable in the meantime: the interface has to report itself invalid rather than be
        // deleted.
        QTRY_VERIFY(!row->isValid());
        QVERIFY(!trash->isValid());
        QVERIFY(row->text(QAccessible::Name).isEmpty());
        QVERIFY(row->state().invalid);
        // A client may still hold the interfaces and press them late. The action interface must
        // therefore remain available, and the press must have no effect on a hidden row or its
        // button.
        trash->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The checks that follow expect that nothing happened, so they would pass at once. The
        // pause gives a delayed dialog or opening time to show up.
        QTest::qWait(50);
        QVERIFY(!s.confirmDialog());
        QVERIFY(s.openedCustomers.isEmpty());
        QCOMPARE(findByKey(root, QStringLiteral("customer-3")), nullptr);

        search->clear();
        QTRY_VERIFY(row->isValid());
        // The same pointer as before the search, so a client that kept the interface can go on
        // using it.
        QCOMPARE(findByKey(root, QStringLiteral("customer-3")), row);
        QVERIFY(row->text(QAccessible::Name).startsWith(QStringLiteral("İsmail Ağaoğlu · ")));

        s.screen.reset();
        // The lookup gives null for an id that is no longer registered, which shows that the
        // interfaces of row and button left the cache together with the screen.
        QCOMPARE(QAccessible::accessibleInterface(rowId), nullptr);
        QCOMPARE(QAccessible::accessibleInterface(trashId), nullptr);
    }

    // Moving through the customers with the arrow keys moves the accessible focus: the view's
    // focus child is the current row, and the focus event a list view sends (the row's index as
    // the child) names that row.
    void theFocusFollowsTheKeys()
    {
        Screens s;
        s.open(QStringLiteral("customers"), 1280);
        QVERIFY(QTest::qWaitForWindowExposed(s.screen.get()));
        auto *table = static_cast<CustomersScreen *>(s.screen.get())->table();
        // The row numbers used below need the full list, so the test waits for the four sample
        // customers before it asks for the accessible children.
        QTRY_COMPARE(table->model()->rowCount(), 4);
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(table);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->childCount(), 4);
        QCOMPARE(list->child(0)->text(QAccessible::Description), QStringLiteral("customer-1"));

        // A widget gets the keyboard focus only in an active window; without this step the rows
        // could not report themselves as focused.
        s.screen->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.screen.get()));
        table->setFocus(Qt::TabFocusReason);
        QTest::keyClick(table, Qt::Key_Down);
        QTest::keyClick(table, Qt::Key_Down);
        // The row is read from the view instead of being assumed, since it depends on whether a
        // row was current before the first key press.
        const int current = table->currentIndex().row();
        QVERIFY(current >= 0);
        const QString key = table->model()->index(current, 0).data(lmKeyRole).toString();
        QAccessibleInterface *focused = list->focusChild();
        QVERIFY(focused);
        QCOMPARE(focused->text(QAccessible::Description), key);
        QVERIFY(focused->state().focused);
        // Checks a neighbour that must not claim the focus. The remainder wraps round at the end
        // of the four rows: current row 1 tests row 2, and current row 3 tests row 0.
        QVERIFY(!list->child((current + 1) % 4)->state().focused);
        // The event is built but not sent. Asking it for its interface resolves the child number
        // through the table's accessible interface, so row numbers and child indexes have to
        // match.
        QAccessibleEvent event(table, QAccessible::Focus);
        event.setChild(current);
        QCOMPARE(event.accessibleInterface(), focused);
    }
};

QTEST_MAIN(TestRowAccessibility)
#include "test_row_accessibility.moc"
