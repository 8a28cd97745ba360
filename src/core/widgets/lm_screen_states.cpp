/*
 * Switches a screen between a spinner, a failure notice and its content, held as pages of one
 * stacked widget. The spinner page is built once, while the notice is built anew for each failure
 * so that it carries the current message. lmUntilIdle() stands apart from the stack and only waits
 * on a task.
 */
#include "core/widgets/lm_screen_states.h"

#include "core/widgets/lm_screen_task.h"
#include "core/widgets/lm_widgets.h"

#include <QCoroSignal>
#include <QPointer>
#include <QVBoxLayout>

namespace lumora {

QCoro::Task<> lmUntilIdle(LmScreenTask *task)
{
    QPointer<LmScreenTask> watched(task);
    // runningChanged also fires when a run starts, so the state is tested again after each
    // wake-up. A null or idle task completes at once.
    while (watched && watched->isRunning())
        co_await qCoro(watched.data(), &LmScreenTask::runningChanged);
}

LmScreenStates::LmScreenStates(const QString &failedTitle, std::function<void()> retry, QWidget *content,
                               QWidget *parent)
    : QStackedWidget(parent)
    , m_failedTitle(failedTitle)
    , m_retry(std::move(retry))
    , m_content(content)
{
    m_loading = new QWidget;
    auto *loadingLayout = new QVBoxLayout(m_loading);
    auto *spinner = new LmSpinner(32, 3, LmInk(LmColors::brand));
    spinner->setObjectName(QStringLiteral("loadingIndicator"));
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    addWidget(m_loading);

    m_failed = new QWidget;
    m_failed->setObjectName(QStringLiteral("loadFailed"));
    new QVBoxLayout(m_failed);
    addWidget(m_failed);

    addWidget(content);
    setCurrentWidget(m_loading);
}

void LmScreenStates::showLoading()
{
    setCurrentWidget(m_loading);
}

void LmScreenStates::showFailed(const QString &message)
{
    auto *layout = static_cast<QVBoxLayout *>(m_failed->layout());
    // Deleting a layout item leaves its widget alive, so the old notice is deleted itself; the
    // loop then clears the stretches, which would otherwise grow by two with each failure.
    delete m_failedContent;
    while (QLayoutItem *item = layout->takeAt(0))
        delete item;
    auto *retry = new LmButton(QStringLiteral("Tekrar dene"), QStringLiteral("refresh"), m_retry);
    retry->setObjectName(QStringLiteral("retryButton"));
    m_failedContent = new LmEmpty(QStringLiteral("alert"), m_failedTitle, message, retry);
    layout->addStretch(1);
    layout->addWidget(m_failedContent);
    layout->addStretch(1);
    setCurrentWidget(m_failed);
}

void LmScreenStates::showContent()
{
    setCurrentWidget(m_content);
}

bool LmScreenStates::showFor(bool loaded, const std::optional<QString> &error)
{
    // Tested before the error, so a failed reload leaves loaded content on screen.
    if (loaded)
        showContent();
    else if (error)
        showFailed(*error);
    else
        showLoading();
    return loaded;
}

} // namespace lumora
