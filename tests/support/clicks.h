#pragma once

// Clicking like a person in widget tests.

#include <QTest>
#include <QWidget>

namespace lumora::test {

// What a real double click delivers: press, release, double-click, release
// (QTest::mouseDClick sends the double-click event alone and leaves the button down).
inline void doubleClick(QWidget *widget, QPoint pos = QPoint())
{
    QTest::mousePress(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, pos);
}

} // namespace lumora::test
