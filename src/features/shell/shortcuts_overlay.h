#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace lumora {

struct ShortcutInfo
{
    QString keys;
    QString action;
};

// The keyboard shortcuts of the panel, in the order the overlay lists them.
const QList<ShortcutInfo> &panelShortcuts();

// The "Kısayollar" overlay (F1): a kit dialog listing panelShortcuts(); object name "shortcutsOverlay".
void showShortcutsOverlay(QWidget *context);

} // namespace lumora
