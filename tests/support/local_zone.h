#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace lumora::test {

// Runs part of a test as on a PC set to another time zone: Qt's local time follows the C
// library's, which reads TZ again after tzset().
class ScopedLocalZone
{
public:
    explicit ScopedLocalZone(const QByteArray &zone)
        : m_had(qEnvironmentVariableIsSet("TZ"))
        , m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedLocalZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedLocalZone(const ScopedLocalZone &) = delete;
    ScopedLocalZone &operator=(const ScopedLocalZone &) = delete;

private:
    bool m_had;
    QByteArray m_old;
};

} // namespace lumora::test
