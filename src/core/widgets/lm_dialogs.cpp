#include "core/widgets/lm_dialogs.h"

#include "core/widgets/lm_widgets.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <QCoreApplication>

namespace lumora {

namespace {
// The card of a dialog: `surface`, 1 px `line`, radius 24.
class DialogCard : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override { LmCard::paintFace(this, LmSize::dialogRadius); }
};
} // namespace

LmDialog::LmDialog(QWidget *parent, int maxWidth, int edgeMargin)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), m_card(new DialogCard(this)),
      m_window(parent ? parent->window() : nullptr), m_maxWidth(maxWidth), m_edgeMargin(edgeMargin)
{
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

void LmDialog::settle(int result)
{
    if (m_answer->result)
        return;
    m_answer->result = result;
    if (!m_answer->waiter)
        return;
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
    if (watched == m_window && (event->type() == QEvent::Resize || event->type() == QEvent::Move) && isVisible())
        coverWindow();
    return QDialog::eventFilter(watched, event);
}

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

namespace {
struct AnswerAwaiter
{
    std::shared_ptr<LmDialog::Answer> answer;
    bool await_ready() const noexcept { return answer->result.has_value(); }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { answer->waiter = waiter; }
    int await_resume() const noexcept { return answer->result.value_or(QDialog::Rejected); }
};
} // namespace

QCoro::Task<int> lmAwaitDialog(LmDialog *dialog)
{
    if (!dialog)
        co_return QDialog::Rejected;
    // A named awaiter: GCC 12 may destroy a temporary inside a co_await expression twice.
    AnswerAwaiter awaiter{dialog->answerState()};
    dialog->open();
    const int result = co_await awaiter;
    co_return result;
}

QCoro::Task<bool> confirmLm(QWidget *context, QString confirmLabel, QString message, QString title, bool danger)
{
    auto *dialog = new LmDialog(context, 420, 20);
    dialog->setObjectName(QStringLiteral("confirmDialog"));
    auto *l = new QVBoxLayout(dialog->card());
    l->setContentsMargins(24, 24, 24, 20);
    l->setSpacing(0);
    auto *titleText = new LmLabel(title, LmText::heading(20, LmRole::ink), dialog->card());
    titleText->setObjectName(QStringLiteral("confirmTitle"));
    l->addWidget(titleText);
    l->addSpacing(8);
    auto *messageText = new LmLabel(message, LmText::style(14, 400, LmRole::inkMuted, 1.45), dialog->card());
    messageText->setObjectName(QStringLiteral("confirmMessage"));
    l->addWidget(messageText);
    l->addSpacing(20);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    auto *cancel = new LmButton(QStringLiteral("Vazgeç"), {}, [dialog] { dialog->reject(); }, LmButtonKind::ghost, 42,
                                dialog->card());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto *confirm = new LmButton(confirmLabel, {}, [dialog] { dialog->accept(); },
                                 danger ? LmButtonKind::danger : LmButtonKind::brand, 42, dialog->card());
    confirm->setObjectName(QStringLiteral("confirmButton"));
    row->addWidget(cancel, 1);
    row->addWidget(confirm, 1);
    l->addLayout(row);
    const int result = co_await lmAwaitDialog(dialog);
    co_return result == QDialog::Accepted;
}

} // namespace lumora
