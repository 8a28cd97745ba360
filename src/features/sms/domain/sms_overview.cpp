/*
 * Turns the server's SMS data into typed values and gives them their Turkish labels and tones.
 * SmsOverview::fromJson() reads the totals and passes each log entry to SmsLog::fromJson(), which
 * in turn uses SmsStatus::fromApi() for the status. An unknown status is tolerated, while a
 * customer name of the wrong type throws a ParseError.
 */
#include "features/sms/domain/sms_overview.h"

#include "features/works/domain/work.h"

namespace lumora {

QString SmsStatus::api() const
{
    switch (m_value) {
    case sent:
        return QStringLiteral("gonderildi");
    case failed:
        return QStringLiteral("hata");
    case simulated:
        return QStringLiteral("simulasyon");
    }
    return {};
}

QString SmsStatus::label() const
{
    switch (m_value) {
    case sent:
        return QStringLiteral("Gönderildi");
    case failed:
        return QStringLiteral("Hata");
    case simulated:
        return QStringLiteral("Simülasyon");
    }
    return {};
}

LmTone SmsStatus::tone() const
{
    switch (m_value) {
    case sent:
        return LmTone::ok;
    case failed:
        return LmTone::err;
    case simulated:
        return LmTone::muted;
    }
    return LmTone::muted;
}

// Searches all() for the value whose api() text matches, so the wire texts stand in one place:
// "hata" gives failed, while a number, null or "HATA" falls through to the default.
SmsStatus SmsStatus::fromApi(const Json &value)
{
    if (value.is_string()) {
        const QString text = json::textForm(value);
        for (SmsStatus s : all()) {
            if (s.api() == text)
                return s;
        }
    }
    return simulated;
}

const std::array<SmsStatus, 3> &SmsStatus::all()
{
    static const std::array<SmsStatus, 3> values{sent, failed, simulated};
    return values;
}

QString smsTypeLabel(const QString &type)
{
    if (type == QLatin1String("dogrulama"))
        return QStringLiteral("Doğrulama");
    if (type == QLatin1String("hazir"))
        return QStringLiteral("İş hazır");
    if (type == QLatin1String("toplu"))
        return QStringLiteral("Toplu SMS");
    if (type == QLatin1String("bilgi"))
        return QStringLiteral("Bilgi");
    return type;
}

// The message field itself still holds the stored text, so a view must call this instead of
// reading the field.
QString SmsLog::displayMessage() const
{
    if (type == QLatin1String("dogrulama"))
        return QStringLiteral("Doğrulama kodu gönderildi");
    return message;
}

SmsLog SmsLog::fromJson(const Json &object)
{
    json::toObject(object, "log");
    SmsLog l;
    l.createdAt = json::optDateTime(object, "created_at").value_or(defaultCreatedAt());
    // A missing, null or blank name leaves customerName unset, so views need only one test.
    if (const Json *name = json::member(object, "customer_name"); name && !name->is_null()) {
        if (!name->is_string())
            throw ParseError("'customer_name' must be a text");
        const QString text = json::textForm(*name);
        if (!text.trimmed().isEmpty())
            l.customerName = text; // kept as sent
    }
    l.phone = json::text(object, "phone");
    l.type = json::text(object, "type", QStringLiteral("bilgi"));
    l.message = json::text(object, "message");
    const Json *status = json::member(object, "status");
    // A missing status becomes a JSON null, which fromApi() maps to simulated.
    l.status = SmsStatus::fromApi(status ? *status : Json());
    return l;
}

SmsOverview SmsOverview::fromJson(const Json &object)
{
    json::toObject(object, "result");
    SmsOverview o;
    o.recipients = json::intOr(object, "recipients", 0);
    const Json *simulated = json::member(object, "simulated");
    // Only a JSON true counts; 1 or "true" gives false.
    o.simulated = simulated && simulated->is_boolean() && simulated->get<bool>();
    // An exception from one entry is not caught here, so a single malformed entry fails the whole
    // overview.
    for (const Json &log : json::arrayOr(object, "logs"))
        o.logs.append(SmsLog::fromJson(json::toObject(log, "logs")));
    return o;
}

} // namespace lumora
