/*
 * Lets a coroutine open a dialog and continue with its answer, and builds the confirmation and
 * save dialogs on that. In both cases the answer lives in a shared state apart from the dialog:
 * the dialog's closing or destruction settles it, and the awaiter reads it. The waiter is stored
 * before control returns to the event loop and is resumed by a queued call, so code after the
 * co_await must not touch the dialog, which may be gone by then.
 */
#include "core/widgets/lm_dialogs.h"

#include "core/widgets/lm_buttons.h"
#include "core/widgets/lm_metrics.h"
#include "core/widgets/lm_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace lumora {

namespace {
// Bridges co_await to LmDialog::Answer. If the result is already there the coroutine does not
// suspend; otherwise its handle is stored for LmDialog::settle(). There is room for one handle, so
// a second simultaneous waiter would replace the first.
struct AnswerAwaiter
{
    std::shared_ptr<LmDialog::Answer> answer;
    bool await_ready() const noexcept { return answer->result.has_value(); }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { answer->waiter = waiter; }
    int await_resume() const noexcept { return answer->result.value_or(QDialog::Rejected); }
};
// The answer of a save dialog, kept apart from the dialog: the dialog may be deleted the moment
// it closes (its window closing, a delete-on-close), and the waiter must still resume.
struct PathAnswer
{
    // Kept apart from `path`, because an empty path is also a valid final answer: the user
    // cancelled.
    bool settled = false;
    std::optional<QString> path;
    std::coroutine_handle<> waiter;

    // The first call wins. `self` must be the shared pointer to this very object: the queued
    // lambda keeps it alive until the waiter has resumed, even when the dialog's connections have
    // already dropped theirs.
    void settle(std::optional<QString> chosen, const std::shared_ptr<PathAnswer> &self)
    {
        if (settled)
            return;
        settled = true;
        path = std::move(chosen);
        if (!waiter)
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (auto w = std::exchange(self->waiter, {}))
                    w.resume();
            },
            Qt::QueuedConnection);
    }
};

struct PathAwaiter
{
    std::shared_ptr<PathAnswer> answer;
    bool await_ready() const noexcept { return answer->settled; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { answer->waiter = waiter; }
    std::optional<QString> await_resume() const { return answer->path; }
};
} // namespace

QCoro::Task<int> lmAwaitDialog(LmDialog *dialog)
{
    if (!dialog)
        co_return QDialog::Rejected;
    // A named awaiter: GCC 12 may destroy a temporary inside a co_await expression twice.
    AnswerAwaiter awaiter{dialog->answerState()};
    // The awaiter took its share of the answer above, so nothing after this line needs the dialog
    // to exist.
    dialog->open();
    const int result = co_await awaiter;
    co_return result;
}

// Both buttons end in LmDialog::done(), so the dialog deletes itself and is not deleted here. Only
// Accepted gives true; a click outside the card or the window's destruction arrives as Rejected.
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

QString lmExportFolder()
{
    // The reported documents path may not exist on disk, so it is checked before use.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir(documents).exists())
        return documents;
    return QDir::homePath();
}

QCoro::Task<std::optional<QString>> lmAskSavePath(QWidget *context, QString title, QString fileName, QString filter,
                                                  QString suffix, QString objectName)
{
    auto *dialog = new QFileDialog(context ? context->window() : nullptr, title,
                                   QDir(lmExportFolder()).filePath(fileName), filter);
    dialog->setObjectName(objectName);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(suffix);
    dialog->setWindowModality(Qt::WindowModal);
    auto answer = std::make_shared<PathAnswer>();
    // The chosen file is read while the dialog still exists, inside its own signal.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer](int result) {
        const QStringList files = dialog->selectedFiles();
        answer->settle(
            result == QDialog::Accepted && !files.isEmpty() ? std::optional(files.constFirst()) : std::nullopt, answer);
        dialog->deleteLater();
    });
    // Covers a dialog destroyed without finishing, for example together with its parent window;
    // otherwise the coroutine would stay suspended. After a normal finish the answer is already
    // settled and this does nothing.
    QObject::connect(dialog, &QObject::destroyed, [answer] { answer->settle(std::nullopt, answer); });
    PathAwaiter awaiter{answer};
    dialog->open();
    std::optional<QString> path = co_await awaiter;
    co_return path;
}

} // namespace lumora
