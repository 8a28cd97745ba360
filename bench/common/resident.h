#pragma once

// Resident memory of a process in MB, from /proc (Linux only); -1 when it cannot be read.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace lumora::bench {

inline double residentMb(const QString &pid = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

} // namespace lumora::bench
