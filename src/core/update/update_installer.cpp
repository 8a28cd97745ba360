#include "core/update/update_installer.h"

#include "core/update/update_service.h"

#include <QCoreApplication>
#include <QCoroProcess>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <stdexcept>

// The scripts are compiled into the static core library; make sure they are registered in
// whatever program links it.
static void initUpdaterResources()
{
    Q_INIT_RESOURCE(updater);
}

namespace lumora {

namespace {

#ifdef Q_OS_WIN
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

QString scriptFileName()
{
    return kWindows ? QStringLiteral("apply_update.ps1") : QStringLiteral("apply_update.sh");
}

std::runtime_error failure(const QString &what)
{
    return std::runtime_error(what.toStdString());
}

} // namespace

UpdateInstaller::UpdateInstaller()
    : m_quit([](int code) { QCoreApplication::exit(code); })
{
}

UpdateInstaller::~UpdateInstaller()
{
    // An updater that is still running must outlive us: it waits for this process to end.
    if (m_handedOver && m_handedOver->state() == QProcess::NotRunning)
        delete m_handedOver;
}

QString UpdateInstaller::scriptResource()
{
    initUpdaterResources();
    return QStringLiteral(":/lumora/updater/") + scriptFileName();
}

QString UpdateInstaller::updaterProgram()
{
    return kWindows ? QStringLiteral("powershell.exe") : QStringLiteral("/bin/sh");
}

QStringList UpdateInstaller::powerShellArguments(const UpdaterParameters &p)
{
    return {QStringLiteral("-NoLogo"),
            QStringLiteral("-NoProfile"),
            QStringLiteral("-ExecutionPolicy"),
            QStringLiteral("Bypass"),
            QStringLiteral("-WindowStyle"),
            QStringLiteral("Hidden"),
            QStringLiteral("-STA"),
            QStringLiteral("-File"),
            p.scriptPath,
            QStringLiteral("-PackagePath"),
            p.packagePath,
            QStringLiteral("-TargetDirectory"),
            p.targetDirectory,
            QStringLiteral("-ApplicationPath"),
            p.applicationPath,
            QStringLiteral("-ExpectedSha256"),
            p.expectedSha256,
            QStringLiteral("-ReleaseVersion"),
            p.releaseVersion,
            QStringLiteral("-ParentProcessId"),
            QString::number(p.parentProcessId),
            QStringLiteral("-LogoPath"),
            p.logoPath,
            QStringLiteral("-ReadySignalPath"),
            p.readySignalPath};
}

QStringList UpdateInstaller::shellArguments(const UpdaterParameters &p)
{
    // The PowerShell command line from "-File" on: the script, then the same named parameters.
    return powerShellArguments(p).mid(8);
}

QStringList UpdateInstaller::updaterArguments(const UpdaterParameters &p)
{
    return kWindows ? powerShellArguments(p) : shellArguments(p);
}

qint64 UpdateInstaller::processId() const
{
    return m_processId.value_or(QCoreApplication::applicationPid());
}

QString UpdateInstaller::updaterFolder() const
{
    if (!m_updaterFolder.isEmpty())
        return m_updaterFolder;
    const std::optional<QString> base = updatepaths::localAppData();
    if (!base)
        throw UpdateException(installertext::noAppDataFolder);
    return *base + QStringLiteral("/Lumora/updater");
}

QString UpdateInstaller::readySignalPath() const
{
    return updaterFolder() + QStringLiteral("/ready-") + QString::number(processId()) + QStringLiteral(".signal");
}

QCoro::Task<void> UpdateInstaller::launch(UpdateInfo update, QString packageFile)
{
    const QString folder = updaterFolder();
    if (!QDir().mkpath(folder))
        throw failure(QStringLiteral("cannot create the updater folder ") + folder);

    // A signal left by an earlier run with the same process id would end us before the updater
    // is up.
    const QString signalPath = readySignalPath();
    if (QFile::exists(signalPath) && !QFile::remove(signalPath))
        throw failure(QStringLiteral("cannot remove the stale ready signal ") + signalPath);

    const QString source = m_scriptSource.isEmpty() ? scriptResource() : m_scriptSource;
    QFile asset(source);
    if (!asset.open(QIODevice::ReadOnly))
        throw failure(QStringLiteral("cannot read the updater script ") + source);
    const QString scriptText = QString::fromUtf8(asset.readAll());
    asset.close();

    // Windows PowerShell reads a script as UTF-8 only with the byte-order mark; a shell would
    // take the mark for part of the first command.
    const QString scriptPath = folder + QLatin1Char('/') + scriptFileName();
    QSaveFile script(scriptPath);
    if (!script.open(QIODevice::WriteOnly))
        throw failure(QStringLiteral("cannot write the updater script ") + scriptPath);
    QByteArray bytes = kWindows ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    bytes += scriptText.toUtf8();
    if (script.write(bytes) != bytes.size() || !script.commit())
        throw failure(QStringLiteral("cannot write the updater script ") + scriptPath);

    const QString applicationPath
        = QFileInfo(m_applicationPath.isEmpty() ? QCoreApplication::applicationFilePath() : m_applicationPath)
              .absoluteFilePath();
    const QString applicationFolder = QFileInfo(applicationPath).absolutePath();

    UpdaterParameters params;
    params.scriptPath = QDir::toNativeSeparators(scriptPath);
    params.packagePath = QDir::toNativeSeparators(QFileInfo(packageFile).absoluteFilePath());
    params.targetDirectory = QDir::toNativeSeparators(applicationFolder);
    params.applicationPath = QDir::toNativeSeparators(applicationPath);
    params.expectedSha256 = update.sha256;
    params.releaseVersion = update.displayVersion();
    params.parentProcessId = processId();
    params.logoPath = QDir::toNativeSeparators(applicationFolder + QStringLiteral("/assets/branding/logo-light.png"));
    params.readySignalPath = QDir::toNativeSeparators(signalPath);

    // Owned here until the hand-over; after it the updater must keep running when we end, so
    // the object is then left alive.
    auto process = std::make_unique<QProcess>();
    QProcess *p = process.get();
    p->setProgram(m_program.isEmpty() ? updaterProgram() : m_program);
    p->setArguments(updaterArguments(params));
    p->setStandardInputFile(QProcess::nullDevice());
    p->setStandardOutputFile(QProcess::nullDevice());
    auto errorText = std::make_shared<QByteArray>();
    QObject::connect(p, &QProcess::readyReadStandardError, p,
                     [p, errorText] { errorText->append(p->readAllStandardError()); });
    auto failedToStart = std::make_shared<bool>(false);
    QObject::connect(p, &QProcess::errorOccurred, p, [failedToStart](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            *failedToStart = true;
    });
    p->start(QIODevice::ReadOnly);
    // Polled rather than awaited: a program that cannot be started never emits started(), and
    // waiting for that would hold the user for the whole limit.
    const QDeadlineTimer startLimit(std::chrono::seconds(10));
    while (p->state() == QProcess::Starting && !*failedToStart && !startLimit.hasExpired())
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    if (*failedToStart || p->state() == QProcess::Starting) {
        const QString reason = p->errorString();
        throw failure(QStringLiteral("cannot start the updater: ") + reason);
    }

    // Polls at most every 100 ms and yields in between, so the window keeps drawing. The signal
    // is looked for before the exit, so an updater that signals and ends at once still counts.
    const QDeadlineTimer deadline(m_readyTimeout);
    for (;;) {
        if (QFile::exists(signalPath)) {
            QFile::remove(signalPath);
            QObject::disconnect(p, nullptr, nullptr, nullptr);
            m_handedOver = process.release();
            co_await QCoro::sleepFor(std::chrono::milliseconds(250));
            m_quit(0);
            co_return;
        }
        if (p->state() == QProcess::NotRunning)
            break;
        if (deadline.hasExpired()) {
            p->kill();
            co_await qCoro(p).waitForFinished(std::chrono::seconds(5));
            throw UpdateException(installertext::notReadyInTime);
        }
        co_await qCoro(p).waitForFinished(std::chrono::milliseconds(100));
    }

    errorText->append(p->readAllStandardError());
    const QString reason = QString::fromUtf8(*errorText).trimmed();
    if (!reason.isEmpty())
        throw UpdateException(installertext::startFailed(reason));
    throw UpdateException(installertext::startFailedCode(p->exitCode()));
}

} // namespace lumora
