#pragma once

#include "core/update/app_version.h"
#include "core/update/update_info.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace lumora {

class UpdateService;
class UpdateInstaller;

enum class UpdateStatus {
    idle, // nothing done yet
    checking, // a visible check runs
    upToDate, // the last check found nothing newer
    available, // a newer version is known (also after a failed download or installation)
    downloading, // the package is being downloaded
    installing, // the package is verified and the installer is starting
    error, // the last check failed; message() says why
};

// The one state machine of the self-update. Every change emits changed(); the tile and the
// dialogs only read the state and call check() and install().
class UpdateController : public QObject
{
    Q_OBJECT
public:
    // Neither the service nor the installer is owned; both must outlive the controller.
    UpdateController(UpdateService &service, UpdateInstaller &installer, QObject *parent = nullptr);
    ~UpdateController() override;

    UpdateStatus status() const { return m_status; }
    const std::optional<AppVersion> &currentVersion() const { return m_currentVersion; }
    const std::optional<UpdateInfo> &update() const { return m_update; }
    const std::optional<QString> &message() const { return m_message; }
    double progress() const { return m_progress; }

    // Reads the running version, checks at once and then quietly every checkInterval().
    QCoro::Task<void> initialize();
    // A visible check shows `checking`; a silent one changes the state only when it ends, and a
    // failure of it does not hide an update that is already known.
    virtual QCoro::Task<void> check(bool silent = false);
    // Downloads the known update and hands over to the installer, which ends the program.
    virtual QCoro::Task<void> install();

    // A listener called after every change, for as long as `context` lives.
    QMetaObject::Connection addListener(QObject *context, std::function<void()> listener);

    std::chrono::milliseconds checkInterval() const { return m_checkInterval; }
    // For tests; takes effect when the periodic timer starts.
    void setCheckInterval(std::chrono::milliseconds interval) { m_checkInterval = interval; }
    bool periodicCheckRunning() const { return m_timer != nullptr && m_timer->isActive(); }

Q_SIGNALS:
    void changed();

protected:
    // Replaces the whole state and notifies; for stand-ins that drive the screens in tests.
    void setState(UpdateStatus status, std::optional<AppVersion> currentVersion, std::optional<UpdateInfo> update,
                  std::optional<QString> message, double progress);

private:
    void notify();
    void fail(const QString &text);
    bool busy() const;

    UpdateService &m_service;
    UpdateInstaller &m_installer;
    UpdateStatus m_status = UpdateStatus::idle;
    std::optional<AppVersion> m_currentVersion;
    std::optional<UpdateInfo> m_update;
    std::optional<QString> m_message;
    double m_progress = 0;
    QTimer *m_timer = nullptr;
    std::chrono::milliseconds m_checkInterval{std::chrono::hours(6)};
    // Counters that tell a finishing check whether something newer started meanwhile.
    quint64 m_checkRuns = 0;
    quint64 m_installRuns = 0;
};

} // namespace lumora
