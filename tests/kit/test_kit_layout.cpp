/*
 * Checks how the kit's page, stat row and two-column widgets arrange their children at given
 * widths, mostly one pixel either side of a breakpoint, and how a page runs its refresh action.
 * The layout tests build plain blocks of known height, pass the widget through settle() and
 * compare the resulting geometry with sums worked out from the gaps. Conditions that may need more
 * event loop turns, such as sizes inside the scroll area, are polled. The refresh test holds its
 * action open with a flag, so that it can look at the page in the middle of a run.
 */
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_layout.h"
#include "core/widgets/lm_widgets.h"
#include "support/test_await.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <qcoro/qcorotimer.h>

using namespace lumora;
using namespace std::chrono_literals;

namespace {

// A card stand-in with a fixed natural height.
QWidget *block(int height)
{
    // A bare QWidget has no size hint, so the minimum height acts as its natural one. It is not a
    // maximum: a layout may still stretch the block, which statRow() relies on.
    auto *w = new QWidget;
    w->setMinimumHeight(height);
    w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return w;
}

// Shows the widget at the given size and lets its layout finish. activate() forces a layout still
// pending after the first round of events, and the second round delivers what that causes. Widgets
// without a layout skip that step.
void settle(QWidget &w, int width, int height = 900)
{
    w.resize(width, height);
    w.show();
    QCoreApplication::processEvents();
    if (w.layout())
        w.layout()->activate();
    QCoreApplication::processEvents();
}

} // namespace

class TestKitLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initLmKit(); }

    void pageMargins_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("content");
        // Below 600 the margins are 16 each: 599 - 32 = 567.
        QTest::newRow("599") << 599 << 16 << 567;
        // From 600 on they are 32 each: 600 - 64 = 536, so the content gets narrower although the
        // window grew.
        QTest::newRow("600") << 600 << 32 << 536;
        // 1400 - 64 = 1336 is over the limit of 1180. The content keeps its left margin and is not
        // centred.
        QTest::newRow("1400, capped and at the left") << 1400 << 32 << 1180;
        // 20 - 32 would be negative, so the content width stops at 0.
        QTest::newRow("very narrow") << 20 << 16 << 0;
    }

    void pageMargins()
    {
        QFETCH(int, window);
        QFETCH(int, margin);
        QFETCH(int, content);
        LmPage page;
        auto *child = new LmNotice(LmMessage{QStringLiteral("Kayıt güncellendi."), LmTone::ok});
        page.addWidget(child);
        settle(page, window, 700);
        QTRY_COMPARE(page.contentWidth(), content);
        QCOMPARE(page.sideMargin(), margin);
        // The height is compared with itself on purpose; only the left margin, the 8 above and the
        // width are being tested.
        QCOMPARE(page.content()->geometry(), QRect(margin, 8, content, page.content()->height()));
        QCOMPARE(child->width(), content); // stretched to the column
    }

    void pageContentShorterThanWindowStillFillsIt()
    {
        LmPage page;
        page.addWidget(block(50));
        settle(page, 800, 600);
        QTRY_VERIFY(page.scrollArea()->widget()->height() >= page.scrollArea()->viewport()->height());
    }

    void pageGrowsWithItsContentAndKeepsFortyBelow()
    {
        LmPage page;
        auto *tall = block(1500);
        page.addWidget(tall);
        settle(page, 800, 600);
        // 8 above the content, the block and 40 below make 1548, far more than the 600 of the
        // window, so there must be something to scroll.
        QTRY_COMPARE(page.scrollArea()->widget()->height(), 8 + 1500 + 40);
        QVERIFY(page.scrollArea()->verticalScrollBar()->maximum() > 0);
    }

    void pageRefresh()
    {
        LmPage page;
        page.addWidget(block(40));
        int runs = 0;
        bool release = false;
        // The action counts its start, then sleeps in steps of 5 ms until the test sets release.
        // The event loop keeps running meanwhile, and the page stays in its refreshing state for
        // as long as the test needs.
        page.setRefreshAction([&]() -> QCoro::Task<> {
            ++runs;
            while (!release)
                co_await QCoro::sleepFor(5ms);
        });
        settle(page, 800, 600);
        auto *indicator = page.findChild<QWidget *>(QStringLiteral("refreshIndicator"));
        QVERIFY(indicator);
        QVERIFY(!indicator->isVisible());

        // Pulling down past the top with the wheel starts the refresh and shows the indicator.
        for (int i = 0; i < 6 && !page.isRefreshing(); ++i) {
            // An angle delta of 120 is one notch of an ordinary wheel, and positive means upwards.
            // The page is already at its top, so the notches can only pull. The loop allows six
            // and stops once the refresh starts, which leaves the exact threshold open.
            QWheelEvent wheel(QPointF(100, 100), page.mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            // Sent to the viewport, since that is the widget that receives wheel events in a
            // scroll area.
            QApplication::sendEvent(page.scrollArea()->viewport(), &wheel);
        }
        QVERIFY(page.isRefreshing());
        QVERIFY(indicator->isVisible());
        // The count goes up before the action first suspends, so it can be read without waiting.
        QCOMPARE(runs, 1);
        page.refresh(); // F5 while one runs starts nothing
        QCOMPARE(runs, 1);

        // Set up before the release so that the signal can't be missed.
        QSignalSpy finished(&page, &LmPage::refreshFinished);
        release = true;
        QVERIFY(finished.wait(2000));
        QVERIFY(!page.isRefreshing());
        QVERIFY(!indicator->isVisible());

        // Must be reset before the second run, or the action would find the flag set and finish at
        // once.
        release = false;
        page.activateWindow();
        page.setFocus();
        QTest::keyClick(&page, Qt::Key_F5);
        QTRY_COMPARE(runs, 2);
        release = true;
        // wait() needs a new emission, so the signal of the first run can't satisfy it.
        QVERIFY(finished.wait(2000));
    }

    void pageWithoutRefreshActionShowsNoIndicator()
    {
        LmPage page;
        page.addWidget(block(40));
        settle(page, 800, 600);
        // As many notches as pageRefresh() allows itself, so the missing action is the reason that
        // nothing starts.
        for (int i = 0; i < 6; ++i) {
            QWheelEvent wheel(QPointF(100, 100), page.mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(page.scrollArea()->viewport(), &wheel);
        }
        page.refresh();
        QVERIFY(!page.isRefreshing());
        // The indicator exists even without an action and is merely hidden.
        QVERIFY(!page.findChild<QWidget *>(QStringLiteral("refreshIndicator"))->isVisible());
    }

    void statRow_data()
    {
        QTest::addColumn<int>("cards");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("perRow");
        QTest::addColumn<int>("allFrom"); // 0: the kit's own breakpoints
        QTest::addColumn<int>("twoFrom");
        QTest::newRow("4 at 760: one row") << 4 << 760 << 1 << 4 << 0 << 0;
        QTest::newRow("4 at 759: two by two") << 4 << 759 << 2 << 2 << 0 << 0;
        QTest::newRow("4 at 420: two by two") << 4 << 420 << 2 << 2 << 0 << 0;
        QTest::newRow("4 at 419: one per row") << 4 << 419 << 4 << 1 << 0 << 0;
        // With three cards in two columns the last one keeps its normal cell width and does not
        // spread over the row.
        QTest::newRow("3 at 500: last row half empty") << 3 << 500 << 2 << 2 << 0 << 0;
        QTest::newRow("3 at 1200: one row") << 3 << 1200 << 1 << 3 << 0 << 0;
        // With breakpoints of its own the row changes at 860 and 320, where the default ones are
        // 760 and 420.
        QTest::newRow("own breakpoints: 4 at 860, one row") << 4 << 860 << 1 << 4 << 860 << 320;
        QTest::newRow("own breakpoints: 4 at 859, two by two") << 4 << 859 << 2 << 2 << 860 << 320;
        QTest::newRow("own breakpoints: 4 at 320, two by two") << 4 << 320 << 2 << 2 << 860 << 320;
        QTest::newRow("own breakpoints: 4 at 319, one per row") << 4 << 319 << 4 << 1 << 860 << 320;
    }

    void statRow()
    {
        QFETCH(int, cards);
        QFETCH(int, width);
        QFETCH(int, rows);
        QFETCH(int, perRow);
        QFETCH(int, allFrom);
        QFETCH(int, twoFrom);
        std::vector<QWidget *> items;
        for (int i = 0; i < cards; ++i)
            items.push_back(block(60 + 10 * i)); // each card taller than the one before
        // Zero in the data row selects the default breakpoints; otherwise both values are passed
        // on.
        LmStatRow row(items, allFrom > 0 ? LmStatBreakpoints{allFrom, twoFrom} : LmStatBreakpoints{});
        settle(row, width);

        // The gaps of 12 are taken off before dividing: four cards at 760 get (760 - 36) / 4 =
        // 181. Two per row at 759 gives 373.5, hence the tolerance of one pixel below.
        const double cell = double(width - (perRow - 1) * 12) / perRow;
        QList<int> rowTops;
        for (int i = 0; i < cards; ++i) {
            const QRect g = items[i]->geometry();
            QVERIFY2(std::abs(g.width() - cell) <= 1,
                     qPrintable(QStringLiteral("card %1 width %2").arg(i).arg(g.width())));
            const int column = i % perRow;
            QVERIFY(std::abs(g.x() - column * (cell + 12)) <= 1);
            if (column == 0)
                rowTops << g.y();
            else
                QCOMPARE(g.y(), rowTops.last());
            // Every card of a row is as high as the tallest one of that row.
            const int last = std::min(cards, (i / perRow + 1) * perRow) - 1;
            // Cards grow by 10 each, so the last of a row is its tallest. With three cards in two
            // columns, the first row ends at index 1 and is 70 high; the second ends at min(3, 4)
            // - 1 = 2 and is 80 high.
            QCOMPARE(g.height(), 60 + 10 * last);
        }
        QCOMPARE(rowTops.size(), rows);
        // Every row before another one is full, so the index of its last card is valid: for r = 1
        // and two per row it is 1. The next row starts 12 below that card.
        for (int r = 1; r < rowTops.size(); ++r)
            QCOMPARE(rowTops[r], items[(r - 1) * perRow + perRow - 1]->geometry().bottom() + 1 + 12);
        // The reported height ends at the last card with nothing added below: three cards at 500
        // need 70 + 12 + 80 = 162.
        QCOMPARE(row.heightForWidth(width), items.back()->geometry().bottom() + 1);
    }

    void twoColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("899 stacks") << 899 << false;
        QTest::newRow("900 side by side") << 900 << true;
    }

    void twoColumns()
    {
        QFETCH(int, width);
        QFETCH(bool, sideBySide);
        auto *first = new LmPanel(QStringLiteral("Müşteri"), block(200));
        auto *second = new LmPanel(QStringLiteral("Ödeme"), block(80));
        LmTwoColumns columns(first, second);
        settle(columns, width);
        QCOMPARE(columns.isSideBySide(), sideBySide);
        if (sideBySide) {
            QCOMPARE(first->geometry().topLeft(), QPoint(0, 0));
            // (900 - 20) / 2 = 440 for each column.
            QCOMPARE(first->width(), 440);
            QCOMPARE(second->geometry().topLeft(), QPoint(460, 0)); // 20 between, both at the top
            QCOMPARE(second->width(), 440);
            QVERIFY(second->height() < first->height()); // not stretched to the taller one
        } else {
            QCOMPARE(first->geometry().topLeft(), QPoint(0, 0));
            QCOMPARE(first->width(), width);
            QCOMPARE(second->width(), width);
            // Stacked panels keep the same gap of 20, now between the first one's bottom and the
            // second one's top.
            QCOMPARE(second->y(), first->geometry().bottom() + 1 + 20);
        }
    }

    void twoColumnsWithOwnShare_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("firstWidth"); // 0: stacked
        QTest::newRow("859 stacks") << 859 << 0;
        QTest::newRow("860: 8 to 5") << 860 << 517; // (860 - 20) * 8 / 13 = 516.9
        QTest::newRow("1181: 8 to 5") << 1181 << 714; // 714.46
    }

    void twoColumnsWithOwnShare()
    {
        QFETCH(int, width);
        QFETCH(int, firstWidth);
        auto *first = new LmPanel(QStringLiteral("Tahsilat"), block(200));
        auto *second = new LmPanel(QStringLiteral("Hazır"), block(80));
        // Replaces the default breakpoint of 900 and the equal split. The share applies to the
        // width left after the gap.
        LmTwoColumns columns(first, second, 860, 8.0 / 13.0);
        settle(columns, width);
        QCOMPARE(columns.isSideBySide(), firstWidth > 0);
        if (firstWidth > 0) {
            QCOMPARE(first->geometry(), QRect(0, 0, firstWidth, first->height()));
            QCOMPARE(second->geometry().topLeft(), QPoint(firstWidth + 20, 0));
            // At 860 the second gets 860 - 517 - 20 = 323, so rounding the first leaves no empty
            // pixel at the right edge.
            QCOMPARE(second->geometry().right(), width - 1); // the second takes the rest
        } else {
            QCOMPARE(first->width(), width);
            QCOMPARE(second->y(), first->geometry().bottom() + 1 + 20);
        }
    }

    void pageRearrangesItsChildrenWhenResized()
    {
        LmPage page;
        auto *columns = new LmTwoColumns(new LmPanel(QStringLiteral("A"), block(100)),
                                         new LmPanel(QStringLiteral("B"), block(100)));
        page.addWidget(columns);
        // Side by side needs 900 of content width, and the page takes 64 for its margins, so the
        // window has to be wider than the breakpoint itself.
        settle(page, 1000, 700);
        QTRY_VERIFY(columns->isSideBySide()); // 1000 - 64 = 936
        page.resize(900, 700); // 836: stacked
        QTRY_VERIFY(!columns->isSideBySide());
        // Stacking makes the columns taller, and the scrolled widget has to follow. It may be
        // larger than the sum, because short content still fills the viewport.
        QTRY_VERIFY(page.scrollArea()->widget()->height() >= 8 + columns->height() + 40);
    }
};

QTEST_MAIN(TestKitLayout)
#include "test_kit_layout.moc"
