#pragma once

// Typing and clicking like a person.

#include <QTest>
#include <QWidget>

namespace lumora::test {

// QTest::keyClicks takes only ASCII; this types Turkish letters too.
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80)
            QTest::keyClick(widget, ch.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// What a real double click delivers: press, release, double-click, release
// (QTest::mouseDClick sends the double-click event alone).
inline void doubleClick(QWidget *widget, QPoint pos = QPoint())
{
    QTest::mousePress(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
}

} // namespace lumora::test
