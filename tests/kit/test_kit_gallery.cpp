/*
 * Renders the gallery pages and the date picker in the light and dark themes, saves each picture
 * as a PNG and checks the layout behind it. The page tests apply the theme, build the page, size
 * it with renderFull() so that nothing is left to scroll, save the image and then pass the page to
 * checkInsideColumn(). The order matters, since the geometry checks read the sizes that rendering
 * has left behind. The picker test shares only the theme step and the output directory.
 */
#include "kit_gallery.h"

#include "core/theme/lm_theme.h"
#include "core/widgets/lm_date_picker.h"
#include "core/widgets/lm_layout.h"
#include "core/widgets/lm_widgets.h"

#include <QCalendarWidget>
#include <QDir>
#include <QScrollArea>
#include <QTest>

using namespace lumora;

namespace {

// Renders the whole scrollable page, not only the window's part of it.
QImage renderFull(LmPage *page, int width)
{
    // The first height is provisional: it lets the content lay itself out at the wanted width, and
    // the resulting full height becomes the page's own below.
    page->resize(width, 800);
    page->show();
    // Handling the first round of events can post further layout requests, which the second round
    // picks up.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const int full = page->scrollArea()->widget()->height();
    page->resize(width, full);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return page->grab().toImage();
}

// Nothing of the page may stick out of the content column or be squeezed to nothing.
void checkInsideColumn(LmPage *page)
{
    // Starts at 0, 0 because the children's geometry is relative to content(), not to the page.
    const QRect column(0, 0, page->contentWidth(), page->content()->height());
    // Deeper descendants are left out, as their geometry is relative to their own parents and
    // can't be compared with the column.
    for (QWidget *w : page->content()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!w->isVisible())
            continue;
        // The whole rectangle has to lie inside. A failure returns from this helper only; the test
        // is marked as failed but its caller goes on.
        QVERIFY2(column.contains(w->geometry()),
                 qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 outside %6")
                                .arg(QString::fromLatin1(w->metaObject()->className()))
                                .arg(w->x())
                                .arg(w->y())
                                .arg(w->width())
                                .arg(w->height())
                                .arg(column.width())));
        QVERIFY(w->height() > 0);
    }
}

} // namespace

// The output directory comes from the build as a string literal and is shared by all the tests.
class TestKitGallery : public QObject
{
    Q_OBJECT

    QString m_dir = QStringLiteral(LUMORA_SCREENSHOT_DIR);

private Q_SLOTS:
    void initTestCase()
    {
        initLmKit();
        // mkpath() also succeeds if the directory is already there, so repeated runs work and
        // write to the same files.
        QVERIFY(QDir().mkpath(m_dir));
    }

    void components_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        // Two themes by three widths give six rows, named like "dark-420", the same parts as in
        // the picture's file name.
        for (bool dark : {false, true})
            for (int width : {420, 760, 1280})
                QTest::newRow(qPrintable(QStringLiteral("%1-%2").arg(dark ? "dark" : "light").arg(width)))
                    << dark << width;
    }

    void components()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        applyLmTheme(dark ? LmBrightness::dark : LmBrightness::light);
        std::unique_ptr<QWidget> widget(gallery::components());
        // The cast is unchecked, so gallery::components() must return an LmPage. The unique_ptr
        // keeps ownership and page is only a view of it.
        auto *page = static_cast<LmPage *>(widget.get());
        const QImage image = renderFull(page, width);
        // Saved before the layout checks, so a picture exists even when one of them fails.
        QVERIFY(image.save(QStringLiteral("%1/kit-%2-%3.png").arg(m_dir, dark ? "dark" : "light").arg(width)));
        checkInsideColumn(page);
        // The picture carries the theme's page colour.
        QCOMPARE(image.pixelColor(2, 2), LmPalette::of(dark ? LmBrightness::dark : LmBrightness::light).background);
        auto *columns = page->findChild<LmTwoColumns *>();
        // The content width decides, not the window's: 760 less two margins of 32 leaves 696 and
        // stacks, while 1280 leaves well over 900 and goes side by side.
        QCOMPARE(columns->isSideBySide(), page->contentWidth() >= 900);
    }

    void samplePage_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::newRow("light-1280") << false << 1280;
        QTest::newRow("dark-1280") << true << 1280;
        QTest::newRow("light-420") << false << 420;
    }

    void samplePage()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        applyLmTheme(dark ? LmBrightness::dark : LmBrightness::light);
        std::unique_ptr<QWidget> widget(gallery::samplePage());
        auto *page = static_cast<LmPage *>(widget.get());
        const QImage image = renderFull(page, width);
        QVERIFY(image.save(QStringLiteral("%1/kit-sample-%2-%3.png").arg(m_dir, dark ? "dark" : "light").arg(width)));
        checkInsideColumn(page);
        auto *stats = page->findChild<LmStatRow *>();
        QList<LmStat *> cards = stats->findChildren<LmStat *>();
        QCOMPARE(cards.size(), 4);
        // Only the wide page has a fixed arrangement to check here; at 420 the test checks just
        // the number of cards and the column.
        if (width == 1280) {
            for (LmStat *card : cards)
                QCOMPARE(card->y(), cards.first()->y()); // one row
        }
    }

    // The date picker over a window: Turkish names, weeks from Monday, days outside the range greyed.
    void datePicker_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void datePicker()
    {
        QFETCH(bool, dark);
        applyLmTheme(dark ? LmBrightness::dark : LmBrightness::light);
        QWidget window;
        window.resize(720, 640);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // March 2026 is shown with the range ending on the 20th, so the picture contains days on
        // both sides of the limit.
        auto *picker = new LmDatePicker(&window, QStringLiteral("Teslim tarihi"), QDate(2026, 3, 18), QDate(2025, 1, 1),
                                        QDate(2026, 3, 20));
        // Does not wait for an answer, so the test can go on to inspect and grab the open picker.
        picker->open();
        QTRY_VERIFY(picker->isVisible());
        QCOMPARE(picker->calendar()->firstDayOfWeek(), Qt::Monday);
        QCOMPARE(picker->calendar()->locale().monthName(3), QStringLiteral("Mart"));
        // Lets pending layout and paint work finish before the picture is taken.
        QCoreApplication::processEvents();
        QVERIFY(picker->grab().toImage().save(
            QStringLiteral("%1/kit-date-picker-%2.png").arg(m_dir, dark ? "dark" : "light")));
        // Closes the picker while its parent window, a local of this test, still exists.
        picker->reject();
    }
};

QTEST_MAIN(TestKitGallery)
#include "test_kit_gallery.moc"
