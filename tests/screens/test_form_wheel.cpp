// The wheel over a drop-down, a date or a number field of a form that scrolls moves the form and
// leaves the field as it was; an open drop-down list takes the wheel itself.
#include "screens/screen_scenes.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QWheelEvent>

using namespace lumora;
using namespace lumora::test;

namespace {

QScrollArea *scrollAreaAround(QWidget *w)
{
    for (QWidget *p = w->parentWidget(); p; p = p->isWindow() ? nullptr : p->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(p))
            return area;
    return nullptr;
}

// What the user sees of a field's value.
QString valueOf(QWidget *field)
{
    if (auto *combo = qobject_cast<QComboBox *>(field))
        return QString::number(combo->currentIndex()) + QLatin1Char(' ') + combo->currentText();
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(field))
        return spin->text();
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        return edit->text();
    if (auto *date = field->findChild<LmLabel *>(QStringLiteral("dueDateText")))
        return date->text();
    return QStringLiteral("<unknown field>");
}

// One notch of the wheel at the middle of `widget`, delivered as Qt delivers the mouse's own: to
// the widget under the pointer, then up its parents until one takes it. (A wheel event sent from
// code goes to its receiver only.)
void wheelOver(QWidget *widget, int notches)
{
    const QPoint middle = widget->rect().center();
    QWidget *w = widget->childAt(middle);
    if (!w)
        w = widget;
    QPointF at = w->mapFrom(widget, middle);
    while (w) {
        QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        const bool handled = QApplication::sendEvent(w, &wheel);
        if ((handled && wheel.isAccepted()) || w->isWindow())
            break;
        at += w->pos();
        w = w->parentWidget();
    }
}

} // namespace

class TestFormWheel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        initLmKit();
        QCoreApplication::setOrganizationName(QStringLiteral("LumoraWheelTest"));
        QSettings().clear();
    }

    void wheelScrollsTheFormNotTheField_data()
    {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("new work") << "new-work"
                                  << QStringList{"itemQty-0", "itemPrice-0", "dueDate", "advance", "paymentMethod"};
        QTest::newRow("settings") << "settings" << QStringList{"settingsDays", "settingsPrinter"};
        QTest::newRow("user form") << "user-form" << QStringList{"userRole", "userStatus"};
        QTest::newRow("payments") << "work-payments" << QStringList{"paymentAmount", "paymentMethod"};
        QTest::newRow("new customer") << "customer-form" << QStringList{"customerConsent"};
    }

    void wheelScrollsTheFormNotTheField()
    {
        QFETCH(QString, scene);
        QFETCH(QStringList, fields);
        Scene s = makeScene(scene);
        QVERIFY(s.window);
        s.window->resize(720, 360); // low enough for every one of them to scroll
        s.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        QTRY_VERIFY(s.ready());
        QWidget *root = s.root();
        QVERIFY(root);

        // No drop-down, date or number box of the form is left out of the list.
        for (QWidget *w : root->findChildren<QWidget *>()) {
            if ((qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w)) && w->isVisibleTo(root))
                QVERIFY2(fields.contains(w->objectName()), qPrintable(w->objectName() + " is not checked"));
        }

        for (const QString &name : fields) {
            QWidget *field = root->findChild<QWidget *>(name);
            QVERIFY2(field, qPrintable(name));
            QTRY_VERIFY2(field->isVisible(), qPrintable(name));
            if (auto *combo = qobject_cast<QComboBox *>(field); combo && combo->count() > 1)
                combo->setCurrentIndex(1); // a choice the wheel could turn either way
            QScrollArea *area = scrollAreaAround(field);
            QVERIFY2(area, qPrintable(name));
            QScrollBar *bar = area->verticalScrollBar();
            QTRY_VERIFY2(bar->maximum() > 0, qPrintable(name + " does not scroll"));
            area->ensureWidgetVisible(field, 0, 0);
            // Towards the side that has room left.
            const int notches = bar->value() < bar->maximum() ? -1 : 1;
            const int scrolled = bar->value();
            const QString value = valueOf(field);
            wheelOver(field, notches);
            QCOMPARE(valueOf(field), value);
            QVERIFY2(bar->value() != scrolled, qPrintable(name + ": the form did not move"));
        }

        // An open list takes the wheel: the form stays where it is.
        for (const QString &name : fields) {
            auto *combo = root->findChild<QComboBox *>(name);
            if (!combo)
                continue;
            QScrollBar *bar = scrollAreaAround(combo)->verticalScrollBar();
            bar->setValue(bar->maximum() / 2);
            const int scrolled = bar->value();
            combo->showPopup();
            QWidget *list = combo->view()->viewport();
            QTRY_VERIFY(list->isVisible());
            wheelOver(list, -1);
            QCOMPARE(bar->value(), scrolled);
            combo->hidePopup();
            break;
        }
    }
};

QTEST_MAIN(TestFormWheel)
#include "test_form_wheel.moc"
