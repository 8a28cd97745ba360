#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace lumora::test {

// QCoro::waitFor never returns when the task throws; this catches inside the task instead.
template <typename T> struct Outcome
{
    std::optional<T> value;
    std::exception_ptr error;

    explicit operator bool() const { return value.has_value(); }

    // The exception as E, or nothing when the task succeeded or threw something else.
    template <typename E> std::optional<E> errorAs() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E &e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }
};

template <> struct Outcome<void>
{
    bool done = false;
    std::exception_ptr error;
    explicit operator bool() const { return done; }
    template <typename E> std::optional<E> errorAs() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E &e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }
};

template <typename T> QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task)
{
    Outcome<T> out;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            out.done = true;
        } else {
            out.value = co_await std::move(task);
        }
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

// Runs the task on a nested event loop until it ends, and returns what it gave or threw.
template <typename T> Outcome<T> await(QCoro::Task<T> task)
{
    return QCoro::waitFor(capture(std::move(task)));
}

} // namespace lumora::test
