/*
 * Turns a scene name into a live widget that runs on fake repositories filled with sample data. A
 * test takes a name, usually from sceneNames, and passes it to makeScene, which sets up the fakes,
 * builds the screen or opens the dialog, and returns everything bundled in a Scene. The test then
 * shows the window, waits until ready returns true and examines the widget that root returns. The
 * Scene must outlive all of this, because it owns the window and holds objects that the widgets
 * refer to. Some dates are counted from the current day, so these scenes show different dates from
 * one day to the next.
 */
#pragma once

// Every screen, form and dialog of the panel with a shop's data and what keeps it alive, by name:
// the scenes that the screen-wide tests walk.
#include "core/platform/receipt_printer.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_date_picker.h"
#include "core/widgets/lm_dialogs.h"
#include "core/widgets/lm_widgets.h"
#include "features/account/presentation/account_screen.h"
#include "features/customers/presentation/customer_detail_screen.h"
#include "features/customers/presentation/customer_form.h"
#include "features/customers/presentation/customers_screen.h"
#include "features/dashboard/presentation/dashboard_page.h"
#include "features/settings/presentation/settings_screen.h"
#include "features/shell/shortcuts_overlay.h"
#include "features/sms/presentation/sms_screen.h"
#include "features/users/presentation/user_form.h"
#include "features/users/presentation/users_screen.h"
#include "features/works/presentation/new_work_screen.h"
#include "features/works/presentation/work_detail_screen.h"
#include "features/works/presentation/works_screen.h"

#include "account/fake_account_repository.h"
#include "customers/customer_samples.h"
#include "dashboard/dashboard_fixtures.h"
#include "settings/fake_settings.h"
#include "sms/sms_samples.h"
#include "support/fake_auth.h"
#include "support/fake_customers.h"
#include "support/fake_print_service.h"
#include "support/fake_sms_repository.h"
#include "support/fake_users_repository.h"
#include "support/fake_works.h"
#include "works/sample_works.h"

#include <functional>
#include <memory>
#include <vector>

namespace lumora::test {

// Page 2 of a long list, with six rows to match the page size. The total and the counts are fixed
// figures and are not computed from the rows: 1234 works at 6 per page make 206 pages.
inline WorksPage shopPage()
{
    const QDate today = QDate::currentDate();
    // The due field is a number of days from today, negative for the past. A row due at -3 is thus
    // three days late whenever the test runs. Paid below total leaves an amount open: the first
    // row has 1250.5 - 500 = 750.5 left.
    struct Row
    {
        const char *receipt, *name, *summary;
        WorkStatus status;
        double total, paid;
        int due;
    };
    const Row rows[] = {
        {"2612-0148", "Gülşen İnceoğlu-Karaağaçlı",
         "Pantolon paça kısaltma ×2, Ceket kol kısaltma, Gömlek daraltma, Fermuar değişimi", WorkStatus::inProgress,
         1250.5, 500, -3},
        {"2612-0147", "Ömer Çelik", "Elbise boy kısaltma", WorkStatus::ready, 480, 480, -1},
        {"2612-0146", "Şükrü Öztürk", "Düğme dikimi ×6", WorkStatus::delivered, 90, 0, -10},
        {"2612-0145", "İlayda Yıldırım", "Etek bel ayarı, Pantolon bel daraltma", WorkStatus::inProgress, 12500, 0, 4},
        {"2612-0144", "Çağla Ünlü", "Ceket kol kısaltma", WorkStatus::cancelled, 350, 0, -2},
        {"2612-0143", "Ayşe Yılmaz", "Gelinlik bel daraltma ve etek boyu", WorkStatus::ready, 3750, 1000, 0},
    };
    WorksPage p;
    p.total = 1234;
    p.page = 2;
    p.pageSize = 6;
    p.counts = {1234, 12345, 86, 1010, 42};
    std::int64_t id = 148;
    for (const Row &r : rows) {
        // The ids count down with the receipt numbers: the first row gets 148 for 2612-0148, the
        // sixth gets 143. Each work is due at 18:00 on its day.
        WorkListItem item = workItem(id--, QString::fromUtf8(r.receipt), QString::fromUtf8(r.name), r.status, r.total,
                                     r.paid, QDateTime(today.addDays(r.due), QTime(18, 0)));
        item.summary = QString::fromUtf8(r.summary);
        p.items << item;
    }
    return p;
}

inline CustomerList shopCustomers()
{
    return manySampleCustomers(4);
}

inline CustomerDetail shopCustomer()
{
    return sampleCustomerDetail({{WorkStatus::inProgress, 500.0}, {WorkStatus::delivered, 500.0}});
}

// Users are parsed from JSON, so they pass through the same fromJson code as other JSON input. The
// three differ in which fields they have: the last has no username, email or login time, and its
// status is a boolean where the others have a number. Their order matters, since the user-form
// scene takes the one at index 1.
inline QList<ManagedUser> shopUsers()
{
    auto user = [](const char *json) { return ManagedUser::fromJson(Json::parse(json)); };
    return {
        user(R"({"id": 1, "name": "Gülşen Yıldırımoğlu", "username": "gulsen", "email": "gulsen@terzi-gulsen.com.tr",
                 "role": "owner", "permissions": [], "status": 1, "last_login_at": "2026-04-08T09:14:00+03:00",
                 "is_me": true})"),
        user(R"({"id": 5, "name": "Ayşe Çağlayan Öztürk", "username": "ayse", "role": "staff",
                 "permissions": ["sms", "odeme", "isler"], "status": 1, "last_login_at": "2026-04-07T17:42:00+03:00"})"),
        user(R"({"id": 9, "name": "Mehmet Demir", "role": "staff", "permissions": [], "status": false})"),
    };
}

inline SmsOverview shopSms()
{
    return demoSms();
}

// Kept as text and parsed by the settings scene. The value types are mixed: the number of days is
// a number, while sms_onay_zorunlu is the string "1".
inline const char *const shopSettings = R"({
    "firma_adi": "Terzi Gülşen İğne & İplik Atölyesi", "telefon": "0216 555 11 22",
    "adres": "Bağdat Cad. No: 12/3 Kadıköy, İstanbul", "calisma_saatleri": "Hafta içi 09:00–19:00",
    "sms_hazir_sablon": "Sayın {ad}, {fis} numaralı işiniz hazır. {firma}",
    "varsayilan_teslim_gun": 5, "sms_onay_zorunlu": "1"})";

// A screen, form or dialog shown in a window of the row's size, with what keeps it alive.
struct Scene
{
    // Owns the screen itself or, for a dialog, the plain window that is its parent. It stays null
    // if makeScene does not know the name.
    std::unique_ptr<QWidget> window;
    // A shared_ptr<void> still remembers how to destroy the object it was made from, so fakes,
    // printer setups and dialog results of unrelated types can share one list.
    std::vector<std::shared_ptr<void>> keep;
    // Meant to be asked repeatedly until it is true. It captures plain pointers to widgets of the
    // window, so it must not be called once the window is gone. Moving the Scene is fine, as the
    // widgets themselves stay where they are.
    std::function<bool()> ready;
    // The widget whose tree is checked: the window, or the dialog open over it.
    std::function<QWidget *()> root;
};

// Moves a value, such as the result of opening a dialog, to the heap so that it fits into
// Scene::keep. The value then lives as long as the scene and not just to the end of the statement
// that made it.
template <typename T> std::shared_ptr<void> kept(T value)
{
    return std::make_shared<T>(std::move(value));
}

// Each branch gives the fakes their answers before it creates the screen, so the data is in place
// whenever the screen first asks. An unknown name matches no branch and returns a Scene with a
// null window and empty functions, which throw when called.
inline Scene makeScene(const QString &name)
{
    Scene s;
    const AuthUser owner = makeUser("owner", {}, "Ayşe Nur Yılmaz");
    // For a screen, which is itself the window and the root. The unique_ptr takes over the widget
    // from here, so the plain new in the branches needs no delete.
    auto inWindow = [&s](QWidget *w) {
        s.window.reset(w);
        s.root = [w] { return w; };
    };
    // A plain window with the dialog of `find` over it.
    auto overWindow = [&s](std::function<QWidget *(QWidget *)> find) {
        // The window has to exist before the dialog, which takes it as parent, so each dialog
        // branch calls overWindow first and opens its dialog afterwards.
        s.window = std::make_unique<QWidget>();
        QWidget *window = s.window.get();
        // The dialog does not exist yet at this point, so it is searched for again on each call.
        // Until it is there root returns null, and ready relies on just that.
        s.root = [window, find] { return find(window); };
        s.ready = [window, find] { return find(window) != nullptr; };
    };
    if (name == QLatin1String("dashboard")) {
        auto repo = std::make_shared<FakeDashboardRepository>();
        repo->answer = shopJson(true);
        auto *page = new DashboardPage(
            repo, owner, [](const QString &) {}, [] {}, [](const DashboardSummary &) {}, [](std::int64_t) {});
        inWindow(page);
        s.ready = [page] { return page->state() == DashboardPage::State::loaded; };
    } else if (name == QLatin1String("works")) {
        auto repo = std::make_shared<FakeWorksRepository>();
        // The answer ignores filter, page number and search text, so the same six works come back
        // whatever the screen asks for.
        repo->answer = [](WorkFilter, int, const QString &) { return shopPage(); };
        auto *screen = new WorksScreen(repo, owner, 0, {}, {}, {});
        inWindow(screen);
        s.ready = [screen] { return screen->data().has_value(); };
    } else if (name == QLatin1String("new-work")) {
        auto works = std::make_shared<FakeWorksRepository>();
        auto customers = std::make_shared<FakeCustomersRepository>();
        auto *screen = new NewWorkScreen(works, customers, {}, {}, std::nullopt);
        inWindow(screen);
        // The screen counts as ready once it has a due date.
        s.ready = [screen] { return screen->dueDate().has_value(); };
    } else if (name == QLatin1String("work-detail")) {
        auto repo = std::make_shared<FakeWorksRepository>();
        // The second argument matches the sum of the payments, 250.5 + 400 = 650.5. Change them
        // together, or the paid amount and the payment list will disagree.
        repo->work = sampleDetail(WorkStatus::ready, 650.5,
                                  {samplePayment(7, 250.5, PaymentMethod::cash, QStringLiteral("2026-03-05T09:10:00")),
                                   samplePayment(8, 400, PaymentMethod::card, QStringLiteral("2026-03-07T16:50:00"))});
        // This screen receives the repository as a reference and not as a shared_ptr, so the scene
        // has to hold it. The branches that pass the shared_ptr itself have no need for this line.
        s.keep.push_back(repo);
        auto *screen = new WorkDetailScreen(
            *repo, owner, repo->work.id, [](std::optional<QString>) {}, [] {},
            LmMessage{QStringLiteral("İş kaydedildi. Fiş numarası 2612-0041."), LmTone::ok}, {});
        inWindow(screen);
        s.ready = [screen] { return screen->work().has_value(); };
    } else if (name == QLatin1String("work-payments")) {
        // A work with part of its price still open, so the payment entry shows.
        auto repo = std::make_shared<FakeWorksRepository>();
        // A single payment of 250.5 here, again equal to the amount passed beside it.
        repo->work
            = sampleDetail(WorkStatus::ready, 250.5,
                           {samplePayment(7, 250.5, PaymentMethod::cash, QStringLiteral("2026-03-05T09:10:00"))});
        s.keep.push_back(repo);
        auto *screen = new WorkDetailScreen(
            *repo, owner, repo->work.id, [](std::optional<QString>) {}, [] {}, std::nullopt, {});
        inWindow(screen);
        s.ready = [screen] { return screen->work().has_value(); };
    } else if (name == QLatin1String("customers")) {
        auto repo = std::make_shared<FakeCustomersRepository>();
        repo->listAnswer = shopCustomers();
        s.keep.push_back(repo);
        auto *screen = new CustomersScreen(
            *repo, owner, [](std::int64_t, std::optional<LmMessage>) {}, [] {}, 0);
        inWindow(screen);
        s.ready = [screen] { return screen->hasData(); };
    } else if (name == QLatin1String("customer-detail")) {
        auto repo = std::make_shared<FakeCustomersRepository>();
        repo->getAnswer = shopCustomer();
        s.keep.push_back(repo);
        auto *screen = new CustomerDetailScreen(
            *repo, owner, 3, [](std::optional<LmMessage>) {}, [](std::int64_t) {}, [](CustomerRef) {}, [] {},
            LmMessage{QStringLiteral("Müşteri güncellendi."), LmTone::ok});
        inWindow(screen);
        s.ready = [screen] { return screen->detail().has_value(); };
    } else if (name == QLatin1String("sms")) {
        auto repo = std::make_shared<FakeSmsRepository>();
        repo->answer = shopSms();
        auto *screen = new SmsScreen(repo, [] {});
        inWindow(screen);
        s.ready = [screen] { return screen->overview().has_value(); };
    } else if (name == QLatin1String("users")) {
        auto repo = std::make_shared<FakeUsersRepository>();
        repo->users = shopUsers();
        auto *screen = new UsersScreen(repo, [] {});
        inWindow(screen);
        s.ready = [screen] { return !screen->users().isEmpty(); };
    } else if (name == QLatin1String("settings")) {
        auto repo = std::make_shared<FakeSettingsRepository>();
        repo->answer = Json::parse(shopSettings);
        auto print = std::make_shared<FakePrintService>();
        print->printerList
            = {Printer{QStringLiteral("ipp://a"),
                       QStringLiteral("EPSON TM-T20III Fiş Yazıcısı (Tezgâh, USB bağlantılı)"), true, true},
               Printer{QStringLiteral("ipp://b"), QStringLiteral("Ofis Lazer"), false, true}};
        auto setup = std::make_shared<ReceiptPrinterSetup>(*print);
        auto startup = std::make_shared<FakeStartup>();
        startup->enabled = true;
        // The screen gets startup and setup as plain pointers, and setup was built on a reference
        // to print, so all three must be held. This assignment replaces the whole list, which is
        // still empty here; later additions would have to use push_back.
        s.keep = {print, setup, startup};
        auto *screen = new SettingsScreen(
            repo, [] {}, startup.get(), setup.get());
        inWindow(screen);
        s.ready = [screen] { return screen->isLoaded(); };
    } else if (name == QLatin1String("account")) {
        auto repo = std::make_shared<FakeAccountRepository>();
        repo->answer = Json::parse(R"({"name": "Gülşen Yıldırımoğlu", "email": "gulsen@terzi-gulsen.com.tr",
                                       "role": "owner", "last_login_at": "2026-04-08T09:14:00"})");
        auto *screen = new AccountScreen(repo, [] {});
        inWindow(screen);
        s.ready = [screen] { return screen->account().has_value(); };
    } else if (name == QLatin1String("customer-form")) {
        auto repo = std::make_shared<FakeCustomersRepository>();
        s.keep.push_back(repo);
        // Found by object name, so this string must stay equal to the name the form is given. If
        // they differ, ready never becomes true.
        overWindow([](QWidget *w) { return w->findChild<CustomerForm *>(QStringLiteral("customerForm")); });
        s.keep.push_back(kept(showCustomerForm(s.window.get(), true, *repo)));
    } else if (name == QLatin1String("user-form")) {
        auto repo = std::make_shared<FakeUsersRepository>();
        overWindow([](QWidget *w) { return w->findChild<UserForm *>(); });
        // The user at index 1 is a staff member with permissions, so the form opens with an
        // existing user's data.
        auto *form = new UserForm(s.window.get(), repo, shopUsers().at(1));
        s.keep.push_back(kept(lmAwaitDialog(form)));
    } else if (name == QLatin1String("confirm")) {
        overWindow([](QWidget *w) { return w->findChild<QWidget *>(QStringLiteral("confirmDialog")); });
        s.keep.push_back(kept(confirmLm(s.window.get(), QStringLiteral("Müşteriyi sil"),
                                        QStringLiteral("İsmail Ağaoğlu ve 7 işi silinecek; ödenen 9.000,00 ₺ "
                                                       "kayıtlardan çıkacak. Bu işlem geri alınamaz."),
                                        QStringLiteral("Müşteri silinsin mi?"), true)));
    } else if (name == QLatin1String("shortcuts")) {
        overWindow([](QWidget *w) { return w->findChild<QWidget *>(QStringLiteral("shortcutsOverlay")); });
        showShortcutsOverlay(s.window.get());
    } else if (name == QLatin1String("date-picker")) {
        overWindow([](QWidget *w) { return w->findChild<LmDatePicker *>(); });
        const QDate today = QDate::currentDate();
        // The preset date is five days ahead, within the allowed range of today to one year on.
        // All three are taken from one reading of the date, so they agree even around midnight.
        s.keep.push_back(kept(
            pickLmDate(s.window.get(), QStringLiteral("Teslim tarihi"), today.addDays(5), today, today.addYears(1))));
    }
    return s;
}

// A new scene needs both a branch in makeScene and an entry here; a name without a branch yields
// the empty Scene. The work-payments scene is not in this list, so a test that wants it asks for
// it by name. The list is built on first use and then shared, which makes the returned reference
// valid for the rest of the run.
inline const QStringList &sceneNames()
{
    static const QStringList names{
        QStringLiteral("dashboard"),   QStringLiteral("works"),         QStringLiteral("new-work"),
        QStringLiteral("work-detail"), QStringLiteral("customers"),     QStringLiteral("customer-detail"),
        QStringLiteral("sms"),         QStringLiteral("users"),         QStringLiteral("settings"),
        QStringLiteral("account"),     QStringLiteral("customer-form"), QStringLiteral("user-form"),
        QStringLiteral("confirm"),     QStringLiteral("shortcuts"),     QStringLiteral("date-picker")};
    return names;
}

} // namespace lumora::test
