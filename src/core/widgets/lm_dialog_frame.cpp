/*
 * Covers the parent's window with a dimmed layer, centres a card on it and reduces the ways of
 * closing to one recorded answer. Closing runs through done(), which passes the result to
 * settle(); the destructor settles as Rejected when nothing did before. The answer sits in a
 * shared Answer that an awaiting coroutine can hold too, so it stays readable after the widget is
 * gone. Geometry starts in coverWindow(), which sizes the layer, and ends in placeCard(), which
 * depends on that size. LmDialogFrame fills the card with a header, a scrolling body and a row of
 * actions.
 */
#include "core/widgets/lm_dialog_frame.h"

#include "core/widgets/lm_icons.h"
#include "core/widgets/lm_item_layout.h"
#include "core/widgets/lm_metrics.h"
#include "core/widgets/lm_paint.h"
#include "core/widgets/lm_surfaces.h"
#include "core/widgets/lm_text.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lumora {

namespace {
// The card of a dialog: `surface`, 1 px `line`, radius 24.
class DialogCard : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override { LmCard::paintFace(this, LmMetrics::dialog.radius); }
};
} // namespace

LmDialog::LmDialog(QWidget *parent, int maxWidth, int edgeMargin)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
    , m_card(new DialogCard(this))
    , m_window(parent ? parent->window() : nullptr)
    , m_maxWidth(maxWidth)
    , m_edgeMargin(edgeMargin)
{
    // The layer is a top-level window of its own; without this its half-transparent fill would not
    // let the window below show through.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowModality(Qt::WindowModal);
    m_card->setObjectName(QStringLiteral("dialogCard"));
    if (m_window)
        m_window->installEventFilter(this);
}

LmDialog::~LmDialog()
{
    // Someone awaiting this dialog must never wait forever.
    settle(QDialog::Rejected);
}

// Records the first result and wakes the waiter, if there is one; later calls change nothing. With
// no waiter yet the result is just stored, and an awaiter that comes later finds it ready.
void LmDialog::settle(int result)
{
    if (m_answer->result)
        return;
    m_answer->result = result;
    if (!m_answer->waiter)
        return;
    // The queued call resumes the coroutine outside the click or destructor now running. It holds
    // the Answer rather than the dialog, which may be deleted first, and std::exchange empties the
    // handle so that it is resumed once.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [answer = m_answer] {
            if (auto waiter = std::exchange(answer->waiter, {}))
                waiter.resume();
        },
        Qt::QueuedConnection);
}

void LmDialog::done(int result)
{
    // The base call hides the dialog and emits Qt's own signals. A repeated done() then stops at
    // the check below, so answered() and deleteLater() are not repeated.
    QDialog::done(result);
    if (m_answer->result)
        return;
    settle(result);
    Q_EMIT answered(result);
    deleteLater();
}

void LmDialog::coverWindow()
{
    if (m_window)
        setGeometry(QRect(m_window->mapToGlobal(QPoint(0, 0)), m_window->size()));
}

void LmDialog::showEvent(QShowEvent *event)
{
    coverWindow();
    // Called directly because a layer that already has the window's size gets no new resize event
    // from coverWindow().
    placeCard();
    QDialog::showEvent(event);
}

void LmDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeCard();
}

bool LmDialog::eventFilter(QObject *watched, QEvent *event)
{
    // A hidden layer need not follow the window, since showEvent() fits it again.
    if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::Move) && isVisible())
        coverWindow();
    return QDialog::eventFilter(watched, event);
}

// Centres the card at its largest allowed width. With a maximum of 520 and a margin of 16, a layer
// 400 wide gives min(520, 368) = 368 at x = 16, and one 1000 wide gives 520 at x = 240.
void LmDialog::placeCard()
{
    const int width = std::max(0, std::min(m_maxWidth, this->width() - 2 * m_edgeMargin));
    QLayout *layout = m_card->layout();
    int height = 0;
    if (layout) {
        layout->activate();
        height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
        height = std::max(height, layout->totalMinimumSize().height());
    }
    // Content taller than the layer is cut to the space between the margins; in LmDialogFrame the
    // scroll area, which has the stretch, takes up the loss.
    height = std::min(height, this->height() - 2 * m_edgeMargin);
    m_card->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, std::max(0, height));
}

void LmDialog::mousePressEvent(QMouseEvent *event)
{
    // A click on the dimmed layer outside the card closes the dialog without an answer.
    if (!m_card->geometry().contains(event->position().toPoint())) {
        reject();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void LmDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 0x73));
}

// --- LmDialogFrame ---------------------------------------------------------------------------

LmDialogFrame::LmDialogFrame(QWidget *parent, const QString &title, const QString &subtitle, int maxWidth)
    : LmDialog(parent, maxWidth, LmMetrics::dialog.edge)
{
    constexpr const LmDialogMetrics &m = LmMetrics::dialog;
    auto *outer = new QVBoxLayout(card());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *header = new QWidget(card());
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(m.headerLeft, m.headerTop, m.headerRight, m.headerBottom);
    headerRow->setSpacing(m.headerGap);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto *titleText = new LmLabel(title, m.title(), header);
    titleText->setObjectName(QStringLiteral("dialogTitle"));
    titles->addWidget(titleText);
    if (!subtitle.isEmpty())
        titles->addWidget(new LmLabel(subtitle, m.subtitle(), header));
    headerRow->addLayout(titles, 1);
    m_closeButton
        = new LmIconButton(QStringLiteral("x"), m.close, QStringLiteral("Kapat"), LmInk(LmRole::inkMuted), header);
    m_closeButton->setObjectName(QStringLiteral("dialogClose"));
    connect(m_closeButton, &QAbstractButton::clicked, this, &QDialog::reject);
    headerRow->addWidget(m_closeButton, 0, Qt::AlignTop);
    outer->addWidget(header);

    auto *scroll = new QScrollArea(card());
    scroll->setObjectName(QStringLiteral("dialogBodyScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lmSeeThrough(scroll);
    auto *bodyWidget = new QWidget;
    m_body = new QVBoxLayout(bodyWidget);
    m_body->setContentsMargins(m.bodyX, m.bodyY, m.bodyX, m.bodyY);
    m_body->setSpacing(0);
    scroll->setWidget(bodyWidget);
    // setWidget turns the filling on: the body would be a strip of the window's colour on the card.
    bodyWidget->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);

    m_actions = new QWidget(card());
    m_actions->setObjectName(QStringLiteral("dialogActions"));
    auto *actionsBox = new QVBoxLayout(m_actions);
    actionsBox->setContentsMargins(m.bodyX, m.actionsTop, m.bodyX, m.actionsBottom);
    auto *wrap = new QWidget(m_actions);
    new LmFlowLayout(wrap, m.actionGap, Qt::AlignRight);
    wrap->setSizePolicy(hfwPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
    actionsBox->addWidget(wrap);
    outer->addWidget(m_actions);
    m_actions->hide();
}

void LmDialogFrame::addBody(QWidget *widget)
{
    m_body->addWidget(widget);
}

void LmDialogFrame::addAction(QWidget *action)
{
    // The unnamed search returns the first direct child of m_actions, which is the wrapping row
    // made in the constructor. A widget added before that row would be taken instead.
    QWidget *wrap = m_actions->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    action->setParent(wrap);
    wrap->layout()->addWidget(action);
    m_actions->show();
}

} // namespace lumora
