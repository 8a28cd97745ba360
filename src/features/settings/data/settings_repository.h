/*
 * Declares how the settings are loaded and saved, with an implementation on top of the server's
 * API, so that the screen depends on the abstract class alone.
 */
#pragma once

#include "core/network/authed_api.h"
#include "core/network/lm_message.h"
#include "features/settings/domain/business_settings.h"

#include <QCoroTask>

namespace lumora {

class SettingsRepository
{
public:
    // Virtual, since the screen holds implementations through a pointer to this class.
    virtual ~SettingsRepository() = default;
    virtual QCoro::Task<BusinessSettings> load() = 0;
    // The server's notice, or "Ayarlar kaydedildi." when it sends none.
    virtual QCoro::Task<LmMessage> save(BusinessSettings settings) = 0;
};

class RemoteSettingsRepository : public SettingsRepository
{
public:
    explicit RemoteSettingsRepository(AuthedApi api)
        : m_api(api)
    {
    }

    QCoro::Task<BusinessSettings> load() override;
    QCoro::Task<LmMessage> save(BusinessSettings settings) override;

private:
    AuthedApi m_api;
};

} // namespace lumora
