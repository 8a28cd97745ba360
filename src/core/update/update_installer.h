#pragma once

#include "core/update/update_info.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QProcess;

namespace lumora {

namespace installertext {
inline const QString noAppDataFolder = QStringLiteral("Windows uygulama klasörü bulunamadı.");
inline const QString notReadyInTime = QStringLiteral("Güncelleme ekranı zamanında açılamadı. Uygulama açık bırakıldı.");
inline QString startFailed(const QString &reason)
{
    return QStringLiteral("Güncelleme ekranı başlatılamadı: ") + reason;
}
inline QString startFailedCode(int code)
{
    return QStringLiteral("Güncelleme ekranı başlatılamadı (kod: %1).").arg(code);
}
} // namespace installertext

// What the updater script is given, in the order it is given.
struct UpdaterParameters
{
    QString scriptPath;
    QString packagePath;
    QString targetDirectory;
    QString applicationPath;
    QString expectedSha256;
    QString releaseVersion;
    qint64 parentProcessId = 0;
    QString logoPath;
    QString readySignalPath;
};

// Hands a verified package to the external updater script and ends the program once the
// updater's window is up. Windows runs apply_update.ps1 with Windows PowerShell; elsewhere
// /bin/sh runs apply_update.sh with the same named parameters and the same ready signal.
class UpdateInstaller
{
public:
    UpdateInstaller();
    virtual ~UpdateInstaller();
    UpdateInstaller(const UpdateInstaller &) = delete;
    UpdateInstaller &operator=(const UpdateInstaller &) = delete;

    // Returns after asking the program to end with code 0 when the updater signalled; otherwise
    // fails with UpdateException (the updater's own failures) or another error (folder, script
    // file or process could not be made).
    virtual QCoro::Task<void> launch(UpdateInfo update, QString packageFile);

    // The script asset of this platform, as a Qt resource path.
    static QString scriptResource();
    // The command line of the updater: program and arguments.
    static QString updaterProgram();
    static QStringList powerShellArguments(const UpdaterParameters &p);
    static QStringList shellArguments(const UpdaterParameters &p);
    static QStringList updaterArguments(const UpdaterParameters &p);

    // Seams for tests; each has the production value by default.
    void setQuit(std::function<void(int)> quit) { m_quit = std::move(quit); }
    void setUpdaterFolder(QString folder) { m_updaterFolder = std::move(folder); }
    void setScriptSource(QString path) { m_scriptSource = std::move(path); }
    void setProgram(QString program) { m_program = std::move(program); }
    void setApplicationPath(QString path) { m_applicationPath = std::move(path); }
    void setProcessId(qint64 pid) { m_processId = pid; }
    void setReadyTimeout(std::chrono::milliseconds timeout) { m_readyTimeout = timeout; }

    // The updater folder and the ready signal of this process.
    QString updaterFolder() const;
    QString readySignalPath() const;
    qint64 processId() const;
    // The updater that signalled, left running on purpose; null before a hand-over.
    QProcess *handedOver() const { return m_handedOver; }

private:
    std::function<void(int)> m_quit;
    QString m_updaterFolder;
    QString m_scriptSource;
    QString m_program;
    QString m_applicationPath;
    std::optional<qint64> m_processId;
    std::chrono::milliseconds m_readyTimeout{12000};
    QProcess *m_handedOver = nullptr;
};

} // namespace lumora
