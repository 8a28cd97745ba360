#pragma once

#include "core/network/api_exception.h"

#include <QCoroTask>

#include <optional>

namespace lumora {

// The customer form and the deletes show every refusal of the server as a red notice, a 401
// included, instead of signing the user out: the refusal is passed on without its status, so the
// screen task hands its message to the screen.
template <typename T> QCoro::Task<T> refusalsAsNotices(QCoro::Task<T> task)
{
    std::optional<ApiException> refused;
    try {
        co_return co_await std::move(task);
    } catch (const ApiException &e) {
        if (!e.isUnauthorized())
            throw;
        refused = e;
    }
    throw ApiException(refused->message(), std::nullopt, refused->isNetworkError());
}

} // namespace lumora
