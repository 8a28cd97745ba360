#pragma once

// Typing like a person in widget tests. QTest::keyClicks stops the whole test on letters outside
// Latin-1 (ş, ğ, ı, İ …), so Turkish text is typed here one key event per character instead.

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace lumora::test {

inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

} // namespace lumora::test
