/*
 * Drives the kit's confirmation dialogs, dialog frame, date picker and date field with simulated
 * clicks and keys, then checks answers, geometry and colours. Where an answer is expected, a test
 * starts the question, keeps the returned task, finds the dialog among the window's children, acts
 * on it and only then awaits the task. Awaiting first would leave nobody to answer. The window has
 * to exist before the question is asked, because it is both the dialog's parent and the place
 * where the dialog is looked up by object name.
 */
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_date_picker.h"
#include "core/widgets/lm_dialogs.h"
#include "core/widgets/lm_widgets.h"
#include "support/test_await.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QPointer>
#include <QTest>

using namespace lumora;

namespace {

// The lookup itself is not retried, so the dialog must already exist as a child when confirmLm()
// returns. Only its visibility gets a grace period, one wait of 50 ms. The null result covers both
// a missing dialog and one that is still hidden, so callers need a single check.
LmDialog *openDialog(QWidget &window)
{
    auto *dialog = window.findChild<LmDialog *>(QStringLiteral("confirmDialog"));
    if (dialog && !dialog->isVisible())
        QTest::qWait(50);
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

} // namespace

// Qt Test runs the private slots as tests and pairs each function with the one of the same name
// ending in _data, running it once per row.
class TestKitDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before all the tests, so the kit is set up before the first widget is built.
    void initTestCase() { initLmKit(); }

    void confirmAnswers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("expected");
        // The text in "how" selects a branch in confirmAnswers(). Its last branch has no
        // comparison, so a new row with an unknown text would press Esc.
        QTest::newRow("confirm button") << QStringLiteral("confirm") << true;
        QTest::newRow("Vazgeç") << QStringLiteral("cancel") << false;
        QTest::newRow("click outside") << QStringLiteral("outside") << false;
        QTest::newRow("Esc") << QStringLiteral("escape") << false;
    }

    void confirmAnswers()
    {
        QFETCH(QString, how);
        QFETCH(bool, expected);
        QWidget window;
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The final true asks for the danger look checked below; clickOnTheCardIsNotOutside()
        // leaves it out and gets the brand kind instead.
        auto task = confirmLm(&window, QStringLiteral("Sil"), QStringLiteral("Bu müşteri kalıcı olarak silinecek."),
                              QStringLiteral("Müşteriyi sil"), true);
        LmDialog *dialog = openDialog(window);
        QVERIFY(dialog);
        // A QPointer turns null when its object is destroyed, which lets the end of the test see
        // the deletion without touching the raw pointer again.
        QPointer<LmDialog> alive(dialog);
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        auto *confirm = dialog->findChild<LmButton *>(QStringLiteral("confirmButton"));
        auto *cancel = dialog->findChild<LmButton *>(QStringLiteral("cancelButton"));
        QVERIFY(confirm && cancel);
        QCOMPARE(cancel->label(), QStringLiteral("Vazgeç"));
        QCOMPARE(cancel->kind(), LmButtonKind::ghost);
        QCOMPARE(confirm->label(), QStringLiteral("Sil"));
        QCOMPARE(confirm->kind(), LmButtonKind::danger);
        QCOMPARE(confirm->height(), 42);
        QCOMPARE(confirm->width(), cancel->width());
        // QRect::right() is the last pixel inside the rectangle, so the + 1 gives the first free
        // one and the difference is the true gap of 10.
        QCOMPARE(confirm->x() - (cancel->geometry().right() + 1), 10);

        // The dialog itself receives the outside click: cardSize() shows that it covers the whole
        // window, with the card centred in it. Point (5, 5) of a 900 by 700 window is therefore
        // clear of the card.
        if (how == QLatin1String("confirm"))
            QTest::mouseClick(confirm, Qt::LeftButton);
        else if (how == QLatin1String("cancel"))
            QTest::mouseClick(cancel, Qt::LeftButton);
        else if (how == QLatin1String("outside"))
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        else
            QTest::keyClick(dialog, Qt::Key_Escape);

        auto outcome = test::await(std::move(task));
        // The outcome is checked before its value is read, so a task that gave no result fails
        // here and is not dereferenced.
        QVERIFY(outcome);
        QCOMPARE(*outcome.value, expected);
        QTRY_VERIFY(alive.isNull()); // removed once closed
    }

    void clickOnTheCardIsNotOutside()
    {
        QWidget window;
        window.resize(900, 700);
        window.show();
        auto task = confirmLm(&window, QStringLiteral("Tamam"), QStringLiteral("Mesaj"), QStringLiteral("Başlık"));
        LmDialog *dialog = openDialog(window);
        QVERIFY(dialog);
        // geometry() is relative to the card's parent and is used here directly as a position in
        // the dialog. The event goes to the dialog, the same receiver as for an outside click, so
        // only the position tells the two apart.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, dialog->card()->geometry().center());
        // Gives a close that was merely queued the chance to happen before visibility is checked.
        QCoreApplication::processEvents();
        QVERIFY(dialog->isVisible());
        auto *confirm = dialog->findChild<LmButton *>(QStringLiteral("confirmButton"));
        QCOMPARE(confirm->kind(), LmButtonKind::brand);
        QTest::mouseClick(confirm, Qt::LeftButton);
        QCOMPARE(*test::await(std::move(task)).value, true);
    }

    void cardSize_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("cardWidth");
        QTest::newRow("wide window: 420") << 1000 << 420;
        // 360 - 2 * 20 = 320. At 1000 the same margins would leave 960, so the limit of 420
        // decides.
        QTest::newRow("narrow window: 20 from each edge") << 360 << 320;
    }

    void cardSize()
    {
        QFETCH(int, windowWidth);
        QFETCH(int, cardWidth);
        QWidget window;
        window.resize(windowWidth, 700);
        window.show();
        auto task = confirmLm(&window, QStringLiteral("Herkese gönder"),
                              QStringLiteral("Tüm müşterilere SMS gönderilecek."), QStringLiteral("Toplu SMS"));
        LmDialog *dialog = openDialog(window);
        QVERIFY(dialog);
        // The dialog fills the window and only the card inside it follows the width rule.
        QCOMPARE(dialog->size(), window.size());
        const QRect card = dialog->card()->geometry();
        QCOMPARE(card.width(), cardWidth);
        QCOMPARE(card.center().x(), dialog->rect().center().x());
        auto *title = dialog->findChild<LmLabel *>(QStringLiteral("confirmTitle"));
        QCOMPARE(title->geometry().topLeft(), QPoint(24, 24));
        auto *confirm = dialog->findChild<LmButton *>(QStringLiteral("confirmButton"));
        // The button's geometry is read as card coordinates; bottom() + 1 is the first pixel below
        // it, leaving 20 to the card's edge.
        QCOMPARE(card.height() - (confirm->geometry().bottom() + 1), 20);
        // Answers the question so that the task can finish while the window still exists.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QCOMPARE(*test::await(std::move(task)).value, false);
    }

    void windowClosedWhileAskingGivesFalse()
    {
        // Created on the heap because the test deletes it while the question is open. The dialog
        // is its child and dies with it, so after the delete only the task may be used.
        auto *window = new QWidget;
        window->resize(800, 600);
        window->show();
        auto task = confirmLm(window, QStringLiteral("Sil"), QStringLiteral("Mesaj"), QStringLiteral("Başlık"), true);
        QVERIFY(openDialog(*window));
        delete window;
        // The await must still come to an end although no button was pressed, and the lost
        // question has to count as a refusal.
        auto outcome = test::await(std::move(task));
        QVERIFY(outcome);
        QCOMPARE(*outcome.value, false);
    }

    void dialogFrameLayout()
    {
        QWidget window;
        window.resize(1000, 800);
        window.show();
        auto *frame
            = new LmDialogFrame(&window, QStringLiteral("Yeni müşteri"), QStringLiteral("Bilgileri girin"), 560);
        frame->setObjectName(QStringLiteral("customerForm"));
        frame->addBody(new QLabel(QStringLiteral("gövde")));
        // Counts runs of the save action, to prove at the end that closing by the icon did not
        // trigger it.
        int saves = 0;
        frame->addAction(new LmButton(
            QStringLiteral("Vazgeç"), {}, [frame] { frame->reject(); }, LmButtonKind::ghost));
        frame->addAction(new LmButton(QStringLiteral("Kaydet"), {}, [&] {
            ++saves;
            frame->accept();
        }));
        // The test never shows the frame itself; it becomes visible as a result of this call,
        // hence the polling check that follows.
        auto task = lmAwaitDialog(frame);
        QTRY_VERIFY(frame->isVisible());
        QCOMPARE(frame->card()->width(), 560);
        auto *close = frame->findChild<LmIconButton *>(QStringLiteral("dialogClose"));
        QCOMPARE(close->toolTip(), QStringLiteral("Kapat"));
        // Actions from the right end: the last one added sits at the right.
        QList<LmButton *> buttons = frame->findChildren<LmButton *>();
        // Only the two actions are found, as the close button is an LmIconButton. findChildren()
        // lists siblings in child order, and the checks below take index 1 for the action added
        // last.
        QCOMPARE(buttons.size(), 2);
        QVERIFY(buttons[1]->mapTo(frame->card(), QPoint(0, 0)).x()
                > buttons[0]->mapTo(frame->card(), QPoint(0, 0)).x());
        // mapTo() gives card coordinates even if the buttons sit in nested widgets. The point at x
        // = width is already one past the button's last pixel, so no + 1 is needed here.
        const int rightGap
            = frame->card()->width() - (buttons[1]->mapTo(frame->card(), QPoint(buttons[1]->width(), 0)).x());
        QCOMPARE(rightGap, 24);
        QTest::mouseClick(close, Qt::LeftButton);
        QCOMPARE(*test::await(std::move(task)).value, int(QDialog::Rejected));
        QCOMPARE(saves, 0);
    }

    void datePickerFadesDaysOutsideTheRange()
    {
        QWidget window;
        window.resize(800, 600);
        window.show();
        // A month away from today, so today's own mark is not in the way.
        const QDate month = QDate::currentDate().addMonths(3);
        // Every month has a 16th, and the 15th and 17th beside it fall on either side of the
        // range's start.
        const QDate minimum(month.year(), month.month(), 16);
        LmDatePicker picker(&window, QStringLiteral("Teslim tarihi"), minimum, minimum, minimum.addMonths(3));
        QAbstractItemModel *model
            = picker.calendar()->findChild<QAbstractItemView *>(QStringLiteral("qt_calendar_calendarview"))->model();
        // The 15th to the 17th appear once each in the month's grid; the 15th is before the range.
        const auto ink = [model](const QString &day) {
            // Row 0 of the calendar's model holds the weekday names, so the days start at row 1.
            for (int row = 1; row < model->rowCount(); ++row)
                for (int column = 0; column < model->columnCount(); ++column)
                    if (model->index(row, column).data().toString() == day)
                        return model->index(row, column).data(Qt::ForegroundRole).value<QBrush>().color();
            // An invalid colour means that the day was not found; the isValid() check below turns
            // that into a failure before the alphas are compared.
            return QColor();
        };
        const QColor before = ink(QStringLiteral("15"));
        const QColor first = ink(QStringLiteral("16"));
        QVERIFY(before.isValid() && first.isValid());
        QVERIFY(before.alphaF() < first.alphaF());
        // The 17th is a second day inside the range and must have the same ink as the first.
        QCOMPARE(ink(QStringLiteral("17")), first);
    }

    void dateFieldShowsTheDateAndClears()
    {
        QWidget window;
        // The name "due" is the prefix of the object names looked up below, dueText and dueClear.
        auto *field = new LmDateField(QStringLiteral("due"), &window);
        window.show();
        auto *text = window.findChild<LmLabel *>(QStringLiteral("dueText"));
        auto *clear = window.findChild<QAbstractButton *>(QStringLiteral("dueClear"));
        QVERIFY(text && clear);

        field->setDate(QDate(2024, 3, 5));
        QCOMPARE(text->text(), QStringLiteral("5 Mart 2024, Salı"));
        // isVisible() is true only if the parents are shown too, so this relies on window.show()
        // above.
        QVERIFY(clear->isVisible());
        // An empty optional stands for no date: the text changes to a placeholder and there is
        // nothing left to clear.
        field->setDate(std::nullopt);
        QCOMPARE(text->text(), QStringLiteral("Tarih yok"));
        QVERIFY(!clear->isVisible());

        // Enter opens the picker as a click would.
        int clicks = 0;
        connect(field, &QAbstractButton::clicked, this, [&clicks] { ++clicks; });
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(clicks, 1);
    }
};

// Supplies main() with an application object. The .moc include after it is needed because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestKitDialogs)
#include "test_kit_dialogs.moc"
