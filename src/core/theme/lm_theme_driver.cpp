/*
 * Turns the chosen mode and the system's brightness into one applied theme. Both sources end in
 * sync, which compares the wanted brightness with the applied one; after construction only a real
 * difference starts a fade and emits shownChanged. The fade lays a picture of the old look over
 * the window and lets it vanish above the already changed widgets.
 */
#include "core/theme/lm_theme_driver.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>

namespace lumora {

void lmCrossFade(QWidget *window, const std::function<void()> &change)
{
    if (!window || !window->isVisible() || window->size().isEmpty()) {
        change();
        return;
    }
    // The picture must be taken before change() runs, because afterwards the old look is gone.
    const QPixmap before = window->grab();
    change();
    auto *overlay = new QLabel(window);
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    overlay->setProperty("lmOverlay", true);
    overlay->setPixmap(before);
    overlay->setGeometry(window->rect());
    auto *effect = new QGraphicsOpacityEffect(overlay);
    effect->setOpacity(1.0);
    overlay->setGraphicsEffect(effect);
    overlay->show();
    overlay->raise();
    auto *fade = new QPropertyAnimation(effect, "opacity", overlay);
    fade->setDuration(200);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    // Deleting the label also frees the effect and the animation, which belong to it.
    QObject::connect(fade, &QPropertyAnimation::finished, overlay, &QObject::deleteLater);
    fade->start();
}

LmThemeDriver::LmThemeDriver(ThemeController &controller, SystemBrightness &system, QWidget *window, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_system(system)
    , m_window(window)
{
    connect(&controller, &ThemeController::valueChanged, this, [this] { sync(true); });
    connect(&system, &SystemBrightness::changed, this, [this] {
        if (m_controller.value() == ThemeMode::system)
            sync(true);
    });
    sync(false);
}

LmBrightness LmThemeDriver::shown() const
{
    switch (m_controller.value()) {
    case ThemeMode::light:
        return LmBrightness::light;
    case ThemeMode::dark:
        return LmBrightness::dark;
    case ThemeMode::system:
        break;
    }
    return m_system.value();
}

void LmThemeDriver::sync(bool animate)
{
    const LmBrightness want = shown();
    // The first call applies the theme even when the brightness already matches, and then emits
    // nothing. A later call without a difference, such as going from system to dark on a dark
    // system, leaves everything alone.
    if (want == appliedLmBrightness() && !animate)
        applyLmTheme(want);
    if (want == appliedLmBrightness())
        return;
    auto apply = [want] { applyLmTheme(want); };
    if (animate)
        lmCrossFade(m_window, apply);
    else
        apply();
    Q_EMIT shownChanged(want);
}

} // namespace lumora
