#pragma once

#include "core/json/json.h"
#include "core/lm_tone.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace lumora {

class SmsStatus
{
public:
    enum Value { sent, failed, simulated };

    constexpr SmsStatus(Value value = simulated)
        : m_value(value)
    {
    }
    constexpr operator Value() const { return m_value; }
    constexpr Value value() const { return m_value; }

    QString api() const;
    QString label() const;
    LmTone tone() const;

    // Exact match of a JSON text; anything else gives simulated.
    static SmsStatus fromApi(const Json &value);
    static const std::array<SmsStatus, 3> &all();

private:
    Value m_value;
};

// Label of a message type in the log; an unknown type shows as itself.
QString smsTypeLabel(const QString &type);

// One recorded message.
struct SmsLog
{
    QDateTime createdAt;
    std::optional<QString> customerName;
    QString phone;
    QString type = QStringLiteral("bilgi");
    QString message;
    SmsStatus status;

    // What the log shows: never the stored text of a consent code.
    QString displayMessage() const;
    QString typeLabel() const { return smsTypeLabel(type); }

    static SmsLog fromJson(const Json &object);
};

struct SmsOverview
{
    std::int64_t recipients = 0;
    bool simulated = false; // no SMS provider connected
    QList<SmsLog> logs;

    static SmsOverview fromJson(const Json &object);
};

} // namespace lumora
