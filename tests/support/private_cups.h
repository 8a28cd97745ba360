#pragma once

// A private CUPS scheduler on a loopback port, for tests that print for real: raw queues that
// swallow the data, jobs read back with ipptool, the submitted documents kept in the spool.
// start() points libcups (in every thread) and the command-line tools at it through CUPS_SERVER.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>
#include <QtDebug>

#include <sys/prctl.h>

#include <algorithm>
#include <csignal>

namespace lumora::test {

struct CupsJob
{
    int id = 0;
    QString name;
    QString state;
};

class PrivateCups
{
public:
    ~PrivateCups() { stop(); }

    static QString tool(const QString &name)
    {
        return QStandardPaths::findExecutable(
            name,
            {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin"), QStringLiteral("/bin")});
    }

    // The tools this needs, missing ones first; empty when all are there.
    static QStringList missingTools()
    {
        QStringList missing;
        for (const char *name : {"cupsd", "lpadmin", "lpstat", "cupsreject", "cupsdisable", "cancel", "ipptool"}) {
            if (tool(QString::fromLatin1(name)).isEmpty())
                missing << QString::fromLatin1(name);
        }
        return missing;
    }

    // Checks that the tools are there, makes `root` and starts the scheduler in it. Empty on
    // success, else what went wrong.
    QString startWithTools(const QString &root)
    {
        const QStringList missing = missingTools();
        if (!missing.isEmpty())
            return missing.join(QLatin1Char(' ')) + QStringLiteral(" missing (scripts/bootstrap installs it)");
        if (!QDir().mkpath(root))
            return QStringLiteral("cannot make ") + root;
        return start(root);
    }

    // Starts the scheduler with its files under `root` (an existing, empty folder). Empty on
    // success, else what went wrong.
    QString start(const QString &root)
    {
        m_root = root;
        {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0))
                return QStringLiteral("no free port");
            m_port = probe.serverPort();
        }
        for (const char *sub : {"spool", "cache", "state", "logs"})
            QDir(root).mkpath(QString::fromLatin1(sub));
        QFile conf(root + QStringLiteral("/cupsd.conf"));
        if (!conf.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write cupsd.conf");
        // Open to anyone on loopback: a throw-away scheduler for one test only.
        conf.write(QStringLiteral("Listen 127.0.0.1:%1\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                                  "DefaultAuthType None\nPreserveJobFiles Yes\nMaxJobs 0\n"
                                  "<Location />\n Order allow,deny\n Allow all\n</Location>\n"
                                  "<Policy default>\n JobPrivateAccess all\n JobPrivateValues none\n"
                                  " SubscriptionPrivateAccess all\n SubscriptionPrivateValues none\n"
                                  " <Limit All>\n  Order allow,deny\n  Allow all\n </Limit>\n</Policy>\n")
                       .arg(m_port)
                       .toUtf8());
        conf.close();
        QFile files(root + QStringLiteral("/cups-files.conf"));
        if (!files.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write cups-files.conf");
        files.write(QStringLiteral("FileDevice Yes\nServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\n"
                                   "StateDir %1/state\nTempDir %1/spool\nErrorLog %1/logs/error_log\n"
                                   "AccessLog %1/logs/access_log\nPageLog %1/logs/page_log\n")
                        .arg(root)
                        .toUtf8());
        files.close();

        qputenv("CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(m_port).toUtf8());
        qputenv("HOME", root.toUtf8()); // no personal lpoptions
        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        // The scheduler goes with this process even when a timeout kills it.
        m_cupsd.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_cupsd.start(tool(QStringLiteral("cupsd")),
                      {QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/cupsd.conf"),
                       QStringLiteral("-s"), root + QStringLiteral("/cups-files.conf")});
        if (!m_cupsd.waitForStarted())
            return QStringLiteral("cupsd did not start");

        // lpstat -r exits 0 even when the scheduler is down: wait for its words instead.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20000 && m_cupsd.state() == QProcess::Running) {
            if (run(QStringLiteral("lpstat"), {QStringLiteral("-r")}).contains(QLatin1String("is running")))
                return {};
            QThread::msleep(100);
        }
        return QStringLiteral("cupsd is not running: ") + QString::fromUtf8(m_cupsd.readAll());
    }

    void stop()
    {
        if (m_cupsd.state() != QProcess::Running)
            return;
        run(QStringLiteral("cancel"), {QStringLiteral("-a"), QStringLiteral("-x")});
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(10000))
            m_cupsd.kill();
        m_cupsd.waitForFinished(5000);
    }

    // A raw queue that swallows what it gets, accepting and enabled.
    bool addQueue(const QString &queue, const QString &description = {}) const
    {
        QStringList args{QStringLiteral("-p"), queue, QStringLiteral("-E"), QStringLiteral("-v"),
                         QStringLiteral("file:///dev/null")};
        if (!description.isEmpty())
            args << QStringLiteral("-D") << description;
        return runOk(QStringLiteral("lpadmin"), args);
    }

    // Runs a CUPS command-line tool against this scheduler; returns stdout + stderr.
    QString run(const QString &name, const QStringList &args, int *exitCode = nullptr) const
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(tool(name), args);
        p.waitForFinished(30000);
        if (exitCode)
            *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return QString::fromUtf8(p.readAll());
    }

    bool runOk(const QString &name, const QStringList &args) const
    {
        int code = 0;
        const QString out = run(name, args, &code);
        if (code != 0)
            qWarning().noquote() << name << args << "failed:" << out;
        return code == 0;
    }

    // The queue's URL as the print service reports it.
    QString url(const QString &queue) const
    {
        return QStringLiteral("ipp://localhost:%1/printers/%2").arg(m_port).arg(queue);
    }

    // Every job of a queue (which: "completed", "not-completed" or "all"), oldest first.
    QList<CupsJob> jobs(const QString &queue, const QString &which = QStringLiteral("all")) const
    {
        QList<CupsJob> list = parseJobs(
            ipp(queue, QStringLiteral("Get-Jobs"), QStringLiteral(" ATTR keyword which-jobs %1\n").arg(which)));
        // Get-Jobs sometimes lists a job that has just completed without its name; asked about
        // on its own, the job has it.
        for (CupsJob &job : list) {
            if (!job.name.isEmpty())
                continue;
            const QList<CupsJob> one = parseJobs(ipp(queue, QStringLiteral("Get-Job-Attributes"),
                                                     QStringLiteral(" ATTR integer job-id %1\n").arg(job.id)));
            if (!one.isEmpty())
                job.name = one.front().name;
        }
        std::sort(list.begin(), list.end(), [](const CupsJob &a, const CupsJob &b) { return a.id < b.id; });
        return list;
    }

    QList<CupsJob> waitForCompleted(const QString &queue, int count) const
    {
        QElapsedTimer timer;
        timer.start();
        QList<CupsJob> done;
        while (timer.elapsed() < 20000) {
            done = jobs(queue, QStringLiteral("completed"));
            if (done.size() >= count)
                break;
            QThread::msleep(100);
        }
        return done;
    }

    // The document CUPS received for a job (kept by PreserveJobFiles).
    QByteArray spooledDocument(int jobId) const
    {
        QFile f(m_root + QStringLiteral("/spool/d%1-001").arg(jobId, 5, 10, QLatin1Char('0')));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    // One IPP operation on a queue by ipptool, asking for the job attributes the tests read.
    QString ipp(const QString &queue, const QString &operation, const QString &attributes) const
    {
        const QString testFile = m_root + QStringLiteral("/ipp-request.test");
        QFile f(testFile);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(QStringLiteral("{\n OPERATION %1\n GROUP operation-attributes-tag\n"
                                   " ATTR charset attributes-charset utf-8\n"
                                   " ATTR naturalLanguage attributes-natural-language en\n"
                                   " ATTR uri printer-uri $uri\n"
                                   " ATTR name requesting-user-name test\n"
                                   "%2"
                                   " ATTR keyword requested-attributes job-id,job-name,job-state\n}\n")
                        .arg(operation, attributes)
                        .toUtf8());
            f.close();
        }
        return run(
            QStringLiteral("ipptool"),
            {QStringLiteral("-tv"), QStringLiteral("ipp://127.0.0.1:%1/printers/%2").arg(m_port).arg(queue), testFile});
    }

    // The jobs of an ipptool answer; job groups are split by "-- separator --" and attributes
    // come in any order.
    static QList<CupsJob> parseJobs(const QString &out)
    {
        QList<CupsJob> list;
        const qsizetype received = out.indexOf(QLatin1String("RECEIVED:"));
        if (received < 0)
            return list;
        static const QRegularExpression attr(
            QStringLiteral(R"re(^\s*(job-id|job-name|job-state) \([^)]*\) = (.*)$)re"));
        for (const QString &group : out.mid(received).split(QLatin1String("-- separator --"))) {
            CupsJob job;
            for (const QString &line : group.split(QLatin1Char('\n'))) {
                const auto m = attr.match(line);
                if (!m.hasMatch())
                    continue;
                if (m.captured(1) == QLatin1String("job-id"))
                    job.id = m.captured(2).toInt();
                else if (m.captured(1) == QLatin1String("job-name"))
                    job.name = m.captured(2);
                else
                    job.state = m.captured(2);
            }
            if (job.id > 0)
                list.append(job);
        }
        return list;
    }

    QString m_root;
    QProcess m_cupsd;
    int m_port = 0;
};

} // namespace lumora::test
