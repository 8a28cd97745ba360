/*
 * Holds two independent tables of screen factories, looked up by section id; registering an id
 * again replaces its factory, and an unknown id gives an empty function that must be tested before
 * calling.
 */
#include "features/shell/section_screens.h"

namespace lumora {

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
