/*
 * Runs the server process that the end-to-end tests talk to. start() gives it a temporary folder,
 * polls the port file until a number appears and builds the base URL from it, so base() and
 * origin() are useful only after start() returned true. Extra arguments must be set before that
 * call. The destructor calls stop(), so a test that ends early leaves no server running.
 */
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace lumora::test {

// lumora-server with the demo shop on a free loopback port and a database of its own.
class DemoServer
{
public:
    ~DemoServer() { stop(); }

    // More arguments for lumora-server, e.g. {"--updates", dir}.
    void setExtraArguments(QStringList arguments) { m_extra = std::move(arguments); }

    bool start()
    {
        const QString program = qEnvironmentVariable("LUMORA_SERVER");
        if (program.isEmpty() || !m_dir.isValid())
            return false;
        const QString portFile = m_dir.filePath(QStringLiteral("port"));
        m_process.setProgram(program);
        m_process.setArguments(QStringList{QStringLiteral("--db"), m_dir.filePath(QStringLiteral("lumora.db")),
                                           QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                           QStringLiteral("--port-file"), portFile, QStringLiteral("--seed"),
                                           QStringLiteral("demo"), QStringLiteral("--seed-customers"),
                                           QStringLiteral("20"), QStringLiteral("--quiet")}
                               + m_extra);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return false;
        QElapsedTimer clock;
        clock.start();
        // Ends early when the process exits, so a server that fails at start-up does not cost the
        // full minute. A port file still without its number reads as 0 and is tried again.
        while (clock.elapsed() < 60000 && m_process.state() == QProcess::Running) {
            QFile file(portFile);
            if (file.open(QIODevice::ReadOnly)) {
                const int port = file.readAll().trimmed().toInt();
                if (port > 0) {
                    m_base = QUrl(QStringLiteral("http://127.0.0.1:%1/lumora/v1").arg(port));
                    return true;
                }
            }
            QTest::qWait(50);
        }
        return false;
    }

    void stop()
    {
        // Lets the destructor follow an explicit stop() without effect.
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        // Waits for the end of a killed process; after a normal exit it returns at once.
        m_process.waitForFinished(2000);
    }

    QUrl base() const { return m_base; }
    // http://127.0.0.1:<port>, the server's root.
    QString origin() const { return m_base.adjusted(QUrl::RemovePath).toString(); }

    // A loopback address where nothing listens.
    static QUrl deadBase()
    {
        // The system hands out a free port, which is released again unused, so connections to it
        // are refused unless another program takes it meanwhile.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return QUrl(QStringLiteral("http://127.0.0.1:%1/lumora/v1").arg(port));
    }

private:
    QTemporaryDir m_dir;
    QStringList m_extra;
    QProcess m_process;
    QUrl m_base;
};

} // namespace lumora::test
