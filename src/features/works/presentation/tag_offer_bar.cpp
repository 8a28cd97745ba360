/*
 * Builds a card that asks whether to print garment tags and passes the answer to one of two
 * callbacks. The print button, Return and Enter all end in the same click, so they share one path.
 * The owner supplies the tag count and the busy state and decides when the card is visible. On a
 * resize the card only rearranges its question and buttons.
 */
#include "features/works/presentation/tag_offer_bar.h"

#include "core/format/format.h"
#include "core/widgets/lm_widgets.h"

#include <QBoxLayout>
#include <QResizeEvent>
#include <QShortcut>

namespace lumora {

TagOfferBar::TagOfferBar(std::function<void()> onPrint, std::function<void()> onLater, QWidget *parent)
    : LmCard(nullptr, 16, parent)
{
    setObjectName(QStringLiteral("tagOffer"));
    auto *content = new QWidget;
    m_row = new QBoxLayout(QBoxLayout::LeftToRight, content);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(12);
    auto *question = new QHBoxLayout;
    question->setSpacing(12);
    question->addWidget(new LmIcon(QStringLiteral("scissors"), 20, LmInk(LmColors::brand)), 0, Qt::AlignVCenter);
    m_text = new LmLabel(QString(), LmText::style(14.5, 600));
    m_text->setObjectName(QStringLiteral("tagOfferText"));
    question->addWidget(m_text, 1, Qt::AlignVCenter);
    m_row->addLayout(question, 1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto *later = new LmButton(
        QStringLiteral("Şimdi değil"), QString(),
        [onLater] {
            // An empty callback makes the button do nothing; calling an empty std::function would
            // throw.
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
    buttons->addWidget(later);
    buttons->addWidget(m_print);
    m_row->addLayout(buttons);
    setChild(content);
    // Needs m_text, so it comes after the label is made; it gives the question a text until the
    // owner sets the real count.
    setTagCount(0);
    // With the focus in the bar, Enter prints (Space already presses the focused button).
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto *enter = new QShortcut(QKeySequence(key), this);
        // The default window context would also catch Enter pressed in other fields of the same
        // window.
        enter->setContext(Qt::WidgetWithChildrenShortcut);
        connect(enter, &QShortcut::activated, this, [this] {
            if (m_print->isEnabled())
                m_print->click();
        });
    }
}

void TagOfferBar::setTagCount(int count)
{
    m_text->setText(QStringLiteral("Parçalara etiket yazdırılsın mı? (") + sayi(count) + QStringLiteral(" etiket)"));
}

void TagOfferBar::resizeEvent(QResizeEvent *event)
{
    // Narrow: the question above, the buttons under it at the right.
    const auto direction = event->size().width() < narrowWidth ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // A width of 560 still keeps one row, 559 stacks the two parts.
    if (m_row->direction() != direction)
        m_row->setDirection(direction);
    LmCard::resizeEvent(event);
}

void TagOfferBar::setBusy(bool busy)
{
    m_print->setBusy(busy);
}

} // namespace lumora
