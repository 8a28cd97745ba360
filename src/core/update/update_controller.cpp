/*
 * Runs the self-update as a state machine: a check asks the service for a newer release, an
 * installation downloads the package through the service and passes the file to the installer.
 * Both are coroutines that write the same status, update, message and progress fields and then
 * emit changed(). The object can be destroyed while either is suspended, so they test a QPointer
 * after waiting, and check() also compares run counters before it writes its result. initialize()
 * belongs first: it reads the running version, awaits one check and then starts the periodic
 * timer.
 */
#include "core/update/update_controller.h"

#include "core/update/update_installer.h"
#include "core/update/update_service.h"

#include <QPointer>

#include <algorithm>

namespace lumora {

namespace {
const QString kVersionUnreadable = QStringLiteral("Uygulama sürümü okunamadı.");
const QString kCheckNotDone = QStringLiteral("Güncelleme denetimi tamamlanamadı.");
const QString kInstallNotStarted = QStringLiteral("Güncelleme kurulumu başlatılamadı.");
} // namespace

UpdateController::UpdateController(UpdateService &service, UpdateInstaller &installer, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_installer(installer)
{
}

UpdateController::~UpdateController() = default;

QMetaObject::Connection UpdateController::addListener(QObject *context, std::function<void()> listener)
{
    return connect(this, &UpdateController::changed, context, std::move(listener));
}

void UpdateController::notify()
{
    Q_EMIT changed();
}

void UpdateController::setState(UpdateStatus status, std::optional<AppVersion> currentVersion,
                                std::optional<UpdateInfo> update, std::optional<QString> message, double progress)
{
    m_status = status;
    m_currentVersion = std::move(currentVersion);
    m_update = std::move(update);
    m_message = std::move(message);
    m_progress = std::clamp(progress, 0.0, 1.0);
    notify();
}

bool UpdateController::busy() const
{
    return m_status == UpdateStatus::checking || m_status == UpdateStatus::downloading
        || m_status == UpdateStatus::installing;
}

// Ends a failed installation. m_update is kept and the status goes back to available, so install()
// passes its guards again and can be retried.
void UpdateController::fail(const QString &text)
{
    m_message = text;
    m_status = UpdateStatus::available;
    notify();
}

QCoro::Task<void> UpdateController::initialize()
{
    try {
        m_currentVersion = m_service.versionProvider().current();
    } catch (const std::exception &) {
        m_message = kVersionUnreadable;
        m_status = UpdateStatus::error;
        notify();
        co_return;
    }
    // The wait below can outlast this object, so after it no member may be touched until the guard
    // has been tested.
    QPointer<UpdateController> self(this);
    co_await check(false);
    if (!self)
        co_return;
    // A repeated initialize() keeps the first timer, so periodic checks are not doubled.
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setInterval(m_checkInterval);
        // A tick while something runs is skipped by check() itself.
        connect(m_timer, &QTimer::timeout, this, [this] { check(true); });
        m_timer->start();
    }
}

QCoro::Task<void> UpdateController::check(bool silent)
{
    if (busy())
        co_return;
    // Silent checks do not count as busy, so two can overlap. If run 1 still waits when run 2
    // starts, run 1 resumes with 1 != 2 and drops its result.
    const quint64 run = ++m_checkRuns;
    const quint64 installsBefore = m_installRuns;
    if (!silent)
        m_status = UpdateStatus::checking;
    m_message.reset();
    notify();

    QPointer<UpdateController> self(this);
    std::optional<UpdateInfo> found;
    std::optional<QString> failure;
    bool updateError = false;
    try {
        if (!m_currentVersion)
            m_currentVersion = m_service.versionProvider().current();
        found = co_await m_service.checkForUpdate(*m_currentVersion);
    } catch (const UpdateException &e) {
        failure = e.message();
        updateError = true;
    } catch (...) {
        failure = kCheckNotDone;
    }
    if (!self)
        co_return;
    // An installation that started meanwhile, or a newer check, owns the state now.
    if (m_installRuns != installsBefore || run != m_checkRuns)
        co_return;

    if (failure) {
        // A silent check has not touched m_status, so returning leaves it as it was. Exceptions
        // other than UpdateException still lead to the error status.
        if (silent && updateError && m_update)
            co_return; // keep offering the known update, quietly
        m_message = failure;
        m_status = UpdateStatus::error;
    } else {
        // An empty answer also clears an update found earlier, which leaves install() nothing to
        // act on.
        m_update = std::move(found);
        m_status = m_update ? UpdateStatus::available : UpdateStatus::upToDate;
    }
    notify();
}

QCoro::Task<void> UpdateController::install()
{
    if (!m_update || busy())
        co_return;
    // Makes a silent check that is already waiting discard its result, so it cannot overwrite the
    // download status.
    ++m_installRuns;
    const UpdateInfo update = *m_update;
    m_status = UpdateStatus::downloading;
    m_message.reset();
    m_progress = 0;
    notify();

    QPointer<UpdateController> self(this);
    std::optional<QString> failure;
    try {
        // Named, not a temporary inside the co_await: GCC 12 destroys such a lambda twice.
        UpdateService::ProgressCallback onProgress = [self](double fraction) {
            if (!self)
                return;
            self->m_progress = std::clamp(fraction, 0.0, 1.0);
            self->notify();
        };
        QCoro::Task<QString> download = m_service.download(update, std::move(onProgress));
        const QString file = co_await std::move(download);
        if (!self)
            co_return;
        // After a successful launch nothing below changes the status, so busy() keeps blocking
        // checks while the program ends.
        m_status = UpdateStatus::installing;
        notify();
        co_await m_installer.launch(update, file);
    } catch (const UpdateException &e) {
        failure = e.message();
    } catch (...) {
        failure = kInstallNotStarted;
    }
    if (!self)
        co_return;
    if (failure)
        fail(*failure);
}

} // namespace lumora
