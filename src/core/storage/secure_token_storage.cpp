/*
 * Runs the blocking calls of a credential::TokenStore on a one-thread pool and lets coroutines
 * await them. Each operation converts its Qt arguments, queues a lambda that holds its own
 * reference to the store, and awaits the future. Exceptions are caught on the worker by guarded()
 * and raised again after the co_await.
 */
#include "core/storage/secure_token_storage.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace lumora {

namespace {

// What a worker call gives back: its value, or the error to raise again on the caller's thread.
template <typename T> struct Result
{
    // Holds a value exactly when error is null, so callers must look at error first.
    std::optional<T> value;
    std::exception_ptr error;
};

template <typename T, typename F> Result<T> guarded(F &&f)
{
    // Keeps the original exception, so a CredentialError thrown on the worker reaches the awaiting
    // caller with its type and text.
    Result<T> r;
    try {
        r.value = f();
    } catch (...) {
        r.error = std::current_exception();
    }
    return r;
}

credential::Instant toInstant(const QDateTime &value)
{
    return credential::Instant(std::chrono::milliseconds(value.toMSecsSinceEpoch()));
}

} // namespace

SecureTokenStorage::SecureTokenStorage()
    : SecureTokenStorage(credential::makePlatformBackend())
{
}

SecureTokenStorage::SecureTokenStorage(std::unique_ptr<credential::Backend> backend)
    : m_store(std::make_shared<credential::TokenStore>(std::move(backend)))
{
    m_worker.setMaxThreadCount(1);
}

SecureTokenStorage::~SecureTokenStorage()
{
    // Calls already queued finish first, so a write under way is not dropped with the object.
    m_worker.waitForDone();
}

// The futures are named locals: GCC 12 destroys temporaries of a co_await expression twice.

QCoro::Task<std::optional<QString>> SecureTokenStorage::read()
{
    auto store = m_store;
    QFuture<Result<std::optional<std::string>>> future = QtConcurrent::run(&m_worker, [store] {
        return guarded<std::optional<std::string>>([&] { return store->read(credential::now()); });
    });
    const auto result = co_await future;
    if (result.error)
        std::rethrow_exception(result.error);
    // The outer optional is set because there was no error; the inner one tells whether a valid
    // token was found.
    if (!*result.value)
        co_return std::nullopt;
    co_return QString::fromStdString(**result.value);
}

QCoro::Task<> SecureTokenStorage::write(QString token, QDateTime expiresAt)
{
    auto store = m_store;
    const std::string utf8 = token.toStdString();
    const auto when = toInstant(expiresAt);
    QFuture<Result<bool>> future = QtConcurrent::run(&m_worker, [store, utf8, when] {
        return guarded<bool>([&] {
            store->write(utf8, when);
            // Only marks success: Result needs some type to hold, and the store's call returns
            // nothing.
            return true;
        });
    });
    const auto result = co_await future;
    if (result.error)
        std::rethrow_exception(result.error);
}

QCoro::Task<> SecureTokenStorage::del()
{
    auto store = m_store;
    QFuture<Result<bool>> future = QtConcurrent::run(&m_worker, [store] {
        return guarded<bool>([&] {
            store->remove();
            return true;
        });
    });
    const auto result = co_await future;
    if (result.error)
        std::rethrow_exception(result.error);
}

} // namespace lumora
