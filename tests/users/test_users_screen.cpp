// The users list and form with a fake repository.
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_layout.h"
#include "core/widgets/lm_row_list.h"
#include "core/widgets/lm_widgets.h"
#include "features/auth/domain/auth_user.h"
#include "features/users/presentation/user_form.h"
#include "features/users/presentation/users_screen.h"

#include "support/fake_users_repository.h"

#include "support/clicks.h"
#include "support/typing.h"
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPainter>

#include <QTest>

using namespace lumora;

namespace {

// Builds the user by parsing JSON rather than by setting fields, so the test users go through the
// same reading of roles, permissions and status as ManagedUser::fromJson gives.
ManagedUser userOf(const char *json)
{
    return ManagedUser::fromJson(Json::parse(json));
}

// The four users differ on purpose: 1 is the signed-in owner, 5 has a user name but no e-mail, 7
// has an e-mail but no user name and is passive, and 9 has neither, holds no permissions and gives
// its status as a boolean. Tests rely on the ids, on the positions and on there being four, so a
// change here reaches many of them.
QList<ManagedUser> demoUsers()
{
    return {
        userOf(R"({"id": 1, "name": "Gülşen Yıldırımoğlu", "username": "gulsen", "email": "gulsen@terzi-gulsen.com.tr",
                   "role": "owner", "permissions": [], "status": 1, "last_login_at": "2026-04-08T09:14:00+03:00",
                   "is_me": true})"),
        userOf(R"({"id": 5, "name": "Ayşe Çağlayan Öztürk", "username": "ayse",
                   "role": "staff", "permissions": ["sms", "odeme", "isler"], "status": 1,
                   "last_login_at": "2026-04-07T17:42:00+03:00"})"),
        userOf(R"({"id": 7, "name": "İsmail Şükrü Ağaoğlu", "email": "ismail.agaoglu@ornek-posta.com.tr",
                   "role": "staff", "permissions": ["isler", "musteriler", "silme", "ayarlar"], "status": 0})"),
        userOf(R"({"id": 9, "name": "Mehmet Demir", "role": "staff", "permissions": [], "status": false})"),
    };
}

} // namespace

// Shows a real UsersScreen over a fake repository, drives it with clicks and keys, and checks what
// the repository was asked to do. The repository is shared with the screen, so a test can set an
// error or change the users while the screen is open. Loading and saving finish through the event
// loop, which is why results are awaited with the QTRY macros instead of being read right after a
// click.
class TestUsersScreen : public QObject
{
    Q_OBJECT

    std::shared_ptr<test::FakeUsersRepository> m_repository;
    std::unique_ptr<UsersScreen> m_screen;
    // Counts calls of the callback given to the screen, so a test can tell a sign-out from a shown
    // error.
    int m_logouts = 0;

    // Replaces any earlier screen, so widget pointers taken from that one are dead afterwards. It
    // waits up to 5 seconds for users to arrive and does not report a timeout, which then shows in
    // the caller's own checks. A test that wants the first load to fail builds the screen itself,
    // as loadStates does.
    UsersScreen *openLoaded(int width = 1280)
    {
        m_screen = std::make_unique<UsersScreen>(m_repository, [this] { ++m_logouts; });
        m_screen->resize(width, 900);
        m_screen->show();
        [[maybe_unused]] bool ok = QTest::qWaitFor([this] { return !m_screen->users().isEmpty(); }, 5000);
        return m_screen.get();
    }

    // Looked up anew on each call because a test may open a second screen.
    LmRowList *list() const { return m_screen->findChild<LmRowList *>(QStringLiteral("usersList")); }

    // Clicks the painted "Düzenle" of the row with that key, as a person would.
    UserForm *openForm(const QString &key)
    {
        LmRowList *view = list();
        const int row = view->rowOfKey(key);
        // Failures come back as null because QVERIFY cannot be used in a function that returns a
        // value; callers check the pointer at once.
        if (row < 0)
            return nullptr;
        // Once the page is laid out the button lies inside the list.
        if (!QTest::qWaitFor([&] { return view->viewport()->rect().contains(view->buttonRect(row)); }, 2000))
            return nullptr;
        // The button is painted by the list and is no widget of its own, so the click goes to the
        // viewport at the middle of the button's rectangle.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->buttonRect(row).center());
        if (!QTest::qWaitFor([this] { return m_screen->form() != nullptr; }, 2000))
            return nullptr;
        return m_screen->form();
    }

    UserForm *openNewForm()
    {
        QTest::mouseClick(m_screen->findChild<LmButton *>(QStringLiteral("newUser")), Qt::LeftButton);
        if (!QTest::qWaitFor([this] { return m_screen->form() != nullptr; }, 2000))
            return nullptr;
        return m_screen->form();
    }

    // Searches all levels below the parent and gives null when nothing matches, so it also serves
    // to check that a widget is absent. Without a type it finds any QWidget of that name.
    template <typename T = QWidget> static T *in(QWidget *parent, const QString &name)
    {
        return parent->findChild<T *>(name);
    }

    static void clickPerm(UserForm *form, const QString &step)
    {
        // "row:key" clicks the row's text, "key" the check box itself.
        if (step.startsWith(QLatin1String("row:"))) {
            // Cuts off the four characters of "row:", so "row:ayarlar" finds "permRow-ayarlar".
            QWidget *row = in(form, QStringLiteral("permRow-") + step.mid(4));
            QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 10, row->height() / 2));
        } else {
            QTest::mouseClick(in<QCheckBox>(form, QStringLiteral("perm-") + step), Qt::LeftButton);
        }
    }

    // Sets the index from code, so Qt emits currentIndexChanged if the index differs, but not
    // activated, which it keeps for a choice made by a person.
    static void choose(QComboBox *box, int index)
    {
        box->setFocus();
        box->setCurrentIndex(index);
    }

    // Gives an empty string both when there is no bar and when the bar is hidden, so a leftover
    // text in a hidden bar does not count as a notice.
    static QString noticeOf(QWidget *w)
    {
        auto *bar = in<LmNotice>(w, QStringLiteral("noticeBar"));
        return bar && bar->isVisibleTo(w) ? bar->message().text : QString();
    }

    // Hiding the dialog is not enough to make this null: it has to be gone from the widget tree,
    // which deleteAsksFirst waits for.
    LmDialog *confirmDialog() const
    {
        return m_screen->window()->findChild<LmDialog *>(QStringLiteral("confirmDialog"));
    }

private Q_SLOTS:
    // Qt Test runs this once before the first test, while init and cleanup run around every data
    // row too.
    void initTestCase() { initLmKit(); }

    void init()
    {
        // A new repository for each row also clears the recorded saves, removals, list calls and
        // errors, so counts such as listCalls start from nothing.
        m_repository = std::make_shared<test::FakeUsersRepository>();
        m_repository->users = demoUsers();
        m_logouts = 0;
    }

    void cleanup()
    {
        // The screen goes first, so that the calls it leaves in the queue are there for
        // processEvents to run. This also happens when a test stops early at a failed check.
        m_screen.reset();
        // A form's await resumes through a queued call; let it finish before the next test or the exit.
        QCoreApplication::processEvents();
    }

    void permissionOrder_data()
    {
        // "held" is what the user has before the form opens, "clicks" are steps for clickPerm, and
        // "sent" is the list expected in the save, order included.
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("held keys first, server order")
            << QStringList{"sms", "odeme", "isler"} << QStringList{} << QStringList{"sms", "odeme", "isler"};
        QTest::newRow("ticks append in click order")
            << QStringList{"sms"} << QStringList{"ayarlar", "isler"} << QStringList{"sms", "ayarlar", "isler"};
        // The first click leaves odeme, isler; the second adds sms again, now behind them.
        QTest::newRow("untick and tick moves to the end")
            << QStringList{"sms", "odeme", "isler"} << QStringList{"sms", "sms"}
            << QStringList{"odeme", "isler", "sms"};
        // From odeme the clicks give odeme, ayarlar, then odeme, ayarlar, isler, and the last one
        // takes odeme out.
        QTest::newRow("row click toggles too")
            << QStringList{"odeme"} << QStringList{"row:ayarlar", "isler", "row:odeme"}
            << QStringList{"ayarlar", "isler"};
        QTest::newRow("untick removes") << QStringList{"isler", "silme"} << QStringList{"silme"}
                                        << QStringList{"isler"};
    }

    void permissionOrder()
    {
        QFETCH(QStringList, held);
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, sent);
        // Position 1 is the user with id 5, which is why the form is opened with "editUser-5"
        // below.
        ManagedUser user = demoUsers().at(1);
        user.permissions = held;
        // Has to be set before openLoaded, since the screen reads the users when it opens.
        m_repository->users = {demoUsers().at(0), user};
        openLoaded();
        UserForm *form = openForm(QStringLiteral("editUser-5"));
        QVERIFY(form);
        // Checks the starting ticks over the whole catalog, so a box ticked without being held is
        // caught before the clicks can hide it.
        for (const PermissionInfo &info : permissionCatalog())
            QCOMPARE(in<QCheckBox>(form, QStringLiteral("perm-") + info.key)->isChecked(), held.contains(info.key));
        for (const QString &step : clicks)
            clickPerm(form, step);
        QTest::mouseClick(in<LmButton>(form, QStringLiteral("saveUser")), Qt::LeftButton);
        QTRY_COMPARE(m_repository->saved.size(), 1);
        QCOMPARE(m_repository->saved.first().permissions, sent);
    }

    void permissionSetRules()
    {
        // Tests the ordered set without a screen. The second "sms" given here is dropped and the
        // first keeps its place.
        PermissionSet set({"sms", "odeme", "sms"});
        QCOMPARE(set.keys(), (QStringList{"sms", "odeme"}));
        set.toggle(QStringLiteral("isler"));
        set.toggle(QStringLiteral("sms"));
        set.toggle(QStringLiteral("sms"));
        // Adding a held key changes nothing and does not move it, unlike the two toggles of sms
        // above, which send it to the end: sms, odeme, isler becomes odeme, isler, then odeme,
        // isler, sms.
        set.add(QStringLiteral("isler"));
        QCOMPARE(set.keys(), (QStringList{"odeme", "isler", "sms"}));
    }

    // Going to owner and back must hide the permissions without losing them, so a role picked by
    // mistake costs the user no ticks.
    void ownerKeepsTheTicks()
    {
        openLoaded();
        UserForm *form = openForm(QStringLiteral("editUser-5"));
        QVERIFY(form);
        clickPerm(form, QStringLiteral("ayarlar"));
        auto *role = in<QComboBox>(form, QStringLiteral("userRole"));
        QCOMPARE(role->itemText(0), QStringLiteral("Çalışan (seçtiğim yetkiler)"));
        QCOMPARE(role->itemText(1), QStringLiteral("İşletme sahibi (tüm yetkiler)"));
        choose(role, 1);
        QVERIFY(!in(form, QStringLiteral("permissionsField"))->isVisibleTo(form));
        choose(role, 0);
        QVERIFY(in(form, QStringLiteral("permissionsField"))->isVisibleTo(form));
        QVERIFY(in<QCheckBox>(form, QStringLiteral("perm-ayarlar"))->isChecked());
        QVERIFY(in<QCheckBox>(form, QStringLiteral("perm-sms"))->isChecked());
        // The three held keys keep their order and the one ticked before the role changed follows
        // them.
        QCOMPARE(form->permissions().keys(), (QStringList{"sms", "odeme", "isler", "ayarlar"}));
        // Saved as owner: no permissions go, whatever was ticked.
        choose(role, 1);
        QTest::mouseClick(in<LmButton>(form, QStringLiteral("saveUser")), Qt::LeftButton);
        QTRY_COMPARE(m_repository->saved.size(), 1);
        // Reads toJson() and not the permissions field, because the body is what has to be empty.
        // dump() keeps the JSON quotes, hence the escaped ones around owner below.
        QCOMPARE(QString::fromStdString(m_repository->saved.first().toJson().at("permissions").dump()),
                 QStringLiteral("[]"));
        QCOMPARE(QString::fromStdString(m_repository->saved.first().toJson().at("role").dump()),
                 QStringLiteral("\"owner\""));
    }

    void requestBody_data()
    {
        QTest::addColumn<QString>("key"); // empty: a new account
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        // Role and status are combo box positions: role 0 is staff and 1 the owner, status 0 is
        // active and 1 passive.
        QTest::addColumn<int>("role");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        // The spaces around the name must reach the body untrimmed. The "isler" permission in both
        // new accounts comes from a click in requestBody, not from a default.
        QTest::newRow("new, typed as is")
            << QString() << QStringLiteral("  Zeynep Kılıç ") << QStringLiteral("gizli-parola-1") << 0 << 0
            << QStringLiteral(R"({"name":"  Zeynep Kılıç ","username":"zeynep","email":"","password":"gizli-parola-1",)"
                              R"("role":"staff","permissions":["isler"],"status":true})");
        // An empty password leaves its key out of the body, while an empty e-mail is sent as an
        // empty string.
        QTest::newRow("new without password")
            << QString() << QStringLiteral("Zeynep") << QString() << 0 << 1
            << QStringLiteral(R"({"name":"Zeynep","username":"zeynep","email":"","role":"staff",)"
                              R"("permissions":["isler"],"status":false})");
        // User 7 starts passive, so status 0 here is a real change to true. The held permissions
        // go back in their own order.
        QTest::newRow("change keeps the password")
            << QStringLiteral("editUser-7") << QStringLiteral("İsmail Ağaoğlu") << QString() << 0 << 0
            << QStringLiteral(
                   R"({"name":"İsmail Ağaoğlu","username":"zeynep","email":"ismail.agaoglu@ornek-posta.com.tr",)"
                   R"("role":"staff","permissions":["isler","musteriler","silme","ayarlar"],"status":true})");
        // User 7 holds four permissions, yet the body carries none once the role is owner.
        QTest::newRow("owner sends no permissions")
            << QStringLiteral("editUser-7") << QStringLiteral("İsmail") << QStringLiteral("yeni-parola") << 1 << 1
            << QStringLiteral(R"({"name":"İsmail","username":"zeynep","email":"ismail.agaoglu@ornek-posta.com.tr",)"
                              R"("password":"yeni-parola","role":"owner","permissions":[],"status":false})");
    }

    void requestBody()
    {
        QFETCH(QString, key);
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(int, role);
        QFETCH(int, status);
        QFETCH(QString, body);
        openLoaded();
        UserForm *form = key.isEmpty() ? openNewForm() : openForm(key);
        QVERIFY(form);
        auto *nameField = in<QLineEdit>(form, QStringLiteral("userName"));
        // Selecting first makes the typing replace the old text instead of adding to it; in a new
        // form there is nothing to select.
        nameField->selectAll();
        test::typeText(nameField, name);
        auto *username = in<QLineEdit>(form, QStringLiteral("userUsername"));
        username->selectAll();
        test::typeText(username, QStringLiteral("zeynep"));
        test::typeText(in<QLineEdit>(form, QStringLiteral("userPassword")), password);
        if (key.isEmpty())
            clickPerm(form, QStringLiteral("isler"));
        choose(in<QComboBox>(form, QStringLiteral("userRole")), role);
        choose(in<QComboBox>(form, QStringLiteral("userStatus")), status);
        QTest::mouseClick(in<LmButton>(form, QStringLiteral("saveUser")), Qt::LeftButton);
        QTRY_COMPARE(m_repository->saved.size(), 1);
        // Compares the whole text, so the order of the keys and any extra key count as well.
        QCOMPARE(QString::fromStdString(m_repository->saved.first().toJson().dump()), body);
        // The id travels beside the body and is set just for an existing user; it tells a change
        // from a new account.
        QCOMPARE(m_repository->saved.first().id.has_value(), !key.isEmpty());
        // The form closes with the server's notice, which the list shows before it reloads.
        QTRY_VERIFY(!m_screen->form());
        QTRY_COMPARE(noticeOf(m_screen.get()),
                     key.isEmpty() ? QStringLiteral("Kullanıcı eklendi.") : QStringLiteral("Kullanıcı güncellendi."));
        // One load on opening and one after the save.
        QTRY_COMPARE(m_repository->listCalls, 2);
    }

    void ownAccountIsLocked_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("deletable");
        QTest::newRow("own account") << QStringLiteral("editUser-1") << true << false;
        QTest::newRow("staff") << QStringLiteral("editUser-5") << false << true;
        // A new account is not locked, but there is nothing to delete yet.
        QTest::newRow("new") << QString() << false << false;
    }

    void ownAccountIsLocked()
    {
        QFETCH(QString, key);
        QFETCH(bool, locked);
        QFETCH(bool, deletable);
        openLoaded();
        UserForm *form = key.isEmpty() ? openNewForm() : openForm(key);
        QVERIFY(form);
        QCOMPARE(in<QComboBox>(form, QStringLiteral("userRole"))->isEnabled(), !locked);
        QCOMPARE(in<QComboBox>(form, QStringLiteral("userStatus"))->isEnabled(), !locked);
        // The button must be absent, not just disabled.
        QCOMPARE(in(form, QStringLiteral("deleteUser")) != nullptr, deletable);
        QCOMPARE(in<LmLabel>(form, QStringLiteral("dialogTitle"))->text(),
                 key.isEmpty() ? QStringLiteral("Yeni kullanıcı") : QStringLiteral("Kullanıcıyı düzenle"));
        QCOMPARE(in<QLineEdit>(form, QStringLiteral("userPassword"))->placeholderText(),
                 key.isEmpty() ? QStringLiteral("En az 8 karakter")
                               : QStringLiteral("Değiştirmek için yazın, boş bırakırsanız aynı kalır"));
        QCOMPARE(in<QLineEdit>(form, QStringLiteral("userPassword"))->echoMode(), QLineEdit::Password);
        if (locked) {
            // Name, user name, e-mail and password stay open; the owner stays owner and active.
            QVERIFY(in<QLineEdit>(form, QStringLiteral("userName"))->isEnabled());
            QVERIFY(!in(form, QStringLiteral("permissionsField"))->isVisibleTo(form));
            // Disabled boxes must still give their values to the save. Without this check the
            // owner could be saved as staff or passive with nothing on screen to show it.
            QTest::mouseClick(in<LmButton>(form, QStringLiteral("saveUser")), Qt::LeftButton);
            QTRY_COMPARE(m_repository->saved.size(), 1);
            QVERIFY(m_repository->saved.first().owner);
            QVERIFY(m_repository->saved.first().active);
        }
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }

    void deleteAsksFirst()
    {
        QFETCH(bool, confirm);
        openLoaded();
        UserForm *form = openForm(QStringLiteral("editUser-7"));
        QVERIFY(form);
        QTest::mouseClick(in<LmButton>(form, QStringLiteral("deleteUser")), Qt::LeftButton);
        QTRY_VERIFY(confirmDialog());
        LmDialog *dialog = confirmDialog();
        QCOMPARE(in<LmLabel>(dialog, QStringLiteral("confirmTitle"))->text(),
                 QStringLiteral("Bu kullanıcı silinsin mi?"));
        // The explaining label is found by its text among all labels of the dialog.
        bool named = false;
        for (LmLabel *label : dialog->findChildren<LmLabel *>())
            named = named || label->text() == QStringLiteral("Geçici engellemek için “Pasif” seçin.");
        QVERIFY(named);
        auto *sil = in<LmButton>(dialog, QStringLiteral("confirmButton"));
        QCOMPARE(sil->label(), QStringLiteral("Sil"));
        QCOMPARE(sil->kind(), LmButtonKind::danger);
        QTest::mouseClick(confirm ? sil : in<LmButton>(dialog, QStringLiteral("cancelButton")), Qt::LeftButton);
        QTRY_VERIFY(!confirmDialog());
        if (!confirm) {
            // Nothing is expected to happen after a cancel, so there is no condition to wait for;
            // the short pause gives an unwanted removal time to arrive.
            QTest::qWait(20);
            QVERIFY(m_repository->removed.isEmpty());
            // The same pointer as before: the form stayed open and was not replaced by another.
            QCOMPARE(m_screen->form(), form);
            return;
        }
        // Compares the whole list, so a second removal or another id fails too.
        QTRY_COMPARE(m_repository->removed, QList<std::int64_t>{7});
        QTRY_VERIFY(!m_screen->form());
        QTRY_COMPARE(noticeOf(m_screen.get()), QStringLiteral("Kullanıcı silindi."));
        QTRY_COMPARE(m_repository->listCalls, 2);
    }

    void refusalsStayInTheForm_data()
    {
        // Chooses which call the server refuses: the delete when true, the save when false. The
        // expectations afterwards are the same for both.
        QTest::addColumn<bool>("deleting");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("409 user name") << false << 409 << QStringLiteral("Bu kullanıcı adı kullanılıyor.");
        QTest::newRow("409 e-mail") << false << 409 << QStringLiteral("Bu e-posta adresi kullanılıyor.");
        QTest::newRow("422 password") << false << 422 << QStringLiteral("Parola en az 8 karakter olmalı.");
        QTest::newRow("422 delete") << true << 422 << QStringLiteral("Kendi hesabınızı silemezsiniz.");
    }

    void refusalsStayInTheForm()
    {
        QFETCH(bool, deleting);
        QFETCH(int, status);
        QFETCH(QString, message);
        (deleting ? m_repository->removeError : m_repository->saveError) = ApiException(message, status);
        openLoaded();
        UserForm *form = openForm(QStringLiteral("editUser-5"));
        QVERIFY(form);
        auto *username = in<QLineEdit>(form, QStringLiteral("userUsername"));
        username->selectAll();
        test::typeText(username, QStringLiteral("gulsen"));
        // Four characters, fewer than the eight the form's hint asks for, and still sent: the
        // length is judged by the server, whose message the form shows.
        test::typeText(in<QLineEdit>(form, QStringLiteral("userPassword")), QStringLiteral("kısa"));
        clickPerm(form, QStringLiteral("silme"));
        if (deleting) {
            QTest::mouseClick(in<LmButton>(form, QStringLiteral("deleteUser")), Qt::LeftButton);
            QTRY_VERIFY(confirmDialog());
            QTest::mouseClick(in<LmButton>(confirmDialog(), QStringLiteral("confirmButton")), Qt::LeftButton);
        } else {
            QTest::mouseClick(in<LmButton>(form, QStringLiteral("saveUser")), Qt::LeftButton);
        }
        QTRY_COMPARE(noticeOf(form), message);
        QCOMPARE(in<LmNotice>(form, QStringLiteral("noticeBar"))->message().tone, LmTone::err);
        QCOMPARE(m_screen->form(), form);
        // The input typed before the refusal must survive it, so the user can correct one field
        // and try again.
        QCOMPARE(username->text(), QStringLiteral("gulsen"));
        QCOMPARE(in<QLineEdit>(form, QStringLiteral("userPassword"))->text(), QStringLiteral("kısa"));
        QVERIFY(in<QCheckBox>(form, QStringLiteral("perm-silme"))->isChecked());
        // The save button has to leave its busy state, or the second try below could not start.
        QTRY_VERIFY(!in<LmButton>(form, QStringLiteral("saveUser"))->isBusy());
        QCOMPARE(m_logouts, 0);
        // Just the opening load: a refused change gives no reason to reload the list.
        QCOMPARE(m_repository->listCalls, 1);
        // Another try goes out again (the client itself refused nothing).
        m_repository->saveError.reset();
        // Goes through the shortcut instead of the button. In the delete row this is the first
        // save, and the removal error still set does not touch it.
        QTest::keyClick(form, Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(!m_screen->form());
    }

    // A 401 on saving is shown like any refusal, in the form; it signs no one out.
    void unauthorizedSaveShowsItsMessage()
    {
        m_repository->saveError = ApiException(apitext::sessionExpired, 401);
        openLoaded();
        UserForm *form = openForm(QStringLiteral("editUser-5"));
        QVERIFY(form);
        QTest::mouseClick(in<LmButton>(form, QStringLiteral("saveUser")), Qt::LeftButton);
        QTRY_COMPARE(noticeOf(form), apitext::sessionExpired);
        QCOMPARE(in<LmNotice>(form, QStringLiteral("noticeBar"))->message().tone, LmTone::err);
        QCOMPARE(m_screen->form(), form);
        // Differs from a 401 while loading the list, which does sign out, as loadStates checks.
        QCOMPARE(m_logouts, 0);
    }

    void ctrlSSavesOnce()
    {
        openLoaded();
        UserForm *form = openNewForm();
        QVERIFY(form);
        test::typeText(in<QLineEdit>(form, QStringLiteral("userName")), QStringLiteral("Derya"));
        QTest::keyClick(in<QLineEdit>(form, QStringLiteral("userName")), Qt::Key_S, Qt::ControlModifier);
        // Follows the shortcut with no wait between, so up to three requests to save meet one form
        // and a single one may reach the repository.
        test::doubleClick(in<LmButton>(form, QStringLiteral("saveUser")));
        QTRY_VERIFY(!m_screen->form());
        // Counted after the form has closed, when a second save would have been recorded.
        QCOMPARE(m_repository->saved.size(), 1);
        QCOMPARE(m_repository->saved.first().name, QStringLiteral("Derya"));
    }

    void typedInputIsUnsaved()
    {
        openLoaded();
        QVERIFY(!m_screen->hasUnsavedInput());
        UserForm *form = openForm(QStringLiteral("editUser-5"));
        QVERIFY(form);
        QVERIFY(!m_screen->hasUnsavedInput());
        clickPerm(form, QStringLiteral("row:silme"));
        QVERIFY(m_screen->hasUnsavedInput());
        // User 5 does not hold silme, so the row click added it and this click takes it out again.
        // The form is then as it was opened, and unsaved means different from the start, not
        // merely touched.
        clickPerm(form, QStringLiteral("silme"));
        QVERIFY(!m_screen->hasUnsavedInput());
        test::typeText(in<QLineEdit>(form, QStringLiteral("userPassword")), QStringLiteral("x"));
        QVERIFY(m_screen->hasUnsavedInput());
        // Cancel closes the form without a question even though a character was typed.
        QTest::mouseClick(in<LmButton>(form, QStringLiteral("cancelUser")), Qt::LeftButton);
        QTRY_VERIFY(!m_screen->form());
        QVERIFY(!m_screen->hasUnsavedInput());
        QVERIFY(m_repository->saved.isEmpty());
    }

    void listRows()
    {
        openLoaded();
        LmRowList *view = list();
        QCOMPARE(view->model()->rowCount(), 4);
        // The row's text is one string with parts joined by " · ": name, user name or its
        // substitute, role, permissions and status.
        const auto row = [view](int r) { return view->model()->index(r, 0).data().toString(); };
        // The signed-in user's own row says "Siz" where others have the user name, and an owner
        // has one phrase instead of a list.
        QCOMPARE(row(0), QStringLiteral("Gülşen Yıldırımoğlu · Siz · İşletme sahibi · Tüm yetkiler · Aktif"));
        QCOMPARE(row(1),
                 QStringLiteral("Ayşe Çağlayan Öztürk · ayse · Çalışan · SMS, Ödemeler ve ciro, İşler · Aktif"));
        // Part 1 falls back to the e-mail when there is no user name, and to a dash when both are
        // missing, as in row 3.
        QCOMPARE(row(2).section(QStringLiteral(" · "), 1, 1), QStringLiteral("ismail.agaoglu@ornek-posta.com.tr"));
        // Part 4 to the end is the status; the section is empty if a part is missing.
        QCOMPARE(row(2).section(QStringLiteral(" · "), 4), QStringLiteral("Pasif"));
        QCOMPARE(row(3), QStringLiteral("Mehmet Demir · — · Çalışan · Yetki verilmemiş · Pasif"));
        for (int r = 0; r < 4; ++r)
            QVERIFY(!view->buttonRect(r).isEmpty());
        // The list is exactly as high as its rows together, leaving nothing to scroll inside it.
        QCOMPARE(view->height(), 4 * view->rowDelegate()->rowHeight());
        // The keyboard reaches the rows too.
        view->setFocus();
        view->setCurrentIndex(view->model()->index(3, 0));
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_VERIFY(m_screen->form());
        QCOMPARE(in<QLineEdit>(m_screen->form(), QStringLiteral("userName"))->text(), QStringLiteral("Mehmet Demir"));
    }

    void rowsAreWideFrom900_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("1280") << 1280 << true;
        // The list is 64 pixels narrower than the screen here, so 964 leaves exactly 900, the
        // first wide width, and 963 leaves 899.
        QTest::newRow("964 gives 900") << 964 << true;
        QTest::newRow("963 gives 899") << 963 << false;
        QTest::newRow("420") << 420 << false;
    }

    void rowsAreWideFrom900()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        openLoaded(width);
        QTRY_COMPARE(list()->isWide(), wide);
        // Opening a form in both layouts also proves that the button's rectangle matches where
        // clicks are taken.
        UserForm *form = openForm(QStringLiteral("editUser-9"));
        QVERIFY(form);
        QCOMPARE(in<QLineEdit>(form, QStringLiteral("userName"))->text(), QStringLiteral("Mehmet Demir"));
    }

    void loadStates()
    {
        m_repository->listError = ApiException(QStringLiteral("Bu bölüm yalnızca işletme sahibine açıktır."), 403);
        // Built by hand, since openLoaded would spend its full 5 seconds waiting for users that do
        // not come.
        m_screen = std::make_unique<UsersScreen>(m_repository, [this] { ++m_logouts; });
        m_screen->resize(1000, 700);
        m_screen->show();
        QTRY_VERIFY(in(m_screen.get(), QStringLiteral("loadFailed"))->isVisibleTo(m_screen.get()));
        QCOMPARE(in<LmLabel>(m_screen.get(), QStringLiteral("emptyTitle"))->text(),
                 QStringLiteral("Kullanıcılar alınamadı"));
        QCOMPARE(in<LmLabel>(m_screen.get(), QStringLiteral("emptyMessage"))->text(),
                 QStringLiteral("Bu bölüm yalnızca işletme sahibine açıktır."));
        // Cleared before the click, so that the retry is the load that succeeds.
        m_repository->listError.reset();
        QTest::mouseClick(in<LmButton>(m_screen.get(), QStringLiteral("retryButton")), Qt::LeftButton);
        QTRY_VERIFY(list()->isVisibleTo(m_screen.get()));
        // A failed reload keeps the list.
        m_repository->listError = ApiException(apitext::unreachable, std::nullopt, true);
        m_screen->page()->refresh();
        // Waits for the reload to end first: the old rows are there from the start and would pass
        // the checks below before the failure had arrived.
        QTRY_VERIFY(!m_screen->page()->isRefreshing());
        QCOMPARE(list()->model()->rowCount(), 4);
        QVERIFY(list()->isVisibleTo(m_screen.get()));
        // 401 signs out and shows nothing else.
        m_repository->listError = ApiException(apitext::sessionExpired, 401);
        m_screen->page()->refresh();
        QTRY_COMPARE(m_logouts, 1);
    }

    // Narrow rows are as high as their text needs: one line of permissions leaves no empty line
    // above "Son giriş"; a list where one user's permissions take two lines is taller.
    void narrowRowsFollowTheirText()
    {
        openLoaded(480);
        LmRowList *view = list();
        QTRY_VERIFY(view->model() && view->model()->rowCount() == 4);
        // Average height of a row, since the list is as high as its rows together.
        const auto rowHeight = [&] { return view->height() / view->model()->rowCount(); };
        QTRY_VERIFY(rowHeight() < 164);
        const int oneLine = rowHeight();
        // Six permissions need a second line at this width. The open screen does not know of this
        // user; the screen opened next reads it.
        m_repository->users << userOf(R"({"id": 11, "name": "Zeynep Kaya", "role": "staff", "status": 1,
            "permissions": ["isler", "musteriler", "odeme", "sms", "silme", "ayarlar"]})");
        openLoaded(480);
        QTRY_VERIFY(list()->model() && list()->model()->rowCount() == 5);
        // Asks the new screen for its list, as the earlier pointer went with the old one, and
        // divides by the row count because five rows would be higher in total anyway.
        QTRY_VERIFY(list()->height() / 5 > oneLine);
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::newRow("light-1280") << false << 1280;
        QTest::newRow("dark-1280") << true << 1280;
        QTest::newRow("light-480") << false << 480;
        QTest::newRow("dark-480") << true << 480;
    }

    void screenshots()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        // Set before the screen is created, so it is built in the chosen theme.
        applyLmTheme(dark ? LmBrightness::dark : LmBrightness::light);
        openLoaded(width);
        // Without this variable the pictures are still taken and checked, but not written.
        const QString dir = qEnvironmentVariable("LUMORA_SCREENSHOTS");
        // A failed QVERIFY in here leaves just this lambda; the test is still marked as failed.
        const auto save = [&](const QString &screen) {
            QTest::qWait(50);
            QImage image = m_screen->window()->grab().toImage();
            QVERIFY(!image.isNull());
            // An open form is a window of its own over the screen.
            if (UserForm *form = m_screen->form()) {
                // The painter ends with this block, before the image is saved.
                QPainter painter(&image);
                // Turns the form's place on the desktop into one inside the picture: a form at
                // (400, 200) over a window at (100, 50) is drawn at (300, 150).
                painter.drawPixmap(form->mapToGlobal(QPoint()) - m_screen->window()->mapToGlobal(QPoint()),
                                   form->grab());
            }
            if (!dir.isEmpty()) {
                QDir().mkpath(dir);
                // The row's name completes the file name, as in users-light-1280.png, so rows do
                // not overwrite each other.
                QVERIFY(image.save(QDir(dir).filePath(screen + QLatin1Char('-')
                                                      + QString::fromLatin1(QTest::currentDataTag()) + ".png")));
            }
        };
        save(QStringLiteral("users"));
        // A refused save keeps the form open with its notice, which is the state the second
        // picture should show.
        m_repository->saveError = ApiException(QStringLiteral("Bu kullanıcı adı kullanılıyor."), 409);
        UserForm *form = openForm(QStringLiteral("editUser-5"));
        QVERIFY(form);
        test::typeText(in<QLineEdit>(form, QStringLiteral("userPassword")), QStringLiteral("yeni-parola"));
        QTest::mouseClick(in<LmButton>(form, QStringLiteral("saveUser")), Qt::LeftButton);
        QTRY_VERIFY(!noticeOf(form).isEmpty());
        save(QStringLiteral("users-form"));
        // The theme belongs to the application and not to the screen, and cleanup does not reset
        // it.
        applyLmTheme(LmBrightness::light);
    }
};

// Supplies main(). The .moc include below is needed because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_MAIN(TestUsersScreen)
#include "test_users_screen.moc"
