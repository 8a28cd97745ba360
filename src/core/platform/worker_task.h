#pragma once

// Runs a blocking call (print system, spooler) off the UI thread and resumes the awaiting
// coroutine with its result or its exception.

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>

namespace lumora {

// The call runs on a thread of its own. The state is shared, so a coroutine destroyed mid-call
// leaves the thread to finish on its own. Completion goes through a QFuture: its watcher also
// reports a future that finished before the coroutine got to wait.
template <typename F> QCoro::Task<std::invoke_result_t<F>> onWorker(F work)
{
    using R = std::invoke_result_t<F>;
    struct State
    {
        std::optional<R> result;
        std::exception_ptr error;
    };
    auto state = std::make_shared<State>();
    QPromise<void> promise;
    QFuture<void> done = promise.future();
    promise.start();
    std::thread([state, work = std::move(work), promise = std::move(promise)]() mutable {
        try {
            state->result.emplace(work());
        } catch (...) {
            state->error = std::current_exception();
        }
        promise.finish();
    }).detach();
    co_await done;
    if (state->error)
        std::rethrow_exception(state->error);
    co_return std::move(*state->result);
}

} // namespace lumora
