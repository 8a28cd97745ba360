#include "features/shell/section_screens.h"

#include "app_repositories.h"
#include "features/shell/menu_items.h"
#include "features/works/presentation/work_detail_screen.h"

namespace lumora {

SectionScreens SectionScreens::standard()
{
    SectionScreens t;
    // One line per screen; the screen's constructor takes its own inputs out of the context.

    // genel

    // isler (list, and the work detail over it)
    t.setDetail(section::isler, [](const SectionContext &c) -> QWidget * {
        if (!c.repositories || !c.repositories->works)
            return nullptr; // a shell without repositories (tests) shows its placeholder
        return new WorkDetailScreen(*c.repositories->works, c.user, c.state.openWorkId.value_or(0), c.closeWork,
                                    c.onLogout, c.state.workNotice,
                                    WorkDetailScreen::receiptPrinter(c.services.printerSetup));
    });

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
