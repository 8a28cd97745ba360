#pragma once

// A private Xvfb for the benchmarks that start whole programs, and how a started program reports
// its first frame (lumora with LUMORA_REPORT_FIRST_FRAME, and the empty window).

#include <QElapsedTimer>
#include <QProcess>
#include <QString>

namespace lumora::bench {

// Starts Xvfb in `xvfb`; returns its display name (":N"), or empty when it did not start.
inline QString startPrivateX(QProcess &xvfb)
{
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QByteArray display;
    for (int i = 0; i < 100 && !display.contains('\n'); ++i) {
        xvfb.waitForReadyRead(100);
        display += xvfb.readAllStandardOutput();
    }
    if (!display.contains('\n'))
        return {};
    return QStringLiteral(":") + QString::fromLatin1(display.trimmed());
}

// Reads the started `process`'s output until it reports its first frame; false when it ends
// without one, or after 30 s.
inline bool waitForFirstFrame(QProcess &process)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray out;
    while (!out.contains("first-frame") && clock.elapsed() < 30000) {
        process.waitForReadyRead(50);
        out += process.readAllStandardOutput();
        if (process.state() == QProcess::NotRunning) {
            out += process.readAllStandardOutput();
            break;
        }
    }
    return out.contains("first-frame");
}

} // namespace lumora::bench
