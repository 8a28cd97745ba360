#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace lumora {

// Supplies the stored sign-in token, read afresh on every call.
class AccessTokenSource
{
public:
    virtual ~AccessTokenSource() = default;
    virtual QCoro::Task<std::optional<QString>> accessToken() = 0;
};

} // namespace lumora
