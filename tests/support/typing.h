#pragma once

// Typing like a person, Turkish letters included (QTest::keyClicks takes ASCII only).

#include <QTest>
#include <QWidget>

namespace lumora::test {

inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80 && ch != u'\n') {
            QTest::keyClick(widget, ch.toLatin1());
        } else if (ch == u'\n') {
            QTest::keyClick(widget, Qt::Key_Return);
        } else {
            QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
    }
}

} // namespace lumora::test
