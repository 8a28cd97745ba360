#pragma once

// The one async helper of every screen: numbered, guarded calls with the error ladder of the panel.

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QWidget;

namespace lumora {

inline const QString unexpectedErrorText = QStringLiteral("Beklenmeyen bir hata oluştu.");

namespace detail {
template <typename T> struct TaskDone
{
    using type = std::function<void(T)>;
};
template <> struct TaskDone<void>
{
    using type = std::function<void()>;
};
} // namespace detail

// What went wrong in a task, already turned into the text to show.
struct LmTaskError
{
    QString message; // ApiException::message(), or unexpectedErrorText
    std::optional<int> statusCode; // the HTTP status when the server answered
    bool isApiError = false; // false for ParseError / anything else
};

// Runs one kind of async call of a screen (its load, its save …) — numbered, guarded, with the
// error ladder every screen needs: 401 -> onLogout() (and nothing else), ApiException -> its
// message, anything else -> "Beklenmeyen bir hata oluştu.". Callbacks run only while the screen
// (the QObject parent) still exists and, in Latest mode, only for the newest run. They always run
// from the event loop, never inside run(), even when the call has already finished there.
class LmScreenTask : public QObject
{
    Q_OBJECT

public:
    enum class Mode {
        Latest, // a new run makes the answers of older runs stale (loads)
        Exclusive // run() refuses while one is running (saves: one per double click)
    };
    using Failed = std::function<void(const LmTaskError &)>;

    LmScreenTask(QWidget *screen, std::function<void()> onLogout, Mode mode = Mode::Latest);
    ~LmScreenTask() override;

    // `start` is called at once and returns the repository's task; false when refused (Exclusive).
    template <typename T>
    bool run(std::function<QCoro::Task<T>()> start, std::function<void(T)> done, Failed failed = {})
    {
        return launch<T>(std::move(start), std::move(done), std::move(failed));
    }
    bool run(std::function<QCoro::Task<>()> start, std::function<void()> done, Failed failed = {})
    {
        return launch<void>(std::move(start), std::move(done), std::move(failed));
    }
    // The same with the result type taken from what `start` returns: run([..] { return repo.list(); }, ..).
    template <typename Start, typename Done>
    requires std::invocable<Start &>
    bool run(Start start, Done done, Failed failed = {})
    {
        using T = typename std::invoke_result_t<Start &>::value_type;
        return launch<T>(std::move(start), std::move(done), std::move(failed));
    }

    bool isRunning() const { return m_running; }
    // Number of the newest run (0 before the first).
    int number() const { return m_number; }
    // The running call's answer (if any) will not be delivered, and the task is no longer running.
    void drop();

Q_SIGNALS:
    void runningChanged(bool running);

private:
    template <typename T> using Done = typename detail::TaskDone<T>::type;

    template <typename T> bool launch(std::function<QCoro::Task<T>()> start, Done<T> done, Failed failed)
    {
        const std::optional<int> n = begin();
        if (!n)
            return false;
        // Set until run() returns: an answer that is already there then is delivered from the event loop.
        auto inRun = std::make_shared<bool>(true);
        std::optional<QCoro::Task<T>> task;
        try {
            task.emplace(start());
        } catch (...) {
            settle(*n, true, std::current_exception(), {}, std::move(failed));
            return true;
        }
        drive<T>(QPointer<LmScreenTask>(this), *n, inRun, std::move(*task), std::move(done), std::move(failed));
        *inRun = false;
        return true;
    }

    // Parameters by value: the coroutine outlives the call that started it.
    template <typename T>
    static QCoro::Task<> drive(QPointer<LmScreenTask> self, int n, std::shared_ptr<bool> inRun, QCoro::Task<T> task,
                               Done<T> done, Failed failed)
    {
        std::function<void()> success;
        std::exception_ptr error;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                success = std::move(done);
            } else {
                T value = co_await std::move(task);
                auto kept = std::make_shared<T>(std::move(value));
                success = [done = std::move(done), kept] {
                    if (done)
                        done(std::move(*kept));
                };
            }
        } catch (...) {
            error = std::current_exception();
        }
        if (!self)
            co_return;
        self->settle(n, *inRun, std::move(error), std::move(success), std::move(failed));
    }

    std::optional<int> begin();
    void settle(int n, bool later, std::exception_ptr error, std::function<void()> success, Failed failed);
    void setRunning(bool running);

    std::function<void()> m_onLogout;
    Mode m_mode;
    int m_number = 0;
    int m_wanted = 0; // the run whose answer is still to be delivered; 0: none
    bool m_running = false;
};

// The failure as the screens show it (a 401 keeps its status; run() turns it into onLogout()).
LmTaskError lmTaskError(std::exception_ptr error);

} // namespace lumora
