/*
 * Connects the coroutine interface to the auto-start backend picked at compile time, turning Qt
 * paths into the string type that backend takes. Neither coroutine awaits anything, so the backend
 * call runs on the calling thread and its StartupError reaches whoever awaits the task.
 */
#include "core/platform/startup_setting.h"

#include "core/platform/startup_backend.h"

#include <QCoreApplication>
#include <QDir>

namespace lumora {

namespace {

#ifndef _WIN32
std::string configHome()
{
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return QFile::encodeName(configured).toStdString();
    // encodeName gives the bytes the file system uses, which the backend's POSIX calls need.
    return QFile::encodeName(QDir::homePath() + QStringLiteral("/.config")).toStdString();
}
#endif

} // namespace

WindowsStartup::WindowsStartup(QString executablePath)
    : m_executablePath(std::move(executablePath))
{
}

QString WindowsStartup::executablePath() const
{
    if (!m_executablePath.isEmpty())
        return m_executablePath;
    // Gives backslashes on Windows and leaves the path unchanged elsewhere.
    return QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
}

QCoro::Task<bool> WindowsStartup::isEnabled()
{
#ifdef _WIN32
    co_return startup::registryIsEnabled();
#else
    co_return startup::xdgIsEnabled(configHome());
#endif
}

QCoro::Task<> WindowsStartup::setEnabled(bool enabled)
{
#ifdef _WIN32
    startup::registrySetEnabled(enabled, executablePath().toStdWString());
#else
    startup::xdgSetEnabled(enabled, configHome(), QFile::encodeName(executablePath()).toStdString());
#endif
    co_return;
}

} // namespace lumora
