// Pictures of the dashboard, light and dark, wide and narrow, for the owner and for a staff user
// without payments, for people to look at.
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_layout.h"
#include "core/widgets/lm_widgets.h"
#include "features/dashboard/presentation/dashboard_chart.h"
#include "features/dashboard/presentation/dashboard_page.h"

#include "dashboard_fixtures.h"

#include <QDir>
#include <QTest>

using namespace lumora;

// Every data row builds its own page on a fake repository, waits for it to load, stretches it to
// the height of its content and grabs it. The load, chart and image checks also run when no output
// directory is set; only mkpath and the saving depend on m_dir.
class TestDashboardScreenshots : public QObject
{
    Q_OBJECT

    QString m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        initLmKit();
        m_dir = qEnvironmentVariable("LUMORA_SCREENSHOTS");
        if (!m_dir.isEmpty())
            QDir().mkpath(m_dir);
    }

    // The last row is a dark one, so the theme is put back to light once after the whole run
    // instead of after each row.
    void cleanupTestCase() { applyLmTheme(LmBrightness::light); }

    void dashboard_data()
    {
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        for (bool owner : {true, false}) {
            for (bool dark : {false, true}) {
                for (int width : {1280, 480}) {
                    // The first arg() call fills %1 and %2 together and the second fills %3: a
                    // staff user, dark, 480 wide gives "dashboard-staff-dark-480". This name is
                    // both the row's tag and the picture's file name, so it has to stay unique.
                    const QString name = QStringLiteral("dashboard%1-%2-%3")
                                             .arg(owner ? QString() : QStringLiteral("-staff"),
                                                  dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                             .arg(width);
                    QTest::newRow(qPrintable(name)) << owner << dark << width;
                }
            }
        }
    }

    void dashboard()
    {
        QFETCH(bool, owner);
        QFETCH(bool, dark);
        QFETCH(int, width);
        applyLmTheme(dark ? LmBrightness::dark : LmBrightness::light);
        auto repo = std::make_shared<test::FakeDashboardRepository>();
        // The server leaves the money out for a user without payments.
        repo->answer = test::shopJson(owner);
        const AuthUser user = owner ? test::makeUser("owner", {}, "Ayşe Nur Yılmaz")
                                    : test::makeUser("staff", {"isler", "musteriler"}, "Mehmet Demir");
        DashboardPage page(
            repo, user, [](const QString &) {}, [] {}, [](const DashboardSummary &) {}, [](std::int64_t) {});
        page.resize(width, 900);
        page.show();
        QTRY_COMPARE(page.state(), DashboardPage::State::loaded);
        // The chart must exist exactly when the answer carries money, which here means for the
        // owner.
        QCOMPARE(page.findChild<DashboardChart *>() != nullptr, owner);
        // Tall enough to show the whole page at once.
        QTest::qWait(50);
        // Content height can change once the new size is laid out, so a second pass measures it
        // again before the grab.
        for (int i = 0; i < 2; ++i) {
            page.resize(width, page.page()->content()->height() + 48);
            QTest::qWait(50);
        }
        const QImage image = page.grab().toImage();
        QVERIFY(!image.isNull());
        if (!m_dir.isEmpty())
            QVERIFY(image.save(
                QDir(m_dir).filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".png"))));
    }
};

QTEST_MAIN(TestDashboardScreenshots)
#include "test_dashboard_screenshots.moc"
