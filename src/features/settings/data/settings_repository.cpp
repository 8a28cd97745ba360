/*
 * Reads and writes the shop's settings over the authenticated API, both on the "settings" path,
 * and turns the answers into the types the settings screen works with.
 */
#include "features/settings/data/settings_repository.h"

namespace lumora {

QCoro::Task<BusinessSettings> RemoteSettingsRepository::load()
{
    const Json result = co_await m_api.get(QStringLiteral("settings"));
    co_return BusinessSettings::fromJson(json::objectOr(result, "settings"));
}

QCoro::Task<LmMessage> RemoteSettingsRepository::save(BusinessSettings settings)
{
    const Json result = co_await m_api.put(QStringLiteral("settings"), settings.toJson());
    co_return LmMessage::noticeOr(result, QStringLiteral("Ayarlar kaydedildi."));
}

} // namespace lumora
