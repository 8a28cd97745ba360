/*
 * Tracks which run of a screen's async call still counts and delivers its outcome. begin() numbers
 * a run, settle() accepts only the number held in m_wanted, and drop() clears it. An accepted run
 * ends in one of three ways: success, sign-out or failure.
 */
#include "core/widgets/lm_screen_task.h"

#include "core/network/api_exception.h"

#include <QWidget>

namespace lumora {

LmTaskError lmTaskError(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return LmTaskError{e.message(), e.statusCode(), true};
    } catch (...) {
        return LmTaskError{unexpectedErrorText, std::nullopt, false};
    }
}

LmScreenTask::LmScreenTask(QWidget *screen, std::function<void()> onLogout, Mode mode)
    : QObject(screen)
    , m_onLogout(std::move(onLogout))
    , m_mode(mode)
{
}

LmScreenTask::~LmScreenTask() = default;

void LmScreenTask::drop()
{
    // The call itself goes on; its answer is ignored later because run numbers start at 1.
    m_wanted = 0;
    setRunning(false);
}

std::optional<int> LmScreenTask::begin()
{
    if (m_mode == Mode::Exclusive && m_running)
        return std::nullopt;
    // If run 2 starts while run 1 is pending, m_wanted becomes 2 and settle() discards the answer
    // of run 1.
    m_wanted = ++m_number;
    setRunning(true);
    return m_number;
}

void LmScreenTask::settle(int n, bool later, std::exception_ptr error, std::function<void()> success, Failed failed)
{
    // The number is checked only at delivery, so a drop() or a newer run before then still wins.
    if (later) {
        QMetaObject::invokeMethod(
            this, [this, n, error, success, failed] { settle(n, false, error, success, failed); },
            Qt::QueuedConnection);
        return;
    }
    if (n != m_wanted)
        return; // a newer run, or dropped
    m_wanted = 0;
    // A slot on runningChanged may delete this task; without the guard the code below would touch
    // a dead object.
    QPointer<LmScreenTask> self(this);
    setRunning(false);
    if (!self)
        return;
    if (!error) {
        if (success)
            success();
        return;
    }
    const LmTaskError shown = lmTaskError(error);
    if (shown.isApiError && shown.statusCode == 401 && m_onLogout) {
        // The session is over: the shell signs out; the screen shows nothing. A task without a
        // sign-out shows the 401's message like any refusal.
        m_onLogout();
        return;
    }
    if (failed)
        failed(shown);
}

void LmScreenTask::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    Q_EMIT runningChanged(running);
}

} // namespace lumora
