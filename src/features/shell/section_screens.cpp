#include "features/shell/section_screens.h"

#include "app_repositories.h"
#include "features/shell/menu_items.h"
#include "features/sms/presentation/sms_screen.h"
#include "features/users/presentation/users_screen.h"

namespace lumora {

SectionScreens SectionScreens::standard()
{
    SectionScreens t;
    // One line per screen; the screen's constructor takes its own inputs out of the context.

    // genel

    // isler (list, and the work detail over it)

    // yeni-is

    // musteriler (list, and the customer detail over it)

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
