#include "core/widgets/lm_dialogs.h"

#include "core/widgets/lm_buttons.h"
#include "core/widgets/lm_metrics.h"
#include "core/widgets/lm_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace lumora {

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
    constexpr const LmConfirmMetrics &m = LmMetrics::confirm;
    auto *dialog = new LmDialog(context, m.width, m.edge);
    dialog->setObjectName(QStringLiteral("confirmDialog"));
    auto *l = new QVBoxLayout(dialog->card());
    l->setContentsMargins(m.paddingX, m.paddingTop, m.paddingX, m.paddingBottom);
    l->setSpacing(0);
    auto *titleText = new LmLabel(title, m.title(), dialog->card());
    titleText->setObjectName(QStringLiteral("confirmTitle"));
    l->addWidget(titleText);
    l->addSpacing(m.messageGap);
    auto *messageText = new LmLabel(message, m.message(), dialog->card());
    messageText->setObjectName(QStringLiteral("confirmMessage"));
    l->addWidget(messageText);
    l->addSpacing(m.buttonsGap);
    auto *row = new QHBoxLayout;
    row->setSpacing(m.buttonGap);
    auto *cancel = new LmButton(
        QStringLiteral("Vazgeç"), {}, [dialog] { dialog->reject(); }, LmButtonKind::ghost, m.buttonHeight,
        dialog->card());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto *confirm = new LmButton(
        confirmLabel, {}, [dialog] { dialog->accept(); }, danger ? LmButtonKind::danger : LmButtonKind::brand,
        m.buttonHeight, dialog->card());
    confirm->setObjectName(QStringLiteral("confirmButton"));
    row->addWidget(cancel, 1);
    row->addWidget(confirm, 1);
    l->addLayout(row);
    const int result = co_await lmAwaitDialog(dialog);
    co_return result == QDialog::Accepted;
}

} // namespace lumora
