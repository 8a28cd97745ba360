/*
 * Shows what has been paid on a work and lets the user enter or delete a payment, passing both
 * requests to the callbacks in Actions. The constructor builds the fixed parts once; setWork()
 * then fills them and has to run before pay() does anything. Each setWork() also throws the
 * payment rows away and builds them again through renderList(). setBusy() blocks both requests
 * while one runs, and new figures come in with the next setWork().
 */
#include "features/works/presentation/work_payments_panel.h"

#include "core/format/format.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_combo_box.h"
#include "core/widgets/lm_focus.h"
#include "core/widgets/lm_widgets.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QResizeEvent>

#include <cmath>

namespace lumora {

namespace {

const QString invalidAmountText = QStringLiteral("Geçerli bir tutar girin.");

// The amount field: digits, "." and "," only, with the currency sign inside at its right end.
class AmountEdit : public QLineEdit
{
public:
    AmountEdit()
    {
        // The pattern accepts the empty text and odd ones such as "1,,2" too. QLineEdit emits
        // returnPressed for acceptable text, so Enter still reaches pay(), which judges the
        // amount.
        setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), this));
        setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        // Keeps the typed digits clear of the sign, whose right edge is drawn 16 from the field's.
        setTextMargins(0, 0, 22, 0);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The field paints itself first; it would cover the sign otherwise.
        QLineEdit::paintEvent(event);
        QPainter p(this);
        p.setPen(LmContext::lm(this).inkMuted);
        p.setFont(font());
        p.drawText(rect().adjusted(0, 0, -16, 0), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("₺"));
    }
};

} // namespace

WorkPaymentsPanel::WorkPaymentsPanel(Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("paymentsPanel"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new LmCard(nullptr, 22);
    outer->addWidget(card);
    QVBoxLayout *l = card->contentLayout();
    l->setSpacing(0);

    l->addWidget(new LmLabel(QStringLiteral("Ödemeler"), LmText::heading(18, LmRole::ink)));
    l->addSpacing(6);
    auto *stateLine = new QHBoxLayout;
    stateLine->setSpacing(10);
    m_state = new LmPill(QString(), LmTone::muted);
    m_state->setObjectName(QStringLiteral("paymentState"));
    stateLine->addWidget(m_state, 0, Qt::AlignVCenter);
    m_figures = new LmLabel(QString(), LmText::style(14, 400, LmRole::inkMuted));
    m_figures->setObjectName(QStringLiteral("paymentFigures"));
    stateLine->addWidget(m_figures, 1, Qt::AlignVCenter);
    l->addLayout(stateLine);
    l->addSpacing(14);

    m_listSlot = new QVBoxLayout;
    m_listSlot->setContentsMargins(0, 0, 0, 0);
    l->addLayout(m_listSlot);

    m_entryGap = new QWidget;
    m_entryGap->setFixedHeight(16);
    l->addWidget(m_entryGap);
    m_entry = new QWidget;
    m_entry->setObjectName(QStringLiteral("paymentEntry"));
    m_entryLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_entry);
    m_entryLayout->setContentsMargins(0, 0, 0, 0);
    m_entryLayout->setSpacing(10);

    m_amount = new AmountEdit;
    m_amount->setObjectName(QStringLiteral("paymentAmount"));
    connect(m_amount, &QLineEdit::returnPressed, this, [this] { pay(); });
    m_methodBox = new LmComboBox;
    m_methodBox->setObjectName(QStringLiteral("paymentMethod"));
    // The entries stand in the order of PaymentMethod::all(), and the handler below looks the
    // method up there by the entry's index. Sorting or filtering the entries alone would pick the
    // wrong method.
    for (const PaymentMethod &method : PaymentMethod::all())
        m_methodBox->addItem(method.label(), static_cast<int>(method.value()));
    LmClickCursor::apply(m_methodBox);
    // QComboBox emits activated for the user's choice, not for a change made by code. setWork()
    // leaves m_method as it is, so a chosen method stays for the next payment.
    connect(m_methodBox, &QComboBox::activated, this,
            [this](int index) { m_method = PaymentMethod::all()[static_cast<std::size_t>(index)]; });
    m_payButton = new LmButton(
        QStringLiteral("Ödeme al"), QStringLiteral("plus"), [this] { pay(); }, LmButtonKind::brand, 52);
    m_payButton->setObjectName(QStringLiteral("addPayment"));
    // The fields keep 14 of space under them; so does the button, to stand level with the inputs.
    m_buttonBox = new QWidget;
    auto *buttonLayout = new QVBoxLayout(m_buttonBox);
    buttonLayout->setContentsMargins(0, 0, 0, 14);
    buttonLayout->addStretch(1);
    buttonLayout->addWidget(m_payButton);
    m_entryLayout->addWidget(new LmField(QStringLiteral("Tutar"), m_amount), 1);
    m_entryLayout->addWidget(new LmField(QStringLiteral("Yöntem"), m_methodBox), 1);
    m_entryLayout->addWidget(m_buttonBox, 0);
    l->addWidget(m_entry);
}

QString WorkPaymentsPanel::amountText() const
{
    return m_amount->text();
}

// No thousands separators: 1250 gives "1250" and 1250.5 gives "1250,50", both made of characters
// the field's validator accepts.
QString WorkPaymentsPanel::amountText(double amount)
{
    if (amount != std::round(amount))
        return QString::number(amount, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
    return QString::number(std::round(amount), 'f', 0);
}

void WorkPaymentsPanel::setWork(const WorkDetail &work)
{
    // Stored first, because renderList() reads the payments from it.
    m_work = work;
    const PaymentState state = paymentState(work.total, work.paid);
    m_state->setText(state.label);
    m_state->setTone(state.tone);
    // Nothing is owed on a cancelled work; the lists show no payment state for it either.
    m_state->setVisible(work.status != WorkStatus::cancelled);
    // A paid amount that isn't given counts as 0.
    m_figures->setText(QStringLiteral("ödenen ") + para(work.paid.value_or(0)) + QStringLiteral(" · kalan ")
                       + para(work.remaining()));
    // After a payment the cursor leaves the entry: Enter in the refilled amount would take the rest.
    if (QWidget *focus = QApplication::focusWidget(); focus && m_entry->isAncestorOf(focus))
        lmRestFocus(this);
    m_amount->setText(amountText(work.remaining()));
    // With 300 left the entry shows and offers "300"; at 0 or on a cancelled work it disappears
    // together with the gap above it.
    const bool open = work.remaining() > 0 && work.status != WorkStatus::cancelled;
    m_entryGap->setVisible(open);
    m_entry->setVisible(open);
    renderList();
}

void WorkPaymentsPanel::renderList()
{
    // Later: the click that led here may still be running inside the old list.
    if (m_list) {
        // Qt hands the focus of a hidden widget on to another one, so it is put to rest before the
        // old list goes.
        if (QWidget *focus = QApplication::focusWidget(); focus && m_list->isAncestorOf(focus))
            lmRestFocus(this);
        m_list->hide();
        m_list->deleteLater();
    }
    // The old buttons are forgotten before new ones are made, so setBusy() works on the current
    // list.
    m_deleteButtons.clear();
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("paymentList"));
    auto *l = new QVBoxLayout(list);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    // No work yet and a work without a payments value both read as an empty list and show the same
    // line.
    const QList<Payment> payments = m_work && m_work->payments ? *m_work->payments : QList<Payment>();
    if (payments.isEmpty())
        l->addWidget(new LmLabel(QStringLiteral("Henüz ödeme alınmadı."), LmText::style(14, 400, LmRole::inkMuted)));
    for (const Payment &payment : payments) {
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("payment-%1").arg(payment.id));
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 6, 0, 6);
        row->setSpacing(12);
        row->addWidget(new LmIconBox(QStringLiteral("wallet"), 38, LmInk(LmRole::okBg), LmInk(LmRole::okFg)));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *amount = new LmLabel(para(payment.amount), LmText::style(15, 700, LmRole::ink));
        amount->setObjectName(QStringLiteral("paymentAmountText"));
        texts->addWidget(amount);
        texts->addWidget(new LmLabel(payment.method.label() + QStringLiteral(" · ") + tarihSaat(payment.createdAt),
                                     LmText::style(12.5, 400, LmRole::inkMuted)));
        row->addLayout(texts, 1);
        if (m_actions.deletePayment) {
            auto *remove
                = new LmIconButton(QStringLiteral("trash"), 18, QStringLiteral("Ödemeyi sil"), LmInk(LmRole::inkMuted));
            remove->setObjectName(QStringLiteral("deletePayment-%1").arg(payment.id));
            // The list can be rebuilt after setBusy(true) has passed, so a new button has to start
            // in the right state by itself.
            remove->setEnabled(!m_busy);
            // The payment is captured by value: the list this loop runs over is gone by the time
            // of the click.
            connect(remove, &QAbstractButton::clicked, this, [this, payment] {
                if (!m_busy)
                    m_actions.deletePayment(payment);
            });
            row->addWidget(remove, 0, Qt::AlignVCenter);
            m_deleteButtons.append(remove);
        }
        l->addWidget(line);
    }
    m_list = list;
    m_listSlot->addWidget(list);
}

// The amount and the method stay editable while busy. Enter in the amount does nothing then,
// because pay() checks m_busy itself.
void WorkPaymentsPanel::setBusy(bool busy)
{
    m_busy = busy;
    m_payButton->setBusy(busy);
    for (const QPointer<QWidget> &button : std::as_const(m_deleteButtons)) {
        if (button)
            button->setEnabled(!busy);
    }
}

void WorkPaymentsPanel::pay()
{
    if (m_busy || !m_work)
        return;
    // Zero and negative amounts are refused along with text that gives no number. The typed text
    // stays in the field, so it can be corrected.
    const std::optional<double> amount = tutarCoz(m_amount->text());
    // Also refuses an amount too large to be a number: it could not be sent.
    if (!amount || !(*amount > 0) || !std::isfinite(*amount)) {
        m_actions.refuse(LmMessage{invalidAmountText, LmTone::err});
        return;
    }
    m_actions.pay(m_method, *amount);
}

void WorkPaymentsPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A width of 480 still gives one line; 479 stacks the fields.
    const bool oneLine = event->size().width() >= lineWidth;
    // The direction is changed in place, so the same fields keep their text and focus across a
    // resize.
    m_entryLayout->setDirection(oneLine ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Stacked, the 14 under each field already parts them; the button then closes the column.
    m_entryLayout->setSpacing(oneLine ? 10 : 0);
    m_buttonBox->layout()->setContentsMargins(0, 0, 0, oneLine ? 14 : 0);
}

} // namespace lumora
