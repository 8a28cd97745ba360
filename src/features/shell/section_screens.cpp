#include "features/shell/section_screens.h"

#include "app_repositories.h"
#include "features/shell/menu_items.h"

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
