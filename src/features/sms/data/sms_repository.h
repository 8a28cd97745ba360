/*
 * Separates users of the SMS data from the network: they can hold the abstract interface, whose
 * virtual destructor lets them own any implementation, while the remote one sends its requests
 * through its own AuthedApi member.
 */
#pragma once

#include "core/network/authed_api.h"
#include "core/network/lm_message.h"
#include "features/sms/domain/sms_overview.h"

#include <QCoroTask>

namespace lumora {

class SmsRepository
{
public:
    virtual ~SmsRepository() = default;
    virtual QCoro::Task<SmsOverview> overview() = 0;
    virtual QCoro::Task<LmMessage> sendBulk(QString content) = 0;
};

class RemoteSmsRepository : public SmsRepository
{
public:
    explicit RemoteSmsRepository(AuthedApi api)
        : m_api(api)
    {
    }

    QCoro::Task<SmsOverview> overview() override;
    QCoro::Task<LmMessage> sendBulk(QString content) override;

private:
    AuthedApi m_api;
};

} // namespace lumora
