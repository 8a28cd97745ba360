/*
 * Declares the drawing helpers as free functions without shared state; value types such as QColor
 * and QFont need their full headers, while the widgets are passed only as pointers.
 */
#pragma once

// The few kit pieces the shell and the login page draw with, in one place.
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

#include <functional>

class QLabel;
class QWidget;

namespace lumora {

// An aggregate filled by position in shellPalette(), so the order of the fields matters.
struct ShellPalette
{
    QColor background, surface, surfaceAlt, ink, inkSoft, inkMuted, line, lineStrong, errBg, errFg;
};

ShellPalette shellPalette(const QWidget *widget);
bool shownThemeIsDark(const QWidget *widget);
QFont shellFont(double size, int weight);
QFont shellHeadingFont(double size);
QPixmap shellIcon(const QString &name, int size, const QColor &color, qreal dpr);
void setLabelColor(QLabel *label, const QColor &color);
QWidget *shellLogo(int height);
QWidget *shellAvatar(const QString &name, int size);
QWidget *shellBrandButton(const QString &label, const QString &icon, int height, std::function<void()> onPress);
void setShellButtonBusy(QWidget *button, bool busy);
QWidget *shellPill(const QString &text);
QWidget *shellSpinner(int size);
QWidget *shellEmpty(const QString &icon, const QString &title, const QString &message);
// `over` must not be null; the message is placed in its top-level window, not inside `over`.
void shellSnack(QWidget *over, const QString &text);

} // namespace lumora
