#pragma once

// A token source that hands out `token` as it is set, counting the calls.

#include "core/network/access_token_source.h"

#include <optional>

namespace lumora::test {

class FakeTokenSource : public AccessTokenSource
{
public:
    explicit FakeTokenSource(std::optional<QString> token = std::nullopt)
        : token(std::move(token))
    {
    }

    QCoro::Task<std::optional<QString>> accessToken() override
    {
        ++calls;
        // QCoro moves from an lvalue given to co_return; hand it a copy so the member stays.
        std::optional<QString> copy = token;
        co_return copy;
    }

    std::optional<QString> token;
    int calls = 0;
};

} // namespace lumora::test
