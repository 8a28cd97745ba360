// Every screen's loads and changes failing the ways a server fails (401, 403, 422, 500 with an
// HTML page, no answer at all), through the real repositories and client against a scripted
// server: a first load signs out on 401 and otherwise shows its empty state with the reason; a
// reload keeps what is shown; a change shows the reason where its screen shows answers, and signs
// out on 401 only where the screen's changes do.
#include "core/network/api_client.h"
#include "core/platform/receipt_printer.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_dialogs.h"
#include "core/widgets/lm_layout.h"
#include "core/widgets/lm_widgets.h"
#include "features/account/data/account_repository.h"
#include "features/account/presentation/account_screen.h"
#include "features/auth/domain/auth_user.h"
#include "features/customers/data/customers_repository.h"
#include "features/customers/presentation/customer_detail_screen.h"
#include "features/customers/presentation/customer_form.h"
#include "features/customers/presentation/customers_screen.h"
#include "features/dashboard/data/dashboard_repository.h"
#include "features/dashboard/presentation/dashboard_page.h"
#include "features/settings/data/settings_repository.h"
#include "features/settings/presentation/settings_screen.h"
#include "features/sms/data/sms_repository.h"
#include "features/sms/presentation/sms_screen.h"
#include "features/users/data/users_repository.h"
#include "features/users/presentation/user_form.h"
#include "features/users/presentation/users_screen.h"
#include "features/works/data/works_repository.h"
#include "features/works/presentation/new_work_screen.h"
#include "features/works/presentation/work_detail_screen.h"
#include "features/works/presentation/works_screen.h"

#include "settings/fake_settings.h"
#include "support/fake_auth.h"
#include "support/fake_print_service.h"
#include "support/fake_token_source.h"
#include "support/scripted_server.h"
#include "support/typing.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

using namespace lumora;
using namespace lumora::test;

namespace {

// The first three texts travel in the scripted server's own answers, so finding them on a screen
// proves that the server's message is passed on unchanged. The last two are in no answer sent
// here: they have to come from the program itself, and the wording must match it letter for letter
// because the checks compare whole strings.
const QString expiredText = QStringLiteral("Oturumunuz sona erdi, lütfen yeniden giriş yapın.");
const QString forbiddenText = QStringLiteral("Bu işlem için yetkiniz yok.");
const QString refusedText = QStringLiteral("Girilen bilgiler geçersiz.");
const QString httpText = QStringLiteral("Sunucu isteği tamamlayamadı (HTTP 500).");
const QString networkText = QStringLiteral("Sunucuya ulaşılamadı. İnternet bağlantınızı kontrol edin.");

// The answers of a shop that works, by method and path below the API base.
ScriptedResponse shopAnswer(const QByteArray &method, const QByteArray &path)
{
    // Only reads are answered here. A change that succeeds is not scripted, since each change a
    // row makes is the very call that fails. Paths are compared whole, so "works" does not catch
    // "works/17" or "works/defaults".
    if (method == "GET") {
        if (path == "dashboard")
            return ScriptedResponse::ok(R"({"counts": {"in_progress": 4, "ready": 2, "due_today": 1, "overdue": 0},
                "ready_works": [], "upcoming_works": []})");
        if (path == "works")
            return ScriptedResponse::ok(R"({"items": [{"id": 17, "receipt_no": "2612-0017",
                "customer_name": "Ayşe Yılmaz", "summary": "Paça", "status": 0, "total": 500, "paid": 0,
                "created_at": "2026-12-01T10:00:00"}], "total": 1, "page": 1, "page_size": 50,
                "counts": {"all": 1, "0": 1, "1": 0, "2": 0, "eksik": 1}})");
        if (path == "works/defaults")
            return ScriptedResponse::ok(R"({"due_date": "2026-12-25"})");
        // Work 17 belongs to customer 3 and has 500 to pay with nothing paid yet, which leaves
        // room for the payment of 100 that the "work payment" row types.
        if (path == "works/17")
            return ScriptedResponse::ok(R"({"work": {"id": 17, "receipt_no": "2612-0017", "customer_id": 3,
                "customer_name": "Ayşe Yılmaz", "customer_phone": "05321234567", "status": 0, "total": 500,
                "paid": 0, "created_at": "2026-12-01T10:00:00", "items": [{"id": 1, "name": "Paça", "qty": 1,
                "price": 500}], "payments": []}})");
        if (path == "customers")
            return ScriptedResponse::ok(R"({"items": [{"id": 3, "name": "Ayşe Yılmaz", "phone": "05321234567",
                "work_count": 1, "open_works": 1, "balance": 500}], "consent_required": false})");
        if (path == "customers/3")
            return ScriptedResponse::ok(R"({"customer": {"id": 3, "name": "Ayşe Yılmaz", "phone": "05321234567",
                "consent_method": "sms", "created_at": "2026-01-02T10:00:00", "works": []}})");
        if (path == "customers/search")
            return ScriptedResponse::ok(R"({"items": []})");
        if (path == "sms")
            return ScriptedResponse::ok(
                R"({"recipients": 12, "simulated": true, "logs": [{"created_at": "2026-12-01T09:00:00",
                "customer_name": "Ayşe Yılmaz", "phone": "05321234567", "type": "toplu", "message": "Bayram",
                "status": "gonderildi"}]})");
        if (path == "users")
            return ScriptedResponse::ok(R"({"items": [{"id": 1, "name": "Gülşen", "username": "gulsen",
                "role": "owner", "permissions": [], "status": 1, "is_me": true}]})");
        if (path == "settings")
            return ScriptedResponse::ok(R"({"settings": {"firma_adi": "Terzi Gülşen", "telefon": "0216 555 11 22",
                "adres": "Kadıköy", "calisma_saatleri": "09:00–19:00", "sms_hazir_sablon": "Sayın {ad}, işiniz hazır.",
                "varsayilan_teslim_gun": 3, "sms_onay_zorunlu": "0"}})");
        if (path == "account")
            return ScriptedResponse::ok(R"({"account": {"name": "Gülşen", "email": "gulsen@example.com",
                "role": "owner"}})");
    }
    // The method and path go into the message so that an unscripted request names itself in the
    // "shown:" text of a failed check, if the screen displays it.
    return ScriptedResponse::fail(404, QStringLiteral("Bulunamadı: ") + QString::fromUtf8(method + ' ' + path));
}

// Turns the kind named in a row into the answer the server gives. It must stay in step with
// reasonOf(): a kind added to only one of them falls through to the network case in the other.
ScriptedResponse failure(const QString &kind)
{
    if (kind == QLatin1String("401"))
        return ScriptedResponse::fail(401, expiredText);
    if (kind == QLatin1String("403"))
        return ScriptedResponse::fail(403, forbiddenText);
    if (kind == QLatin1String("422"))
        return ScriptedResponse::fail(422, refusedText);
    // A page instead of JSON carries no message for the user, so the screen can only show the text
    // for a bare HTTP status.
    if (kind == QLatin1String("500"))
        return ScriptedResponse::raw(500, "<html><body>Internal Server Error</body></html>");
    // Any other kind, in the table only "network", gets no answer: the connection is dropped.
    ScriptedResponse none;
    none.dropConnection = true;
    return none;
}

// The text the user should read for the answer that failure() builds from the same kind. For "500"
// and "network" it is not taken from the answer, because neither holds a message.
QString reasonOf(const QString &kind)
{
    if (kind == QLatin1String("401"))
        return expiredText;
    if (kind == QLatin1String("403"))
        return forbiddenText;
    if (kind == QLatin1String("422"))
        return refusedText;
    if (kind == QLatin1String("500"))
        return httpText;
    return networkText;
}

// Texts the user can read below `root` (labels and notices that are shown).
QStringList shownTexts(QWidget *root)
{
    // The root's own text is not included, only that of its descendants. isVisible() is false when
    // any parent is hidden, so text on a hidden page is left out, but text scrolled out of view
    // still counts.
    QStringList out;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisible())
            continue;
        // Each widget is read by the first type that fits and adds at most one entry, in this
        // order: the kit's label, a plain Qt label, a notice.
        if (auto *label = qobject_cast<LmLabel *>(w))
            out << label->text();
        else if (auto *plain = qobject_cast<QLabel *>(w))
            out << plain->text();
        else if (auto *notice = qobject_cast<LmNotice *>(w))
            out << notice->message().text;
    }
    return out;
}

// Finds a notice by its exact text and returns the notice itself, so that the caller can also
// check its tone, which shownTexts() would lose. Null when none is showing, which makes it usable
// inside a QTRY check.
LmNotice *shownNotice(QWidget *root, const QString &text)
{
    for (LmNotice *notice : root->findChildren<LmNotice *>())
        if (notice->isVisible() && notice->message().text == text)
            return notice;
    return nullptr;
}

// Goes through all widgets of that name instead of taking the first, because a hidden one may come
// before the one that is open. Null until one is visible.
QWidget *openDialog(QWidget *window, const QString &name)
{
    for (QWidget *w : window->findChildren<QWidget *>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

// Every repository over one client and a scripted server that answers like a shop, except for
// the one call that fails.
struct Server
{
    ScriptedServer server;
    // Made only after the server listens, since its base address comes from the running server.
    std::unique_ptr<ApiClient> api;
    FakeTokenSource tokens{QStringLiteral("tok-1")};
    // Empty until a row names its failing call. No request has an empty method, so until then the
    // server answers like a working shop.
    QByteArray failMethod, failPath;
    ScriptedResponse failWith;
    int passFirst = 0; // matching calls answered as usual before the failures start (reloads)
    // Counts the requests that match the failing call, including those let through by passFirst.
    int matching = 0;

    Server()
    {
        // Without a server no row means anything, so the whole run is ended here instead of
        // failing row by row.
        if (!server.listen())
            qFatal("scripted server did not start");
        api = std::make_unique<ApiClient>(server.url(QStringLiteral("/lumora/v1")), std::chrono::seconds(5));
        // The handler keeps a pointer to this object and reads the fields again at each request.
        // That is why a row may set them after construction, and why a Server must not move: the
        // test holds each one by unique_ptr, so a growing vector leaves it in place.
        server.setHandler([this](const RecordedRequest &r) {
            // Cuts the API base off, so "/lumora/v1/works/17" becomes "works/17", the form used by
            // shopAnswer() and failPath.
            const QByteArray path = r.path.mid(int(qstrlen("/lumora/v1/")));
            // The count rises only when method and path match, because && stops before it
            // otherwise. With passFirst 1 the first match gives 1 > 1 and is answered as usual;
            // the second gives 2 > 1 and fails, as does each one after it.
            if (r.method == failMethod && path == failPath && ++matching > passFirst)
                return failWith;
            return shopAnswer(r.method, path);
        });
    }
    AuthedApi authed() { return AuthedApi(*api, tokens); }
};

} // namespace

// One data-driven test: the table pairs 24 operations with 5 kinds of failure, 120 rows in all.
// Each row runs its operation up to the failing call on a fresh window and server, then checks the
// outcome the table names.
class TestFailureHandling : public QObject
{
    Q_OBJECT

    std::vector<std::unique_ptr<Server>> m_servers;

private Q_SLOTS:
    void initTestCase()
    {
        initLmKit();
        // Must come before the first QSettings: the name decides which store is opened, so that
        // clear() empties this test's own store and not that of the installed program.
        QCoreApplication::setOrganizationName(QStringLiteral("LumoraFailureTest"));
        QSettings().clear();
    }

    void cleanup()
    {
        // Runs after each row. A dialog left open as a window of its own would otherwise remain
        // for the rows that follow. The list is a copy, so deleting while walking it is fine.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<LmDialog *>(w))
                delete w;
    }

    void everyFailureShowsWhatTheScreenSays_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("kind");
        // What the user meets: "logout", "notice" (a red notice), "bar" (the screen's error line),
        // "silent" (what is shown stays, no reason appears) or the title of the empty state that
        // replaces a screen whose first load failed.
        QTest::addColumn<QString>("outcome");
        struct Op
        {
            // The name must equal one that the test's chain of branches knows, or the row fails
            // with "no such operation". The other two fields are outcomes: one for a 401, one
            // shared by the remaining four kinds.
            const char *name;
            const char *on401;
            const char *otherwise;
        };
        // The first loads and the reloads sign out on 401, and so do the changes to works. The
        // other changes show a notice even then, so their 401 and other outcomes are the same.
        // Among the reloads, only that of the works list shows its reason.
        const Op ops[] = {
            {"dashboard load", "logout", "Veriler alınamadı"},
            {"works load", "logout", "İşler alınamadı"},
            {"new work save", "logout", "bar"},
            {"work load", "logout", "İş açılamadı"},
            {"work payment", "logout", "notice"},
            {"work status", "logout", "notice"},
            {"work reload", "logout", "silent"},
            {"works reload", "logout", "bar"},
            {"customers load", "logout", "Müşteriler alınamadı"},
            {"customer load", "logout", "Müşteri açılamadı"},
            {"customer delete", "notice", "notice"},
            {"customers reload", "logout", "silent"},
            {"customer save", "notice", "notice"},
            {"customer code", "notice", "notice"},
            {"sms load", "logout", "SMS bilgileri alınamadı"},
            {"sms send", "notice", "notice"},
            {"sms reload", "logout", "silent"},
            {"users load", "logout", "Kullanıcılar alınamadı"},
            {"user save", "notice", "notice"},
            {"users reload", "logout", "silent"},
            {"settings load", "logout", "Ayarlar alınamadı"},
            {"settings save", "notice", "notice"},
            {"account load", "logout", "Hesap bilgileri alınamadı"},
            {"password change", "notice", "notice"},
        };
        // "works load" thus expects "logout" for 401 and the title "İşler alınamadı" for 500. The
        // kind is wrapped in a QByteArray for the comparison, since == on two plain C strings
        // would compare addresses.
        for (const Op &op : ops)
            for (const char *kind : {"401", "403", "422", "500", "network"})
                QTest::addRow("%s %s", op.name, kind)
                    << QString::fromUtf8(op.name) << QString::fromLatin1(kind)
                    << QString::fromUtf8(QByteArray(kind) == "401" ? op.on401 : op.otherwise);
    }

    void everyFailureShowsWhatTheScreenSays()
    {
        QFETCH(QString, operation);
        QFETCH(QString, kind);
        QFETCH(QString, outcome);
        // A request of a screen that is gone may still be waiting to try again; as in the program,
        // the client outlives it (each row keeps its own server until the end of the run).
        m_servers.push_back(std::make_unique<Server>());
        Server &s = *m_servers.back();
        // This sets only how the call fails. Which call fails is set in the branches below,
        // through the fail helper.
        s.failWith = failure(kind);
        // Counted rather than flagged, so that a screen that signs out twice can be told from one
        // that does it once.
        int logouts = 0;
        const auto onLogout = [&logouts] { ++logouts; };
        const AuthUser owner = makeUser("owner", {}, "Gülşen Yıldırım");

        // The repositories, fakes and tasks are declared before the window. Locals are destroyed
        // in reverse order, so the window and the screens in it go first and never outlive what
        // they refer to. Keep that order when adding one.
        auto works = std::make_shared<RemoteWorksRepository>(*s.api, s.tokens);
        auto customers = std::make_shared<RemoteCustomersRepository>(s.authed());
        FakePrintService print;
        ReceiptPrinterSetup printerSetup(print);
        FakeStartup startup;
        // These hold the task of an open form until the row ends. They stay empty in rows that
        // open no form.
        std::optional<QCoro::Task<std::optional<CustomerSaved>>> customerForm;
        std::optional<QCoro::Task<int>> userForm;

        QWidget window;
        window.resize(1100, 900);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        // Where the helpers type and click and where the checks look for texts. The rows with a
        // form point it at the dialog later; click and type capture the variable by reference, so
        // they follow the change.
        QWidget *root = &window;
        // Puts a screen into the window and waits until it is really on show, as typing and
        // clicking need. A QVERIFY that fails in a lambda leaves only the lambda; the test itself
        // stops at the currentTestFailed() check further down.
        const auto place = [&](QWidget *screen) {
            column->addWidget(screen);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        };
        // Has to be called before the request it names is sent, so for a first load before the
        // screen is placed.
        const auto fail = [&s](const char *method, const char *path) {
            s.failMethod = method;
            s.failPath = path;
        };
        // Looks the control up again at each try, because a screen may create it only once its
        // data has arrived. It also waits for the control to be enabled, since a click on a
        // disabled one would do nothing and the failing call would never be made.
        const auto click = [&root](const char *name) {
            QWidget *w = nullptr;
            QTRY_VERIFY2(
                (w = root->findChild<QWidget *>(QString::fromLatin1(name))) && w->isVisible() && w->isEnabled(), name);
            QTest::mouseClick(w, Qt::LeftButton);
        };
        // A line edit is emptied first because it may already hold a value, as the payment field
        // can; typing would otherwise add to it. Other kinds of field are typed into as they are.
        const auto type = [&root](const char *name, const QString &text) {
            QWidget *w = nullptr;
            QTRY_VERIFY2((w = root->findChild<QWidget *>(QString::fromLatin1(name))) && w->isVisible(), name);
            if (auto *edit = qobject_cast<QLineEdit *>(w))
                edit->clear();
            w->setFocus(Qt::MouseFocusReason);
            typeText(w, text);
        };
        // Searches the whole window and not just the root, because the question is a dialog of its
        // own and not a part of the screen that asks it.
        const auto confirm = [&window] {
            QWidget *dialog = nullptr;
            QTRY_VERIFY((dialog = openDialog(&window, QStringLiteral("confirmDialog"))));
            QTest::mouseClick(dialog->findChild<QWidget *>(QStringLiteral("confirmButton")), Qt::LeftButton);
        };

        if (operation == QLatin1String("dashboard load")) {
            // Named before the screen exists, so that its very first request already fails.
            fail("GET", "dashboard");
            place(new DashboardPage(
                std::make_shared<RemoteDashboardRepository>(*s.api, s.tokens), owner, [](const QString &) {}, onLogout,
                [](const DashboardSummary &) {}));
        } else if (operation == QLatin1String("works load") || operation == QLatin1String("works reload")) {
            fail("GET", "works");
            auto *screen = new WorksScreen(works, owner, 0, {}, {}, onLogout);
            if (operation == QLatin1String("works reload")) {
                // The first load is let through so that there is something to keep. Waiting for
                // the data before asking for the reload makes sure the one allowed answer went to
                // the load, and that the failing request is the reload.
                s.passFirst = 1;
                place(screen);
                QTRY_VERIFY(screen->data().has_value());
                screen->setReload(1);
            } else {
                place(screen);
            }
        } else if (operation == QLatin1String("new work save")) {
            // Only the POST fails. A GET on the same path, or on "works/defaults", is still
            // answered, so the form can be filled in normally.
            fail("POST", "works");
            place(new NewWorkScreen(works, customers, {}, onLogout, std::nullopt));
            type("newCustomerName", QStringLiteral("Şule Işık"));
            type("itemName-0", QStringLiteral("Paça kısaltma"));
            type("itemPrice-0", QStringLiteral("150"));
            click("saveWork");
        } else if (operation.startsWith(QLatin1String("work "))) {
            // The space in the prefix matters: it keeps "works load" from being taken for an
            // operation on a single work.
            if (operation == QLatin1String("work payment"))
                fail("POST", "works/17/payments");
            else if (operation == QLatin1String("work status"))
                fail("POST", "works/17/status");
            else
                fail("GET", "works/17");
            // Set before the screen is placed, since placing it may already send the first
            // request.
            if (operation == QLatin1String("work reload"))
                s.passFirst = 1;
            auto *screen
                = new WorkDetailScreen(*works, owner, 17, [](std::optional<QString>) {}, onLogout, std::nullopt, {});
            place(screen);
            if (operation == QLatin1String("work payment")) {
                // 100 of the 500 still open: an amount the work allows, so that the refusal can
                // only be the server's.
                type("paymentAmount", QStringLiteral("100"));
                click("addPayment");
            } else if (operation == QLatin1String("work status")) {
                click("markReady");
            } else if (operation == QLatin1String("work reload")) {
                // The work has to be there first; a refresh before that would be part of the first
                // load, which has another outcome.
                QTRY_VERIFY(screen->work().has_value());
                screen->page()->refresh();
            }
        } else if (operation == QLatin1String("customers load") || operation == QLatin1String("customers reload")) {
            fail("GET", "customers");
            auto *screen = new CustomersScreen(
                *customers, owner, [](std::int64_t, std::optional<LmMessage>) {}, onLogout, 0);
            if (operation == QLatin1String("customers reload")) {
                s.passFirst = 1;
                place(screen);
                QTRY_VERIFY(screen->hasData());
                screen->setReload(1);
            } else {
                place(screen);
            }
        } else if (operation == QLatin1String("customer load") || operation == QLatin1String("customer delete")) {
            // For the delete, the GET of the customer still succeeds. The screen has to load
            // before it can offer the button that is clicked next.
            fail(operation == QLatin1String("customer load") ? "GET" : "DELETE", "customers/3");
            place(new CustomerDetailScreen(
                *customers, owner, 3, [](std::optional<LmMessage>) {}, [](std::int64_t) {}, [](CustomerRef) {},
                onLogout, std::nullopt));
            if (operation == QLatin1String("customer delete")) {
                click("deleteCustomer");
                confirm();
            }
        } else if (operation == QLatin1String("customer save") || operation == QLatin1String("customer code")) {
            // No screen is placed in this branch: the form is a dialog over the bare window, which
            // must be on show before the dialog opens.
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            customerForm = showCustomerForm(&window, true, *customers);
            // From here on only the form is searched, so the reason has to appear in the dialog,
            // where the user is looking, and not on the window behind it.
            QTRY_VERIFY((root = window.findChild<CustomerForm *>(QStringLiteral("customerForm"))));
            type("customerName", QStringLiteral("Şükrü Öztürk"));
            type("customerPhone", QStringLiteral("05398765432"));
            // The choice of consent decides the path: by SMS, a code is requested through
            // "customers/verification"; in writing, the customer is saved directly with a POST to
            // "customers". The options are found by their text, and findText() gives -1 for one
            // that was renamed, which leaves nothing chosen.
            if (operation == QLatin1String("customer code")) {
                fail("POST", "customers/verification");
                auto *consent = root->findChild<QComboBox *>(QStringLiteral("customerConsent"));
                consent->setCurrentIndex(consent->findText(QStringLiteral("SMS ile onaylat")));
                click("sendCode");
            } else {
                fail("POST", "customers");
                auto *consent = root->findChild<QComboBox *>(QStringLiteral("customerConsent"));
                consent->setCurrentIndex(consent->findText(QStringLiteral("Yazılı alındı")));
                click("saveCustomer");
            }
        } else if (operation.startsWith(QLatin1String("sms "))) {
            auto *screen = new SmsScreen(std::make_shared<RemoteSmsRepository>(s.authed()), onLogout);
            if (operation == QLatin1String("sms load")) {
                fail("GET", "sms");
                place(screen);
            } else if (operation == QLatin1String("sms reload")) {
                fail("GET", "sms");
                s.passFirst = 1;
                place(screen);
                QTRY_VERIFY(screen->overview().has_value());
                screen->page()->refresh();
            } else {
                // The overview still loads, as only the bulk POST fails. Typing waits for it, and
                // the message leaves only after the question is confirmed.
                fail("POST", "sms/bulk");
                place(screen);
                QTRY_VERIFY(screen->overview().has_value());
                type("smsContent", QStringLiteral("Yarın dükkânımız kapalıdır."));
                click("sendBulk");
                confirm();
            }
        } else if (operation == QLatin1String("users load") || operation == QLatin1String("users reload")) {
            fail("GET", "users");
            auto *screen = new UsersScreen(std::make_shared<RemoteUsersRepository>(s.authed()), onLogout);
            if (operation == QLatin1String("users reload")) {
                s.passFirst = 1;
                place(screen);
                // The list is empty until the first answer is in. The shop's single user is enough
                // to show that it has arrived.
                QTRY_VERIFY(!screen->users().isEmpty());
                screen->page()->refresh();
            } else {
                place(screen);
            }
        } else if (operation == QLatin1String("user save")) {
            fail("POST", "users");
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // Made without a user, so it creates one, which is why the failing call is a POST. The
            // root is the form itself, as for a customer.
            auto *form = new UserForm(&window, std::make_shared<RemoteUsersRepository>(s.authed()), std::nullopt);
            userForm = lmAwaitDialog(form);
            root = form;
            type("userName", QStringLiteral("Ayşe Çağlayan"));
            type("userUsername", QStringLiteral("ayse"));
            type("userPassword", QStringLiteral("gizli-parola-1"));
            click("saveUser");
        } else if (operation == QLatin1String("settings load") || operation == QLatin1String("settings save")) {
            auto *screen = new SettingsScreen(std::make_shared<RemoteSettingsRepository>(s.authed()), onLogout,
                                              &startup, &printerSetup);
            if (operation == QLatin1String("settings load")) {
                fail("GET", "settings");
                place(screen);
            } else {
                // Nothing is edited: the values just loaded are sent back. The wait for isLoaded()
                // keeps the click from coming before there is anything to save.
                fail("PUT", "settings");
                place(screen);
                QTRY_VERIFY(screen->isLoaded());
                click("saveSettings");
            }
        } else if (operation == QLatin1String("account load") || operation == QLatin1String("password change")) {
            auto *screen = new AccountScreen(std::make_shared<RemoteAccountRepository>(s.authed()), onLogout);
            if (operation == QLatin1String("account load")) {
                fail("GET", "account");
                place(screen);
            } else {
                fail("POST", "account/password");
                place(screen);
                QTRY_VERIFY(screen->account().has_value());
                // The new password is typed the same way twice, because the row needs the request
                // to reach the server and be refused there.
                type("currentPassword", QStringLiteral("eski-parola-1"));
                type("newPassword", QStringLiteral("yeni-parola-22"));
                type("repeatPassword", QStringLiteral("yeni-parola-22"));
                click("changePassword");
            }
        } else {
            // Catches a name in the table that has no branch, which would otherwise run no action
            // at all.
            QFAIL(qPrintable(QStringLiteral("no such operation: ") + operation));
        }
        // The helpers above are lambdas, and a check that fails in one returns only from that
        // lambda. Without this line the test would go on and report later failures that hide the
        // first.
        if (QTest::currentTestFailed())
            return;

        // The failing call was made (a GET without an answer is tried three times).
        const auto failedCalls = [&s] {
            // Counts requests to the named path, including those that passFirst let through, hence
            // the comparison with passFirst below: a reload needs 2 > 1. The base is part of the
            // comparison, so "works/17" does not count for "works".
            int n = 0;
            for (const RecordedRequest &r : s.server.requests())
                n += r.method == s.failMethod && r.path.endsWith("/lumora/v1/" + s.failPath);
            return n;
        };
        QTRY_VERIFY2(failedCalls() > s.passFirst, "the failing call was never made");
        const QString reason = reasonOf(kind);

        if (outcome == QLatin1String("logout")) {
            // The count must reach exactly one. The short wait then gives a late message time to
            // appear before its absence is checked.
            QTRY_COMPARE(logouts, 1);
            QTest::qWait(50);
            QVERIFY2(!shownTexts(root).contains(reason), "a 401 that signs out shows nothing");
            return;
        }
        if (outcome == QLatin1String("silent")) {
            // Until the last attempt has failed and its answer has been handled.
            const int attempts = s.passFirst + (kind == QLatin1String("network") ? 3 : 1);
            QTRY_VERIFY(failedCalls() >= attempts);
            // The server records a request before the screen has dealt with the answer, so the
            // screen gets time to react.
            QTest::qWait(200);
            QVERIFY2(!shownTexts(root).contains(reason),
                     qPrintable(QStringLiteral("shown: ") + shownTexts(root).join(QStringLiteral(" | "))));
            // Finding no reason is not enough: the data could still have been replaced by an empty
            // state with some other text.
            const auto empties = root->findChildren<LmEmpty *>();
            QVERIFY2(std::none_of(empties.cbegin(), empties.cend(), [](LmEmpty *e) { return e->isVisible(); }),
                     "a failed reload keeps what is shown");
        } else if (outcome == QLatin1String("notice")) {
            // The text alone could also stand in a notice of another tone, so the notice itself is
            // fetched and its tone compared.
            LmNotice *notice = nullptr;
            QTRY_VERIFY2((notice = shownNotice(root, reason)),
                         qPrintable(QStringLiteral("shown: ") + shownTexts(root).join(QStringLiteral(" | "))));
            QCOMPARE(notice->message().tone, LmTone::err);
        } else if (outcome == QLatin1String("bar")) {
            // Checked by text only, so this accepts the reason in a label as well as in a notice.
            QTRY_VERIFY2(shownTexts(root).contains(reason),
                         qPrintable(QStringLiteral("shown: ") + shownTexts(root).join(QStringLiteral(" | "))));
        } else {
            // Here the outcome is itself the title of the empty state. Title and reason must be
            // visible at the same moment, so a screen that says only that it failed does not pass.
            QTRY_VERIFY2(shownTexts(root).contains(outcome) && shownTexts(root).contains(reason),
                         qPrintable(QStringLiteral("shown: ") + shownTexts(root).join(QStringLiteral(" | "))));
        }
        // Reached by all outcomes except "logout", which has returned above: a screen that shows
        // its reason must not sign the user out as well.
        QCOMPARE(logouts, 0);
    }
};

QTEST_MAIN(TestFailureHandling)
#include "test_failure_handling.moc"
