#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace lumora {

// Runs `work` on Qt's thread pool and resumes the awaiting coroutine on its own thread with the
// result, or rethrows there what `work` threw. `work` must only use what it captured by value.
template <typename F> QCoro::Task<std::invoke_result_t<F &>> runOffThread(F work)
{
    using T = std::invoke_result_t<F &>;
    struct Outcome
    {
        std::optional<T> value;
        std::exception_ptr error;
    };
    // A named future: GCC 12 destroys temporaries of a co_await expression twice.
    QFuture<Outcome> future = QtConcurrent::run([work = std::move(work)]() mutable {
        Outcome out;
        try {
            out.value.emplace(work());
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    });
    Outcome out = co_await future;
    if (out.error)
        std::rethrow_exception(out.error);
    co_return std::move(*out.value);
}

} // namespace lumora
