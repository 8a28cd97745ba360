#pragma once

#include <QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace lumora::test {

// A call the test finishes by hand: a coroutine that awaits the gate resumes when open() is called,
// so a test decides in which order answers arrive. Destroying a gate opens it, so no coroutine is
// left hanging (and leaking) at the end of a test.
class Gate
{
public:
    Gate() = default;
    Gate(const Gate &) = delete;
    Gate &operator=(const Gate &) = delete;
    ~Gate() { open(); }

    bool isOpen() const { return m_open; }
    int waiting() const { return int(m_waiters.size()); }

    // Resumes the waiting coroutines, in the order they came, right here.
    void open()
    {
        m_open = true;
        for (std::coroutine_handle<> waiter : std::exchange(m_waiters, {}))
            waiter.resume();
    }

    struct Awaiter
    {
        Gate *gate;
        bool await_ready() const noexcept { return gate->m_open; }
        void await_suspend(std::coroutine_handle<> waiter) { gate->m_waiters.push_back(waiter); }
        void await_resume() const noexcept { }
    };
    Awaiter operator co_await() noexcept { return Awaiter{this}; }

private:
    bool m_open = false;
    std::vector<std::coroutine_handle<>> m_waiters;
};

// `value` (or `error` when set) once the gate opens; at once without a gate.
template <typename T> QCoro::Task<T> answerAfter(std::shared_ptr<Gate> gate, T value, std::exception_ptr error = {})
{
    if (gate)
        co_await *gate;
    if (error)
        std::rethrow_exception(error);
    co_return value;
}

inline QCoro::Task<> finishAfter(std::shared_ptr<Gate> gate, std::exception_ptr error = {})
{
    if (gate)
        co_await *gate;
    if (error)
        std::rethrow_exception(error);
}

} // namespace lumora::test
