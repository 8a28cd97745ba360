#include "features/works/presentation/tag_offer_bar.h"

#include "core/format/format.h"
#include "core/widgets/lm_widgets.h"

#include <QBoxLayout>

namespace lumora {

TagOfferBar::TagOfferBar(std::function<void()> onPrint, std::function<void()> onLater, QWidget *parent)
    : LmCard(nullptr, 16, parent)
{
    setObjectName(QStringLiteral("tagOffer"));
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new LmIcon(QStringLiteral("scissors"), 20, LmInk(LmColors::brand)), 0, Qt::AlignVCenter);
    m_text = new LmLabel(QString(), LmText::style(14.5, 600));
    m_text->setObjectName(QStringLiteral("tagOfferText"));
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    auto *later = new LmButton(
        QStringLiteral("Şimdi değil"), QString(),
        [onLater] {
            if (onLater)
                onLater();
        },
        LmButtonKind::ghost, 38);
    later->setObjectName(QStringLiteral("tagOfferLater"));
    m_print = new LmButton(
        QStringLiteral("Etiket yazdır"), QStringLiteral("printer"),
        [onPrint] {
            if (onPrint)
                onPrint();
        },
        LmButtonKind::brand, 38);
    m_print->setObjectName(QStringLiteral("tagOfferPrint"));
    row->addWidget(later, 0, Qt::AlignVCenter);
    row->addWidget(m_print, 0, Qt::AlignVCenter);
    setChild(content);
    setTagCount(0);
}

void TagOfferBar::setTagCount(int count)
{
    m_text->setText(QStringLiteral("Parçalara etiket yazdırılsın mı? (") + sayi(count) + QStringLiteral(" etiket)"));
}

void TagOfferBar::setBusy(bool busy)
{
    m_print->setBusy(busy);
}

} // namespace lumora
