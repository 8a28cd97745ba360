#include "features/shell/section_screens.h"

#include "app_repositories.h"
#include "features/customers/presentation/customer_detail_screen.h"
#include "features/customers/presentation/customers_screen.h"
#include "features/dashboard/presentation/dashboard_page.h"
#include "features/shell/menu_items.h"

namespace lumora {

SectionScreens SectionScreens::standard()
{
    SectionScreens t;
    // One line per screen; the screen's constructor takes its own inputs out of the context.

    // genel
    t.setScreen(section::genel, [](const SectionContext &c) -> QWidget * {
        if (!c.repositories || !c.repositories->dashboard)
            return nullptr;
        std::function<void(std::int64_t)> openWork;
        if (c.user.can(QStringLiteral("isler")))
            openWork = [open = c.openWork](std::int64_t id) { open(id, std::nullopt); };
        return new DashboardPage(
            c.repositories->dashboard, c.user, c.open, c.onLogout,
            [set = c.setInProgressCount](const DashboardSummary &s) {
                if (set)
                    set(int(s.inProgress));
            },
            openWork);
    });

    // isler (list, and the work detail over it)

    // yeni-is

    // musteriler (list, and the customer detail over it)
    t.setScreen(section::musteriler, [](const SectionContext &c) -> QWidget * {
        if (!c.repositories || !c.repositories->customers)
            return nullptr;
        return new CustomersScreen(*c.repositories->customers, c.user, c.openCustomer, c.onLogout,
                                   c.state.customersReload);
    });
    t.setDetail(section::musteriler, [](const SectionContext &c) -> QWidget * {
        if (!c.repositories || !c.repositories->customers || !c.state.openCustomerId)
            return nullptr;
        return new CustomerDetailScreen(
            *c.repositories->customers, c.user, *c.state.openCustomerId, c.closeCustomer,
            [open = c.openWork](std::int64_t id) { open(id, std::nullopt); }, c.newWorkFor, c.onLogout,
            c.state.customerNotice);
    });

    // sms

    // kullanicilar

    // ayarlar

    // hesabim

    return t;
}

void SectionScreens::setScreen(const QString &sectionId, SectionFactory factory)
{
    m_screens.insert(sectionId, std::move(factory));
}

void SectionScreens::setDetail(const QString &sectionId, SectionFactory factory)
{
    m_details.insert(sectionId, std::move(factory));
}

SectionFactory SectionScreens::screen(const QString &sectionId) const
{
    return m_screens.value(sectionId);
}

SectionFactory SectionScreens::detail(const QString &sectionId) const
{
    return m_details.value(sectionId);
}

} // namespace lumora
