/*
 * Talks to the SMS endpoints: reading gives a parsed overview, and a bulk send posts the text and
 * returns the server's notice or a default Turkish one.
 */
#include "features/sms/data/sms_repository.h"

namespace lumora {

QCoro::Task<SmsOverview> RemoteSmsRepository::overview()
{
    const Json result = co_await m_api.get(QStringLiteral("sms"));
    co_return SmsOverview::fromJson(result);
}

QCoro::Task<LmMessage> RemoteSmsRepository::sendBulk(QString content)
{
    Json body = Json::object();
    body["content"] = json::ss(content);
    const Json result = co_await m_api.post(QStringLiteral("sms/bulk"), std::move(body));
    co_return LmMessage::noticeOr(result, QStringLiteral("Gönderildi."));
}

} // namespace lumora
