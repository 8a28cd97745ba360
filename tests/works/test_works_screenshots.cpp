// Pictures of the works list and the new work form, light and dark, wide and narrow.
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_layout.h"
#include "core/widgets/lm_widgets.h"
#include "features/works/presentation/new_work_screen.h"
#include "features/works/presentation/works_list_view.h"
#include "features/works/presentation/works_screen.h"
#include "support/fake_customers.h"
#include "support/fake_works.h"
#include "support/typing.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {

// Builds one fixed page of works. Due dates are offsets from today, so a row three days late stays
// three days late on any run day. The eight rows fill pageSize exactly, while total is 1234, so
// this page is one of many.
WorksPage realisticPage()
{
    const QDate today = QDate::currentDate();
    auto due = [&](int days) { return QDateTime(today.addDays(days), QTime(18, 0)); };
    WorksPage p;
    p.total = 1234;
    p.page = 2;
    p.pageSize = 8;
    // The counts have two to five digits, so labels of quite different lengths must fit. They
    // aren't derived from the rows below.
    p.counts = {1234, 12345, 86, 1010, 42};
    struct Row
    {
        const char *receipt, *name, *phone, *summary;
        WorkStatus status;
        double total, paid;
        int due;
    };
    // The rows mix the awkward cases: all four statuses, long names and summaries, phones with and
    // without a prefix, and money that is partly paid (500 of 1250.5), fully paid, unpaid or zero.
    const Row rows[] = {
        {"2612-0148", "Gülşen İnceoğlu-Karaağaçlı", "05321234567",
         "Pantolon paça kısaltma ×2, Ceket kol kısaltma, Gömlek daraltma, Fermuar değişimi", WorkStatus::inProgress,
         1250.5, 500, -3},
        {"2612-0147", "Ömer Çelik", "5449876543", "Elbise boy kısaltma", WorkStatus::ready, 480, 480, -1},
        {"2612-0146", "Şükrü Öztürk", "+90 216 555 12 34", "Düğme dikimi ×6", WorkStatus::delivered, 90, 0, -10},
        {"2612-0145", "İlayda Yıldırım", "05051112233", "Etek bel ayarı, Pantolon bel daraltma", WorkStatus::inProgress,
         12500, 0, 4},
        {"2612-0144", "Çağla Ünlü", "05337778899", "Ceket kol kısaltma", WorkStatus::cancelled, 350, 0, -2},
        {"2612-0143", "Ayşe Yılmaz", "05441234567", "Gelinlik bel daraltma ve etek boyu", WorkStatus::ready, 3750, 1000,
         0},
        {"2612-0142", "Işıl Doğan", "05329998877", "Fermuar değişimi", WorkStatus::inProgress, 0, 0, 2},
        {"2612-0141", "Mehmet Ali Erdoğan", "05551234567", "Takım elbise paça, bel ve kol ayarı", WorkStatus::delivered,
         1800, 1800, -30},
    };
    // Counts down with the rows, so each id matches the end of its receipt: 148 goes with
    // 2612-0148 and 141 with 2612-0141.
    std::int64_t id = 148;
    for (const Row &r : rows) {
        WorkListItem item = workItem(id--, QString::fromUtf8(r.receipt), QString::fromUtf8(r.name), r.status, r.total,
                                     r.paid, due(r.due));
        item.customerPhone = QString::fromUtf8(r.phone);
        item.summary = QString::fromUtf8(r.summary);
        p.items << item;
    }
    return p;
}

// The whole scrolling content, not only the window's part of it.
QImage grabFull(QWidget *screen, LmPage *page, int width)
{
    // The width must be set before the height is read, because wrapped content changes height with
    // width. The event rounds let the layouts settle first.
    screen->resize(width, 800);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Never goes below the normal window height: content of 600 gives 800, content of 1500 gives
    // 1500.
    const int full = std::max(800, page->scrollArea()->widget()->height());
    screen->resize(width, full);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QTest::qWait(30);
    return screen->grab().toImage();
}

} // namespace

// Each test runs once per row of its _data function, checks the layout, then grabs a picture. The
// checks run even when no pictures are written.
class TestWorksScreenshots : public QObject
{
    Q_OBJECT

    QString m_dir;

    // A failing QVERIFY here marks the test as failed but returns only from this helper, so the
    // tests call it as their last step.
    void save(const QImage &image, const QString &name)
    {
        QVERIFY(!image.isNull());
        if (!m_dir.isEmpty())
            QVERIFY(image.save(QDir(m_dir).filePath(name + QStringLiteral(".png"))));
    }

private Q_SLOTS:
    void initTestCase()
    {
        initLmKit();
        // When the variable is unset or empty, m_dir stays empty and save() writes no files.
        m_dir = qEnvironmentVariable("LUMORA_SCREENSHOTS");
        if (!m_dir.isEmpty())
            QDir().mkpath(m_dir);
    }
    void cleanupTestCase() { applyLmTheme(LmBrightness::light); }

    void works_data()
    {
        // Row names double as file names, and both tests write to the same folder, so they must
        // stay unique across the two tables.
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::newRow("works-light-1280") << false << 1280;
        QTest::newRow("works-dark-1280") << true << 1280;
        QTest::newRow("works-light-480") << false << 480;
        QTest::newRow("works-dark-480") << true << 480;
    }
    void works()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        applyLmTheme(dark ? LmBrightness::dark : LmBrightness::light);
        auto repo = std::make_shared<FakeWorksRepository>();
        // Gives the same page whatever the filter, page number or search text. It is set before
        // the screen exists, so the first load already gets it.
        repo->answer = [](WorkFilter, int, const QString &) { return realisticPage(); };
        auto user = AuthUser::fromJson(
            Json{{"id", 1}, {"name", "Ayşe"}, {"role", "owner"}, {"permissions", Json::array({"isler", "odeme"})}});
        WorksScreen screen(repo, user, 0, {}, {}, {});
        screen.resize(width, 800);
        screen.show();
        // Runs the event loop until the page has arrived; a grab before that would miss the rows.
        QTRY_VERIFY(screen.data().has_value());
        // The table starts at a width of 1000, so 1280 must show it and 480 must not.
        QCOMPARE(screen.isTableMode(), width >= 1000);
        const QImage image = grabFull(&screen, screen.pageFrame(), width);
        // Climbs exactly three parents from the first chip to reach the row. Another wrapper level
        // in the screen would make the height check measure a different widget.
        QWidget *chipRow = screen.findChild<QWidget *>(QStringLiteral("worksFilter-all"))
                               ->parentWidget()
                               ->parentWidget()
                               ->parentWidget();
        QVERIFY(chipRow->height() >= 30);
        // The rows and the pager are inside the picture.
        QVERIFY(screen.listView()->height() >= screen.listView()->heightForWidth(screen.listView()->width()));
        save(image, QString::fromLatin1(QTest::currentDataTag()));
    }

    void newWork_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::newRow("new-work-light-1280") << false << 1280;
        QTest::newRow("new-work-dark-1280") << true << 1280;
        QTest::newRow("new-work-light-480") << false << 480;
    }
    void newWork()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        applyLmTheme(dark ? LmBrightness::dark : LmBrightness::light);
        auto works = std::make_shared<FakeWorksRepository>();
        auto customers = std::make_shared<FakeCustomersRepository>();
        NewWorkScreen screen(works, customers, {}, {}, std::nullopt);
        screen.resize(width, 800);
        screen.show();
        // The form is filled only after the due date has appeared, so the picture includes it.
        QTRY_VERIFY(screen.dueDate().has_value());
        QCOMPARE(screen.isTwoColumns(), width >= 1000);
        QTest::mouseClick(screen.findChild<QWidget *>(QStringLiteral("quick-Ceket kol kısaltma")), Qt::LeftButton);
        typeText(screen.findChild<QLineEdit *>(QStringLiteral("itemQty-0")), QString());
        // setText replaces the whole content, so the quantity is exactly 2 whatever the field held
        // before.
        screen.findChild<QLineEdit *>(QStringLiteral("itemQty-0"))->setText(QStringLiteral("2"));
        // Turkish notation, with a dot for thousands and a comma for decimals: 1250.50.
        typeText(screen.findChild<QLineEdit *>(QStringLiteral("itemPrice-0")), QStringLiteral("1.250,50"));
        // The second quick click adds another item, whose fields end in -1.
        QTest::mouseClick(screen.findChild<QWidget *>(QStringLiteral("quick-Pantolon paça kısaltma")), Qt::LeftButton);
        typeText(screen.findChild<QLineEdit *>(QStringLiteral("itemPrice-1")), QStringLiteral("350"));
        typeText(screen.findChild<QLineEdit *>(QStringLiteral("customerSearch")), QStringLiteral("ayşe"));
        // Waits for the search result but doesn't click it. No customer is chosen, which is what
        // makes the save below stop with an error.
        QTRY_VERIFY(screen.findChild<QWidget *>(QStringLiteral("customerResult-7")));
        typeText(screen.findChild<QLineEdit *>(QStringLiteral("advance")), QStringLiteral("500"));
        typeText(screen.findChild<QPlainTextEdit *>(QStringLiteral("newWorkNote")),
                 QStringLiteral("Bel 2 cm içeri alınacak, cuma akşamına kadar."));
        screen.save(); // shows the customer message in the error bar
        QCOMPARE(screen.error(), QStringLiteral("Önce bir müşteri seçin ya da yeni müşteri adı yazın."));
        // Grabbed after the failed save so that the error bar is in the picture.
        const QImage image = grabFull(&screen, screen.findChild<LmPage *>(), width);
        save(image, QString::fromLatin1(QTest::currentDataTag()));
    }
};

// Supplies main() with the application object that widgets need. The moc include below is required
// because the Q_OBJECT class lives in a .cpp file.
QTEST_MAIN(TestWorksScreenshots)
#include "test_works_screenshots.moc"
