// Pictures of the login page and the panel, light and dark, wide and narrow, for people to look at.
#include "app_sections.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_widgets.h"
#include "features/auth/presentation/login_page.h"
#include "features/shell/panel_shell.h"

#include "support/fake_auth.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>

using namespace lumora;

// Each data row builds a fresh page, brings it into the state worth seeing and hands it to save(),
// which names the picture after the row. The pictures are not compared with stored ones; the
// automatic checks cover little more than a non-null image and the parts that depend on the width.
class TestScreenshots : public QObject
{
    Q_OBJECT

    QString m_dir;

    // An empty m_dir still runs the grab and its null check, but writes nothing. A failing QVERIFY
    // here returns from save() only, though the test still counts as failed.
    void save(QWidget *widget, const QString &name)
    {
        // Runs the event loop for a moment, so that pending layout and paint work is done before
        // the grab.
        QTest::qWait(50);
        const QImage image = widget->grab().toImage();
        QVERIFY(!image.isNull());
        if (!m_dir.isEmpty())
            QVERIFY(image.save(QDir(m_dir).filePath(name + QStringLiteral(".png"))));
    }

private Q_SLOTS:
    void initTestCase()
    {
        initLmKit();
        m_dir = qEnvironmentVariable("LUMORA_SCREENSHOTS");
        if (!m_dir.isEmpty())
            QDir().mkpath(m_dir);
    }

    // The theme outlives the single page, so the last dark row must not leave it behind.
    void cleanupTestCase() { applyLmTheme(LmBrightness::light); }

    void login_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::newRow("login-wide-light") << false << 1280;
        QTest::newRow("login-wide-dark") << true << 1280;
        QTest::newRow("login-narrow-light") << false << 720;
        QTest::newRow("login-narrow-dark") << true << 720;
    }

    void login()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        applyLmTheme(dark ? LmBrightness::dark : LmBrightness::light);
        // Declared before the page, which refers to it, so it is destroyed after the page.
        test::FakeAuthRepository auth;
        LoginPage page(
            auth, [](const AuthUser &) {}, apitext::unreachable);
        page.resize(width, 800);
        page.show();
        // Show the field messages too.
        QTest::mouseClick(page.findChild<LmButton *>(QStringLiteral("loginButton")), Qt::LeftButton);
        // At 1280 the brand panel shows, at 720 it does not; the limit is 960.
        QCOMPARE(page.findChild<QWidget *>(QStringLiteral("brandPanel"))->isVisibleTo(&page), width >= 960);
        save(&page, QString::fromLatin1(QTest::currentDataTag()));
    }

    void shell_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::newRow("shell-wide-light") << false << 1280;
        QTest::newRow("shell-wide-dark") << true << 1280;
        QTest::newRow("shell-narrow-light") << false << 800;
        QTest::newRow("shell-narrow-dark") << true << 800;
    }

    void shell()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        applyLmTheme(dark ? LmBrightness::dark : LmBrightness::light);
        PanelShell shell(
            test::makeUser("owner"), nullptr, nullptr, [] {}, [] {}, standardSections());
        shell.resize(width, 800);
        shell.show();
        shell.setInProgressCount(12);
        shell.open(section::isler);
        if (width < PanelShell::wideWidth) {
            shell.openDrawer();
            // The drawer arrives at x = 0 only after some time; grabbing earlier would picture it
            // half open.
            QTRY_COMPARE(shell.findChild<QWidget *>(QStringLiteral("drawerPanel"))->x(), 0);
        }
        save(&shell, QString::fromLatin1(QTest::currentDataTag()));
    }
};

QTEST_MAIN(TestScreenshots)
#include "test_screenshots.moc"
