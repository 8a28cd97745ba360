#pragma once

#include <QCoroTask>
#include <QString>

namespace lumora {

// Whether the program starts when the user signs in. Windows: the current user's Run and
// StartupApproved\Run registry values; Linux: an XDG autostart entry in
// $XDG_CONFIG_HOME/autostart/lumora.desktop. No state of its own: every call asks the system.
// The calls are short and local; they are tasks so callers await them like every other store.
class WindowsStartup
{
public:
    // `executablePath` empty: the running program's file.
    explicit WindowsStartup(QString executablePath = {});
    virtual ~WindowsStartup() = default;

    // Never fails: anything unreadable answers by the rules of the entry.
    virtual QCoro::Task<bool> isEnabled();
    // Throws StartupError (startup_backend.h) with the text to show.
    virtual QCoro::Task<> setEnabled(bool enabled);

    QString executablePath() const;

private:
    QString m_executablePath;
};

} // namespace lumora
