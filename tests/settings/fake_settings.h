#pragma once

#include "core/network/api_exception.h"
#include "core/platform/startup_backend.h"
#include "core/platform/startup_setting.h"
#include "features/settings/data/settings_repository.h"
#include "support/gate.h"

#include <optional>

namespace lumora::test {

class FakeSettingsRepository : public SettingsRepository
{
public:
    Json answer = Json::object(); // the server's "settings" object
    std::optional<ApiException> loadError;
    int loadCalls = 0;

    QList<BusinessSettings> saved;
    std::optional<ApiException> saveError;
    std::optional<LmMessage> saveNotice; // none: the repository's default

    QCoro::Task<BusinessSettings> load() override
    {
        ++loadCalls;
        if (loadError)
            throw *loadError;
        co_return BusinessSettings::fromJson(answer);
    }

    QCoro::Task<LmMessage> save(BusinessSettings settings) override
    {
        saved << settings;
        if (saveError)
            throw *saveError;
        co_return saveNotice.value_or(LmMessage{QStringLiteral("Ayarlar kaydedildi."), LmTone::ok});
    }
};

// The start-up entry as a flag, with a scripted failure of the next change.
class FakeStartup : public WindowsStartup
{
public:
    bool enabled = false;
    std::optional<std::string> failWith;
    QList<bool> requests;
    std::shared_ptr<Gate> gate; // set: a change waits until the test opens it

    QCoro::Task<bool> isEnabled() override { co_return bool(enabled); }
    QCoro::Task<> setEnabled(bool wanted) override
    {
        requests << wanted;
        if (auto waiting = gate)
            co_await *waiting;
        if (failWith)
            throw StartupError(*failWith);
        enabled = wanted;
        co_return;
    }
};

} // namespace lumora::test
