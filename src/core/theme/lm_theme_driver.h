#pragma once

// Theme changes while the application runs: the stored mode and the system's brightness drive the
// applied theme, with a cross-fade.

#include "core/theme/lm_theme.h"
#include "core/theme/theme_controller.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace lumora {

// Cross-fades from the window's current picture to whatever `change` draws, over 200 ms.
void lmCrossFade(QWidget *window, const std::function<void()> &change);

// Keeps the application theme in step with the theme controller and, in `system` mode, with the
// operating system; every change after the first is cross-faded over `window`.
class LmThemeDriver : public QObject
{
    Q_OBJECT
public:
    LmThemeDriver(ThemeController &controller, SystemBrightness &system, QWidget *window, QObject *parent = nullptr);
    // The brightness on screen now; what the theme button hands to ThemeController::toggle.
    LmBrightness shown() const;

Q_SIGNALS:
    void shownChanged(lumora::LmBrightness brightness);

private:
    void sync(bool animate);
    ThemeController &m_controller;
    SystemBrightness &m_system;
    QPointer<QWidget> m_window;
};

} // namespace lumora
