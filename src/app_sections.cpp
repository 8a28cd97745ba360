/*
 * Builds the table that tells the shell how to create the screen, and for some sections the detail
 * view, of a section. A factory runs when the shell asks for it, takes repositories, user, state
 * and callbacks from the context, and returns null if a repository it needs is missing. Screens
 * report back through those callbacks: in-progress counts, changed works, a new business name or a
 * sign-out.
 */
#include "app_sections.h"

#include "app_repositories.h"
#include "features/account/presentation/account_screen.h"
#include "features/customers/presentation/customer_detail_screen.h"
#include "features/customers/presentation/customers_screen.h"
#include "features/dashboard/presentation/dashboard_page.h"
#include "features/settings/presentation/settings_screen.h"
#include "features/sms/presentation/sms_screen.h"
#include "features/users/presentation/users_screen.h"
#include "features/works/presentation/day_report_pdf.h"
#include "features/works/presentation/new_work_screen.h"
#include "features/works/presentation/work_detail_screen.h"
#include "features/works/presentation/works_screen.h"

namespace lumora {

namespace {

// The pointer is taken by value so that the coroutine frame keeps the repository alive while the
// request is pending.
QCoro::Task<std::optional<int>> countInProgress(std::shared_ptr<WorksRepository> works)
{
    // No value means the count is unknown, which differs from a count of 0.
    if (!works)
        co_return std::nullopt;
    QCoro::Task<WorksPage> asking = works->list(WorkFilter::inProgress, 1, QString());
    const WorksPage page = co_await std::move(asking);
    // The number comes from the counts that accompany the page, not from its rows, so asking for
    // page 1 is enough.
    co_return int(page.count(WorkFilter::inProgress));
}

} // namespace

// The factories capture nothing from this function, so the table stays valid after it returns.
// Inside them, callbacks handed on to a screen are captured by copy, because the context is only a
// reference for the length of the call.
SectionScreens standardSections()
{
    SectionScreens t;
    // One line per screen; the screen's constructor takes its own inputs out of the context.

    // genel
    t.setScreen(section::genel, [](const SectionContext &c) -> QWidget * {
        if (!c.repositories || !c.repositories->dashboard)
            return nullptr;
        // Stays empty for a user without the "isler" permission, and the dashboard then gets no
        // way to open a work. Otherwise the wrapper adds an empty notice, so a work opened from
        // here does not offer its tags.
        std::function<void(std::int64_t)> openWork;
        if (c.user.can(QStringLiteral("isler")))
            openWork = [open = c.openWork](std::int64_t id) { open(id, std::nullopt); };
        // The dashboard's summary feeds the same in-progress count as the works list, so visiting
        // either one refreshes it.
        return new DashboardPage(
            c.repositories->dashboard, c.user, c.open, c.onLogout,
            [set = c.setInProgressCount](const DashboardSummary &s) {
                if (set)
                    set(int(s.inProgress));
            },
            openWork);
    });

    // isler (list, and the work detail over it)
    t.setScreen(section::isler, [](const SectionContext &c) -> QWidget * {
        if (!c.repositories || !c.repositories->works)
            return nullptr;
        auto *works = new WorksScreen(
            c.repositories->works, c.user, c.state.worksReload,
            // Only pages without a search come here (a search's counts are its own).
            [set = c.setInProgressCount](const WorksPage &page) {
                if (set)
                    set(int(page.count(WorkFilter::inProgress)));
            },
            [open = c.openWork](const WorkListItem &item) {
                if (open)
                    open(item.id, std::nullopt);
            },
            c.onLogout);
        // The business name is read when the screen is built, not at the moment of printing.
        works->setDayReport(c.repositories->dayReports,
                            DayReportPdf::printer(c.services.printerSetup, c.user.businessName()));
        return works;
    });
    t.setDetail(section::isler, [](const SectionContext &c) -> QWidget * {
        if (!c.repositories || !c.repositories->works)
            return nullptr; // a shell without repositories (tests) shows its placeholder
        // Without an open work the id passed is 0, whereas the customer detail below returns null
        // in that case. The repository is handed over as an object rather than a shared pointer,
        // so the screen gets no share in its ownership.
        auto *detail = new WorkDetailScreen(*c.repositories->works, c.user, c.state.openWorkId.value_or(0), c.closeWork,
                                            c.onLogout, c.state.workNotice,
                                            WorkDetailScreen::receiptPrinter(c.services.printerSetup));
        detail->setOnChanged(c.worksChanged);
        // The tag printer has to be in place before offerTags() below, which may run while the
        // detail is still being set up.
        detail->setPrintTags(WorkDetailScreen::tagPrinter(c.services.printerSetup));
        // Opened with the server's notice: the work was just taken in, so its tags are offered.
        if (c.state.workNotice)
            detail->offerTags();
        return detail;
    });

    // yeni-is
    t.setScreen(section::yeniIs, [](const SectionContext &c) -> QWidget * {
        // Taking in a work needs both repositories, so one missing is enough to give no screen.
        if (!c.repositories || !c.repositories->works || !c.repositories->customers)
            return nullptr;
        return new NewWorkScreen(
            c.repositories->works, c.repositories->customers,
            [open = c.openWork, changed = c.worksChanged](const WorkUpdate &update) {
                // The change is announced before the detail opens, so the reload is already
                // requested when the user leaves this screen. Both callbacks are optional and
                // tested separately.
                if (changed)
                    changed();
                // A notice marks the detail as just taken in (it offers the tags); a server that
                // sends none gets the client's own.
                if (open)
                    open(update.work.id,
                         update.notice.value_or(LmMessage{QStringLiteral("İş kaydedildi."), LmTone::ok}));
            },
            c.onLogout, c.state.newWorkCustomer);
    });

    // musteriler (list, and the customer detail over it)
    t.setScreen(section::musteriler, [](const SectionContext &c) -> QWidget * {
        if (!c.repositories || !c.repositories->customers)
            return nullptr;
        return new CustomersScreen(*c.repositories->customers, c.user, c.openCustomer, c.onLogout,
                                   c.state.customersReload);
    });
    t.setDetail(section::musteriler, [](const SectionContext &c) -> QWidget * {
        // The id is dereferenced below, so a missing one must end here.
        if (!c.repositories || !c.repositories->customers || !c.state.openCustomerId)
            return nullptr;
        // Works opened from a customer carry no notice, so they count as existing ones and not as
        // just taken in.
        return new CustomerDetailScreen(
            *c.repositories->customers, c.user, *c.state.openCustomerId, c.closeCustomer,
            [open = c.openWork](std::int64_t id) { open(id, std::nullopt); }, c.newWorkFor, c.onLogout,
            c.state.customerNotice);
    });

    // sms
    t.setScreen(section::sms, [](const SectionContext &c) -> QWidget * {
        if (!c.repositories || !c.repositories->sms)
            return nullptr;
        return new SmsScreen(c.repositories->sms, c.onLogout);
    });

    // kullanicilar
    t.setScreen(section::kullanicilar, [](const SectionContext &c) -> QWidget * {
        if (!c.repositories || !c.repositories->users)
            return nullptr;
        return new UsersScreen(c.repositories->users, c.onLogout);
    });

    // ayarlar
    t.setScreen(section::ayarlar, [](const SectionContext &c) -> QWidget * {
        if (!c.repositories || !c.repositories->settings)
            return nullptr;
        // Only the settings repository is required; the startup and printer services are passed on
        // as they are, even when null.
        auto *screen
            = new SettingsScreen(c.repositories->settings, c.onLogout, c.services.startup, c.services.printerSetup);
        // Only the saved business name is passed on, so the shell can show the new one without a
        // new sign-in.
        screen->setOnSaved([changed = c.businessNameChanged](const BusinessSettings &saved) {
            if (changed)
                changed(saved.firmaAdi);
        });
        return screen;
    });

    // hesabim
    t.setScreen(section::hesabim, [](const SectionContext &c) -> QWidget * {
        if (!c.repositories || !c.repositories->account)
            return nullptr;
        return new AccountScreen(c.repositories->account, c.onLogout);
    });

    // The sidebar's badge counts the whole shop, whatever a list's search shows.
    t.setInProgressCounter(
        [](const SectionContext &c) { return countInProgress(c.repositories ? c.repositories->works : nullptr); });

    // The counter set above also copes with a missing bundle: it passes a null repository on and
    // so yields no count, rather than 0.
    return t;
}

} // namespace lumora
